/*
 * Turns a scene's text and picture into a tree of layout nodes and makes the ornament pictures
 * those nodes show. sceneContent picks the arrangement and leaves the parts to imageBox and
 * textBlock; textBlock sets its text through paragraph, which may enlarge the first letter.
 * prepareOrnaments fills the image fields of the PrintBuild that flourish reads, so it has to run
 * before the pages are composed. textBlock also advances a counter in that build, which makes the
 * colour of an egg depend on the order in which text pages are composed.
 */
#include "services/pdf/pdf_scene_page.h"

#include "records/tables.h"
#include "utils/image_codec.h"
#include "utils/scene_markup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace scenepage {

using pdf::FlexItem;

namespace {

constexpr double kSceneGap = 18;
constexpr double kBoxRadius = 14;
const QColor kPlaceholder(0xF0, 0xEB, 0xE5);

// Places the paragraph's box across the width, apart from the alignment of the lines inside it.
// Any value but center and right goes to the start.
pdf::Align boxAlignOf(const QString& align)
{
    if (align == QLatin1String("center"))
        return pdf::Align::center;
    if (align == QLatin1String("right"))
        return pdf::Align::end;
    return pdf::Align::start;
}

/// 240 × 240 transparent canvas rendered to PNG, then flattened to JPEG.
std::optional<QByteArray> canvasToJpeg(const QImage& canvas)
{
    const QByteArray png = imagecodec::encodePng(canvas);
    if (png.isEmpty())
        return std::nullopt;
    return printimages::opaqueJpeg(png);
}

// Missing or unreadable bytes give a null image instead of an error, so a failed ornament does not
// stop the book; flourish then draws a dot.
pdf::ImageRef imageOf(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return nullptr;
    try {
        return pdf::PdfImage::fromBytes(*bytes);
    } catch (const pdf::PdfError&) {
        return nullptr;
    }
}

} // namespace

// Digits, punctuation and halves of surrogate pairs have no differing lower form and give false,
// so a text that opens with a quotation mark gets no enlarged letter.
bool isCapital(QChar c) { return c.toUpper() == c && c.toLower() != c; }

pdf::NodePtr sceneContent(PrintBuild& build, const Scene& scene, const pdf::ImageRef& image, SceneLayout layout)
{
    // The picture's percentage; the text gets the rest. A setting of 90 is cut to 85 and leaves 15
    // for the text.
    const double share = std::clamp(build.imageShare, 50, 85);
    const QString& text = scene.sceneText;
    const QString& align = scene.textAlign;
    // Both are built on demand, so a layout creates only the nodes it uses.
    const auto img = [&] { return imageBox(build, image); };
    const auto txt = [&] { return textBlock(build, text, align); };
    switch (layout) {
    case SceneLayout::imageBottomTextTop:
        return pdf::column({FlexItem{txt(), 100 - share}, FlexItem{img(), share}}, kSceneGap);
    case SceneLayout::imageLeftTextRight:
        return pdf::row({FlexItem{img(), share}, FlexItem{pdf::align(pdf::Align::stretch, pdf::Align::center, txt()),
                                                          100 - share}},
                        kSceneGap);
    case SceneLayout::imageRightTextLeft:
        return pdf::row({FlexItem{pdf::align(pdf::Align::stretch, pdf::Align::center, txt()), 100 - share},
                         FlexItem{img(), share}},
                        kSceneGap);
    case SceneLayout::textOverlay:
        return imageBox(build, image, text, align);
    case SceneLayout::imageOnly:
        return img();
    case SceneLayout::textOnly:
        // The one layout whose text is dedicated: it gets the larger type and, when enabled, the
        // ornaments, and so it alone advances the ornament counter.
        return textBlock(build, text, align, true, true);
    default: // top/bottom and both floats
        return pdf::column({FlexItem{img(), share}, FlexItem{txt(), 100 - share}}, kSceneGap);
    }
}

// Without overlay text a picture is shown whole. Otherwise layers are stacked from back to front:
// placeholder, picture filling the box, dark veil, white text. With neither picture nor text the
// placeholder stands alone.
pdf::NodePtr imageBox(const PrintBuild& build, const pdf::ImageRef& image, const QString& overlayText,
                      const QString& overlayAlign)
{
    const bool overlay = !overlayText.trimmed().isEmpty();
    if (!overlay && image && image->size().height() > 0)
        return pdf::image(image, pdf::ImageFit::contain, kBoxRadius);
    QList<pdf::NodePtr> layers{pdf::filledRect(kPlaceholder, kBoxRadius)};
    if (image)
        layers << pdf::image(image, pdf::ImageFit::cover, kBoxRadius);
    if (overlay) {
        // An alpha of 153 out of 255 is 60 % black, which keeps white text readable on a bright
        // picture.
        layers << pdf::filledRect(QColor(0, 0, 0, 153), kBoxRadius);
        pdf::TextStyle style{build.body.regular, 14, Qt::white, 0, 1.4, false};
        // The overlay text loses its markup, so bold and italic do not show here.
        layers << pdf::inset(pdf::Insets::all(16),
                             build.sceneText(plainParagraph(markupToPlain(overlayText), style, printTextAlign(overlayAlign))));
    }
    return pdf::stack(layers);
}

