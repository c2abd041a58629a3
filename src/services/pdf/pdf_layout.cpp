/*
 * Lays out and draws PDF pages from a tree of nodes. A parent asks a child for its size with
 * measure(max), then hands it a box in draw. Sizes are not kept between the two calls: containers
 * that need them measure again while drawing, so both methods must follow the same rules. A
 * maximum that isn't finite means that the axis has no limit. The functions at the end build the
 * nodes, and renderPage draws a page's layers through them.
 */
#include "services/pdf/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

bool layBounded(double v) { return std::isfinite(v); }

// An unlimited maximum leaves the value as it is, so a natural size passes through.
double layClampTo(double v, double max) { return layBounded(max) ? std::min(v, max) : v; }

// With 30 pt to spare, center moves by 15 and end by 30. Stretch takes the default and stays at 0,
// because a stretched child already fills its room.
double layAlignOffset(Align a, double slack)
{
    switch (a) {
    case Align::center:
        return slack / 2;
    case Align::end:
        return slack;
    default:
        return 0;
    }
}

/// A row (horizontal) or column (vertical) of children.
class LayFlexNode final : public Node {
public:
    LayFlexNode(QList<FlexItem> items, double gap, Align cross, Align main, bool horizontal)
        : m_items(std::move(items)), m_gap(gap), m_cross(cross), m_main(main), m_horizontal(horizontal)
    {
    }

    // Children are measured across at the main length they will really get, since a text's height,
    // for example, depends on its width.
    QSizeF measure(const QSizeF& max) const override
    {
        const double mainMax = mainOf(max), crossMax = crossOf(max);
        const QList<double> lengths = mainLengths(mainMax, crossMax);
        double mainTotal = gaps();
        double crossSize = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            mainTotal += lengths[i];
            if (m_items[i].node)
                crossSize = std::max(crossSize, crossOf(m_items[i].node->measure(sizeOf(lengths[i], crossMax))));
        }
        // Flexible children use up the whole room, so the node claims all of it, even where the
        // rounded sum of the lengths differs.
        if (hasFlex() && layBounded(mainMax))
            mainTotal = mainMax;
        return sizeOf(layClampTo(mainTotal, mainMax), layClampTo(crossSize, crossMax));
    }

    void draw(PdfWriter& w, const QRectF& box) const override
    {
        const double mainMax = mainOf(box.size()), crossMax = crossOf(box.size());
        const QList<double> lengths = mainLengths(mainMax, crossMax);
        double used = gaps();
        for (double l : lengths)
            used += l;
        // Main alignment matters only without flexible children, as these leave nothing to spare.
        // An overfull row starts at 0 instead of being shifted by a negative amount.
        double pos = hasFlex() ? 0 : layAlignOffset(m_main, std::max(0.0, mainMax - used));
        for (int i = 0; i < m_items.size(); ++i) {
            const NodePtr& n = m_items[i].node;
            if (n) {
                double crossLen = crossMax, crossPos = 0;
                if (m_cross != Align::stretch) {
                    // An unstretched child gets its own cross size, measured again at its final
                    // main length and capped to the box.
                    crossLen = std::min(crossMax, crossOf(n->measure(sizeOf(lengths[i], crossMax))));
                    crossPos = layAlignOffset(m_cross, crossMax - crossLen);
                }
                const QRectF r = m_horizontal ? QRectF(box.x() + pos, box.y() + crossPos, lengths[i], crossLen)
                                              : QRectF(box.x() + crossPos, box.y() + pos, crossLen, lengths[i]);
                n->draw(w, r);
            }
            // An item without a node still moves the position on, so an empty item with a share
            // works as a spacer.
            pos += lengths[i] + m_gap;
        }
    }

