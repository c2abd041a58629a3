/*
 * Builds the whole e-book in memory and returns it as ZIP bytes. build goes through the book in
 * reading order, from the cover to the back cover, and records pages and pictures in one
 * EpubBuildState, which gathers archive entries, manifest, spine and both tables of contents. The
 * navigation files and the package file come last because they list what was gathered. The
 * mimetype entry has to be added first, since epubZip leaves the first entry uncompressed.
 * Pictures pass through prepareImage; the names of those that do not decode are collected, and the
 * build then ends with an error.
 */
#include "services/epub/epub_export_service.h"

#include "models/marketing_kit.h"
#include "services/epub/epub_pages.h"
#include "models/back_cover_text.h"
#include "models/dedication.h"
#include "services/pdf/pdf_fonts.h"
#include "utils/image_codec.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <cmath>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using epubpages::esc;
using epubpages::PixelSize;

namespace {

const QString kEpubMimeType = QStringLiteral("application/epub+zip");

// One file of the archive: its path from the archive root and its finished content.
struct EpubZipEntry {
    QString path;
    QByteArray bytes;
};

/// ZIP of the entries in order: the first stored, the others deflated; no
/// zip64 and no data descriptors, so `mimetype` sits at the fixed offset
/// readers look for.
QByteArray epubZip(const QList<EpubZipEntry>& entries)
{
    // QuaZip writes through the buffer straight into this array, so it holds a complete archive
    // only after zip.close() below.
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.setZip64Enabled(false);
    zip.setDataDescriptorWritingEnabled(false);
    if (!zip.open(QuaZip::mdCreate))
        throw UserError(QStringLiteral("Das E-Book konnte nicht gepackt werden."),
                        QStringLiteral("zip open %1").arg(zip.getZipError()));
    bool first = true;
    for (const EpubZipEntry& e : entries) {
        QuaZipFile file(&zip);
        QuaZipNewInfo info(e.path);
        // A fixed date keeps the time of the export out of the archive's entry headers.
        info.dateTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        constexpr int kStored = 0, kDeflated = 8, kDefaultLevel = -1;
        const int method = first ? kStored : kDeflated;
        const int level = first ? 0 : kDefaultLevel;
        // A write that takes fewer bytes than given counts as a failure too; an empty entry
        // passes, as 0 bytes written equals its size.
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method, level) || file.write(e.bytes) != e.bytes.size())
            throw UserError(QStringLiteral("Das E-Book konnte nicht gepackt werden."), e.path);
        file.close();
        // Closing finishes the entry's compressed data and can fail itself, so the error is read
        // again after it. The entry must be closed before the next one is opened.
        if (file.getZipError() != 0)
            throw UserError(QStringLiteral("Das E-Book konnte nicht gepackt werden."), e.path);
        first = false;
    }
    // Closing writes the ZIP's central directory, without which the bytes in out are not a
    // readable archive.
    zip.close();
    if (zip.getZipError() != 0)
        throw UserError(QStringLiteral("Das E-Book konnte nicht gepackt werden."), QStringLiteral("zip close"));
    return out;
}