pdf::NodePtr textBlock(PrintBuild& build, const QString& text, const QString& align, bool dedicated, bool large)
{
    const double fontSize = large ? 17 : 14;
    const pdf::NodePtr para =
        pdf::align(pdf::Align::stretch, pdf::Align::start,
                   pdf::align(boxAlignOf(align), pdf::Align::start, build.sceneText(paragraph(build, text, align, fontSize))));
    if (!dedicated)
        return pdf::inset(pdf::Insets::symmetric(28, 0), para);
    // Counted once per block: the ornaments above and below share the number and thus the same
    // egg. Without flourishes it stays empty and the counter stands still.
    std::optional<int> index;
    if (build.showFlourish)
        index = build.flourishCount++;
    QList<FlexItem> items;
    if (index)
        items << FlexItem{flourish(build, index)};
    // The weight of 1 gives the text the height that the ornaments and gaps leave over.
    items << FlexItem{para, 1};
    if (index)
        items << FlexItem{flourish(build, index)};
    return pdf::inset(pdf::Insets::symmetric(28, 6), pdf::column(items, 16));
}

pdf::Paragraph paragraph(const PrintBuild& build, const QString& text, const QString& align, double fontSize)
{
    const QString t = text.trimmed();
    pdf::TextStyle base{build.body.regular, fontSize, Qt::black, 0, 0, false};
    // Only what exceeds a line height of 1.2 is added: 1.5 at size 14 gives 0.3 × 14 = 4.2.
    // Smaller settings add nothing, and the addition ends at twice the font size.
    const double lineSpacing = std::clamp(build.lineHeight - 1.2, 0.0, 2.0) * fontSize;
    pdf::Paragraph p;
    p.align = printTextAlign(align);
    p.lineSpacing = lineSpacing;
    p.splitWord = build.hyphenation;
    // An empty span keeps font and size in the paragraph even when there is no text.
    if (t.isEmpty()) {
        p.spans = {pdf::Span{QString(), base}};
        return p;
    }
    const QString plain = markupToPlain(t);
    const QList<TextRun> runs = parseInlineRuns(stripBlockMarkers(t));
    // Builds the styled spans without the first `skip` characters, which may use up whole runs:
    // with a bold "A" before "bc" and a skip of 1, the bold run vanishes and "bc" remains.
    const auto spansOf = [&](int skip) {
        QList<pdf::Span> out;
        for (const TextRun& run : runs) {
            QString s = run.text;
            if (skip > 0) {
                if (s.size() <= skip) {
                    skip -= int(s.size());
                    continue;
                }
                s = s.mid(skip);
                skip = 0;
            }
            if (s.isEmpty())
                continue;
            pdf::TextStyle style = base;
            style.font = build.body.pick(run.bold, run.italic);
            style.italic = run.italic;
            out << pdf::Span{s, style};
        }
        return out;
    };
    // The letter comes from the plain text, the rest from the runs, so both have to begin with the
    // same character for the skip of 1 to remove exactly that letter.
    const QChar first = plain.isEmpty() ? QChar() : plain.at(0);
    if (build.dropCap && !first.isNull() && isCapital(first)) {
        const double capSize = 2 * fontSize;
        pdf::TextStyle cap{build.body.bold, capSize, Qt::black, dropCapKern(build, first, capSize, fontSize), 0, false};
        p.spans = {pdf::Span{QString(first), cap}};
        p.spans << spansOf(1);
    } else {
        p.spans = spansOf(0);
    }
    return p;
}

// Aims at a gap of 0.08 of the text size and subtracts the space the glyph already has on its
// right. At sizes 28 and 14, an advance of 0.75 and a right edge of 0.70 give 1.12 - 0.05 × 28 =
// -0.28. The limits stop unusual glyphs from overlapping the text or standing far off.
double dropCapKern(const PrintBuild& build, QChar letter, double capSize, double fontSize)
{
    const std::optional<pdf::GlyphMetrics> m =
        build.body.bold ? build.body.bold->glyphMetrics(char32_t(letter.unicode())) : std::nullopt;
    // Without glyph metrics a slight pull towards the text has to do, -1.12 at a cap size of 28.
    if (!m)
        return -0.04 * capSize;
    const double rightBearing = m->advance - m->rightEdge;
    const double kern = 0.08 * fontSize - rightBearing * capSize;
    return std::clamp(kern, -0.25 * capSize, 0.3 * capSize);
}