private:
    double mainOf(const QSizeF& s) const { return m_horizontal ? s.width() : s.height(); }
    double crossOf(const QSizeF& s) const { return m_horizontal ? s.height() : s.width(); }
    QSizeF sizeOf(double main, double cross) const { return m_horizontal ? QSizeF(main, cross) : QSizeF(cross, main); }
    // Gaps lie between children: three children with a gap of 10 need 20. The test keeps an empty
    // list from giving a negative length.
    double gaps() const { return m_items.size() > 1 ? m_gap * (m_items.size() - 1) : 0; }
    bool hasFlex() const
    {
        return std::any_of(m_items.begin(), m_items.end(), [](const FlexItem& i) { return i.share > 0; });
    }

    /// Main-axis length of every child: fixed ones their own, the rest by share.
    QList<double> mainLengths(double mainMax, double crossMax) const
    {
        // Works in two passes, fixed children first and then the shares. In 300 pt with a gap of
        // 10, a fixed child of 80 and shares of 1 and 2, gaps and fixed child take 100; the
        // remaining 200 splits into about 66.7 and 133.3.
        QList<double> out(m_items.size(), 0);
        double fixed = gaps();
        double shares = 0;
        for (int i = 0; i < m_items.size(); ++i) {
            const FlexItem& it = m_items[i];
            if (it.share > 0) {
                shares += it.share;
                continue;
            }
            if (!it.node)
                continue;
            // Room shrinks with each fixed child, so earlier ones have priority and a late one may
            // be left with 0.
            const double room = layBounded(mainMax) ? std::max(0.0, mainMax - fixed) : kUnbounded;
            out[i] = std::min(room, mainOf(it.node->measure(sizeOf(room, crossMax))));
            fixed += out[i];
        }
        if (shares > 0) {
            for (int i = 0; i < m_items.size(); ++i) {
                const FlexItem& it = m_items[i];
                if (it.share <= 0)
                    continue;
                // Without a limit there is no remainder to divide, so flexible children take their
                // natural length and the shares have no effect on it.
                if (layBounded(mainMax))
                    out[i] = std::max(0.0, mainMax - fixed) * it.share / shares;
                else if (it.node)
                    out[i] = mainOf(it.node->measure(sizeOf(kUnbounded, crossMax)));
            }
        }
        return out;
    }

    QList<FlexItem> m_items;
    double m_gap;
    Align m_cross;
    Align m_main;
    bool m_horizontal;
};

// Sets children from left to right and starts a new run below when the next one doesn't fit.
// Measuring and drawing both go through place(), so at the same width they break the runs at the
// same children.
class LayWrapNode final : public Node {
public:
    LayWrapNode(QList<NodePtr> children, double spacing, double runSpacing, Align main)
        : m_children(std::move(children)), m_spacing(spacing), m_runSpacing(runSpacing), m_main(main)
    {
    }

    // A child's index with its rectangle relative to the box's top left corner; draw adds the
    // box's position.
    struct Placed {
        QRectF rect;
        int child;
    };

    QList<Placed> place(const QSizeF& max, QSizeF* total) const
    {
        QList<Placed> out;
        double x = 0, y = 0, runHeight = 0, width = 0;
        int runStart = 0;
        // Ends a run: drops the spacing after its last child, then shifts its rectangles for the
        // alignment. Two children of 30 with a spacing of 10 leave x at 80, so the run is 70 wide
        // and, centered in 100, moves by 15. In an unlimited width there is no slack to share out,
        // so nothing moves.
        auto closeRun = [&](int end) {
            const double runWidth = x > 0 ? x - m_spacing : 0;
            width = std::max(width, runWidth);
            if (layBounded(max.width())) {
                const double off = layAlignOffset(m_main, max.width() - runWidth);
                for (int k = runStart; k < end; ++k)
                    out[k].rect.translate(off, 0);
            }
        };
        for (int i = 0; i < m_children.size(); ++i) {
            const QSizeF s = m_children[i] ? m_children[i]->measure(QSizeF(max.width(), kUnbounded)) : QSizeF();
            // The test for x > 0 keeps a child wider than the row from opening another run when it
            // is already at the start of one. The small tolerance stops rounding errors from
            // wrapping a child that fits exactly.
            if (x > 0 && x + s.width() > max.width() + 1e-6) {
                closeRun(int(out.size()));
                runStart = int(out.size());
                y += runHeight + m_runSpacing;
                x = 0;
                runHeight = 0;
            }
            out.append({QRectF(x, y, std::min(s.width(), max.width()), s.height()), i});
            x += s.width() + m_spacing;
            runHeight = std::max(runHeight, s.height());
        }
        // The last run has no following child to close it. This must come before the total is set,
        // because closing also updates the width.
        closeRun(int(out.size()));
        if (total)
            *total = QSizeF(width, out.isEmpty() ? 0 : y + runHeight);
        return out;
    }

