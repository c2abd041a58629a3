#pragma once

#include "models/book_setup.h"
#include "utils/scene_markup.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

/// Colours of the presentation's pages.
namespace cinema_page {
inline constexpr QRgb kPaper = 0xFFFFFDF7;
inline constexpr QRgb kInk = 0xFF3D2B1F;
inline constexpr QRgb kCardBorder = 0x223D2B1F;
inline constexpr QRgb kHighlightInk = 0xFF6B3E00;
inline constexpr QRgb kHighlightBackground = 0xFFFFF3B0;
inline constexpr double kHighlightOpacity = 0.85;
/// A page is laid out for this height; the views scale it to their size.
inline constexpr double kPageHeight = 720;
/// The ink at `alpha` (0 … 1).
QColor ink(double alpha = 1);
} // namespace cinema_page

/// The look of one stretch of page text, in design units.
struct PageTextStyle {
    QString family;
    double size = 26;
    int weight = 600;
    bool italic = false;
    QColor color = QColor::fromRgba(cinema_page::kInk);
    /// Drawn behind the glyphs when set.
    std::optional<QColor> background;
    /// Line height as a multiple of the size.
    double lineHeight = 1.5;
    double letterSpacing = 0;

    /// The font at `size` × `scale` pixels (no hinting, so that it scales evenly).
    QFont font(double scale = 1) const;
    bool operator==(const PageTextStyle&) const = default;
};

/// One stretch of styled text. A golden initial is laid out as its letter
/// but left out when drawing, because a view of its own stands in its place.
struct PageSpan {
    QString text;
    PageTextStyle style;
    bool goldenInitial = false;
    bool operator==(const PageSpan&) const = default;
};
using PageSpans = QList<PageSpan>;

/// The concatenated text of the spans.
QString spansText(const PageSpans& spans);

/// The rules of a page's text block (pure functions, so they can be tested
/// without a view).
namespace page_text {

/// Empty after trimming or exactly "…" counts as no text.
bool hasText(const QString& text);
/// markupToPlain of the trimmed text, or "…" when that is empty.
QString plainOf(const QString& text);
/// The inline runs of the trimmed text without block marks ("…" when empty),
/// with soft hyphens in every run when `hyphenate`.
QList<TextRun> runsOf(const QString& text, bool hyphenate);
/// The first character is a capital: its upper case equals it and its lower case differs.
bool startsWithCapital(const QString& plain);
/// Spans of the runs in `style`: bold runs at weight 800, italic runs italic;
/// the first `skip` characters over all runs are left out.
PageSpans styledRunSpans(const QList<TextRun>& runs, const PageTextStyle& style, int skip = 0);
/// The initial of `plain` in `initial` (marked golden when asked), then the runs without their first character.
PageSpans dropCapSpans(const QString& plain, const QList<TextRun>& runs, const PageTextStyle& base,
                       const PageTextStyle& initial, bool golden);
/// The plain text with [start, end) in the highlight colours; with an initial its first character in `initial`.
PageSpans highlightSpans(const QString& plain, const PageTextStyle& base, const PageTextStyle& initial,
                         bool withInitial, int start, int end);
/// The plain text with the first n characters visible and the rest transparent.
PageSpans typeSpans(const QString& plain, const PageTextStyle& base, const PageTextStyle& initial, bool withInitial,
                    int n);

/// The reading state a page receives for the read-aloud highlight.
struct ReadingState {
    bool reading = false;
    bool spokenActive = false;
    int textOffset = 0;
    int spokenStart = -1;
    int spokenEnd = -1;
};
/// The typewriter's reveal count: clamp(spokenEnd − offset, 0, length) while
/// reading with a spoken range and the typewriter on (0 when spokenEnd is
/// negative); none otherwise.
std::optional<int> revealCount(const ReadingState& state, bool typewriter, int plainLength);
/// The spoken word in this page's coordinates ([-1, -1] parts when not reading or negative).
std::pair<int, int> wordRange(const ReadingState& state);
/// True when the word range lies on this page's text.
bool highlights(std::pair<int, int> range, int plainLength);

/// Ken Burns pose for driver value v: scale 1 + 0.08 v about the centre and
/// the shift (20 (v − 0.5) dx, 16 (v − 0.5) dy) of direction motionIndex mod 8.
struct KenPose {
    double scale = 1;
    QPointF shift;
};
KenPose kenPose(int motionIndex, double v);

} // namespace page_text

/// The spans laid out at one width, at one scale (design units).
class SpanLayout {
public:
    SpanLayout(const PageSpans& spans, double width, SceneTextAlign align);
    ~SpanLayout();
    SpanLayout(const SpanLayout&) = delete;
    SpanLayout& operator=(const SpanLayout&) = delete;

    double height() const { return m_height; }
    int lineCount() const;
    /// Draws at `origin` (the top left); golden initials are left transparent.
    void draw(QPainter& painter, const QPointF& origin) const;
    /// Left end of the baseline of character `index`, relative to the layout's top left.
    QPointF baselineOf(int index) const;

private:
    struct Data;
    Data* d;
    double m_height = 0;
};

/// Auto-fit: the largest text scale (1.0, 0.95, … down to 0.45) at which the
/// spans laid out at `width` are at most `height` tall; 0.4 without a check
/// when even 0.45 is too tall; 1 when the box is unbounded. `tries` receives
/// the number of layouts made.
double autoFitScale(const PageSpans& measure, double width, double height, SceneTextAlign align,
                    int* tries = nullptr);

/// One plain text in one style, broken at a width with its alignment
/// (justified included), at most `maxLines` lines (0: no limit) with the
/// last one cut with an ellipsis. Design units.
class PlainTextBox {
public:
    PlainTextBox(const QString& text, const PageTextStyle& style, double width, Qt::Alignment align,
                 int maxLines = 0);
    ~PlainTextBox();
    PlainTextBox(const PlainTextBox&) = delete;
    PlainTextBox& operator=(const PlainTextBox&) = delete;

    double height() const { return m_height; }
    int lineCount() const;
    bool elided() const { return m_elided; }
    /// The widest line's width.
    double naturalWidth() const;
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    struct Data;
    Data* d;
    double m_height = 0;
    bool m_elided = false;
};
