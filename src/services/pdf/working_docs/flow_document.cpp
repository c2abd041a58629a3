/*
 * Flows blocks down pages and draws the result in two passes. The first pass takes blocks from a
 * queue: a block that does not fit the space left is asked through its split function for a first
 * part, and the rest goes back to the front of the queue. Columns are the blocks that can break; a
 * split builds a new column from the parts left over, so one block can run across many pages. The
 * second pass draws the placements, with page numbers and a total that are known by then. Boxes
 * are relative to the area inside the margins until they are drawn.
 */
#include "services/pdf/working_docs/flow_document.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace pdf {

namespace {

// Heights are sums of doubles. The tolerance lets a block that exactly fills the space stay on the
// page despite rounding.
constexpr double kFlowEps = 1e-6;

/// The paragraph laid out at `width` with only the lines from .. to kept.
ParagraphLayout flowSliceLayout(const Paragraph& p, double width, int from, int to)
{
    ParagraphLayout l = layoutParagraph(p, width);
    const int n = int(l.lines.size());
    const int end = to < 0 ? n : std::min(to, n);
    // A start past the end gives an empty slice instead of a negative length.
    const int start = std::clamp(from, 0, end);
    l.lines = l.lines.mid(start, end - start);
    return l;
}

double flowNodeHeight(const NodePtr& node, double width)
{
    return node ? node->measure(QSizeF(width, kUnbounded)).height() : 0;
}

// A width of zero or less drops the leading cells even when they are set. A positive width with a
// null leading keeps the indent, which is what carried parts rely on.
NodePtr flowColumnNode(const QList<FlowColumnPart>& parts, const NodePtr& leading, double leadingWidth)
{
    QList<FlexItem> items;
    for (const FlowColumnPart& part : parts)
        items.append({part.paragraph ? paragraphLines(*part.paragraph, part.fromLine) : part.node, 0});
    NodePtr col = column(items, 0, Align::stretch);
    if (leadingWidth <= 0)
        return col;
    return row({{sized(leadingWidth, std::nullopt, leading), 0}, {col, 1}}, 0, Align::start);
}

// Declared ahead because the two functions need each other: a split makes its rest with this one,
// and the block made here calls the split.
FlowBlockPtr makeFlowColumn(QList<FlowColumnPart> parts, NodePtr leading, double leadingWidth, double minFirstHeight);

// Takes parts from the top while they fit and breaks at most one paragraph, the first that does
// not fit. Everything after it goes into the rest in its old order.
std::optional<FlowSplit> splitFlowColumn(const QList<FlowColumnPart>& parts, const NodePtr& leading,
                                         double leadingWidth, double minFirstHeight, double width, double height)
{
    const double colWidth = std::max(1.0, width - leadingWidth);
    const double leadingHeight = flowNodeHeight(leading, leadingWidth);
    // The leading cells cannot break, so without room for them there is no first part at all.
    if (leadingHeight > height + kFlowEps)
        return std::nullopt;
    QList<FlowColumnPart> first, rest;
    double y = 0;
    int i = 0;
    for (; i < parts.size(); ++i) {
        const FlowColumnPart& part = parts[i];
        if (part.paragraph) {
            const ParagraphLayout l = flowSliceLayout(*part.paragraph, colWidth, part.fromLine, -1);
            const double h = l.height();
            if (y + h <= height + kFlowEps) {
                first.append(part);
                y += h;
                continue;
            }
            // With no line fitting, nothing is added here and the loop below carries the paragraph
            // over whole.
            const int fit = l.linesFitting(height - y);
            if (fit > 0) {
                FlowColumnPart head;
                head.node = paragraphLines(*part.paragraph, part.fromLine, part.fromLine + fit);
                first.append(head);
                y += l.height(fit);
                FlowColumnPart tail = part;
                tail.fromLine = part.fromLine + fit;
                rest.append(tail);
                // Steps past the broken paragraph; otherwise the loop below would carry it over a
                // second time.
                ++i;
            }
            break;
        }
        const double h = flowNodeHeight(part.node, colWidth);
        if (y + h > height + kFlowEps)
            break;
        first.append(part);
        y += h;
    }
    for (; i < parts.size(); ++i)
        rest.append(parts[i]);
    // Both sides must hold something: an empty first part would bring the page nothing, and an
    // empty rest leaves nothing to carry over.
    if (first.isEmpty() || rest.isEmpty())
        return std::nullopt;
    // The leading cells may be taller than the text beside them, and the placement has to cover
    // both.
    const double firstHeight = std::max(y, leadingHeight);
    // With 100 points offered and a minimum of 72, a first part of 60 points is refused.
    if (firstHeight < minFirstHeight - kFlowEps && minFirstHeight <= height)
        return std::nullopt;
    FlowSplit out;
    out.first = flowColumnNode(first, leading, leadingWidth);
    out.firstHeight = firstHeight;
    // The carried part keeps the column's indent but not the leading cells.
    out.rest = makeFlowColumn(rest, nullptr, leadingWidth, 0);
    return out;
}

// The closure holds its own copies of the parts, so the block can be split long after the caller's
// list is gone. Node and split come from the same parts and have to stay in step.
FlowBlockPtr makeFlowColumn(QList<FlowColumnPart> parts, NodePtr leading, double leadingWidth, double minFirstHeight)
{
    auto block = std::make_shared<FlowBlock>();
    block->node = flowColumnNode(parts, leading, leadingWidth);
    block->fullWidth = true;
    block->split = [parts, leading, leadingWidth, minFirstHeight](double width, double height) {
        return splitFlowColumn(parts, leading, leadingWidth, minFirstHeight, width, height);
    };
    return block;
}

struct FlowPageFrame {
    double headerHeight = 0;
    double footerHeight = 0;
};

// Only the heights are used. The total is unknown while paginating, so the count passed is the
// page's own number; a header or footer whose height depends on the count would not match the
// space kept for it.
FlowPageFrame flowFrameOf(const FlowSection& section, int pageIndex, double width)
{
    const FlowPage page{pageIndex + 1, std::max(1, pageIndex + 1)};
    FlowPageFrame f;
    if (section.header)
        f.headerHeight = flowNodeHeight(section.header(page), width);
    if (section.footer)
        f.footerHeight = flowNodeHeight(section.footer(page), width);
    return f;
}

} // namespace