    QSizeF measure(const QSizeF& max) const override
    {
        QSizeF total;
        place(max, &total);
        return QSizeF(layClampTo(total.width(), max.width()), layClampTo(total.height(), max.height()));
    }

    void draw(PdfWriter& w, const QRectF& box) const override
    {
        // A child that would reach below the box is left out whole rather than cut; the tolerance
        // keeps one that ends exactly at the edge.
        for (const Placed& p : place(box.size(), nullptr))
            if (p.rect.bottom() <= box.height() + 1e-6)
                m_children[p.child]->draw(w, p.rect.translated(box.topLeft()));
    }

private:
    QList<NodePtr> m_children;
    double m_spacing;
    double m_runSpacing;
    Align m_main;
};

// Puts its layers into the same box, drawn in list order so that later ones cover earlier ones.
// Its size is the largest width and the largest height among them, which may come from different
// layers.
class LayStackNode final : public Node {
public:
    explicit LayStackNode(QList<NodePtr> layers) : m_layers(std::move(layers)) {}
    QSizeF measure(const QSizeF& max) const override
    {
        QSizeF s(0, 0);
        for (const NodePtr& n : m_layers)
            if (n)
                s = s.expandedTo(n->measure(max));
        return s;
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        for (const NodePtr& n : m_layers)
            if (n)
                n->draw(w, box);
    }

private:
    QList<NodePtr> m_layers;
};

class LayInsetNode final : public Node {
public:
    LayInsetNode(const Insets& in, NodePtr child) : m_in(in), m_child(std::move(child)) {}
    QSizeF measure(const QSizeF& max) const override
    {
        // The child is offered what the insets leave, and they are added back afterwards. With a
        // maximum width of 200 and 10 on both sides, a child is offered 180; if it takes 150, the
        // result is 170.
        const double h = m_in.left + m_in.right, v = m_in.top + m_in.bottom;
        const QSizeF inner(std::max(0.0, max.width() - h), std::max(0.0, max.height() - v));
        const QSizeF c = m_child ? m_child->measure(inner) : QSizeF(0, 0);
        return QSizeF(layClampTo(c.width() + h, max.width()), layClampTo(c.height() + v, max.height()));
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (!m_child)
            return;
        const QRectF inner = box.adjusted(m_in.left, m_in.top, -m_in.right, -m_in.bottom);
        // Insets larger than the box turn the inner size negative, and the child is then not
        // drawn.
        if (inner.width() >= 0 && inner.height() >= 0)
            m_child->draw(w, inner);
    }

private:
    Insets m_in;
    NodePtr m_child;
};

// Places a child within a larger box, separately for both axes. A stretched axis claims all the
// room when it is limited; otherwise the node measures as large as its child.
class LayAlignNode final : public Node {
public:
    LayAlignNode(Align h, Align v, NodePtr child) : m_h(h), m_v(v), m_child(std::move(child)) {}
    QSizeF measure(const QSizeF& max) const override
    {
        QSizeF c = m_child ? m_child->measure(max) : QSizeF(0, 0);
        if (m_h == Align::stretch && layBounded(max.width()))
            c.setWidth(max.width());
        if (m_v == Align::stretch && layBounded(max.height()))
            c.setHeight(max.height());
        return c;
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (!m_child)
            return;
        const QSizeF c = m_child->measure(box.size());
        const double cw = m_h == Align::stretch ? box.width() : std::min(c.width(), box.width());
        const double ch = m_v == Align::stretch ? box.height() : std::min(c.height(), box.height());
        // The child gets a box of its own size, moved by the slack: 40 wide in a box of 100, it
        // starts at 30 for center and at 60 for end.
        m_child->draw(w, QRectF(box.x() + layAlignOffset(m_h, box.width() - cw),
                                box.y() + layAlignOffset(m_v, box.height() - ch), cw, ch));
    }

private:
    Align m_h;
    Align m_v;
    NodePtr m_child;
};

