#pragma once

#include "services/pdf/pdf_layout.h"

#include <QList>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace pdf {

struct FlowBlock;
using FlowBlockPtr = std::shared_ptr<const FlowBlock>;

/// A first part that fits and the rest for the next page.
struct FlowSplit {
    NodePtr first;
    double firstHeight = 0;
    FlowBlockPtr rest;
};

/// One block of a flowing section: set at its own width (or across the
/// whole width), one after the other down the page. A block that does not
/// fit the space left moves to the next page; one that can break (`split`)
/// gives the page what fits and carries the rest over.
struct FlowBlock {
    NodePtr node;
    bool fullWidth = false;
    /// The part of at most `height` points at `width`, or none when no
    /// sensible part fits (the block then moves on whole).
    std::function<std::optional<FlowSplit>(double width, double height)> split;
};

FlowBlockPtr flowBlock(NodePtr node, bool fullWidth = false);
/// Empty space of `height` points.
FlowBlockPtr flowGap(double height);

/// The page a header or footer is made for (1-based, of `count`).
struct FlowPage {
    int number = 1;
    int count = 1;
};
using FlowPagePart = std::function<NodePtr(const FlowPage& page)>;

/// Pages of one size whose blocks flow from page to page, with a header at
/// the top and a footer at the bottom of the area inside the margins.
struct FlowSection {
    QSizeF pageSize{595.28, 841.89};
    Insets margins;
    FlowPagePart header;
    FlowPagePart footer;
    QList<FlowBlockPtr> blocks;
};

/// Where one block lands: its page (0-based) and box.
struct FlowPlacement {
    int page = 0;
    NodePtr node;
    QRectF box;
};

/// Lays the blocks out on pages (without drawing); an empty section still
/// has one page.
QList<FlowPlacement> paginate(const FlowSection& section, int* pageCount);

/// Writes the sections one after the other: first every page is laid out,
/// then each is drawn with headers and footers that know the total.
QByteArray renderFlowDocument(const PdfMetadata& meta, const QList<FlowSection>& sections);

/// A paragraph that can break between its lines.
FlowBlockPtr flowParagraph(const Paragraph& p, bool fullWidth = true);

/// A column of parts one below the other across the full width whose
/// paragraphs may break between lines; `leading` (drawn only with the
/// first part) sits left of the column, the same width kept empty on the
/// following parts. `minFirstHeight` is the least height of a first part.
struct FlowColumnPart {
    NodePtr node;
    /// Set for a paragraph that may break (then `node` is not used).
    std::optional<Paragraph> paragraph;
    /// The first line of the paragraph still to set (a part carried over).
    int fromLine = 0;
};
/// The lines `from` .. `to` (exclusive; -1: to the end) of a paragraph.
NodePtr paragraphLines(const Paragraph& p, int from, int to = -1);
FlowBlockPtr flowColumn(QList<FlowColumnPart> parts, NodePtr leading = nullptr, double leadingWidth = 0,
                        double minFirstHeight = 0);

} // namespace pdf
