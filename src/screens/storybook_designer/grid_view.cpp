/*
 * Lays out the leaves of the page flow as equally sized tiles, row by row. refresh() fetches the
 * leaves and takes a tile for each from the pool, then layoutTiles() places them; placing alone
 * relies on the list from the last refresh. The column count follows from the viewport width and
 * the widest tile the zoom allows.
 */
#include "screens/storybook_designer/grid_view.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/spread_pairing.h"
#include "screens/storybook_designer/spreads_view.h"
#include "services/settings/layout_prefs.h"
#include "models/scene_paging.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kGridZoomKey = QStringLiteral("designer.gridZoom");
constexpr int kGridSpacing = 14;

} // namespace

int designerGridColumns(double width, double maxTile)
{
    if (maxTile <= 0 || !std::isfinite(width))
        return 1;
    // Each column takes a tile plus one gap, and the added gap makes up for the last column having
    // none. Rounding up keeps tiles within the maximum: width 700 with 220 gives 714 / 234 = 3.05,
    // so 4 columns of 164.5, where 3 would need 224.
    return std::max(1, static_cast<int>(std::ceil((width + kGridSpacing) / (maxTile + kGridSpacing))));
}

int designerZoomFromPref(double stored)
{
    // Must come before the cast, as turning NaN into an int is undefined. Otherwise 1.6 becomes 2,
    // 7 becomes 2 and -3 becomes 0.
    if (!std::isfinite(stored))
        return 0;
    return static_cast<int>(std::clamp(std::round(stored), 0.0, 2.0));
}

GridView::GridView(DesignerContext& context, QWidget* parent)
    : DesignerPagesView(context, QStringLiteral("designerGridView"), QStringLiteral("designerGridContent"),
                        kGridZoomKey, 1, parent)
{
    // Called here because a virtual call from the base constructor would not reach this class's
    // override.
    refresh();
}

GridView::~GridView() { detach(); }

int GridView::maxTileWidth(int zoom)
{
    static constexpr int widths[] = {220, 150, 110};
    // The clamp keeps the index inside the table, so a zoom of 5 gives 110.
    return widths[std::clamp(zoom, 0, 2)];
}

int GridView::columns() const
{
    return designerGridColumns(std::max(1, m_scroll->viewport()->width()), maxTileWidth(zoom()));
}

QList<LeafTile*> GridView::tiles() const { return m_tiles; }

void GridView::refresh()
{
    m_controls->setState(showCovers(), zoom());
    const QList<designer::Leaf> leaves = gridLeaves(m_context.buildFlow(), showCovers());
    m_tiles.clear();
    for (const designer::Leaf& leaf : leaves)
        m_tiles.append(m_pool->take(leaf));
    // Runs after the loop, once a tile has been taken for every leaf of the new flow.
    m_pool->sweep();
    layoutTiles();
}

void GridView::layoutTiles()
{
    const int width = std::max(1, m_scroll->viewport()->width());
    const int cols = columns();
    const double tileWidth = std::max(1.0, (width - kGridSpacing * (cols - 1)) / double(cols));
    const double tileAspect = paging::pageAspectOf(m_context.book().project()) * 0.92;
    // Width over height is the aspect: a page aspect of 0.75 gives 0.69, and a tile 164.5 wide
    // becomes 238 high.
    const int tileHeight = qRound(tileWidth / tileAspect);
    int y = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int col = i % cols;
        const int row = i / cols;
        y = row * (tileHeight + kGridSpacing);
        // Positions come from the unrounded width, so rounding errors do not add up from column to
        // column.
        m_tiles[i]->setGeometry(qRound(col * (tileWidth + kGridSpacing)), y, qRound(tileWidth), tileHeight);
    }
    // Rounds up to count a partly filled row: 9 tiles in 4 columns give 12 / 4 = 3 rows.
    const int rows = m_tiles.isEmpty() ? 0 : (static_cast<int>(m_tiles.size()) + cols - 1) / cols;
    m_content->resize(width, std::max(1, rows * (tileHeight + kGridSpacing)));
}

#include "moc_grid_view.cpp"
