/*
 * Supplies the colours, faces, text helpers, headers and footer that the working documents share,
 * and assembles them into a PDF. A document first calls loadFrame, may then adjust the returned
 * FrameInput, and finally passes it with its content blocks to renderDocument. That function picks
 * one of the two header forms from the frame values and gives the flow section callbacks that
 * deliver header and footer for each page. Font errors pass through to the caller, whereas a
 * missing or broken logo merely shortens the header.
 */
#include "services/pdf/working_docs/working_doc_frame.h"

#include <QFile>

namespace workdoc {

using namespace pdf;

QColor accent() { return QColor(0xE8, 0x74, 0x3B); }
QColor ink() { return QColor(0x3D, 0x2B, 0x1F); }
QColor muted() { return QColor(0x6B, 0x5A, 0x4A); }
// The fractions are the ink colour up to rounding: 0.24 × 255 is about 61, which is 0x3D. A change
// to ink() therefore has to be repeated here. `opacity` runs from 0 to 1.
QColor hair(double opacity)
{
    QColor c = QColor::fromRgbF(0.24f, 0.17f, 0.12f);
    c.setAlphaF(float(opacity));
    return c;
}

QString fmtDate(const QDate& date)
{
    // Day and month are padded to two digits with zeros, so day 5 of month 3 starts "05.03."; the
    // year is not padded.
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

// Loads the five faces up front, whether or not the document has italic text, so a face that fails
// to load stops the build before any layout.
Faces Faces::load()
{
    Faces f;
    f.regular = loadFontAsset(QStringLiteral("assets/fonts/Nunito-Regular.ttf"));
    f.bold = loadFontAsset(QStringLiteral("assets/fonts/Nunito-Bold.ttf"));
    f.extra = loadFontAsset(QStringLiteral("assets/fonts/Nunito-ExtraBold.ttf"));
    f.italic = loadFontAsset(QStringLiteral("assets/fonts/Nunito-Italic.ttf"));
    f.boldItalic = loadFontAsset(QStringLiteral("assets/fonts/Nunito-BoldItalic.ttf"));
    return f;
}

std::optional<QString> locateLogoAsset() { return locatePrintFontAsset(QStringLiteral("assets/icon/app_logo.png")); }

// A null result is a normal outcome here: no path found, file not opened, or bytes rejected by the
// image reader. Both headers test for it and drop the logo together with the gap beside it.
ImageRef loadLogo()
{
    const std::optional<QString> path = locateLogoAsset();
    if (!path)
        return nullptr;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        return PdfImage::fromBytes(file.readAll(), QStringLiteral("app_logo"));
    } catch (const std::exception&) {
        // A broken logo only leaves the header without it.
        return nullptr;
    }
}

// `italic` is just recorded in the style and does not choose a face. The caller passes the
// matching font as well, as Faces::pick does for mixed runs.
Span span(const QString& text, const FontRef& font, double size, const QColor& color, double lineHeight, bool italic)
{
    TextStyle style;
    style.font = font;
    style.size = size;
    style.color = color;
    style.lineHeight = lineHeight;
    style.italic = italic;
    return {text, style};
}

NodePtr line(const QString& text, const FontRef& font, double size, const QColor& color, int maxLines, TextAlign align)
{
    Paragraph p;
    p.spans = {span(text, font, size, color)};
    p.maxLines = maxLines;
    p.align = align;
    return pdf::text(p);
}

// Two spans in one paragraph keep the parts on one line without a gap between them. The cut is by
// position, so the first two letters take the accent colour whatever the name is.
NodePtr wordmark(const Faces& faces, double size)
{
    const QString name = QStringLiteral("Bilvaro");
    Paragraph p;
    p.spans = {span(name.left(2), faces.extra, size, accent()), span(name.mid(2), faces.extra, size, ink())};
    p.maxLines = 1;
    return pdf::text(p);
}

namespace {

NodePtr workdocRule(double thickness, const QColor& color) { return sized(std::nullopt, thickness, filledRect(color)); }

NodePtr workdocGap(double height) { return sized(std::nullopt, height); }

} // namespace

// Title and author stand at the right, wordmark and logo at the left, with the document name and a
// rule below.
NodePtr runningHeader(const FrameInput& in)
{
    const Faces& f = in.faces;
    QList<FlexItem> left;
    if (in.logo) {
        left.append({sized(24, 24, image(in.logo, ImageFit::contain)), 0});
        left.append({sized(8, std::nullopt), 0});
    }
    left.append({wordmark(f, 13), 0});
    // A blank title falls back to "Buch" in this header alone; the document information keeps the
    // title as stored.
    const QString title = in.title.trimmed().isEmpty() ? QStringLiteral("Buch") : in.title.trimmed();
    QList<FlexItem> right{{line(title, f.bold, 13, ink(), 1, TextAlign::right), 0}};
    if (!in.author.trimmed().isEmpty())
        right.append({line(QStringLiteral("von ") + in.author.trimmed(), f.regular, 10, muted(), 1, TextAlign::right), 0});
    // The left group has flex 0 and keeps its own width; the right column has flex 1 and gets the
    // rest, so a long title is confined to that space and to one line.
    NodePtr top = row({{row(left, 0, Align::center), 0}, {column(right, 0, Align::end), 1}}, 0, Align::center);
    return column({{top, 0},
                   {workdocGap(6), 0},
                   {line(in.values.documentName, f.bold, 11, accent(), 1), 0},
                   {workdocGap(6), 0},
                   {workdocRule(1, hair(in.values.hairOpacity)), 0},
                   {workdocGap(in.values.spaceBelowHeader), 0}});
}

NodePtr firstPageHeader(const FrameInput& in)
{
    const Faces& f = in.faces;
    QList<FlexItem> top;
    if (in.logo) {
        top.append({sized(30, 30, image(in.logo, ImageFit::contain)), 0});
        top.append({sized(10, std::nullopt), 0});
    }
    top.append({wordmark(f, 16), 0});
    QList<FlexItem> items{{align(Align::start, Align::start, row(top, 0, Align::center)), 0}};
    if (in.firstPageLines)
        items.append({in.firstPageLines, 0});
    items.append({workdocRule(1, hair(in.values.hairOpacity)), 0});
    items.append({workdocGap(in.values.spaceBelowHeader), 0});
    return column(items);
}

// Built anew for each page because the page number differs. The date comes from the frame, so a
// build that runs past midnight still prints one date throughout.
NodePtr footer(const FrameInput& in, const FlowPage& page)
{
    const Faces& f = in.faces;
    const QString printed = QStringLiteral("Gedruckt am ") + fmtDate(in.date);
    const QString pages = QStringLiteral("Seite %1 von %2").arg(page.number).arg(page.count);
    NodePtr texts = row({{line(printed, f.regular, 9, muted(), 1), 0},
                         {line(pages, f.regular, 9, muted(), 1, TextAlign::right), 1}},
                        0, Align::center);
    return column({{workdocGap(in.values.footerSpaceAbove), 0},
                   {workdocRule(0.5, hair(in.values.hairOpacity)), 0},
                   {workdocGap(in.values.footerGapUnderRule), 0},
                   {texts, 0}});
}

// `authorInInfo` and `firstPageLines` keep their defaults; a document that needs others sets them
// on the returned frame before rendering.
FrameInput loadFrame(const FrameValues& values, const QString& title, const QString& author)
{
    FrameInput frame;
    frame.values = values;
    frame.faces = Faces::load();
    frame.logo = loadLogo();
    frame.date = QDate::currentDate();
    frame.title = title;
    frame.author = author;
    return frame;
}

QByteArray renderDocument(const FrameInput& in, QList<FlowBlockPtr> blocks)
{
    PdfMetadata meta;
    // The title goes in untrimmed, so an empty one leaves just the document name and the dash.
    meta.title = in.values.documentName + QStringLiteral(" – ") + in.title;
    if (in.authorInInfo)
        meta.author = in.author;
    FlowSection section;
    section.margins = in.values.margins;
    section.blocks = std::move(blocks);
    // The footer callback captures this copy by value and so does not depend on the caller's
    // object staying alive.
    const FrameInput frame = in;
    if (in.values.runningHeader) {
        // The running header has no page-dependent text, so one node is built and shared by the
        // pages.
        const NodePtr header = runningHeader(frame);
        section.header = [header](const FlowPage&) { return header; };
    } else {
        const NodePtr header = firstPageHeader(frame);
        // Pages after the first get a null node, which means no header there.
        section.header = [header](const FlowPage& page) { return page.number == 1 ? header : NodePtr(); };
    }
    section.footer = [frame](const FlowPage& page) { return footer(frame, page); };
    return renderFlowDocument(meta, {section});
}

} // namespace workdoc