FlowBlockPtr flowBlock(NodePtr node, bool fullWidth)
{
    auto block = std::make_shared<FlowBlock>();
    block->node = std::move(node);
    block->fullWidth = fullWidth;
    return block;
}

// A gap is placed like other blocks: one that does not fit moves on and takes its height at the
// top of the next page.
FlowBlockPtr flowGap(double height) { return flowBlock(sized(std::nullopt, height), true); }

NodePtr paragraphLines(const Paragraph& p, int from, int to)
{
    // Measuring and drawing each lay the paragraph out anew from captured copies, so a box of
    // another width than the measured one can break the lines differently.
    return custom(
        [p, from, to](const QSizeF& max) {
            const ParagraphLayout l = flowSliceLayout(p, max.width(), from, to);
            double w = l.maxLineWidth();
            // Justified text of several lines claims the full width because its lines are
            // stretched to it. Other text reports its longest line, capped at the limit.
            if (std::isfinite(max.width()))
                w = p.align == TextAlign::justify && l.lines.size() > 1 ? max.width() : std::min(w, max.width());
            return QSizeF(w, l.height());
        },
        [p, from, to](PdfWriter& w, const QRectF& box) {
            drawParagraph(w, flowSliceLayout(p, box.width(), from, to), box);
        });
}

FlowBlockPtr flowParagraph(const Paragraph& p, bool fullWidth)
{
    FlowColumnPart part;
    part.paragraph = p;
    // The cast is sound because the block was made non-const a moment ago and nobody else holds it
    // yet.
    auto block = std::const_pointer_cast<FlowBlock>(makeFlowColumn({part}, nullptr, 0, 0));
    if (!fullWidth) {
        block->fullWidth = false;
        // Swaps in a plain text node for blocks set at their own width. The split function stays,
        // so the paragraph can still break.
        block->node = text(p);
    }
    return block;
}

FlowBlockPtr flowColumn(QList<FlowColumnPart> parts, NodePtr leading, double leadingWidth, double minFirstHeight)
{
    return makeFlowColumn(std::move(parts), std::move(leading), leadingWidth, minFirstHeight);
}