// Pads to at least two digits so that file names sort in page order: 7 gives "07". Longer numbers
// are not cut: 123 stays "123".
QString epubNumber(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The trimmed summary wins and the back cover text stands in for a blank one; when both are blank
// the result is empty and the package gets no description.
QString epubDescription(const Project& p)
{
    const QString summary = p.summary.trimmed();
    return summary.isEmpty() ? p.backCoverText.trimmed() : summary;
}

// Tells the style sheet which font files are in the archive. build sets a flag in the same step
// that adds the file, so a declared font has its file.
struct EpubCssFonts {
    bool body = false;
    bool bodyBold = false;
    bool special = false;
    bool specialBold = false;
};

// Joins two parts: the font declarations the flags allow, then one of two complete rule sets. The
// page size matters only to the fixed set; the reflowable one ignores it.
QString epubCss(PixelSize page, bool fixed, const EpubCssFonts& fonts)
{
    QString head;
    if (fonts.body) {
        // The address is relative to OEBPS/css/, where the style sheet lies, and has to match the
        // path under which build stores the font.
        head += QStringLiteral("@font-face { font-family: 'BookBody'; font-weight: normal; src: "
                               "url('../fonts/body-regular.ttf'); }\n");
        // Only a bold file that is there is declared; a missing one is synthesised by the reader.
        if (fonts.bodyBold)
            head += QStringLiteral(
                "@font-face { font-family: 'BookBody'; font-weight: bold; src: url('../fonts/body-bold.ttf'); }\n");
    }
    // The special font reaches the text through the class matter-body alone, so the page documents
    // decide where it applies by using that class.
    if (fonts.special) {
        head += QStringLiteral("@font-face { font-family: 'BookSpecial'; font-weight: normal; src: "
                               "url('../fonts/special-regular.ttf'); }\n");
        if (fonts.specialBold)
            head += QStringLiteral("@font-face { font-family: 'BookSpecial'; font-weight: bold; src: "
                                   "url('../fonts/special-bold.ttf'); }\n");
        head += QStringLiteral(".matter-body { font-family: 'BookSpecial', serif; }\n");
    }
    // Without an embedded body font the rules name just the generic serif, so no undeclared family
    // is mentioned.
    const QString f = fonts.body ? QStringLiteral("'BookBody', serif") : QStringLiteral("serif");
    QStringList rules;
    if (!fixed) {
        // Rules that pass through arg may hold plain percent signs as long as no digit follows
        // them; a percent sign with a digit would be taken for a place marker.
        rules = {
            QStringLiteral("body { margin: 0; padding: 1em; font-family: %1; line-height: 1.5; }").arg(f),
            QStringLiteral("h1 { font-size: 1.2em; text-align: center; margin: 0.4em 0 0.8em; }"),
            QStringLiteral("p { margin: 0 0 0.8em; text-align: left; }"),
            QStringLiteral("img { max-width: 100%; height: auto; display: block; margin: 0 auto 1em; }"),
            QStringLiteral("img.scene-img { width: 100%; max-width: 100%; margin: 0 0 1em 0; border-radius: 12px; }"),
            QStringLiteral("img.float-left { float: left; width: 45%; max-width: 45%; margin: 0.2em 1em 0.4em 0; }"),
            QStringLiteral("img.float-right { float: right; width: 45%; max-width: 45%; margin: 0.2em 0 0.4em 1em; }"),
            QStringLiteral(".clear { clear: both; }"),
            QStringLiteral("section.cover { margin: 0; padding: 0; }"),
            QStringLiteral("section.cover img { max-height: 100%; }"),
            QStringLiteral("section.matter { padding: 2em 1.5em; }"),
            QStringLiteral("p.dedication-symbol { text-align: center; font-size: 2.6em; margin: 20% 0 0.6em 0; }"),
            QStringLiteral("p.dedication { text-align: center; font-style: italic; margin-top: 25%; }"),
            QStringLiteral("p.dedication-symbol + p.dedication { margin-top: 0; }"),
            QStringLiteral("p.imprint { text-align: center; font-size: 0.85em; margin: 0.2em 0; }"),
            QStringLiteral("p.gap { margin: 0.6em 0; }"),
            QStringLiteral("p.blurb { text-align: center; }"),
            QStringLiteral("p.isbn { text-align: center; font-size: 0.8em; color: #666; }"),
            QStringLiteral("img.backcover-img { max-height: 50%; }"),
            QStringLiteral("img.author-img { max-width: 220px; height: auto; border-radius: 10px; display: block; "
                           "margin: 0 auto 1em; }"),
            QStringLiteral("p.author-name { text-align: center; font-weight: bold; margin: 0.4em 0; }"),
            QStringLiteral("p.author-bio { text-align: center; }"),
            QStringLiteral("div.pub-entry { margin: 0 0 1.1em 0; overflow: hidden; }"),
            QStringLiteral("div.pub-single div.pub-entry { font-size: 1.5em; }"),
            QStringLiteral("img.pub-cover { float: left; height: 4.25em; width: 6.4em; object-fit: contain; "
                           "object-position: left center; border-radius: 5px; margin: 0 0.6em 0.3em 0; }"),
            QStringLiteral("p.pub-author { margin: 0; font-size: 0.82em; color: #6B5A4A; }"),
            QStringLiteral("p.pub-title { margin: 0; font-weight: bold; }"),
            QStringLiteral("p.pub-format { margin: 0; font-size: 0.82em; color: #6B5A4A; }"),
        };
    } else {
        // Text sizes follow the page height, so they keep their proportion on any page format. For
        // a height of 1000 the normal size is 40 pixels and the smaller imprint size 28; the
        // picture limits further down become 450 and 400.
        const int b = int(std::lround(page.height * 0.04));
        const int i = int(std::lround(b * 0.7));
        rules = {
            QStringLiteral("html, body { margin: 0; padding: 0; font-family: %1; }").arg(f),
            QStringLiteral(".fx-page { position: absolute; top: 0; left: 0; width: %1px; height: %2px; overflow: "
                           "hidden; background: #fff; }")
                .arg(page.width)
                .arg(page.height),
            QStringLiteral(".fx-fill { position: absolute; top: 0; left: 0; width: 100%; height: 100%; }"),
            QStringLiteral("/* Scene images are wrapped in SVG with a viewBox so that they scale with the page; "
                           ".fx-img therefore targets both the SVG and the image fallback. */"),
            QStringLiteral(".fx-fill .fx-img { width: 100%; height: 100%; object-fit: contain; display: block; }"),
            QStringLiteral("img.fx-cover { width: 100%; height: 100%; object-fit: cover; display: block; }"),
            QStringLiteral(".fx-img { width: 100%; height: 100%; object-fit: contain; display: block; }"),
            QStringLiteral(".fx-split { display: flex; flex-direction: column; justify-content: center; padding: 6% "
                           "0; box-sizing: border-box; }"),
            QStringLiteral("/* The picture gives way to the text: it shrinks (keeping its shape inside the SVG "
                           "view box) so that picture and text together never leave the page. */"),
            QStringLiteral(".fx-half-img { flex: 0 1 auto; min-height: 0; padding: 0 6%; box-sizing: border-box; }"),
            QStringLiteral(".fx-half-img .fx-img { width: 100%; height: 100%; display: block; margin: 0; "
                           "border-radius: 14px; overflow: hidden; }"),
            QStringLiteral(".fx-half-text { flex: 0 0 auto; padding: 5% 6% 0; box-sizing: border-box; display: "
                           "flex; flex-direction: column; justify-content: flex-start; }"),
            QStringLiteral(".fx-split-h { display: flex; flex-direction: row; align-items: center; }"),
            QStringLiteral(".fx-col-img { width: 50%; height: 100%; padding: 0 0 0 6%; box-sizing: border-box; "
                           "display: flex; align-items: center; }"),
            QStringLiteral(".fx-col-img .fx-img { width: 100%; height: auto; max-height: 100%; display: block; "
                           "margin: 0; border-radius: 14px; overflow: hidden; }"),
            QStringLiteral(".fx-col-text { width: 50%; height: 100%; padding: 0 6%; box-sizing: border-box; "
                           "display: flex; flex-direction: column; justify-content: center; }"),
            QStringLiteral(".fx-flow { position: absolute; top: 0; left: 0; width: 100%; height: 100%; box-sizing: "
                           "border-box; padding: 8%; overflow: hidden; }"),
            QStringLiteral("/* A tall picture on a wide page is held to the text box, its bottom margin included. */"),
            QStringLiteral(".fx-float { width: 45%; height: auto; max-height: 90%; border-radius: 14px; overflow: "
                           "hidden; }"),
            QStringLiteral(".fx-float-left { float: left; margin: 0 6% 4% 0; }"),
            QStringLiteral(".fx-float-right { float: right; margin: 0 0 4% 6%; }"),
            QStringLiteral("/* The default text size, overridden per page by an inline font size so that text and "
                           "image fit together; it sits on the text container so that the paragraphs inherit it. */"),
            QStringLiteral(".fx-flow, .fx-text, .fx-textonly, .fx-overlay { font-size: %1px; }").arg(b),
            QStringLiteral("/* A word longer than its line breaks instead of running off the page. */"),
            QStringLiteral(".fx-flow, .fx-text, .fx-textonly, .fx-overlay { overflow-wrap: break-word; }"),
            QStringLiteral(".fx-flow p { line-height: 1.4; margin: 0 0 0.5em; }"),
            QStringLiteral(".fx-text p, .fx-textonly p, .fx-overlay p { margin: 0 0 0.5em; line-height: 1.35; }"),
            QStringLiteral(".fx-textonly { position: absolute; top: 0; left: 0; width: 100%; height: 100%; "
                           "box-sizing: border-box; padding: 10%; display: flex; flex-direction: column; "
                           "justify-content: center; }"),
            QStringLiteral(".fx-overlay { position: absolute; left: 0; right: 0; bottom: 0; padding: 6%; background: "
                           "rgba(0,0,0,0.45); color: #fff; }"),
            QStringLiteral(".fx-align-center { text-align: center; }"),
            QStringLiteral(".fx-align-right { text-align: right; }"),
            QStringLiteral(".fx-align-justify { text-align: justify; }"),
            QStringLiteral(".fx-matter { display: flex; align-items: center; justify-content: center; }"),
            QStringLiteral(".fx-matter-inner { padding: 8%; text-align: center; }"),
            QStringLiteral(".fx-matter-inner p.dedication { font-style: italic; font-size: %1px; }").arg(b),
            QStringLiteral(".fx-matter-inner p.imprint { font-size: %1px; margin: 0.2em 0; }").arg(i),
            QStringLiteral(".fx-matter-inner img.backcover-img { max-width: 70%; max-height: %1px; height: auto; }")
                .arg(int(std::lround(page.height * 0.45))),
            QStringLiteral(".fx-matter-inner img.author-img { max-width: 45%; max-height: %1px; height: auto; "
                           "border-radius: 10px; }")
                .arg(int(std::lround(page.height * 0.4))),
            QStringLiteral(".fx-matter-inner p.author-name { font-weight: bold; margin: 0.4em 0; }"),
        };
    }
    // The font declarations stand before the rules that use their families. With no embedded font
    // the sheet simply starts with an empty line.
    return head + QLatin1Char('\n') + rules.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString epubContainerXml()
{
    // Reading systems open this file to find the package document, so full-path must stay equal to
    // the path under which build stores package.opf.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                          "  <rootfiles>\n"
                          "    <rootfile full-path=\"OEBPS/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
                          "  </rootfiles>\n"
                          "</container>");
}

// Builds the older table of contents, which EPUB 2 readers use. The navigation points arrive
// finished and escaped and are inserted as they are.
QString epubNcx(const Project& p, const QString& navPoints)
{
    // The dtb:uid value has to equal the package's unique identifier; both are formed as
    // "urn:uuid:" plus the escaped project id, so a change here needs the same change in
    // epubPackageOpf.
    return QStringList{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"de\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta name=\"dtb:uid\" content=\"urn:uuid:%1\"/>").arg(esc(p.id)),
        QStringLiteral("<meta name=\"dtb:depth\" content=\"1\"/>"),
        QStringLiteral("<meta name=\"dtb:totalPageCount\" content=\"0\"/>"),
        QStringLiteral("<meta name=\"dtb:maxPageNumber\" content=\"0\"/>"),
        QStringLiteral("</head>"),
        QStringLiteral("<docTitle><text>%1</text></docTitle>").arg(esc(p.title)),
        QStringLiteral("<navMap>"),
        navPoints,
        QStringLiteral("</navMap>"),
        QStringLiteral("</ncx>"),
    }
        .join(QLatin1Char('\n'));
}

