#pragma once

#include "services/pdf/pdf_build_context.h"

#include <QByteArray>
#include <QException>

/// A print build that could not finish; the message is German and shown as is.
class PdfBuildError : public QException {
public:
    explicit PdfBuildError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    void raise() const override { throw *this; }
    PdfBuildError* clone() const override { return new PdfBuildError(*this); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The interior PDF of a book. Runs on the build thread.
QByteArray writeInteriorPdf(const PdfBuildArgs& args, const PdfBuildOptions& options,
                            const PdfBuildContext& context);
