/*
 * Turns a page's text into styled spans and lays those spans out for measuring and drawing. The
 * page_text functions trim and strip the markup, then cut either the inline runs or the plain text
 * into spans for a drop cap, a spoken word or a partly typed text. Reading positions are first
 * shifted into the page's own coordinates, so the span builders take indices into the plain text.
 * SpanLayout breaks the spans into lines at scale 1, and autoFitScale repeats that layout at
 * falling scales until the height fits. PlainTextBox is a separate path for text in a single style
 * with an optional line limit.
 */
#include "screens/cinema/book_page_text.h"

#include "utils/hyphenation.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

QColor cinema_page::ink(double alpha)
{
    QColor c = QColor::fromRgba(kInk);
    // The alpha built into kInk is replaced, not multiplied, and values outside 0 to 1 are pulled
    // to the nearer end.
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    return c;
}

QFont PageTextStyle::font(double scale) const
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    // Pixel sizes are whole numbers and must be above 0, hence the rounding and the floor of 1.
    // Size 26 at scale 0.95 is 24.7 and becomes 25 pixels.
    f.setPixelSize(std::max(1, int(std::lround(size * scale))));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * scale);
    return f;
}

QString spansText(const PageSpans& spans)
{
    QString out;
    for (const PageSpan& s : spans)
        out += s.text;
    return out;
}

