#include "screens/storybook_designer/grid_view.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/spread_pairing.h"
#include "screens/storybook_designer/spreads_view.h"
#include "services/settings/layout_prefs.h"
#include "utils/scene_paging.h"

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
    return std::max(1, static_cast<int>(std::ceil((width + kGridSpacing) / (maxTile + kGridSpacing))));
}

int designerZoomFromPref(double stored)
{
    if (!std::isfinite(stored))
        return 0;
    return static_cast<int>(std::clamp(std::round(stored), 0.0, 2.0));
}

struct GridView::Impl {
    DesignerContext& context;
    int zoom = 1;
    DesignerPageControls* controls = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    std::unique_ptr<LeafTilePool> pool;
    QList<LeafTile*> tiles;
};

GridView::GridView(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(Impl{context}))
{
    setObjectName(QStringLiteral("designerGridView"));
    if (LayoutPrefs* prefs = context.prefs())
        d->zoom = designerZoomFromPref(prefs->fraction(kGridZoomKey, 1));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    d->controls = new DesignerPageControls(this);
    column->addWidget(d->controls);
    d->scroll = new QScrollArea(this);
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setWidgetResizable(false);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->content = new QWidget;
    d->content->setObjectName(QStringLiteral("designerGridContent"));
    d->scroll->setWidget(d->content);
    column->addWidget(d->scroll, 1);
    d->pool = std::make_unique<LeafTilePool>(context, d->content);
    connect(d->controls, &DesignerPageControls::showCoversPicked, this, &GridView::setShowCovers);
    connect(d->controls, &DesignerPageControls::zoomPicked, this, &GridView::setZoom);
    connect(&context, &DesignerContext::changed, this, &GridView::refresh);
    connect(&context, &DesignerContext::showCoversChanged, this, &GridView::refresh);
    refresh();
}

GridView::~GridView() = default;

int GridView::zoom() const { return d->zoom; }

void GridView::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 0, 2);
    if (LayoutPrefs* prefs = d->context.prefs())
        prefs->setFraction(kGridZoomKey, zoom);
    if (zoom == d->zoom)
        return;
    d->zoom = zoom;
    refresh();
}

bool GridView::showCovers() const { return d->context.showCovers(); }
void GridView::setShowCovers(bool show) { d->context.setShowCovers(show); }

int GridView::maxTileWidth(int zoom)
{
    static constexpr int widths[] = {220, 150, 110};
    return widths[std::clamp(zoom, 0, 2)];
}

int GridView::columns() const
{
    return designerGridColumns(std::max(1, d->scroll->viewport()->width()), maxTileWidth(d->zoom));
}

QList<LeafTile*> GridView::tiles() const { return d->tiles; }
DesignerPageControls* GridView::controls() const { return d->controls; }

void GridView::refresh()
{
    d->controls->setState(showCovers(), d->zoom);
    const QList<designer::Leaf> leaves = gridLeaves(d->context.buildFlow(), showCovers());
    d->tiles.clear();
    for (const designer::Leaf& leaf : leaves)
        d->tiles.append(d->pool->take(leaf));
    d->pool->sweep();
    resizeEvent(nullptr);
}

void GridView::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int width = std::max(1, d->scroll->viewport()->width());
    const int cols = columns();
    const double tileWidth = std::max(1.0, (width - kGridSpacing * (cols - 1)) / double(cols));
    const double tileAspect = paging::pageAspectOf(d->context.book().project()) * 0.92;
    const int tileHeight = qRound(tileWidth / tileAspect);
    int y = 0;
    for (int i = 0; i < d->tiles.size(); ++i) {
        const int col = i % cols;
        const int row = i / cols;
        y = row * (tileHeight + kGridSpacing);
        d->tiles[i]->setGeometry(qRound(col * (tileWidth + kGridSpacing)), y, qRound(tileWidth), tileHeight);
    }
    const int rows = d->tiles.isEmpty() ? 0 : (static_cast<int>(d->tiles.size()) + cols - 1) / cols;
    d->content->resize(width, std::max(1, rows * (tileHeight + kGridSpacing)));
}