// Fixes the width, the height or both; a side without a value follows the child. A fixed side is
// capped to the room, so 300 wide in a maximum of 200 gives 200. This takes effect through measure
// alone: draw passes on whatever box the parent chose.
class LaySizedNode final : public Node {
public:
    LaySizedNode(std::optional<double> w, std::optional<double> h, NodePtr child)
        : m_w(w), m_h(h), m_child(std::move(child))
    {
    }
    QSizeF measure(const QSizeF& max) const override
    {
        const QSizeF inner(m_w ? layClampTo(*m_w, max.width()) : max.width(),
                           m_h ? layClampTo(*m_h, max.height()) : max.height());
        const QSizeF c = m_child ? m_child->measure(inner) : QSizeF(0, 0);
        return QSizeF(m_w ? inner.width() : c.width(), m_h ? inner.height() : c.height());
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (m_child)
            m_child->draw(w, box);
    }

private:
    std::optional<double> m_w;
    std::optional<double> m_h;
    NodePtr m_child;
};

/// Filled shapes: they take whatever box they are given.
class LayShapeNode final : public Node {
public:
    LayShapeNode(QColor c, double radius, bool ellipse, NodePtr child)
        : m_color(c), m_radius(radius), m_ellipse(ellipse), m_child(std::move(child))
    {
    }
    QSizeF measure(const QSizeF& max) const override
    {
        // With a child, the shape is as large as the child, which is how a background fits its
        // content. Without one it fills the limited sides and reports 0 for an unlimited side,
        // since an infinite size couldn't be placed.
        if (m_child)
            return m_child->measure(max);
        return QSizeF(layBounded(max.width()) ? max.width() : 0, layBounded(max.height()) ? max.height() : 0);
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        // The shape comes before the child, which is then drawn on top of it. The radius has no
        // effect on an ellipse.
        if (m_ellipse)
            w.fillEllipse(box, m_color);
        else
            w.fillRoundedRect(box, m_radius, m_color);
        if (m_child)
            m_child->draw(w, box);
    }

private:
    QColor m_color;
    double m_radius;
    bool m_ellipse;
    NodePtr m_child;
};

class LayClipNode final : public Node {
public:
    LayClipNode(double radius, bool ellipse, NodePtr child) : m_radius(radius), m_ellipse(ellipse), m_child(std::move(child))
    {
    }
    QSizeF measure(const QSizeF& max) const override { return m_child ? m_child->measure(max) : QSizeF(0, 0); }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (!m_child)
            return;
        // The clip holds until the graphics state is restored, so save and restore must enclose
        // the child; otherwise later nodes would be clipped too.
        w.save();
        if (m_ellipse)
            w.clipEllipse(box);
        else
            w.clipRoundedRect(box, m_radius);
        m_child->draw(w, box);
        w.restore();
    }

private:
    double m_radius;
    bool m_ellipse;
    NodePtr m_child;
};

