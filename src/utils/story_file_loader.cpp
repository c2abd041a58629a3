/*
 * Turns a story file into plain text, choosing the way by the file's suffix. Word files are
 * unpacked and stripped of their XML, PDF pages are joined, and both are normalized before their
 * length is checked. Every other file is read as text with a byte limit, decoded and searched for
 * control characters, and its line ends stay as they are. Failures leave as one of two UserError
 * types, one for content that is refused and one for files that cannot be opened or decoded.
 */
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

QString tooLong()
{
    return QStringLiteral("Die Geschichte ist zu lang. Es werden höchstens %1 MB Text geladen.")
        .arg(StoryFileLoader::kMaxStoryBytes / (1024 * 1024));
}

QString notText()
{
    return QStringLiteral("Die Datei enthält keinen lesbaren Text. Bitte eine Textdatei (.txt, .md), "
                          ".docx oder .pdf wählen.");
}

// A negative `maxBytes` reads the whole file. loadDocx uses that, because the size of a packed
// archive says little about its text.
QByteArray readStoryFile(const QString& path, qint64 maxBytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoryFileReadException(QStringLiteral("Datei konnte nicht gelesen werden: %1").arg(file.errorString()));
    if (maxBytes < 0)
        return file.readAll();
    // Read no more than the limit, whatever the size the file claims.
    const QByteArray bytes = file.read(maxBytes + 1);
    // One byte more than allowed was asked for, so a file of exactly 5242880 bytes passes and one
    // of 5242881 is refused.
    if (bytes.size() > maxBytes)
        throw UnsupportedStoryFileException(tooLong());
    return bytes;
}

/// A story longer than the limit is refused, whatever format it came in.
QString bounded(const QString& text)
{
    // Counts UTF-16 units, not bytes, and runs after normalize has shortened the text.
    if (text.size() > StoryFileLoader::kMaxStoryBytes)
        throw UnsupportedStoryFileException(tooLong());
    return text;
}

QString docxUnreadable() { return QStringLiteral("Die .docx-Datei konnte nicht gelesen werden."); }

QString loadDocx(const QString& path)
{
    QByteArray bytes = readStoryFile(path);
    // The buffer points into `bytes` and the archive reads through the buffer, so both must
    // outlive `zip`; the order of declaration ensures it.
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
        // Refuses by the declared size first, before anything is inflated.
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
    // The decoded text is dropped: docxText decodes again, but fromUtf8 replaces bad bytes
    // silently, so this pass exists for its error flag. Stateless makes a sequence cut off at the
    // end count as an error too.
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
    // A page without text adds an empty string; normalize later shortens the run of line breaks
    // this leaves.
    for (int i = 0; i < doc.pageCount(); ++i)
        pages << doc.getAllText(i).text();
    doc.close();
    return StoryFileLoader::normalize(pages.join(QLatin1Char('\n')));
}

} // namespace

QString TextFileLoader::decode(const QByteArray& bytes)
{
    // UTF-8 must be tried first, since Latin-1 accepts any bytes. The bytes C3 A4 decode here to
    // "ä"; a lone E4 before a space is an error and becomes "ä" through Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

bool TextFileLoader::looksLikeText(const QString& text)
{
    // Binary data decodes too (every byte is a Latin-1 character), but it is
    // full of control characters that no story holds: NUL above all.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v' && u != 0x1A)
            return false;
        if (u == 0x7F)
            return false;
    }
    return true;
}

QString TextFileLoader::load(const QString& path)
{
    const QString text = decode(readStoryFile(path, StoryFileLoader::kMaxStoryBytes));
    if (!looksLikeText(text))
        throw UnsupportedStoryFileException(notText());
    return text;
}

bool StoryFileLoader::isSupported(const QString& path)
{
    // "doc" is accepted here although load refuses it, so such a file reaches the message that
    // names the formats to save as.
    static const QStringList kinds = {"txt", "text", "md", "pdf", "docx", "doc"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

QString StoryFileLoader::docxText(const QByteArray& xml)
{
    // Works by substitution, and the order matters: tabs, breaks and paragraph ends must be turned
    // into characters before the remaining tags go, and entities come after that, or a written
    // "&lt;b&gt;" would be removed as a tag.
    QString text = QString::fromUtf8(xml);
    // The word boundary keeps "<w:tabs>", which defines tab stops, from being read as a tab.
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
    // Pairs go first; otherwise "\r\n" would turn into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+\\n"));
    static const QRegularExpression manyBreaks(QStringLiteral("\\n{3,}"));
    // Must precede the next step: "a\n  \n\nb" becomes "a\n\n\nb" here, and only then is it a run
    // that shrinks to "a\n\nb".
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
        return bounded(loadPdf(path));
    if (ext == QLatin1String("docx"))
        return bounded(loadDocx(path));
    // Unknown or absent suffixes end up here as well; looksLikeText then decides whether the
    // content is accepted.
    return TextFileLoader::load(path);
}
