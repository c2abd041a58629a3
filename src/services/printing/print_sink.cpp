/*
 * Submits finished PDF bytes to a CUPS queue and reports the outcome as an optional error text.
 * `printPdf` checks its input, fetches the function table, writes the bytes to a temporary file
 * and passes its name to CUPS. The table is shared by the whole process and filled once.
 */
#include "services/printing/print_sink.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryFile>

#include <algorithm>
#include <mutex>

#include <cups/cups.h>

namespace {

/// The four functions of CUPS a print job needs, looked up on the first
/// print: the library (with its service discovery) is no part of the start.
struct CupsLibrary {
    decltype(&::cupsAddOption) addOption = nullptr;
    decltype(&::cupsFreeOptions) freeOptions = nullptr;
    decltype(&::cupsPrintFile) printFile = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    QString failure;
};

const CupsLibrary& cupsLibrary()
{
    // Concurrent first callers wait here until the table is filled. A failure is stored too, so a
    // later print gets the same message without another attempt to load.
    static std::once_flag once;
    static CupsLibrary f;
    std::call_once(once, [] {
        // The soname of the CUPS 2 API the headers describe.
        QLibrary lib(QStringLiteral("cups"), CUPS_VERSION_MAJOR);
        if (!lib.load()) {
            f.failure = QStringLiteral("Drucken nicht möglich: CUPS nicht gefunden (%1)").arg(lib.errorString());
            return;
        }
        // The pointers outlive `lib`: destroying a QLibrary does not unload the library.
        f.addOption = reinterpret_cast<decltype(f.addOption)>(lib.resolve("cupsAddOption"));
        f.freeOptions = reinterpret_cast<decltype(f.freeOptions)>(lib.resolve("cupsFreeOptions"));
        f.printFile = reinterpret_cast<decltype(f.printFile)>(lib.resolve("cupsPrintFile"));
        f.lastErrorString = reinterpret_cast<decltype(f.lastErrorString)>(lib.resolve("cupsLastErrorString"));
        // One missing function fails the whole table, so `printPdf` can call all four without
        // checking them.
        if (!f.addOption || !f.freeOptions || !f.printFile || !f.lastErrorString)
            f.failure = QStringLiteral("Drucken nicht möglich: CUPS ohne die nötigen Funktionen");
    });
    return f;
}

} // namespace

std::optional<QString> CupsPrintSink::printPdf(const QString& printer, const QString& title, const QByteArray& pdf,
                                               int copies)
{
    if (pdf.isEmpty())
        return QStringLiteral("Keine Druckdaten");
    if (printer.trimmed().isEmpty())
        return QStringLiteral("Kein Drucker gewählt");
    const CupsLibrary& cups = cupsLibrary();
    if (!cups.failure.isEmpty())
        return cups.failure;
    QTemporaryFile file;
    file.setFileTemplate(QStringLiteral("%1/bilvaro-druck-XXXXXX.pdf").arg(QDir::tempPath()));
    // The flush matters because CUPS opens the file by name and would miss bytes still in Qt's
    // buffer.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return QStringLiteral("Druckdatei konnte nicht geschrieben werden: %1").arg(file.errorString());
    cups_option_t* options = nullptr;
    int count = 0;
    // Adding an option may move the array, so the returned count and `options` must both go into
    // the next call.
    count = cups.addOption("document-format", "application/pdf", count, &options);
    const QByteArray copiesText = QByteArray::number(std::max(1, copies));
    count = cups.addOption("copies", copiesText.constData(), count, &options);
    // Named variables keep the buffers behind `constData()` alive during the CUPS call.
    const QByteArray printerName = printer.toUtf8();
    const QByteArray fileName = QFile::encodeName(file.fileName());
    const QByteArray jobTitle = title.toUtf8();
    // cupsPrintFile copies the file into the queue before it returns, so the
    // temporary file may go with this scope.
    const int job = cups.printFile(printerName.constData(), fileName.constData(), jobTitle.constData(), count, options);
    cups.freeOptions(count, options);
    // CUPS returns the job id, or 0 when it did not accept the job.
    if (job <= 0)
        return QString::fromUtf8(cups.lastErrorString());
    return std::nullopt;
}
