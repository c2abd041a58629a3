/*
 * Computes where picture, text, ornaments and page number lie on a book page, sets the text line
 * by line and paints the result, either with any painter or inside a small widget. Each step
 * derives from the same input: geometry() turns it into rectangles, setPageText() fills the text
 * rectangle with lines, and paint() draws everything in a fixed back-to-front order. The widget
 * keeps the latest input plus one decoded picture, which it asks the shared ImageCache for
 * whenever the image key changes. Until the picture arrives, a placeholder is painted in its
 * place. A serial number ties an arriving picture to the request that is still current.
 */
#include "widgets/scene_page_preview.h"

#include "utils/scene_markup.h"
#include "widgets/flourish/flourish.h"
#include "widgets/image_cache.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// These values are alpha, red, green, blue, and must go through QColor::fromRgba: the plain
// QColor(QRgb) constructor ignores alpha. The border relies on this, as its alpha 0x22 (34 of 255)
// makes it a faint line.
constexpr QRgb kPageBackground = 0xFFFFFDF7;
constexpr QRgb kPageBorder = 0x223D2B1F;
constexpr QRgb kPageText = 0xFF3D2B1F;
constexpr QRgb kPlaceholderTop = 0xFFF3E4D6;
constexpr QRgb kPlaceholderBottom = 0xFFE9D6C4;
constexpr double kPageLineHeight = 1.45;
constexpr double kOverlayLineHeight = 1.3;

bool isSplitLayout(SceneLayout layout)
{
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop:
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft:
        return true;
    default:
        return false;
    }
}

bool isFloatLayout(SceneLayout layout)
{
    return layout == SceneLayout::imageFloatLeft || layout == SceneLayout::imageFloatRight;
}

/// The share of the image in percent, kept inside the page.
double imageSharePercent(const CinemaSettings& settings)
{
    return std::clamp(static_cast<double>(settings.combinedImageShare), 0.0, 100.0);
}

// The ornament follows the text size within limits: a 14 px font gives 12.6 px, while a 7 px font
// would give 6.3 px and is raised to 7.
double textOnlyOrnamentSize(const ScenePageMetrics& m)
{
    return std::clamp(0.9 * m.textOnlyFontSize, 7.0, 40.0);
}

