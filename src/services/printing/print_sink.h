#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// Where finished PDF bytes go to be printed. The bytes are handed on as they
/// are; the printer does the paper handling.
class PrintSink {
public:
    virtual ~PrintSink() = default;
    /// Sends `pdf` to `printer` as a job named `title`; the reason on failure,
    /// none once the job was accepted.
    virtual std::optional<QString> printPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                                            int copies) = 0;
};

/// The system print service (CUPS): the bytes go to the printer's queue
/// through a temporary file, unchanged.
class CupsPrintSink final : public PrintSink {
public:
    std::optional<QString> printPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                                    int copies) override;
};
