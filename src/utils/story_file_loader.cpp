#include "utils/story_file_loader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QStringDecoder>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// A Word text part beyond this is no story; refusing it keeps a crafted
// archive from inflating without bound.
constexpr qint64 kMaxDocxEntry = 64LL * 1024 * 1024;

QByteArray readStoryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoryFileReadException(QStringLiteral("Datei konnte nicht gelesen werden: %1").arg(file.errorString()));
    return file.readAll();
}

QString docxUnreadable() { return QStringLiteral("Die .docx-Datei konnte nicht gelesen werden."); }

QString loadDocx(const QString& path)
{
    QByteArray bytes = readStoryFile(path);
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        throw StoryFileReadException(QStringLiteral("ZIP-Archiv nicht lesbar"));
    QByteArray xml;
    bool found = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || info.name != QLatin1String("word/document.xml"))
            continue;
        if (info.uncompressedSize > quint64(kMaxDocxEntry))
            throw UnsupportedStoryFileException(docxUnreadable());
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            throw StoryFileReadException(QStringLiteral("ZIP-Eintrag nicht lesbar"));
        // The size in the directory may lie; read no more than the limit.
        xml = entry.read(kMaxDocxEntry + 1);
        if (xml.size() > kMaxDocxEntry)
            throw UnsupportedStoryFileException(docxUnreadable());
        found = true;
        break;
    }
    if (!found)
        throw UnsupportedStoryFileException(docxUnreadable());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(xml);
    if (utf8.hasError())
        throw StoryFileReadException(QStringLiteral("Word-Datei enthält kein gültiges UTF-8"));
    return StoryFileLoader::normalize(StoryFileLoader::docxText(xml));
}

QString loadPdf(const QString& path)
{
    QPdfDocument doc;
    doc.load(path);
    if (doc.status() != QPdfDocument::Status::Ready)
        throw StoryFileReadException(QStringLiteral("PDF-Datei nicht lesbar"));
    QStringList pages;
    for (int i = 0; i < doc.pageCount(); ++i)
        pages << doc.getAllText(i).text();
    doc.close();
    return StoryFileLoader::normalize(pages.join(QLatin1Char('\n')));
}

} // namespace

QString TextFileLoader::decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QString TextFileLoader::load(const QString& path) { return decode(readStoryFile(path)); }

bool StoryFileLoader::isSupported(const QString& path)
{
    static const QStringList kinds = {"txt", "text", "md", "pdf", "docx", "doc"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

QString StoryFileLoader::docxText(const QByteArray& xml)
{
    QString text = QString::fromUtf8(xml);
    static const QRegularExpression tab(QStringLiteral("<w:tab\\b[^>]*/?>"));
    static const QRegularExpression br(QStringLiteral("<w:br\\b[^>]*/?>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    text.replace(tab, QStringLiteral("\t"));
    text.replace(br, QStringLiteral("\n"));
    text.replace(QStringLiteral("</w:p>"), QStringLiteral("\n"));
    text.replace(tag, QString());
    // "&amp;" last, so "&amp;lt;" stays the four characters "&lt;".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString StoryFileLoader::normalize(const QString& input)
{
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+\\n"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    text.replace(trailing, QStringLiteral("\n"));
    text.replace(manyBreaks, QStringLiteral("\n\n"));
    return text.trimmed();
}

QString StoryFileLoader::load(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("doc"))
        throw UnsupportedStoryFileException(QStringLiteral(
            "Alte .doc-Dateien werden nicht unterstützt. Bitte die Geschichte als .docx, .pdf oder .txt speichern."));
    if (ext == QLatin1String("pdf"))
        return loadPdf(path);
    if (ext == QLatin1String("docx"))
        return loadDocx(path);
    return TextFileLoader::load(path);
}