// Builds the EPUB 3 table of contents from finished li elements. Their links are relative to
// OEBPS/, so the document has to lie there as well.
QString epubNavXhtml(const QString& navLines)
{
    return QStringList{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" "
                       "xml:lang=\"de\" lang=\"de\">"),
        QStringLiteral("<head><meta charset=\"utf-8\"/><title>Inhalt</title></head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<nav epub:type=\"toc\" id=\"toc\"><h1>Inhalt</h1><ol>"),
        navLines,
        QStringLiteral("</ol></nav>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    }
        .join(QLatin1Char('\n'));
}

// What epubPackageOpf needs beyond the project itself. build fills it after the last page and
// navigation file are registered, because the manifest and spine are final only then.
struct EpubOpfInput {
    // Adds the rendition entries that declare a pre-paginated book.
    bool fixed = false;
    // Switches on the accessibility entries that speak of pictures and their alternative texts.
    bool hasImages = false;
    // True when the manifest holds an item with the id img-cover.
    bool hasCoverItem = false;
    // The item elements already joined into one text; it is inserted unescaped, and so is the
    // spine.
    QString manifest;
    QString spine;
    // The time of the build in the form EpubExportService::timestamp gives.
    QString modified;
    /// The imprint's publisher; empty: no publisher element.
    QString publisherName;
};

// Writes the package document line by line: metadata first, then manifest and spine as handed
// over. Free text from the project is trimmed where blank means absent, and escaped before it goes
// in.
QString epubPackageOpf(const Project& p, const EpubOpfInput& in)
{
    // Reading the stored name into the enum and writing it out again limits the value to names the
    // enum knows, which is why it goes into the XML unescaped.
    const QString lang = enumName(enumFromName<BookLanguage>(p.language));
    const QString ind = QStringLiteral("    ");
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    // unique-identifier points at the id of the dc:identifier element below, and the prefix
    // attribute declares the vocabulary of the rendition entries used for fixed layout.
    lines << QStringLiteral("<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"bookid\" "
                            "xml:lang=\"%1\" prefix=\"rendition: http://www.idpf.org/vocab/rendition/#\">")
                 .arg(lang);
    lines << QStringLiteral("  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">");
    lines << ind + QStringLiteral("<dc:identifier id=\"bookid\">urn:uuid:%1</dc:identifier>").arg(esc(p.id));
    const QString isbn = p.isbn.trimmed();
    // A missing value leaves a line with nothing but the indent, which is mere white space between
    // elements. The subtitle, author and description below work the same way.
    lines << ind + (isbn.isEmpty() ? QString() : QStringLiteral("<dc:identifier>urn:isbn:%1</dc:identifier>").arg(esc(isbn)));
    lines << ind + QStringLiteral("<dc:title id=\"title\">%1</dc:title>").arg(esc(p.title));
    const QString subtitle = p.subtitle.trimmed();
    // The title types are written only with a subtitle: then two dc:title elements exist, and the
    // refinements tell readers which is the main one. A lone title needs no such mark.
    lines << ind
                 + (subtitle.isEmpty()
                        ? QString()
                        : QStringLiteral("<meta refines=\"#title\" property=\"title-type\">main</meta>\n") + ind
                              + QStringLiteral("<dc:title id=\"subtitle\">%1</dc:title>\n").arg(esc(subtitle)) + ind
                              + QStringLiteral("<meta refines=\"#subtitle\" property=\"title-type\">subtitle</meta>"));
    lines << ind + QStringLiteral("<dc:language>%1</dc:language>").arg(lang);
    const QString author = p.author.trimmed();
    lines << ind + (author.isEmpty() ? QString() : QStringLiteral("<dc:creator>%1</dc:creator>").arg(esc(author)));
    const QString publisher = in.publisherName.trimmed();
    if (!publisher.isEmpty())
        lines << ind + QStringLiteral("<dc:publisher>%1</dc:publisher>").arg(esc(publisher));
    const QString description = epubDescription(p);
    lines << ind
                 + (description.isEmpty() ? QString()
                                          : QStringLiteral("<dc:description>%1</dc:description>").arg(esc(description)));
    // The fixed subject comes first and the marketing categories follow in their order. A repeated
    // text is written once: the categories "Tiere", "Kinderbuch", "Tiere" give "Kinderbuch" and
    // "Tiere".
    QStringList subjects{QStringLiteral("Kinderbuch")};
    subjects += MarketingKit::decode(p.marketingKit).categories;
    QSet<QString> seen;
    for (const QString& subject : subjects) {
        if (seen.contains(subject))
            continue;
        seen.insert(subject);
        // Blank categories are dropped here, so no empty subject element is written.
        if (!subject.trimmed().isEmpty())
            lines << ind + QStringLiteral("<dc:subject>%1</dc:subject>").arg(esc(subject.trimmed()));
    }
    // The date is taken in UTC, so it can differ from the local day: half past midnight on 7 March
    // at UTC+1 is written as 6 March. An unpublished book gets no date.
    if (p.publishedAt) {
        const DateTime utc = p.publishedAt->toUtc();
        lines << ind
                     + QStringLiteral("<dc:date>%1-%2-%3</dc:date>")
                           .arg(utc.year(), 4, 10, QLatin1Char('0'))
                           .arg(utc.month(), 2, 10, QLatin1Char('0'))
                           .arg(utc.day(), 2, 10, QLatin1Char('0'));
    }
    // The value is inserted without escaping, so callers pass fixed texts or the timestamp, never
    // text from the project.
    const auto meta = [&](const char* property, const QString& value) {
        lines << ind + QStringLiteral("<meta property=\"%1\">%2</meta>").arg(QLatin1String(property), value);
    };
    meta("schema:accessMode", QStringLiteral("textual"));
    // With pictures two sufficient ways of reading are declared, text together with images and,
    // further down, text alone. A book without pictures declares text alone.
    if (in.hasImages) {
        meta("schema:accessMode", QStringLiteral("visual"));
        meta("schema:accessModeSufficient", QStringLiteral("textual,visual"));
    }
    meta("schema:accessModeSufficient", QStringLiteral("textual"));
    meta("schema:accessibilityFeature", QStringLiteral("structuralNavigation"));
    meta("schema:accessibilityFeature", QStringLiteral("readingOrder"));
    if (in.hasImages)
        meta("schema:accessibilityFeature", QStringLiteral("alternativeText"));
    meta("schema:accessibilityHazard", QStringLiteral("none"));
    meta("schema:accessibilitySummary",
         in.hasImages ? QStringLiteral("Strukturierte Navigation und Alternativtexte zu den Illustrationen.")
                      : QStringLiteral("Strukturierte Navigation; reiner Text ohne Bilder."));
    // EPUB 3 requires this entry, in UTC and to the second.
    meta("dcterms:modified", in.modified);
    // Names the cover item only when there is one: a dangling id would be a broken reference.
    if (in.hasCoverItem)
        lines << ind + QStringLiteral("<meta name=\"cover\" content=\"img-cover\"/>");
    // Reflowable books leave these entries out, since reflowable is the default of the format.
    if (in.fixed) {
        meta("rendition:layout", QStringLiteral("pre-paginated"));
        meta("rendition:orientation", QStringLiteral("auto"));
        meta("rendition:spread", QStringLiteral("auto"));
    }
    lines << QStringLiteral("  </metadata>");
    lines << QStringLiteral("  <manifest>");
    // The indent here serves the first item only; the later ones bring theirs with the separator
    // build joins them with.
    lines << ind + in.manifest;
    lines << QStringLiteral("  </manifest>");
    // The toc attribute names the manifest id under which build registers toc.ncx; the two have to
    // stay equal.
    lines << QStringLiteral("  <spine toc=\"ncx\">");
    lines << ind + in.spine;
    lines << QStringLiteral("  </spine>");
    lines << QStringLiteral("</package>");
    return lines.join(QLatin1Char('\n'));
}

/// The state of one build: archive entries, manifest, spine, both tables of
/// contents and the image cache.
class EpubBuildState {
public:
    // Both settings hold for the whole build: the first decides the page attributes in
    // addSpinePage, the second whether storeImage greys the pictures.
    EpubBuildState(bool fixed, bool grayscale) : m_fixed(fixed), m_grayscale(grayscale) {}

    // Entries are written to the ZIP in the order they are added, and a path is not checked for
    // repeats, so callers must use each path once.
    void addBytes(const QString& path, const QByteArray& bytes) { entries << EpubZipEntry{path, bytes}; }
    // Encodes as UTF-8, which is what the XML declarations of the generated documents state.
    void addText(const QString& path, const QString& text) { addBytes(path, text.toUtf8()); }

    // Puts a picture into the archive and the manifest and returns its address relative to OEBPS/.
    // A path that is missing or names no file gives none, and the page goes on without it; a file
    // that exists but cannot be opened throws.
    std::optional<QString> storeImage(const std::optional<QString>& file, const QString& name)
    {
        if (!file || file->isEmpty() || !QFileInfo(*file).isFile())
            return std::nullopt;
        // A picture used twice is stored once: the second call returns the first address and
        // ignores its own name. A scene that shows the cover file therefore links to the cover
        // image, and no second manifest item appears.
        if (const auto cached = m_cache.constFind(*file); cached != m_cache.constEnd())
            return *cached;
        QFile in(*file);
        if (!in.open(QIODevice::ReadOnly))
            throw UserError(QStringLiteral("Ein Bild des Buchs konnte nicht gelesen werden."),
                            QStringLiteral("%1: %2").arg(*file, in.errorString()));
        const QByteArray source = in.readAll();
        // suffix() comes without the dot prepareImage compares with, so it is put in front:
        // "Foto.JPG" is passed on as ".JPG". A file without a suffix passes an empty text and is
        // treated as not being a JPEG.
        const QString suffix = QFileInfo(*file).suffix();
        const EpubPreparedImage image = EpubExportService::prepareImage(
            source, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix, m_grayscale);
        // A picture that does not decode would reach the readers broken: it
        // is named, and the book is not built.
        if (image.width <= 0 || image.height <= 0) {
            // Only the bare file name is kept, as it is shown to the user. An unusable picture is
            // not cached and may come by again, so repeats are filtered here.
            const QString fileName = QFileInfo(*file).fileName();
            if (!unusable.contains(fileName))
                unusable << fileName;
            return std::nullopt;
        }
        // The ending is that of the prepared bytes, not of the source: "bild.webp" becomes ".png",
        // and so does a JPEG in a black and white book.
        const QString href = QStringLiteral("img/") + name + image.extension;
        addBytes(QStringLiteral("OEBPS/") + href, image.bytes);
        // The id is "img-" plus the name, so names must be unique within a book. build looks for
        // img-cover to mark the cover, and the package's cover entry refers to the same id.
        manifest << QStringLiteral("<item id=\"img-%1\" href=\"%2\" media-type=\"%3\"/>").arg(name, href, image.mediaType);
        m_cache.insert(*file, href);
        // Remembers the size after shrinking under the address, so pages can ask for it through
        // sizeOf without decoding the picture again.
        if (image.width > 0 && image.height > 0)
            m_sizes.insert(href, PixelSize{image.width, image.height});
        return href;
    }

    // Accepts the result of storeImage directly: no address gives no size.
    std::optional<PixelSize> sizeOf(const std::optional<QString>& href) const
    {
        if (!href)
            return std::nullopt;
        if (const auto it = m_sizes.constFind(*href); it != m_sizes.constEnd())
            return *it;
        return std::nullopt;
    }

    /// Adds the document and registers it; the `svg` property is declared
    /// exactly when the document holds inline SVG.
    void addSpinePage(const QString& id, const QString& href, const QString& title, const QString& document)
    {
        // Registers a page in five places in one go: archive, manifest, spine, and both tables of
        // contents. The call order in build is thus the reading order. The id must be unique, and
        // the title is expected unescaped.
        addText(QStringLiteral("OEBPS/") + href, document);
        const bool svg = m_fixed && document.contains(QLatin1String("<svg"));
        manifest << QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"application/xhtml+xml\"%3/>")
                        .arg(id, href, svg ? QStringLiteral(" properties=\"svg\"") : QString());
        // Fixed pages ask to stand alone in the middle of the screen instead of being paired into
        // a spread.
        spine << QStringLiteral("<itemref idref=\"%1\"%2/>")
                     .arg(id, m_fixed ? QStringLiteral(" properties=\"rendition:page-spread-center\"") : QString());
        // The title is escaped separately for each table of contents, since the page document was
        // given its own copy beforehand.
        nav << QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(href, esc(title));
        addNavPoint(id, href, title);
    }

    void addNavPoint(const QString& id, const QString& href, const QString& title)
    {
        // The play order starts at 1 and rises with each call, matching the order of the pages.
        // Title and address go in with a single arg call, so a title that holds "%4" stays as
        // written and is not replaced by the address.
        navPoints << QStringLiteral("<navPoint id=\"np-%1\" playOrder=\"%2\"><navLabel><text>%3</text></navLabel>"
                                    "<content src=\"%4\"/></navPoint>")
                         .arg(id)
                         .arg(m_playOrder++)
                         .arg(esc(title), href);
    }

    // These lists are open to build, which appends the entries that are not pages, such as fonts,
    // style sheet and navigation files.
    QList<EpubZipEntry> entries;
    QStringList manifest;
    QStringList spine;
    QStringList nav;
    // Kept apart from nav because the cover is listed in nav but normally not here.
    QStringList navPoints;
    /// The file names of the pictures that could not be used, in the order met.
    QStringList unusable;

private:
    bool m_fixed;
    bool m_grayscale;
    int m_playOrder = 1;
    // From the source file's path to the address it was stored under.
    QHash<QString, QString> m_cache;
    // From the stored address to the size in pixels after preparation.
    QHash<QString, PixelSize> m_sizes;
};

// The style goes inline into the img element. Left and right let the text flow around the photo at
// up to 40 percent of the width; "top" and any unknown value give a centred block above the text.
QString authorPhotoStyle(const QString& position)
{
    if (position == QLatin1String("left"))
        return QStringLiteral("float:left; max-width:40%; height:auto; border-radius:10px; margin:0 1em 0.6em 0;");
    if (position == QLatin1String("right"))
        return QStringLiteral("float:right; max-width:40%; height:auto; border-radius:10px; margin:0 0 0.6em 1em;");
    return QStringLiteral("display:block; max-width:220px; height:auto; border-radius:10px; margin:0 auto 1em;");
}

// Takes text that is already escaped. Escaping afterwards would turn the inserted br elements into
// visible text.
QString withBreaks(QString escaped) { return escaped.replace(QLatin1Char('\n'), QLatin1String("<br/>")); }

} // namespace

