#include "services/printing/print_sink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>

#include <cups/cups.h>

std::optional<QString> CupsPrintSink::printPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                                               int copies)
{
    if (pdf.isEmpty())
        return QStringLiteral("Keine Druckdaten");
    if (printer.trimmed().isEmpty())
        return QStringLiteral("Kein Drucker gewählt");
    QTemporaryFile file;
    file.setFileTemplate(QStringLiteral("%1/bilvaro-druck-XXXXXX.pdf").arg(QDir::tempPath()));
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return QStringLiteral("Druckdatei konnte nicht geschrieben werden: %1").arg(file.errorString());
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("document-format", "application/pdf", count, &options);
    const QByteArray copiesText = QByteArray::number(std::max(1, copies));
    count = cupsAddOption("copies", copiesText.constData(), count, &options);
    const QByteArray printerName = printer.toUtf8();
    const QByteArray fileName = QFile::encodeName(file.fileName());
    const QByteArray jobTitle = title.toUtf8();
    // cupsPrintFile copies the file into the queue before it returns, so the
    // temporary file may go with this scope.
    const int job = cupsPrintFile(printerName.constData(), fileName.constData(), jobTitle.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0)
        return QString::fromUtf8(cupsLastErrorString());
    return std::nullopt;
}
