#include "screens/storybook_designer/spreads_view.h"

#include <algorithm>

struct SpreadsView::Impl {
    DesignerContext& context;
    int zoom = 0;
    bool showCovers = true;
};

SpreadsView::SpreadsView(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(Impl{context}))
{
}

SpreadsView::~SpreadsView() = default;

int SpreadsView::zoom() const { return d->zoom; }
void SpreadsView::setZoom(int zoom) { d->zoom = zoom; }
bool SpreadsView::showCovers() const { return d->showCovers; }
void SpreadsView::setShowCovers(bool show) { d->showCovers = show; }

int SpreadsView::maxSpreadWidth(int zoom)
{
    static constexpr int widths[] = {720, 520, 360};
    return widths[std::clamp(zoom, 0, 2)];
}

void SpreadsView::refresh() {}
