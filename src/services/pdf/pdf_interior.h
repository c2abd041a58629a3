#pragma once

#include "services/pdf/pdf_build_context.h"
#include "utils/user_error.h"

#include <QByteArray>

/// A print build that could not finish; the message is German and shown as is.
class PdfBuildError : public UserError {
public:
    explicit PdfBuildError(const QString& message) : UserError(message) {}
    const QString& message() const { return userMessage(); }
};

/// The interior PDF of a book. Runs on the build thread.
QByteArray writeInteriorPdf(const PdfBuildArgs& args, const PdfBuildOptions& options,
                            const PdfBuildContext& context);