namespace page_text {

namespace {
const QString& ellipsisText()
{
    static const QString e(QChar(0x2026));
    return e;
}

// Empty text adds no span, so callers can pass slices that come to nothing without testing them
// first.
void appendSpan(PageSpans& out, const QString& text, const PageTextStyle& style, bool golden = false)
{
    if (!text.isEmpty())
        out.push_back(PageSpan{text, style, golden});
}

PageTextStyle highlighted(PageTextStyle style)
{
    style.color = QColor::fromRgba(cinema_page::kHighlightInk);
    QColor back = QColor::fromRgba(cinema_page::kHighlightBackground);
    back.setAlphaF(cinema_page::kHighlightOpacity);
    style.background = back;
    return style;
}

// Hidden text stays in the spans with its font and size, so it still takes up its room in the
// layout; dropping it would move the line breaks as the text is revealed.
PageTextStyle transparent(PageTextStyle style)
{
    style.color = Qt::transparent;
    style.background.reset();
    return style;
}
} // namespace

bool hasText(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != ellipsisText();
}

QString plainOf(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? ellipsisText() : markupToPlain(t);
}

QList<TextRun> runsOf(const QString& text, bool hyphenate)
{
    const QString t = text.trimmed();
    QList<TextRun> runs = t.isEmpty() ? QList<TextRun>{TextRun{ellipsisText(), false, false}}
                                      : parseInlineRuns(stripBlockMarkers(t));
    // The soft hyphens go into the runs and not into the text of plainOf(), so once one is
    // inserted, later positions in the two no longer match. Highlighting and typing therefore cut
    // the plain text.
    if (hyphenate)
        for (TextRun& r : runs)
            r.text = hyphenation::insertSoftHyphens(r.text);
    return runs;
}

bool startsWithCapital(const QString& plain)
{
    if (plain.isEmpty())
        return false;
    const QString first = plain.left(1);
    // The second test rules out characters without case: "3" equals its own upper case but also
    // its lower case, so it is no capital.
    return first.toUpper() == first && first.toLower() != first;
}

PageSpans styledRunSpans(const QList<TextRun>& runs, const PageTextStyle& style, int skip)
{
    PageSpans out;
    // The skip is used up across run borders. With 3 to skip and the runs "ab" and "cde", the
    // first run is dropped whole, 1 remains, and the second gives "de".
    int left = std::max(0, skip);
    for (const TextRun& run : runs) {
        QString part = run.text;
        if (left > 0) {
            if (part.size() <= left) {
                left -= int(part.size());
                continue;
            }
            part = part.mid(left);
            left = 0;
        }
        if (part.isEmpty())
            continue;
        PageTextStyle s = style;
        // Bold and italic are added on top of the given style; a plain run keeps an italic or
        // heavy base as it is.
        if (run.bold)
            s.weight = 800;
        if (run.italic)
            s.italic = true;
        out.push_back(PageSpan{part, s, false});
    }
    return out;
}

PageSpans dropCapSpans(const QString& plain, const QList<TextRun>& runs, const PageTextStyle& base,
                       const PageTextStyle& initial, bool golden)
{
    PageSpans out;
    appendSpan(out, plain.left(1), initial, golden);
    out += styledRunSpans(runs, base, 1);
    return out;
}

PageSpans highlightSpans(const QString& plain, const PageTextStyle& base, const PageTextStyle& initial,
                         bool withInitial, int start, int end)
{
    const int length = int(plain.size());
    // With an initial, the body starts at index 1 and the range is clamped to begin there. For
    // "Hello world" and the range 0 to 5, the initial is highlighted by its own test, then "ello"
    // is highlighted and " world" is not. The inner max keeps the upper bound from falling below
    // the lower one when the text is empty.
    const int b = withInitial ? 1 : 0;
    const int s = std::clamp(start, b, std::max(b, length));
    const int e = std::clamp(end, b, std::max(b, length));
    PageSpans out;
    if (withInitial)
        appendSpan(out, plain.left(1), start < 1 && end > 0 ? highlighted(initial) : initial);
    appendSpan(out, plain.mid(b, s - b), base);
    appendSpan(out, plain.mid(s, std::max(0, e - s)), highlighted(base));
    // Going on from the larger of the two ends keeps a reversed range from repeating text: 5 to 2
    // highlights nothing and the rest starts at 5.
    appendSpan(out, plain.mid(std::max(s, e)), base);
    return out;
}

PageSpans typeSpans(const QString& plain, const PageTextStyle& base, const PageTextStyle& initial, bool withInitial,
                    int n)
{
    const int length = int(plain.size());
    n = std::clamp(n, 0, length);
    PageSpans out;
    if (withInitial) {
        appendSpan(out, plain.left(1), n < 1 ? transparent(initial) : initial);
        // The initial is a span of its own even while hidden, so the body is cut at 1 or later.
        // For "Hello", n = 3 gives "H", "el" and a transparent "lo"; n = 0 gives a transparent "H"
        // and a transparent "ello".
        const int shownEnd = std::max(n, 1);
        appendSpan(out, plain.mid(1, shownEnd - 1), base);
        appendSpan(out, plain.mid(shownEnd), transparent(base));
        return out;
    }
    appendSpan(out, plain.left(n), base);
    appendSpan(out, plain.mid(n), transparent(base));
    return out;
}

std::optional<int> revealCount(const ReadingState& state, bool typewriter, int plainLength)
{
    if (!(state.reading && state.spokenActive && typewriter))
        return std::nullopt;
    // A spoken range without an end yet reveals nothing. That differs from no count at all, which
    // means that reading does not drive the typewriter.
    if (state.spokenEnd < 0)
        return 0;
    // With offset 100 and a length of 20, an end of 110 reveals 10 characters, 90 reveals none and
    // 130 reveals all 20.
    return std::clamp(state.spokenEnd - state.textOffset, 0, plainLength);
}

std::pair<int, int> wordRange(const ReadingState& state)
{
    // The shifted values can be negative or lie past the page's text; highlights() and the
    // clamping in highlightSpans() deal with that. With offset 100, a word at 95 to 99 becomes -5
    // to -1.
    const int start = state.reading && state.spokenStart >= 0 ? state.spokenStart - state.textOffset : -1;
    const int end = state.reading && state.spokenEnd >= 0 ? state.spokenEnd - state.textOffset : -1;
    return {start, end};
}

bool highlights(std::pair<int, int> range, int plainLength)
{
    // A word that starts before this page's text is not highlighted, even if it ends on it. The
    // end may exceed the length, since highlightSpans() clamps it.
    return range.first >= 0 && range.first < range.second && range.first < plainLength;
}

KenPose kenPose(int motionIndex, double v)
{
    static constexpr int dxs[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int dys[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // The remainder of a negative number is negative in C++, so 8 is added and the remainder taken
    // again: -1 gives 7, a valid index.
    const int k = ((motionIndex % 8) + 8) % 8;
    // For v from 0 to 1 the scale runs from 1 to 1.08 and the shift from -10 to 10 across and -8
    // to 8 down, times the direction; at v = 0.5 there is no shift.
    return KenPose{1 + 0.08 * v, QPointF(20 * (v - 0.5) * dxs[k], 16 * (v - 0.5) * dys[k])};
}

} // namespace page_text

// ---------------------------------------------------------------------------

struct SpanLayout::Data {
    QTextLayout layout;
    /// Character ranges of golden initials (drawn by a view of their own).
    std::vector<std::pair<int, int>> golden;
};

SpanLayout::SpanLayout(const PageSpans& spans, double width, SceneTextAlign align) : d(new Data)
{
    // Line breaks of the text are breaks inside the one paragraph of the layout.
    const QString text = spansText(spans).replace(QLatin1Char('\n'), QChar::LineSeparator);
    // The last span gives the layout's base font, because the first one may be an initial in
    // another style. Without spans the default style applies.
    const PageTextStyle base = spans.isEmpty() ? PageTextStyle{} : spans.back().style;
    d->layout.setText(text);
    d->layout.setFont(base.font());
    QList<QTextLayout::FormatRange> formats;
    // Per character: the line box the span asks for (size × line height).
    std::vector<double> lineBox(size_t(text.size()), 0);
    // The newline replacement above swaps one character for one, so positions counted from the
    // span texts also hold in the layout's text.
    int at = 0;
    for (const PageSpan& span : spans) {
        QTextLayout::FormatRange range;
        range.start = at;
        range.length = int(span.text.size());
        range.format.setFont(span.style.font());
        range.format.setForeground(span.style.color);
        if (span.style.background)
            range.format.setBackground(*span.style.background);
        if (span.goldenInitial) {
            range.format.setForeground(Qt::transparent);
            d->golden.emplace_back(at, at + range.length);
        }
        formats.push_back(range);
        for (int i = 0; i < range.length; ++i)
            lineBox[size_t(at + i)] = span.style.size * span.style.lineHeight;
        at += range.length;
    }
    d->layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    switch (align) {
    case SceneTextAlign::center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case SceneTextAlign::right:
        option.setAlignment(Qt::AlignRight);
        break;
    case SceneTextAlign::justify:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
    }
    d->layout.setTextOption(option);
    d->layout.setCacheEnabled(true);
    d->layout.beginLayout();
    double y = 0;
    const double w = std::max(1.0, width);
    for (;;) {
        QTextLine line = d->layout.createLine();
        if (!line.isValid())
            break;
        // The line's range and height are known only after its width is set, so the measuring
        // below must follow this call.
        line.setLineWidth(w);
        double box = 0;
        for (int i = line.textStart(); i < line.textStart() + line.textLength() && i < int(lineBox.size()); ++i)
            box = std::max(box, lineBox[size_t(i)]);
        const double natural = line.height();
        // The line box is the tallest size × line height on the line; the
        // leading (or the overhang) is shared above and below the glyphs.
        const double advance = box > 0 ? box : natural;
        // With a box of 39 (size 26 × 1.5) and a natural height of 31, the line sits 4 lower and
        // the next one starts 39 further down. A box smaller than the natural height gives a
        // negative offset, and neighbouring lines overlap.
        line.setPosition(QPointF(0, y + (advance - natural) / 2));
        y += advance;
    }
    d->layout.endLayout();
    m_height = y;
}

// Data belongs to this object alone; the header deletes copying, so it is freed once.
SpanLayout::~SpanLayout() { delete d; }

int SpanLayout::lineCount() const { return d->layout.lineCount(); }

void SpanLayout::draw(QPainter& painter, const QPointF& origin) const { d->layout.draw(&painter, origin); }

// The baseline includes the line's shift inside its box. An index that lies on no line gives the
// point (0, 0).
QPointF SpanLayout::baselineOf(int index) const
{
    const QTextLine line = d->layout.lineForTextPosition(index);
    if (!line.isValid())
        return {};
    return QPointF(line.cursorToX(index), line.y() + line.ascent());
}

double autoFitScale(const PageSpans& measure, double width, double height, SceneTextAlign align, int* tries)
{
    int made = 0;
    double chosen = 1;
    // An unbounded box, or one without width, skips the search and keeps scale 1 with 0 tries.
    if (std::isfinite(width) && std::isfinite(height) && width > 0) {
        chosen = 0.4;
        // Whole hundredths, so that the steps do not drift (1.0, 0.95 … 0.45).
        for (int hundredths = 100; hundredths > 40; hundredths -= 5) {
            const double scale = hundredths / 100.0;
            ++made;
            // Instead of shrinking the fonts, the text is laid out at full size in a box widened
            // by the scale, and the resulting height is scaled back. For a box of 400 × 300 at
            // 0.8, the layout is 500 wide and fits when it is at most 375 tall.
            const SpanLayout layout(measure, width / scale, align);
            if (layout.height() * scale <= height) {
                chosen = scale;
                break;
            }
        }
    }
    if (tries)
        *tries = made;
    return chosen;
}

// ---------------------------------------------------------------------------

struct PlainTextBox::Data {
    QTextLayout layout;
    PageTextStyle style;
    Qt::Alignment align;
    double width = 0;
    // Lines that count towards the height; on elision the layout may hold one more, so its own
    // line count must not be used.
    int lines = 0;
    /// The cut last line, drawn instead of the laid-out one.
    QString lastText;
    double lastY = 0;
};

PlainTextBox::PlainTextBox(const QString& text, const PageTextStyle& style, double width, Qt::Alignment align,
                           int maxLines)
    : d(new Data)
{
    d->style = style;
    d->align = align;
    d->width = std::max(1.0, width);
    const QFont font = style.font();
    d->layout.setText(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    d->layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(align & (Qt::AlignHorizontal_Mask));
    d->layout.setTextOption(option);
    const double advance = style.size * style.lineHeight;
    d->layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = d->layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(d->width);
        // The surplus line has to be created to learn that text is left over. It is neither
        // positioned nor counted.
        if (maxLines > 0 && d->lines == maxLines) {
            // One line too many: the previous line is cut with an ellipsis.
            m_elided = true;
            break;
        }
        line.setPosition(QPointF(0, y + (advance - line.height()) / 2));
        y += advance;
        ++d->lines;
    }
    d->layout.endLayout();
    if (m_elided && d->lines > 0) {
        const QTextLine last = d->layout.lineAt(d->lines - 1);
        const QFontMetricsF metrics(font);
        // The cut starts from all the text left from this line on, with breaks turned into spaces.
        // The added "…" matters when that remainder fits the width: elidedText() then returns it
        // unshortened, and the ellipsis would be missing.
        d->lastText = metrics.elidedText(d->layout.text().mid(last.textStart()).simplified() + QChar(0x2026),
                                         Qt::ElideRight,
                                         d->width);
        d->lastY = last.y();
    }
    m_height = y;
}

PlainTextBox::~PlainTextBox() { delete d; }

int PlainTextBox::lineCount() const { return d->lines; }

double PlainTextBox::naturalWidth() const
{
    double w = 0;
    // An elided last line enters with its laid-out width, not with that of the cut text.
    for (int i = 0; i < d->lines; ++i)
        w = std::max(w, d->layout.lineAt(i).naturalTextWidth());
    return w;
}

void PlainTextBox::draw(QPainter& painter, const QPointF& topLeft) const
{
    painter.save();
    // The layout carries no colour formats, so its lines take their colour from the painter's pen.
    painter.setPen(d->style.color);
    painter.setFont(d->style.font());
    // The laid-out last line is left out when elided; otherwise it would show under the cut text.
    const int full = m_elided ? d->lines - 1 : d->lines;
    for (int i = 0; i < full; ++i)
        d->layout.lineAt(i).draw(&painter, topLeft);
    if (m_elided && d->lines > 0) {
        const QTextLine last = d->layout.lineAt(d->lines - 1);
        Qt::Alignment h = d->align & Qt::AlignHorizontal_Mask;
        // The cut line is not stretched in a justified box but starts at the left, like the last
        // line of a paragraph.
        if (h & Qt::AlignJustify)
            h = Qt::AlignLeft;
        const QRectF box(topLeft.x(), topLeft.y() + d->lastY, d->width, last.height());
        painter.drawText(box, int(h | Qt::AlignTop), d->lastText);
    }
    painter.restore();
}