QList<FlowPlacement> paginate(const FlowSection& section, int* pageCount)
{
    const Insets& m = section.margins;
    // Margins wider or higher than the page still leave one point to lay out in.
    const double width = std::max(1.0, section.pageSize.width() - m.left - m.right);
    const double innerHeight = std::max(1.0, section.pageSize.height() - m.top - m.bottom);
    QList<FlowPlacement> out;
    std::deque<FlowBlockPtr> queue(section.blocks.begin(), section.blocks.end());
    int page = 0;
    FlowPageFrame frame = flowFrameOf(section, page, width);
    double top = frame.headerHeight;
    // Keeps at least one point between header and footer. With an inner height of 100, a header of
    // 80 and a footer of 40, bottom is 81 and not 60.
    double bottom = std::max(top + 1, innerHeight - frame.footerHeight);
    double y = top;
    // The frame is measured again for each page, since the header and footer may differ from page
    // to page.
    const auto nextPage = [&] {
        ++page;
        frame = flowFrameOf(section, page, width);
        top = frame.headerHeight;
        bottom = std::max(top + 1, innerHeight - frame.footerHeight);
        y = top;
    };
    while (!queue.empty()) {
        const FlowBlockPtr block = queue.front();
        queue.pop_front();
        if (!block || !block->node)
            continue;
        QSizeF size = block->node->measure(QSizeF(width, kUnbounded));
        const double blockWidth = block->fullWidth ? width : std::min(width, size.width());
        const double avail = bottom - y;
        if (size.height() <= avail + kFlowEps) {
            out.append({page, block->node, QRectF(0, y, blockWidth, size.height())});
            y += size.height();
            continue;
        }
        std::optional<FlowSplit> split;
        if (block->split)
            split = block->split(width, avail);
        if (split && split->first) {
            out.append({page, split->first, QRectF(0, y, width, split->firstHeight)});
            // The rest goes to the front, ahead of the blocks not yet placed, so the reading order
            // holds.
            queue.push_front(split->rest);
            nextPage();
            continue;
        }
        // Ends the retries: at the top of a page a move would gain nothing, and the block would be
        // passed on without end.
        if (y <= top + kFlowEps) {
            // Taller than a whole page and unbreakable: it is cut at the page end.
            out.append({page, block->node, QRectF(0, y, blockWidth, avail)});
            nextPage();
            continue;
        }
        queue.push_front(block);
        nextPage();
    }
    if (pageCount)
        *pageCount = page + 1;
    return out;
}

QByteArray renderFlowDocument(const PdfMetadata& meta, const QList<FlowSection>& sections)
{
    struct Laid {
        // Points into the caller's list, which has to outlive both passes.
        const FlowSection* section;
        QList<FlowPlacement> placements;
        int pages = 1;
    };
    QList<Laid> laid;
    int total = 0;
    for (const FlowSection& section : sections) {
        Laid l{&section, {}, 1};
        l.placements = paginate(section, &l.pages);
        total += l.pages;
        laid.append(std::move(l));
    }
    PdfWriter writer;
    writer.setMetadata(meta);
    int number = 0;
    for (const Laid& l : laid) {
        const FlowSection& s = *l.section;
        const Insets& m = s.margins;
        const double width = std::max(1.0, s.pageSize.width() - m.left - m.right);
        const double innerHeight = std::max(1.0, s.pageSize.height() - m.top - m.bottom);
        // Placements come in page order, so one cursor running through the list serves every page.
        int next = 0;
        for (int page = 0; page < l.pages; ++page) {
            ++number;
            const FlowPage info{number, total};
            writer.beginPage(s.pageSize.width(), s.pageSize.height());
            if (s.header)
                if (const NodePtr h = s.header(info))
                    h->draw(writer, QRectF(m.left, m.top, width, flowNodeHeight(h, width)));
            if (s.footer)
                if (const NodePtr f = s.footer(info)) {
                    // Measured again with the real numbers, and set so that its lower edge stands
                    // on the bottom margin.
                    const double fh = flowNodeHeight(f, width);
                    f->draw(writer, QRectF(m.left, m.top + innerHeight - fh, width, fh));
                }
            while (next < l.placements.size() && l.placements[next].page == page) {
                const FlowPlacement& p = l.placements[next++];
                // The header's height is already part of the box, so the shift adds nothing but
                // the margins.
                p.node->draw(writer, p.box.translated(m.left, m.top));
            }
            writer.endPage();
        }
    }
    return writer.finish();
}

} // namespace pdf
