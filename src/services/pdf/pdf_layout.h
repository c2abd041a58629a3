#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "services/pdf/pdf_fonts.h"
#include "services/pdf/pdf_writer.h"

namespace pdf {

/// "As much as there is" for a measuring constraint.
inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    static Insets all(double v) { return {v, v, v, v}; }
    static Insets symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
};

/// Placement along one axis; `stretch` gives the child the whole length.
enum class Align { start, center, end, stretch };
enum class TextAlign { left, center, right, justify };
/// `cover`: fills the box, overflow cut off; `contain`: the largest box of
/// the image's aspect that fits, centred.
enum class ImageFit { cover, contain };

struct TextStyle {
    FontRef font;
    double size = 12;
    QColor color = Qt::black;
    /// Extra space after every character, points.
    double letterSpacing = 0;
    /// Line box height as a factor of the size; 0 = the face's ascent +
    /// descent.
    double lineHeight = 0;
    /// Requested italic: `font` should be the italic cut where the font has
    /// one; an upright face is then drawn slanted.
    bool italic = false;
};

struct Span {
    QString text;
    TextStyle style;
};

/// Splits a word into consecutive parts that may be broken between (joined
/// they give the word); a hyphen is added at a break.
using WordSplitter = std::function<QStringList(const QString& word)>;

/// Styled spans set as one block. "\n" in a span breaks the line.
struct Paragraph {
    QList<Span> spans;
    TextAlign align = TextAlign::left;
    /// Extra space between lines, points (leading).
    double lineSpacing = 0;
    /// At most this many lines; 0 = no limit.
    int maxLines = 0;
    WordSplitter splitWord;
};

/// A piece of a set line: a word part or a space, at pen x from the line
/// start; `spacesBefore` counts the stretchable spaces left of it.
struct LineRun {
    double x = 0;
    GlyphRun run;
    int spacesBefore = 0;
    bool isSpace = false;
};

/// One set line: its runs, its natural width and vertical metrics in points.
struct TextLine {
    QList<LineRun> runs;
    double width = 0;
    double ascent = 0;
    double descent = 0;
    /// Height of the line box (ascent + descent unless a line height says
    /// otherwise).
    double height = 0;
    /// Number of stretchable spaces (justification) and whether the line
    /// ends its paragraph or a forced break (then it is never stretched).
    int spaces = 0;
    bool endsBlock = false;
};

/// A paragraph broken into lines for one width.
struct ParagraphLayout {
    QList<TextLine> lines;
    double lineSpacing = 0;
    TextAlign align = TextAlign::left;
    double maxLineWidth() const;
    /// Height of the first `count` lines (all when count < 0).
    double height(int count = -1) const;
    /// How many whole lines fit into `height` points.
    int linesFitting(double height) const;
};

/// Breaks `p` into lines of at most `maxWidth` points (a single word wider
/// than that stands on its own line). Throws PdfError when a span has no font.
ParagraphLayout layoutParagraph(const Paragraph& p, double maxWidth);
/// Draws the first `lineCount` lines (all when < 0) into `box` from its top.
void drawParagraph(PdfWriter& w, const ParagraphLayout& layout, const QRectF& box, int lineCount = -1);

/// A box of the layout tree: measured within constraints, then drawn into
/// the rectangle its parent gives it. Nodes are immutable and may be shared.
class Node {
public:
    virtual ~Node() = default;
    /// The size this node wants within `max` (a side may be kUnbounded).
    virtual QSizeF measure(const QSizeF& max) const = 0;
    virtual void draw(PdfWriter& w, const QRectF& box) const = 0;
};
using NodePtr = std::shared_ptr<const Node>;

/// Rows and columns are as long across as their largest child; `stretch`
/// gives every child the whole cross length of the box they are drawn in.
/// A child of a row or column: `share` above 0 takes that proportion of the
/// length left after the fixed children and gaps; 0 keeps its own size.
struct FlexItem {
    NodePtr node;
    double share = 0;
};

NodePtr row(QList<FlexItem> items, double gap = 0, Align cross = Align::stretch, Align main = Align::start);
NodePtr column(QList<FlexItem> items, double gap = 0, Align cross = Align::stretch, Align main = Align::start);
/// Children wrapped into rows of the available width.
NodePtr wrapRow(QList<NodePtr> children, double spacing = 0, double runSpacing = 0, Align main = Align::start);
/// Children drawn over each other, each over the whole box (first lowest).
NodePtr stack(QList<NodePtr> layers);
NodePtr inset(const Insets& insets, NodePtr child);
/// The child at its own size placed in the box (`stretch` fills that axis).
NodePtr align(Align horizontal, Align vertical, NodePtr child);
/// Fixed width and/or height (none: the child's); no child is empty space.
NodePtr sized(std::optional<double> width, std::optional<double> height, NodePtr child = nullptr);
/// Filled (rounded) rectangle behind the child, over the whole box.
NodePtr background(const QColor& color, NodePtr child, double radius = 0);
/// A filled shape taking the whole box.
NodePtr filledRect(const QColor& color, double radius = 0);
NodePtr filledEllipse(const QColor& color);
/// Clips the child to a rounded rectangle or to the ellipse of the box.
NodePtr clipRounded(double radius, NodePtr child);
NodePtr clipEllipse(NodePtr child);
/// An image (none: empty space). Takes the whole box; `radius` rounds the
/// corners of the drawn image area.
NodePtr image(ImageRef img, ImageFit fit, double radius = 0);
/// How much of a paragraph its box showed when it was last drawn, in
/// characters of the set lines (an added hyphen counts as one).
struct TextFit {
    int shownChars = 0;
    int totalChars = 0;
    bool drawn = false;
    int leftOutChars() const { return totalChars - shownChars; }
};
/// A paragraph: measured by its lines; lines that do not fit the box's
/// height are left out (the text ends at the last whole line). `fit`, when
/// given, is told on every draw how much was shown.
NodePtr text(Paragraph p, std::shared_ptr<TextFit> fit = nullptr);
/// A node drawn by a function (vector marks such as bar codes).
NodePtr custom(std::function<QSizeF(const QSizeF& max)> measure,
               std::function<void(PdfWriter&, const QRectF&)> draw);

/// One page: the background over the whole page, the content inside the
/// margins, then the foreground over the whole page.
struct PageSpec {
    QSizeF size;
    Insets margins;
    NodePtr background;
    NodePtr content;
    NodePtr foreground;
};

/// Draws one page (beginPage … endPage) on the writer.
void renderPage(PdfWriter& w, const PageSpec& page);

} // namespace pdf