QFont pageTextFont(const ScenePageInput& input, double size, QFont::Weight weight)
{
    QFont font;
    if (input.fontFamily && !input.fontFamily->isEmpty())
        font.setFamily(*input.fontFamily);
    // Qt rejects pixel sizes of zero or below, so a tiny size still ends up as 1 px. Without a
    // family in the input the application's default font is used.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

struct PageTextStyle {
    double fontSize = 0;
    int maxLines = 0; // 0: no limit
    double lineHeight = kPageLineHeight;
    bool bottomAligned = false;
};

// Picks the limits for the layout. Overlay text is the one kind that hangs from the bottom of its
// area, and float text is the one kind set without a line limit here; layouts not named fall
// through to the split values.
PageTextStyle pageTextStyleOf(const ScenePageInput& input)
{
    const ScenePageMetrics m = ScenePageMetrics::of(input.compact);
    if (input.layout == SceneLayout::textOnly)
        return {m.textOnlyFontSize, m.textOnlyMaxLines, kPageLineHeight, false};
    if (input.layout == SceneLayout::textOverlay)
        return {m.overlayFontSize, m.overlayMaxLines, kOverlayLineHeight, true};
    if (isFloatLayout(input.layout))
        return {m.floatFontSize, 0, kPageLineHeight, false};
    return {m.splitFontSize, m.splitMaxLines, kPageLineHeight, false};
}

/// Sets (and, with a painter, draws) the page text; one routine, so that what
/// the tests measure is what the page shows.
ScenePageText setPageText(const ScenePageInput& input, const ScenePageGeometry& g, QPainter* painter)
{
    ScenePageText result;
    // Layouts without text, and areas squeezed to nothing, give a result without lines, so callers
    // must check before they use the first line.
    if (!g.text || g.text->width() <= 0 || g.text->height() <= 0)
        return result;
    const QRectF area = *g.text;
    const PageTextStyle style = pageTextStyleOf(input);
    const ScenePageMetrics m = ScenePageMetrics::of(input.compact);
    result.fontSize = style.fontSize;
    result.shown = scenepage::shownText(input.text, input.layout);
    const bool allowDropCap = isSplitLayout(input.layout) || input.layout == SceneLayout::textOnly;
    result.dropCap = allowDropCap && input.dropCap && result.shown != QStringLiteral("…")
                     && scenepage::startsWithCapital(result.shown);

    const QFont font = pageTextFont(input, style.fontSize, QFont::DemiBold);
    QTextLayout layout(result.shown, font);
    QTextOption option(scenepage::pageTextAlignment(input.textAlign));
    // A word wider than the line is broken inside the word instead of running out of the area.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (result.dropCap) {
        QTextLayout::FormatRange cap;
        cap.start = 0;
        cap.length = 1;
        // The first character is set at twice the size as a format range of the same layout, so
        // the rest of the first line wraps around its real width.
        cap.format.setFont(pageTextFont(input, 2 * style.fontSize, QFont::ExtraBold));
        layout.setFormats({cap});
    }

    const bool floating = isFloatLayout(input.layout);
    // The width that lines beside the picture give up: the picture plus the gap. It stays 0 for
    // the other layouts, so the loop below needs no separate path for them.
    const double floatSide = floating && g.image ? g.image->width() + m.gap : 0;
    const bool floatLeft = input.layout == SceneLayout::imageFloatLeft;
    const double normalLine = style.lineHeight * style.fontSize;

    struct SetLine {
        QTextLine line;
        QRectF box;
    };
    // The stored QTextLine objects are handles into `layout`, so they must not be used after this
    // function returns. That is why the drawing happens here and the result carries plain
    // rectangles and strings.
    QList<SetLine> set;
    layout.beginLayout();
    double y = area.top();
    while (true) {
        if (style.maxLines > 0 && set.size() >= style.maxLines)
            break;
        // The test looks at where a line starts, not where it ends: in an area 60 px high with
        // lines of 20.3 px, lines start at 0, 20.3 and 40.6, and the next at 60.9 is not set. The
        // half pixel absorbs rounding. Bottom-aligned text skips the test because its lines are
        // moved afterwards, so the line limit alone ends it.
        if (!style.bottomAligned && y >= area.bottom() - 0.5)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Lines that start beside the floating image are shortened so that
        // none of them reaches into it.
        const bool beside = floating && y < g.floatBottom;
        const double width = std::max(1.0, area.width() - (beside ? floatSide : 0));
        const double x = area.left() + (beside && floatLeft ? floatSide : 0);
        // The width has to be set before the height or text length is read, because this call is
        // what breaks the text and fills the line.
        line.setLineWidth(width);
        double height = normalLine;
        if (set.isEmpty() && result.dropCap)
            height = std::max(normalLine, 2 * style.fontSize);
        // The box grows when the font's own line is taller than the wanted height, so neighbouring
        // lines do not overlap. A drop cap on a 10 px font asks for 20 px instead of 14.5.
        height = std::max(height, line.height());
        // Splits the spare height evenly: a natural line of 12 px in a box of 14.5 px sits 1.25 px
        // below the top of the box.
        line.setPosition(QPointF(x, y + (height - line.height()) / 2));
        set.append({line, QRectF(x, y, width, height)});
        y += height;
    }
    layout.endLayout();
    if (set.isEmpty())
        return result;

    const QTextLine last = set.last().line;
    // Text is left over when the last line ends before the string does: a line starting at 80 with
    // 25 characters ends at 105, so a text of 120 characters counts as elided.
    result.elided = last.textStart() + last.textLength() < result.shown.size();
    // Float text has no limit: what does not fit is cut off by the page.
    if (floating)
        result.elided = false;

    double shift = 0;
    // Moves the whole block so that its last line ends at the bottom of the area. With an area
    // from 100 to 140 and two lines of 15.6 px, the block ends at 131.2 and shifts down by 8.8.
    if (style.bottomAligned)
        shift = area.bottom() - set.last().box.bottom();
    for (const SetLine& s : set)
        result.lines.append({s.box.translated(0, shift), result.shown.mid(s.line.textStart(), s.line.textLength())});
    QString lastText;
    if (result.elided) {
        const QFontMetricsF metrics(font);
        // The ellipsis is worked out on all the remaining text from the start of the last line,
        // not on that line's own words, which fit already. simplified() turns line breaks into
        // spaces, since the result is drawn as a single line.
        lastText = metrics.elidedText(result.shown.mid(last.textStart()).simplified(), Qt::ElideRight,
                                      set.last().box.width());
        result.lines.last().text = lastText;
    }

    if (painter) {
        for (int i = 0; i < set.size(); ++i) {
            // A first line with a drop cap stays with the layout even when text is left over,
            // because drawText() uses one font for the whole string and would lose the large
            // letter.
            const bool elidedLine = result.elided && i == set.size() - 1 && !(i == 0 && result.dropCap);
            if (!elidedLine) {
                set[i].line.draw(painter, QPointF(0, shift));
                continue;
            }
            const QRectF box = result.lines[i].rect;
            Qt::Alignment align = scenepage::pageTextAlignment(input.textAlign);
            // On a justified page the shortened line is set flush left.
            if (align == Qt::AlignJustify)
                align = Qt::AlignLeft;
            painter->setFont(font);
            painter->drawText(box, align | Qt::AlignVCenter, lastText);
        }
    }
    return result;
}

