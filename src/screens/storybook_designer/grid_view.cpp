#include "screens/storybook_designer/grid_view.h"

#include <algorithm>
#include <cmath>

int designerGridColumns(double width, double maxTile)
{
    if (maxTile <= 0)
        return 1;
    return std::max(1, static_cast<int>(std::ceil((width + 14) / (maxTile + 14))));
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
    bool showCovers = true;
};

GridView::GridView(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(Impl{context}))
{
}

GridView::~GridView() = default;

int GridView::zoom() const { return d->zoom; }
void GridView::setZoom(int zoom) { d->zoom = zoom; }
bool GridView::showCovers() const { return d->showCovers; }
void GridView::setShowCovers(bool show) { d->showCovers = show; }

int GridView::maxTileWidth(int zoom)
{
    static constexpr int widths[] = {220, 150, 110};
    return widths[std::clamp(zoom, 0, 2)];
}

int GridView::columns() const { return designerGridColumns(width(), maxTileWidth(d->zoom)); }
void GridView::refresh() {}
void GridView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