pdf::NodePtr flourish(const PrintBuild& build, std::optional<int> index)
{
    pdf::ImageRef centre;
    // A set eggImage marks the egg style. Coloured eggs then take turns by index, so with seven of
    // them index 9 shows the one at position 2; without colours or index the black egg is used.
    if (!build.eggImage)
        centre = build.flourishImage;
    else if (!build.eggImages.isEmpty() && index)
        centre = build.eggImages.at(std::abs(*index) % build.eggImages.size());
    else
        centre = build.eggImage;
    const QColor ink(QString::fromLatin1(kPrintInk));
    const pdf::NodePtr mark = centre ? pdf::sized(20, 20, pdf::image(centre, pdf::ImageFit::contain))
                                     : pdf::sized(6, 6, pdf::filledEllipse(ink));
    // With bleed the rule is opaque, close to what the half-transparent brown gives on white: for
    // red, 0.24 × 0.5 + 0.5 = 0.62.
    const QColor rule = build.bleedPt > 0 ? QColor::fromRgbF(0.62f, 0.57f, 0.53f)
                                          : QColor::fromRgbF(0.24f, 0.17f, 0.12f, 0.5f);
    const pdf::NodePtr line = pdf::align(pdf::Align::stretch, pdf::Align::center, pdf::sized(std::nullopt, 1, pdf::filledRect(rule)));
    // The two rules share the free width equally, which holds the mark in the middle.
    return pdf::sized(std::nullopt, 20,
                      pdf::row({FlexItem{line, 1}, FlexItem{pdf::sized(10, std::nullopt)}, FlexItem{mark},
                                FlexItem{pdf::sized(10, std::nullopt)}, FlexItem{line, 1}},
                               0, pdf::Align::center));
}

// prepareOrnaments does not ask for the egg here, since it draws that one as a path.
QString flourishGlyph(FlourishStyle style)
{
    switch (style) {
    case FlourishStyle::star:
        return QStringLiteral("✦");
    case FlourishStyle::leaf:
        return QStringLiteral("❧");
    case FlourishStyle::diamond:
        return QStringLiteral("◆");
    case FlourishStyle::wave:
        return QStringLiteral("≈");
    case FlourishStyle::egg:
        return QStringLiteral("🥚");
    default:
        return QStringLiteral("❦");
    }
}

std::optional<QByteArray> rasterizeSymbol(const QString& symbol, std::optional<QColor> color)
{
    const QString s = symbol.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    constexpr int S = 240;
    QImage canvas(S, S, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter's own scope ends the drawing before the canvas is encoded.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // DejaVu holds every ornament character; the toolkit falls back from there.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(qRound(0.78 * S));
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double width = std::min<double>(metrics.horizontalAdvance(s), S);
        const double height = metrics.height();
        // Rebuilt from red, green and blue, so the alpha of the given colour is dropped.
        painter.setPen(color ? QColor(color->red(), color->green(), color->blue()) : QColor(Qt::black));
        painter.drawText(QRectF((S - width) / 2, (S - height) / 2, width, height), Qt::AlignCenter, s);
    }
    return canvasToJpeg(canvas);
}

std::optional<QByteArray> rasterizeEgg(const QColor& color)
{
    constexpr double S = 240;
    // On the 240 px canvas the egg is 196.8 high, from 21.6 to 218.4, and 92.5 wide to each side
    // of the centre.
    const double cx = S / 2, H = 0.82 * S, top = (S - H) / 2, bottom = top + H, rx = 0.94 * H / 2;
    // The widest point lies 57 % down, at about 133.8. 0.5523 is the usual factor for drawing a
    // quarter ellipse as a cubic curve; the shorter handle e at the top makes the tip narrower
    // than the base.
    const double e = 0.397656 * rx, yw = top + 0.57 * H, c1 = yw - 0.57 * H * 0.5523, c2 = yw + 0.43 * H * 0.5523;
    const double k = 0.5523 * rx;
    QPainterPath path(QPointF(cx, top));
    // Four curves run clockwise from the tip; the left pair mirrors the right.
    path.cubicTo(cx + e, top, cx + rx, c1, cx + rx, yw);
    path.cubicTo(cx + rx, c2, cx + k, bottom, cx, bottom);
    path.cubicTo(cx - k, bottom, cx - rx, c2, cx - rx, yw);
    path.cubicTo(cx - rx, c1, cx - e, top, cx, top);
    path.closeSubpath();
    QImage canvas(static_cast<int>(S), static_cast<int>(S), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, QColor(color.red(), color.green(), color.blue()));
    }
    return canvasToJpeg(canvas);
}

void prepareOrnaments(PrintBuild& build, FlourishStyle style, bool eggColorful)
{
    // Cleared first, because flourish would take an egg left from an earlier style for the current
    // one.
    build.eggImages.clear();
    build.eggImage = nullptr;
    if (style == FlourishStyle::egg) {
        build.eggImage = imageOf(rasterizeEgg(Qt::black));
        if (eggColorful) {
            // A colour that cannot be made is left out, so the list holds no null images.
            for (const char* hex : {"#E53935", "#FB8C00", "#FDD835", "#43A047", "#00ACC1", "#3949AB", "#8E24AA"})
                if (pdf::ImageRef egg = imageOf(rasterizeEgg(QColor(QString::fromLatin1(hex)))))
                    build.eggImages << egg;
        }
        build.flourishImage = build.eggImage;
    } else {
        build.flourishImage = imageOf(rasterizeSymbol(flourishGlyph(style), QColor(QString::fromLatin1(kPrintInk))));
    }
}

} // namespace scenepage