// All measures are fractions of `size`, so the symbol scales as a whole: at 40 px the frame is
// inset by 4.8 px on each side and its pen is about 3.3 px wide. The pen never gets thinner than 1
// px.
void paintPlaceholderIcon(QPainter& painter, const QRectF& area, double size)
{
    // A framed landscape with a sun: the usual picture symbol.
    const QRectF icon(area.center().x() - size / 2, area.center().y() - size / 2, size, size);
    const QRectF frame = icon.adjusted(size * 0.12, size * 0.12, -size * 0.12, -size * 0.12);
    QColor ink(0, 0, 0);
    ink.setAlphaF(0.26);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, std::max(1.0, size / 12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, size * 0.08, size * 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.32),
                        frame.width() * 0.1, frame.width() * 0.1);
    // The hills are one closed outline with peaks at 40 and 72 percent of the frame's width and a
    // dip between them at 60 percent.
    QPainterPath hills;
    hills.moveTo(frame.left() + frame.width() * 0.1, frame.bottom() - frame.height() * 0.12);
    hills.lineTo(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.5);
    hills.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.7);
    hills.lineTo(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.58);
    hills.lineTo(frame.right() - frame.width() * 0.1, frame.bottom() - frame.height() * 0.12);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.restore();
}

void paintPageImage(QPainter& painter, const QRectF& area, const ScenePageMetrics& m, const QImage& image, bool cover)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(area, m.imageRadius, m.imageRadius);
    // Intersecting keeps the clip that paint() has already set to the rounded page; replacing it
    // would let the picture spill over the page's corners.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (image.isNull()) {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, QColor::fromRgba(kPlaceholderTop));
        gradient.setColorAt(1, QColor::fromRgba(kPlaceholderBottom));
        painter.fillRect(area, gradient);
        paintPlaceholderIcon(painter, area, m.placeholderIcon);
    } else {
        painter.fillRect(area, QColor::fromRgba(kPageBackground));
        QSizeF size = image.size();
        // With `cover` the picture fills the area and the overhang is clipped; without it the
        // whole picture shows and the page colour fills the rest. A 400 x 200 picture in a 100 x
        // 100 area becomes 200 x 100 or 100 x 50.
        size.scale(area.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    painter.restore();
}

} // namespace

// The numbers are matched to the fields by position, so a new or moved field needs the same change
// in both lists.
ScenePageMetrics ScenePageMetrics::of(bool compact)
{
    if (compact)
        return {10, 8, 8, 2, 6, 6, 22, 8, 3, 9, 6, 4, 8, 4, 7, 2, 6};
    return {14, 16, 11, 6, 12, 10, 40, 13, 6, 16, 12, 8, 13, 8, 13, 4, 14};
}