// The largest rectangle of the given width-to-height ratio, centered in the box. For a ratio of 1
// in 200 × 100, the full width would need a height of 200, so the height becomes 100, the width
// 100 and the left offset 50. A ratio or box side of 0 or less gives an empty rectangle at the
// center.
QRectF layFittedRect(const QRectF& box, double aspect)
{
    if (aspect <= 0 || box.width() <= 0 || box.height() <= 0)
        return QRectF(box.center(), QSizeF(0, 0));
    double w = box.width(), h = w / aspect;
    if (h > box.height()) {
        h = box.height();
        w = h * aspect;
    }
    return QRectF(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
}

class LayImageNode final : public Node {
public:
    LayImageNode(ImageRef img, ImageFit fit, double radius) : m_img(std::move(img)), m_fit(fit), m_radius(radius) {}
    QSizeF measure(const QSizeF& max) const override
    {
        if (!m_img)
            return QSizeF(0, 0);
        const QSizeF px = m_img->size();
        const double aspect = m_img->aspect();
        // With both sides limited, cover claims the whole room and contain just the fitted part.
        // With one limit the other side follows from the ratio: 300 wide at 1.5 gives 200 high.
        // Without limits the pixel size is taken as it is.
        if (layBounded(max.width()) && layBounded(max.height()))
            return m_fit == ImageFit::cover ? max : layFittedRect(QRectF(QPointF(), max), aspect).size();
        if (layBounded(max.width()) && aspect > 0)
            return QSizeF(max.width(), max.width() / aspect);
        if (layBounded(max.height()))
            return QSizeF(max.height() * aspect, max.height());
        return px;
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (!m_img || box.width() <= 0 || box.height() <= 0)
            return;
        const double aspect = m_img->aspect();
        if (aspect <= 0)
            return;
        w.save();
        if (m_fit == ImageFit::contain) {
            const QRectF r = layFittedRect(box, aspect);
            // Contain rounds the corners of the picture itself, which may be smaller than the box.
            if (m_radius > 0)
                w.clipRoundedRect(r, m_radius);
            w.drawImage(*m_img, r);
        } else {
            // Cover lets the picture stick out of the box, so this clip is needed even with a
            // radius of 0. At a ratio of 2 in 100 × 100, the full width would be 50 high; the
            // picture grows to 200 × 100 and loses 50 on the left and on the right.
            w.clipRoundedRect(box, m_radius);
            double iw = box.width(), ih = iw / aspect;
            if (ih < box.height()) {
                ih = box.height();
                iw = ih * aspect;
            }
            w.drawImage(*m_img, QRectF(box.center().x() - iw / 2, box.center().y() - ih / 2, iw, ih));
        }
        w.restore();
    }

private:
    ImageRef m_img;
    ImageFit m_fit;
    double m_radius;
};

/// Characters of a set line (its word parts and spaces).
int layLineChars(const TextLine& line)
{
    int n = 0;
    // The bytes are decoded first, so the count is in QString units: an é takes two bytes but
    // counts once. A space run without text of its own counts as one.
    for (const LineRun& r : line.runs)
        n += r.isSpace && r.run.utf8.isEmpty() ? 1 : int(QString::fromUtf8(r.run.utf8).size());
    return n;
}

// Sets a paragraph, broken into lines for the width it is given. Lines that don't fit the height
// are left out whole, and an optional shared TextFit tells the caller after drawing how much of
// the text was shown.
class LayTextNode final : public Node {
public:
    LayTextNode(Paragraph p, std::shared_ptr<TextFit> fit) : m_p(std::move(p)), m_fit(std::move(fit)) {}
    QSizeF measure(const QSizeF& max) const override
    {
        const ParagraphLayout l = layoutParagraph(m_p, max.width());
        const int n = layBounded(max.height()) ? l.linesFitting(max.height()) : int(l.lines.size());
        double width = 0;
        for (int i = 0; i < n; ++i)
            width = std::max(width, l.lines[i].width);
        // Justified lines are spread to the full width, so a text of several lines needs all of it
        // rather than its widest natural line.
        if (m_p.align == TextAlign::justify && n > 1 && layBounded(max.width()))
            width = max.width();
        return QSizeF(layClampTo(width, max.width()), l.height(n));
    }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        // The lines are broken anew for the final box, so a box of another width than the measured
        // one can show a different number of lines.
        const ParagraphLayout l = layoutParagraph(m_p, box.width());
        const int shown = l.linesFitting(box.height());
        drawParagraph(w, l, box, shown);
        if (m_fit) {
            // The text's own characters; the shown lines' runs with one
            // character for each break between them.
            int total = 0;
            for (const Span& s : m_p.spans)
                total += int(s.text.size());
            int drawn = 0;
            for (int i = 0; i < shown && i < l.lines.size(); ++i)
                drawn += layLineChars(l.lines[i]) + 1;
            *m_fit = TextFit{shown >= l.lines.size() ? total : std::min(drawn, total), total, true};
        }
    }

private:
    Paragraph m_p;
    std::shared_ptr<TextFit> m_fit;
};