EpubExportService::EpubExportService(Clock clock) : m_clock(std::move(clock))
{
    // An empty function would throw when called, so the default clock takes its place and the
    // other methods can call m_clock without a check.
    if (!m_clock)
        m_clock = [] { return DateTime::nowUtc(); };
}

QString EpubExportService::timestamp(const DateTime& time)
{
    // The conversion comes first so that the closing Z is true of the digits: 10:05 at UTC+1 is
    // written as 09:05. Fractions of a second are dropped.
    const DateTime t = time.toUtc();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(t.year())
        .arg(t.month(), 2, 10, QLatin1Char('0'))
        .arg(t.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

// Works in four steps: decode, shrink, grey, encode. The order spares work, as greying touches
// only the pixels that remain after shrinking.
EpubPreparedImage EpubExportService::prepareImage(const QByteArray& source, const QString& extension, bool grayscale)
{
    const QString ext = extension.toLower();
    // The kind is judged by the file ending, dot included and in any letter case, not by the
    // bytes. It decides the output format, while decoding works from the bytes.
    const bool jpeg = ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg");
    constexpr int kMaxSide = 1600;
    // A big JPEG is shrunk while it is decoded, so it never sits in memory whole.
    QImage image = imagecodec::decodeShrunk(source, kMaxSide * 2);
    // The size 0 by 0 tells the caller that decoding failed; storeImage relies on it to refuse the
    // picture. The media type then follows the file ending alone.
    if (image.isNull()) {
        if (jpeg)
            return {source, QStringLiteral(".jpg"), QStringLiteral("image/jpeg"), 0, 0};
        return {source, QStringLiteral(".png"), QStringLiteral("image/png"), 0, 0};
    }
    // A picture whose longer side is exactly 1600 stays as it is, and smaller ones are never
    // enlarged.
    if (image.width() > kMaxSide || image.height() > kMaxSide) {
        const bool portrait = image.height() > image.width();
        // The longer side becomes 1600 and the other follows in proportion: 3200 by 2400 gives
        // 1600 by 1200, and 2000 by 3000 gives 1067 by 1600. A square counts as landscape and
        // comes out as 1600 by 1600.
        const int w = portrait ? int(std::lround(double(image.width()) * kMaxSide / image.height())) : kMaxSide;
        const int h = portrait ? kMaxSide : int(std::lround(double(image.height()) * kMaxSide / image.width()));
        // A very narrow picture could round to 0: 5000 by 1 gives a height of 0.32. The lower
        // bound of 1 keeps the image valid.
        image = image.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (grayscale) {
        const bool alpha = image.hasAlphaChannel();
        // Converting first gives one known pixel layout with four bytes per pixel and colours not
        // multiplied by alpha, so the loop can read the rows as QRgb whatever the source format
        // was.
        QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        // Pictures without transparency need just one grey byte per pixel; those with it keep
        // four, because the 8-bit format has no place for alpha.
        QImage grey(argb.size(), alpha ? QImage::Format_ARGB32 : QImage::Format_Grayscale8);
        for (int y = 0; y < argb.height(); ++y) {
            // The row pointers are fetched anew for each line because QImage pads its rows, so a
            // row can be longer than its pixels.
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            uchar* out = grey.scanLine(y);
            for (int x = 0; x < argb.width(); ++x) {
                const QRgb c = in[x];
                // The weights add up to 1, so white stays 255 and black 0. Red 200, green 100,
                // blue 50 give 59.8 + 58.7 + 5.7 = 124.2, rounded to 124.
                const int l = std::clamp(int(std::lround(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c))), 0, 255);
                // The same grey goes into all three colours and the alpha is carried over, so
                // transparent edges survive.
                if (alpha)
                    reinterpret_cast<QRgb*>(out)[x] = qRgba(l, l, l, qAlpha(c));
                else
                    out[x] = uchar(l);
            }
        }
        image = grey;
    }
    EpubPreparedImage out;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    // Greyed pictures are written as PNG even when they come from a JPEG; the file ending and
    // media type change with them, so callers must use the returned ones rather than those of the
    // source.
    if (jpeg && !grayscale) {
        image.save(&buffer, "JPEG", 88);
        out.extension = QStringLiteral(".jpg");
        out.mediaType = QStringLiteral("image/jpeg");
    } else {
        image.save(&buffer, "PNG");
        out.extension = QStringLiteral(".png");
        out.mediaType = QStringLiteral("image/png");
    }
    // These are the dimensions of the encoded picture, after any shrinking.
    out.width = image.width();
    out.height = image.height();
    return out;
}

// Adds pages strictly in reading order, as the spine and both tables of contents take over the
// order of the calls. Optional pages are left out when switched off or empty. The input is only
// read, and what accumulates lives in a local EpubBuildState, so one call leaves nothing behind
// for the next.
QByteArray EpubExportService::build(const EpubBuildInput& input)
{
    using namespace epubpages;
    const Project& p = input.project;
    const bool fixed = input.layout == EpubLayout::fixed;
    const PixelSize page = pageDims(p);
    EpubBuildState st(fixed, input.blackAndWhite);

    // Must stay the first entry: the container format wants mimetype at the start and
    // uncompressed, and epubZip stores only its first entry that way.
    st.addText(QStringLiteral("mimetype"), kEpubMimeType);
    st.addText(QStringLiteral("META-INF/container.xml"), epubContainerXml());

    EpubCssFonts fonts;
    const QString bodyName = input.bodyFontFamily.trimmed();
    // The font is embedded only when both its data and a non-blank family name are there;
    // otherwise the style sheet falls back to serif.
    if (input.bodyFont && !bodyName.isEmpty()) {
        fonts.body = true;
        // The stored name is the same for every font, so the style sheet can refer to it without
        // knowing the family.
        st.addBytes(QStringLiteral("OEBPS/fonts/body-regular.ttf"), input.bodyFont->regular);
        st.manifest << QStringLiteral(
            "<item id=\"font-regular\" href=\"fonts/body-regular.ttf\" media-type=\"application/font-sfnt\"/>");
        if (input.bodyFont->bold) {
            fonts.bodyBold = true;
            st.addBytes(QStringLiteral("OEBPS/fonts/body-bold.ttf"), *input.bodyFont->bold);
            st.manifest << QStringLiteral(
                "<item id=\"font-bold\" href=\"fonts/body-bold.ttf\" media-type=\"application/font-sfnt\"/>");
        }
    }
    const QString specialName = input.specialFontFamily.trimmed();
    // The trimmed family names are compared, so a special font of the same family as the body font
    // is not embedded a second time.
    if (input.specialFont && !specialName.isEmpty() && specialName != bodyName) {
        fonts.special = true;
        st.addBytes(QStringLiteral("OEBPS/fonts/special-regular.ttf"), input.specialFont->regular);
        st.manifest << QStringLiteral("<item id=\"font-special-regular\" href=\"fonts/special-regular.ttf\" "
                                      "media-type=\"application/font-sfnt\"/>");
        if (input.specialFont->bold) {
            fonts.specialBold = true;
            st.addBytes(QStringLiteral("OEBPS/fonts/special-bold.ttf"), *input.specialFont->bold);
            st.manifest << QStringLiteral("<item id=\"font-special-bold\" href=\"fonts/special-bold.ttf\" "
                                          "media-type=\"application/font-sfnt\"/>");
        }
    }
    // Has to come after both font blocks, because the flags they set decide which font
    // declarations the sheet contains.
    st.addText(QStringLiteral("OEBPS/css/style.css"), epubCss(page, fixed, fonts));
    st.manifest << QStringLiteral("<item id=\"css\" href=\"css/style.css\" media-type=\"text/css\"/>");

    // Cover: in the spine and the list of contents, not in the NCX (unless it is the only page).
    bool hasImages = false;
    // The cover is the first picture stored, so the cache is still empty and its item is certain
    // to get the id img-cover, even if a scene uses the same file later.
    const std::optional<QString> cover = st.storeImage(input.coverImage, QStringLiteral("cover"));
    if (cover) {
        hasImages = true;
        // storeImage writes a plain item for any picture, so the property that marks the cover is
        // added afterwards by replacing the closing "/>" of that one item.
        for (QString& item : st.manifest)
            if (item.contains(QLatin1String("id=\"img-cover\""))) {
                item.replace(item.indexOf(QLatin1String("/>")), 2, QStringLiteral(" properties=\"cover-image\"/>"));
                break;
            }
        const QString doc = coverXhtml(p.title, *cover, st.sizeOf(cover), page, fixed);
        st.addText(QStringLiteral("OEBPS/cover.xhtml"), doc);
        // The cover does not go through addSpinePage, which would also add it to the NCX, so the
        // svg property and the spine attributes are set here by the same rules.
        const bool svg = fixed && doc.contains(QLatin1String("<svg"));
        st.manifest << QStringLiteral("<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"%1/>")
                           .arg(svg ? QStringLiteral(" properties=\"svg\"") : QString());
        st.spine << (fixed ? QStringLiteral("<itemref idref=\"cover\" properties=\"rendition:page-spread-center\"/>")
                           : QStringLiteral("<itemref idref=\"cover\"/>"));
        st.nav << QStringLiteral("<li><a href=\"cover.xhtml\">Titel</a></li>");
    }

    if (dedication::hasDedicationPage(p)) {
        // The picture is asked for only when the project wants one. If it is wanted but its file
        // is missing, the page falls back to symbol and text.
        const std::optional<QString> picture =
            p.dedicationUseImage ? st.storeImage(input.dedicationPageImage, QStringLiteral("dedication_img"))
                                 : std::nullopt;
        QString doc;
        // A picture fills the whole page, laid out like the cover, and replaces the symbol and the
        // text.
        if (picture) {
            doc = coverXhtml(QStringLiteral("Widmung"), *picture, st.sizeOf(picture), page, fixed);
        } else {
            const QString symbol = p.dedicationSymbol.trimmed();
            const QString text = p.dedicationText.trimmed();
            QString inner;
            if (!symbol.isEmpty())
                inner += QStringLiteral("<p class=\"dedication-symbol\">%1</p>").arg(esc(symbol));
            // The user's line breaks are kept; escaping has to happen inside withBreaks' argument.
            if (!text.isEmpty())
                inner += QStringLiteral("<p class=\"dedication\">%1</p>").arg(withBreaks(esc(text)));
            doc = matterXhtml(QStringLiteral("Widmung"), inner, page, fixed);
        }
        st.addSpinePage(QStringLiteral("dedication"), QStringLiteral("dedication.xhtml"), QStringLiteral("Widmung"), doc);
    }

    // Fixed pages size their text with the widths of the font they embed.
    TextAdvance advance = genericAdvanceEm;
    // Reflowable books skip this, since the reading system breaks their lines itself and
    // fixedSceneBody is the only user of the widths.
    if (fixed && fonts.body) {
        try {
            const pdf::FontRef face = pdf::PdfFont::fromBytes(input.bodyFont->regular, bodyName);
            // The font is captured by copy because the variable ends with the try block, while the
            // function is used for every scene below. Size 1.0 gives widths in units of the font
            // size.
            advance = [face](const QString& word) { return face->advance(word, 1.0); };
        } catch (const pdf::PdfError&) {
            // A font FreeType cannot open is still embedded; the reading
            // system may manage it, and the average stands in for its widths.
        }
    }
    // Pages and pictures are counted apart, so their numbers may differ: when the first scene has
    // only text and the second a picture, that picture is scene_00 on page sec_01.
    int pages = 0;
    int sceneImages = 0;
    for (const Scene& scene : input.scenes) {
        const QString text = scene.sceneText.trimmed();
        // The callback may be unset, and calling an empty std::function would throw.
        const std::optional<QString> file = input.sceneImage ? input.sceneImage(scene) : std::nullopt;
        const std::optional<QString> href = st.storeImage(file, QStringLiteral("scene_") + epubNumber(sceneImages));
        if (href) {
            ++sceneImages;
            hasImages = true;
        }
        // A scene with neither text nor a usable picture is left out before the page number is
        // taken, so the file names and default titles have no gaps.
        if (text.isEmpty() && !href)
            continue;
        // File names count from 0 and default titles from 1: the first untitled scene is "Szene 1"
        // in sec_00.xhtml. The number is that of the page written, not the scene's position in the
        // list.
        const QString number = epubNumber(pages);
        ++pages;
        const QString own = scene.title.trimmed();
        const QString title = own.isEmpty() ? QStringLiteral("Szene %1").arg(pages) : own;
        // Only fixed pages need the picture's size and the text widths, because there text and
        // picture must fit together on a page of given size.
        const QString body = fixed ? fixedSceneBody(scene, title, href, text, page, st.sizeOf(href), advance)
                                   : reflowSceneBody(scene, title, href, text);
        st.addSpinePage(QStringLiteral("sec-") + number, QStringLiteral("sec_%1.xhtml").arg(number), title,
                        htmlDoc(title, body, QStringLiteral("scene"), page, fixed));
    }

    // Any language other than English gets the German headings on the imprint and author pages.
    const bool english = enumFromName<BookLanguage>(p.language) == BookLanguage::en;
    if (p.showImprint) {
        ImprintBookData data;
        data.author = p.author;
        data.edition = p.edition;
        data.isbn = p.isbn;
        data.language = enumFromName<BookLanguage>(p.language);
        data.printedIn = p.printedIn;
        data.title = p.title;
        // A book not yet published shows the current year of the injected clock in local time.
        data.year = p.publishedAt ? p.publishedAt->year() : m_clock().toLocal().year();
        const QString heading = english ? QStringLiteral("Imprint") : QStringLiteral("Impressum");
        QStringList paragraphsOut;
        // An empty line from the imprint becomes an empty paragraph with a class of its own, which
        // keeps the space between the blocks.
        for (const QString& line : input.imprint.imprintLines(data))
            paragraphsOut << (line.isEmpty() ? QStringLiteral("<p class=\"gap\"></p>")
                                             : QStringLiteral("<p class=\"imprint\">%1</p>").arg(esc(line)));
        st.addSpinePage(QStringLiteral("imprint"), QStringLiteral("imprint.xhtml"), heading,
                        matterXhtml(heading, paragraphsOut.join(QLatin1Char('\n')), page, fixed));
    }

    if (p.showAuthorPage) {
        // English is tested first and does not look at the gender; in German every value except
        // "female" gives the masculine form.
        const QString heading = english ? QStringLiteral("About the author")
                                : p.authorGender == QLatin1String("female") ? QStringLiteral("Über die Autorin")
                                                                            : QStringLiteral("Über den Autor");
        // As with the dedication, a usable picture takes the place of the composed page, and a
        // missing file falls back to it.
        const std::optional<QString> picture =
            p.authorUseImage ? st.storeImage(input.authorPageImage, QStringLiteral("author_img")) : std::nullopt;
        QString doc;
        if (picture) {
            doc = coverXhtml(heading, *picture, st.sizeOf(picture), page, fixed);
        } else {
            static const QStringList kAligns{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"),
                                             QStringLiteral("justify")};
            // The value goes into a style attribute as it is, so only the four listed words pass;
            // anything else becomes justify.
            const QString b = kAligns.contains(p.authorBioAlign) ? p.authorBioAlign : QStringLiteral("justify");
            const bool top = p.authorPhotoPosition == QLatin1String("top");
            // Name and details are centred under a photo placed at the top, while the biography
            // keeps its own setting: "top" with "left" gives a centred name over left-aligned
            // text.
            const QString n = top ? QStringLiteral("center") : b;
            QString inner = QStringLiteral("<h1>%1</h1>").arg(heading);
            // A missing photo is simply left out; the rest of the page does not depend on it.
            const std::optional<QString> photo = st.storeImage(input.authorPhoto, QStringLiteral("author"));
            if (photo)
                inner += QStringLiteral("<img class=\"author-img\" style=\"%1\" src=\"%2\" alt=\"%3\"/>")
                             .arg(authorPhotoStyle(p.authorPhotoPosition), *photo, esc(p.author));
            const QString name = p.author.trimmed();
            if (!name.isEmpty())
                inner += QStringLiteral("<p class=\"author-name\" style=\"text-align:%1\">%2</p>").arg(n, esc(name));
            const QString details = input.authorDetailLines.join(QStringLiteral(" · ")).trimmed();
            if (!details.isEmpty())
                inner += QStringLiteral("<p class=\"author-details\" style=\"text-align:%1; font-style:italic; "
                                        "font-size:0.9em; color:#6B5A4A\">%2</p>")
                             .arg(n, esc(details));
            // The biography handed in with the input wins; when it is blank, the one stored in the
            // project is used.
            const QString bio =
                (input.authorBio.trimmed().isEmpty() ? p.authorBio : input.authorBio).trimmed();
            if (!bio.isEmpty())
                inner += QStringLiteral("<p class=\"author-bio\" style=\"text-align:%1\">%2</p>")
                             .arg(b, withBreaks(esc(bio)));
            // A photo at the side floats, so an element after the text ends the float; otherwise a
            // short biography would let the photo hang out of its container.
            if (photo && !top)
                inner += QStringLiteral("<div style=\"clear:both\"></div>");
            doc = matterXhtml(heading, inner, page, fixed);
        }
        st.addSpinePage(QStringLiteral("author"), QStringLiteral("author.xhtml"), heading, doc);
    }

    // The switch alone is not enough: an empty list would leave a page with nothing but its
    // heading.
    if (p.showPublisherPage && !input.publisherEntries.isEmpty()) {
        const QString given = input.publisherHeading.trimmed();
        const QString heading =
            given.isEmpty() ? QStringLiteral("Weitere Bilderbücher und Geschichten aus der Brimbel") : given;
        QString entries;
        for (qsizetype k = 0; k < input.publisherEntries.size(); ++k) {
            const PublisherEntry& e = input.publisherEntries[k];
            QString pieces;
            if (input.showPublisherCovers) {
                const std::optional<QString> coverFile =
                    input.publisherCover ? input.publisherCover(e) : std::nullopt;
                // The image name uses the entry's position, so it stays unique even when entries
                // before it have no cover. An entry without a usable cover still appears with its
                // text.
                if (const auto href = st.storeImage(coverFile, QStringLiteral("pub%1").arg(k)))
                    pieces += QStringLiteral("<img class=\"pub-cover\" src=\"%1\" alt=\"%2\"/>").arg(*href, esc(e.title));
            }
            if (!e.author.isEmpty())
                pieces += QStringLiteral("<p class=\"pub-author\">%1</p>").arg(esc(e.author));
            pieces += QStringLiteral("<p class=\"pub-title\">%1</p>").arg(esc(e.title));
            // Only the parts that are there are joined, so no stray comma appears: "Hardcover" and
            // "2021" give "Hardcover, 2021", a year alone gives "2021".
            QStringList format;
            if (!e.formatLabel.isEmpty())
                format << e.formatLabel;
            if (!e.year.isEmpty())
                format << e.year;
            const QString formatText = format.join(QStringLiteral(", "));
            if (!formatText.isEmpty())
                pieces += QStringLiteral("<p class=\"pub-format\">%1</p>").arg(esc(formatText));
            entries += QStringLiteral("<div class=\"pub-entry\">") + pieces + QStringLiteral("</div>");
        }
        const std::optional<QString> background =
            p.publisherUseImage ? st.storeImage(input.publisherPageImage, QStringLiteral("publisher_bg")) : std::nullopt;
        // Up to five entries get an extra class, for which the reflowable style sheet sets larger
        // type; from six on the normal size applies. The three values go in with one arg call, so
        // percent signs in the titles are left alone.
        QString content = QStringLiteral("<h1>%1</h1><div class=\"pub-list%2\">%3</div>")
                              .arg(esc(heading),
                                   input.publisherEntries.size() <= 5 ? QStringLiteral(" pub-single") : QString(),
                                   entries);
        // Wraps the finished content in a background picture and a translucent white box that
        // keeps the text legible. The content is appended after arg has run, so its percent signs
        // are not read as place markers. The picture address is relative to the page, which lies
        // in OEBPS/ beside img/.
        if (background)
            content = QStringLiteral("<div style=\"background-image:url(%1); background-size:cover; "
                                     "background-position:center; min-height:98vh; padding:6%; "
                                     "box-sizing:border-box;\"><div style=\"background:rgba(255,255,255,0.8); "
                                     "border-radius:10px; padding:1em;\">")
                          .arg(*background)
                      + content + QStringLiteral("</div></div>");
        st.addSpinePage(QStringLiteral("publisher"), QStringLiteral("publisher.xhtml"), heading,
                        matterXhtml(heading, content, page, fixed));
    }

    const QString blurb = effectiveBackCoverText(p);
    const std::optional<QString> back = st.storeImage(input.backCoverImage, QStringLiteral("backcover"));
    if (back)
        hasImages = true;
    // Text or a picture is enough for the page, but an ISBN alone does not create one; it only
    // joins a page that exists anyway.
    if (!blurb.isEmpty() || back) {
        QString inner;
        if (back)
            inner += QStringLiteral("<img class=\"backcover-img\" src=\"%1\" alt=\"Rückseite\"/>").arg(*back);
        if (!blurb.isEmpty())
            inner += QStringLiteral("<p class=\"blurb\">%1</p>").arg(withBreaks(esc(blurb)));
        if (!p.isbn.trimmed().isEmpty())
            inner += QStringLiteral("<p class=\"isbn\">ISBN %1</p>").arg(esc(p.isbn.trimmed()));
        st.addSpinePage(QStringLiteral("backcover"), QStringLiteral("backcover.xhtml"), QStringLiteral("Rückseite"),
                        matterXhtml(QStringLiteral("Rückseite"), inner, page, fixed));
    }

    // Without a single page the e-book would have an empty spine: readers reject it.
    if (st.spine.isEmpty())
        throw UserError(QStringLiteral("Das E-Book hat keine einzige Seite. Gib mindestens einer Szene Text oder ein "
                                       "Bild und exportiere dann erneut."));
    // A cover alone still needs one entry in the NCX, which may not be empty.
    if (st.navPoints.isEmpty() && cover)
        st.addNavPoint(QStringLiteral("cover"), QStringLiteral("cover.xhtml"), QStringLiteral("Titel"));

    // Written after the last page, because the list is complete only now. The document is in the
    // manifest but not in the spine, so it does not show up as a page of the book.
    st.addText(QStringLiteral("OEBPS/nav.xhtml"), epubNavXhtml(st.nav.join(QLatin1Char('\n'))));
    st.manifest << QStringLiteral(
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>");
    st.addText(QStringLiteral("OEBPS/toc.ncx"), epubNcx(p, st.navPoints.join(QLatin1Char('\n'))));
    // The id ncx is what the spine's toc attribute refers to.
    st.manifest << QStringLiteral("<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");

    EpubOpfInput opf;
    opf.fixed = fixed;
    opf.hasImages = hasImages;
    opf.hasCoverItem = cover.has_value();
    // This is the last moment to read the lists: items added to the manifest after this line would
    // be missing from the package file. The separator carries the indent of the following line.
    opf.manifest = st.manifest.join(QStringLiteral("\n    "));
    opf.spine = st.spine.join(QStringLiteral("\n    "));
    opf.modified = timestamp(m_clock());
    opf.publisherName = input.imprint.publisherName;
    // The package document is not listed in its own manifest; readers find it through
    // container.xml.
    st.addText(QStringLiteral("OEBPS/package.opf"), epubPackageOpf(p, opf));
    // Checked at the end rather than at the first bad picture, so one message names them together:
    // with two it reads „a.png“, „b.png“. The separator closes and reopens the quotation marks
    // that the message puts around the list.
    if (!st.unusable.isEmpty())
        throw UserError(QStringLiteral("Diese Bilder lassen sich nicht verwenden: „%1“. Ersetze sie und exportiere "
                                       "das E-Book noch einmal.")
                            .arg(st.unusable.join(QStringLiteral("“, „"))));
    return epubZip(st.entries);
}