namespace scenepage {

Qt::Alignment pageTextAlignment(SceneTextAlign align)
{
    switch (align) {
    case SceneTextAlign::center:
        return Qt::AlignHCenter;
    case SceneTextAlign::right:
        return Qt::AlignRight;
    case SceneTextAlign::justify:
        return Qt::AlignJustify;
    case SceneTextAlign::left:
        break;
    }
    return Qt::AlignLeft;
}

void paintImageSymbol(QPainter& painter, const QRectF& area, double size) { paintPlaceholderIcon(painter, area, size); }

// Finds the largest page of the given width-to-height ratio that fits, and centres it. It starts
// from the full width and falls back to the full height if that is too tall: bounds of 300 x 200
// with ratio 1 give 200 x 200, starting 50 px from the left. A ratio of zero or below counts as
// square.
QRectF fitPage(const QRectF& bounds, double aspect)
{
    if (bounds.isEmpty())
        return {};
    const double a = aspect > 0 ? aspect : 1.0;
    double w = bounds.width();
    double h = w / a;
    if (h > bounds.height()) {
        h = bounds.height();
        w = h * a;
    }
    return QRectF(bounds.center().x() - w / 2, bounds.center().y() - h / 2, w, h);
}

double sideMargin(double textMargin, double areaWidth)
{
    if (areaWidth <= 0)
        return 0;
    // The margin is given for an area 800 wide and scales with the real width: 80 becomes 40 in an
    // area 400 wide. The cap of 30 percent per side leaves at least 40 percent of the width for
    // the text.
    return std::clamp(textMargin * areaWidth / 800.0, 0.0, 0.3 * areaWidth);
}

bool startsWithCapital(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Whole code points, so that letters outside the basic plane count too.
    const char32_t first = text.toUcs4().value(0);
    const QString letter = QString::fromUcs4(&first, 1);
    // Comparing both cases rules out digits, quotation marks and other characters without case,
    // which equal their own upper form but also their lower one.
    return letter == letter.toUpper() && letter != letter.toLower();
}

QString shownText(const QString& text, SceneLayout layout)
{
    // Overlay text passes through untouched, so an empty one stays empty, while the other layouts
    // show an ellipsis in its place. Float text is trimmed but keeps its markup characters.
    if (layout == SceneLayout::textOverlay)
        return text;
    const QString shown = isFloatLayout(layout) ? text.trimmed() : markupToPlain(text.trimmed()).trimmed();
    return shown.isEmpty() ? QStringLiteral("…") : shown;
}

ScenePageGeometry geometry(const ScenePageInput& input, const QRectF& page)
{
    const ScenePageMetrics m = ScenePageMetrics::of(input.compact);
    ScenePageGeometry g;
    g.page = page;
    g.content = page.adjusted(m.innerMargin, m.innerMargin, -m.innerMargin, -m.innerMargin);
    // Margins larger than the page would give negative sizes; the content then shrinks to an empty
    // rectangle at the page's centre, and the code below can rely on sizes of at least zero.
    if (g.content.width() < 0 || g.content.height() < 0)
        g.content = QRectF(page.center(), QSizeF(0, 0));
    const QRectF c = g.content;
    const double s = imageSharePercent(input.settings) / 100.0;
    const double t = 1.0 - s;
    // The gap is taken off before the share is applied, so picture, gap and text fill the content
    // exactly. With a content height of 216, a gap of 16 and a share of 60 percent, the picture
    // gets 120 and the text 80, starting at 136.
    const double availW = std::max(0.0, c.width() - m.gap);
    const double availH = std::max(0.0, c.height() - m.gap);
    auto splitText = [&](const QRectF& area) {
        const double side = sideMargin(input.settings.textMargin, area.width());
        g.text = area.adjusted(side, 0, -side, 0);
    };

    switch (input.layout) {
    case SceneLayout::imageTopTextBottom:
        g.image = QRectF(c.left(), c.top(), c.width(), availH * s);
        splitText(QRectF(c.left(), g.image->bottom() + m.gap, c.width(), availH * t));
        break;
    case SceneLayout::imageBottomTextTop:
        splitText(QRectF(c.left(), c.top(), c.width(), availH * t));
        g.image = QRectF(c.left(), c.top() + availH * t + m.gap, c.width(), availH * s);
        break;
    case SceneLayout::imageLeftTextRight:
        g.image = QRectF(c.left(), c.top(), availW * s, c.height());
        splitText(QRectF(g.image->right() + m.gap, c.top(), availW * t, c.height()));
        break;
    case SceneLayout::imageRightTextLeft:
        splitText(QRectF(c.left(), c.top(), availW * t, c.height()));
        g.image = QRectF(c.left() + availW * t + m.gap, c.top(), availW * s, c.height());
        break;
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight: {
        // The floating picture is a square of at most 45 percent of the content's width, so a
        // column for text always remains beside it. In a content area of 200 x 300 it measures 90
        // x 90.
        const double side = std::min(0.45 * c.width(), c.height());
        const double x = input.layout == SceneLayout::imageFloatLeft ? c.left() : c.right() - side;
        g.image = QRectF(x, c.top(), side, side);
        // The text area deliberately overlaps the picture. setPageText() shortens the lines that
        // start above floatBottom and lets the later ones run the full width.
        g.text = c;
        g.floatBottom = g.image->bottom() + m.floatSpaceBelow;
        break;
    }
    case SceneLayout::textOverlay: {
        g.image = c;
        // Room for the full number of overlay lines plus a margin above and below, but never
        // taller than the content. The picture lies under the whole page content, and this box is
        // anchored to its lower edge.
        const double boxHeight = std::min(c.height(), 2 * m.overlayMargin
                                                           + m.overlayMaxLines * kOverlayLineHeight * m.overlayFontSize);
        const QRectF box(c.left(), c.bottom() - boxHeight, c.width(), boxHeight);
        g.text = box.adjusted(m.overlayMargin, m.overlayMargin, -m.overlayMargin, -m.overlayMargin);
        break;
    }
    case SceneLayout::imageOnly:
        g.image = c;
        break;
    case SceneLayout::textOnly: {
        const double side = sideMargin(input.settings.textMargin, c.width());
        QRectF area = c.adjusted(side, m.textOnlyVerticalMargin, -side, -m.textOnlyVerticalMargin);
        if (input.settings.showFlourish) {
            const double size = textOnlyOrnamentSize(m);
            const double gap = 1.5 * m.textOnlyVerticalMargin;
            g.ornaments.append(QRectF(area.left(), area.top(), area.width(), size));
            g.ornaments.append(QRectF(area.left(), area.bottom() - size, area.width(), size));
            // Ornament and gap are taken off at both ends. From a height of 200 with a 12 px
            // ornament and a 12 px gap, 152 is left for the text.
            area.adjust(0, size + gap, 0, -(size + gap));
        }
        // On a very small page the ornaments can use up more than there is. A height of 0 makes
        // setPageText() return no lines.
        if (area.height() < 0)
            area.setHeight(0);
        g.text = area;
        break;
    }
    }
    // Both the number and the switch are needed. paint() relies on this when it reads the number
    // without a check of its own.
    if (input.pageNumber && input.showPageNumbers) {
        const double h = m.pageNumberSize * 1.4;
        g.pageNumber = QRectF(page.left(), page.bottom() - m.pageNumberBottom - h, page.width(), h);
    }
    return g;
}

ScenePageText layoutText(const ScenePageInput& input, const ScenePageGeometry& geometry)
{
    // Without a painter the same routine measures only, so these lines match the ones paint()
    // draws for the same input and geometry.
    return setPageText(input, geometry, nullptr);
}

QString imageKey(const ScenePageInput& input)
{
    if (!input.imageFile)
        return {};
    // The revision makes the key change when a picture is replaced under the same path, which is
    // what leads the widget to load it again. Path "a.png" at revision 3 gives "preview-a.png-3";
    // without a picture the key is empty.
    return QStringLiteral("preview-%1-%2").arg(*input.imageFile).arg(input.imageRevision);
}

void paint(QPainter& painter, const QRectF& page, const ScenePageInput& input, const QImage& image)
{
    if (page.isEmpty())
        return;
    const ScenePageMetrics m = ScenePageMetrics::of(input.compact);
    const ScenePageGeometry g = geometry(input, page);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath pagePath;
    pagePath.addRoundedRect(page, m.cornerRadius, m.cornerRadius);
    painter.fillPath(pagePath, QColor::fromRgba(kPageBackground));
    painter.save();
    // Picture, text and ornaments are clipped to the rounded page. Float text depends on it, as
    // its last line may reach past the text area.
    painter.setClipPath(pagePath, Qt::IntersectClip);

    if (g.image)
        paintPageImage(painter, *g.image, m, image, input.layout == SceneLayout::textOverlay);

    if (input.layout == SceneLayout::textOverlay && g.text) {
        // The text is measured before it is drawn, because the shade must lie under it and starts
        // one margin above the first line. Short text thus gets a low shade, longer text a higher
        // one.
        const ScenePageText text = layoutText(input, g);
        if (!text.lines.isEmpty()) {
            const QRectF box(g.image->left(), text.lines.first().rect.top() - m.overlayMargin, g.image->width(),
                             g.image->bottom() - text.lines.first().rect.top() + m.overlayMargin);
            QLinearGradient shade(box.topLeft(), box.bottomLeft());
            shade.setColorAt(0, QColor(0, 0, 0, 0));
            // The shade runs from fully transparent at its top to black at alpha 222 of 255 at the
            // picture's lower edge, so that the white text stands out there.
            shade.setColorAt(1, QColor(0, 0, 0, qRound(0.87 * 255)));
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(*g.image, m.imageRadius, m.imageRadius);
            painter.setClipPath(clip, Qt::IntersectClip);
            painter.fillRect(box, shade);
            painter.restore();
        }
        painter.setPen(Qt::white);
        setPageText(input, g, &painter);
    } else if (g.text) {
        // The pen has to be set before the call: setPageText() sets no colour itself and draws
        // with the painter's current pen.
        painter.setPen(QColor::fromRgba(kPageText));
        setPageText(input, g, &painter);
    }

    for (const QRectF& row : g.ornaments) {
        const FlourishLook look = flourishLook(input.settings.flourish, input.settings.eggColorful,
                                               input.pageNumber.value_or(0), row.height());
        paintFlourish(painter, row, look);
    }
    // Ends the page clip. The border comes after it, since its stroke follows the page's edge and
    // would otherwise be trimmed at the rounded corners.
    painter.restore();

    QPen border(QColor::fromRgba(kPageBorder));
    border.setWidthF(1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // Moving the outline in by half a pixel centres the 1 px pen inside the page's edge, so the
    // line stays within the page and covers whole pixels when the page itself lies on whole
    // pixels.
    painter.drawRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), m.cornerRadius, m.cornerRadius);