// Lets a caller supply measuring and drawing as functions. A missing one gives a zero size or
// draws nothing. Both are stored in the node, so anything they capture by reference must live as
// long as the tree is used.
class LayCustomNode final : public Node {
public:
    LayCustomNode(std::function<QSizeF(const QSizeF&)> m, std::function<void(PdfWriter&, const QRectF&)> d)
        : m_measure(std::move(m)), m_draw(std::move(d))
    {
    }
    QSizeF measure(const QSizeF& max) const override { return m_measure ? m_measure(max) : QSizeF(0, 0); }
    void draw(PdfWriter& w, const QRectF& box) const override
    {
        if (m_draw)
            m_draw(w, box);
    }

private:
    std::function<QSizeF(const QSizeF&)> m_measure;
    std::function<void(PdfWriter&, const QRectF&)> m_draw;
};

} // namespace

NodePtr row(QList<FlexItem> items, double gap, Align cross, Align main)
{
    // The last argument picks the main axis; column() passes false and otherwise shares all of the
    // code.
    return std::make_shared<LayFlexNode>(std::move(items), gap, cross, main, true);
}
NodePtr column(QList<FlexItem> items, double gap, Align cross, Align main)
{
    return std::make_shared<LayFlexNode>(std::move(items), gap, cross, main, false);
}
NodePtr wrapRow(QList<NodePtr> children, double spacing, double runSpacing, Align main)
{
    return std::make_shared<LayWrapNode>(std::move(children), spacing, runSpacing, main);
}
NodePtr stack(QList<NodePtr> layers) { return std::make_shared<LayStackNode>(std::move(layers)); }
NodePtr inset(const Insets& insets, NodePtr child) { return std::make_shared<LayInsetNode>(insets, std::move(child)); }
NodePtr align(Align horizontal, Align vertical, NodePtr child)
{
    return std::make_shared<LayAlignNode>(horizontal, vertical, std::move(child));
}
NodePtr sized(std::optional<double> width, std::optional<double> height, NodePtr child)
{
    return std::make_shared<LaySizedNode>(width, height, std::move(child));
}
NodePtr background(const QColor& color, NodePtr child, double radius)
{
    return std::make_shared<LayShapeNode>(color, radius, false, std::move(child));
}
NodePtr filledRect(const QColor& color, double radius) { return std::make_shared<LayShapeNode>(color, radius, false, nullptr); }
NodePtr filledEllipse(const QColor& color) { return std::make_shared<LayShapeNode>(color, 0, true, nullptr); }
NodePtr clipRounded(double radius, NodePtr child) { return std::make_shared<LayClipNode>(radius, false, std::move(child)); }
NodePtr clipEllipse(NodePtr child) { return std::make_shared<LayClipNode>(0, true, std::move(child)); }
NodePtr image(ImageRef img, ImageFit fit, double radius) { return std::make_shared<LayImageNode>(std::move(img), fit, radius); }
NodePtr text(Paragraph p, std::shared_ptr<TextFit> fit)
{
    return std::make_shared<LayTextNode>(std::move(p), std::move(fit));
}
NodePtr custom(std::function<QSizeF(const QSizeF& max)> measure, std::function<void(PdfWriter&, const QRectF&)> draw)
{
    return std::make_shared<LayCustomNode>(std::move(measure), std::move(draw));
}

// Layers are drawn from back to front: background, content, foreground. The margins apply to the
// content alone, while the other two get the full page.
void renderPage(PdfWriter& w, const PageSpec& page)
{
    w.beginPage(page.size.width(), page.size.height());
    const QRectF full(QPointF(0, 0), page.size);
    if (page.background)
        page.background->draw(w, full);
    if (page.content) {
        const Insets& m = page.margins;
        const QRectF inner = full.adjusted(m.left, m.top, -m.right, -m.bottom);
        // Margins that use up the page skip the content, but the page is still begun and ended, so
        // the page count doesn't change.
        if (inner.width() > 0 && inner.height() > 0)
            page.content->draw(w, inner);
    }
    if (page.foreground)
        page.foreground->draw(w, full);
    w.endPage();
}

} // namespace pdf