    if (g.pageNumber) {
        QFont font;
        font.setPixelSize(std::max(1, qRound(m.pageNumberSize)));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        QColor ink(0, 0, 0);
        ink.setAlphaF(0.45);
        painter.setPen(ink);
        painter.drawText(*g.pageNumber, Qt::AlignCenter, QString::number(*input.pageNumber));
    }
    painter.restore();
}

} // namespace scenepage

ScenePagePreview::ScenePagePreview(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth(), so the widget's height follows the page's ratio.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ScenePagePreview::ScenePagePreview(const ScenePageInput& input, QWidget* parent)
    : ScenePagePreview(parent)
{
    setInput(input);
}

void ScenePagePreview::setInput(const ScenePageInput& input)
{
    // Must be read before m_input is overwritten below, or the two ratios would always be equal.
    const bool aspectChanged = input.aspect != m_input.aspect;
    if (input == m_input && scenepage::imageKey(input) == m_key)
        return;
    m_input = input;
    const QString key = scenepage::imageKey(input);
    if (key != m_key) {
        m_key = key;
        // The old picture is dropped at once, so the placeholder shows during loading instead of a
        // picture that belongs to another input. Changes to the text alone keep the key and
        // therefore the decoded picture.
        m_image = QImage();
        requestImage();
    }
    if (aspectChanged)
        updateGeometry();
    update();
}

void ScenePagePreview::requestImage()
{
    // The serial goes up before the check for a file, so that removing the picture also
    // invalidates an answer still on its way.
    const quint64 serial = ++m_requestSerial;
    if (!m_input.imageFile)
        return;
    ImageCache::instance().request(*m_input.imageFile, scenepage::kDecodeWidth, this,
                                   [this, serial](const QImage& image, QSize) {
                                       // If request 1 is still running when the input changes, the
                                       // serial becomes 2 and the late answer 1 is ignored instead
                                       // of replacing the newer picture.
                                       if (serial != m_requestSerial)
                                           return;
                                       m_image = image;
                                       update();
                                   });
}

int ScenePagePreview::heightForWidth(int width) const
{
    // Uses the same square fallback as fitPage(), so that the height asked for matches the page
    // painted: a width of 300 at ratio 1.5 gives 200.
    const double aspect = m_input.aspect > 0 ? m_input.aspect : 1.0;
    return qRound(width / aspect);
}

QSize ScenePagePreview::sizeHint() const
{
    const int w = m_input.compact ? 132 : 300;
    return QSize(w, heightForWidth(w));
}

void ScenePagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The page is fitted again on each paint, so when the widget's shape differs from the page's,
    // the page sits centred and the rest stays transparent.
    scenepage::paint(painter, scenepage::fitPage(QRectF(rect()), m_input.aspect), m_input, m_image);
}

#include "moc_scene_page_preview.cpp"
