#pragma once

#include "screens/storybook_designer/designer_pages_view.h"

#include <memory>

class DesignerContext;

/// Columns of the grid in `width` with tiles at most `maxTile` wide and 14 between them.
int designerGridColumns(double width, double maxTile);
/// A stored zoom read as the nearest whole number within 0..2.
int designerZoomFromPref(double stored);

/// Every leaf of the page flow as a tile in a zoomable grid (covers optional);
/// tiles have the page's aspect × 0.92 and are updated in place on every change.
class GridView : public DesignerPagesView {
    Q_OBJECT
public:
    GridView(DesignerContext& context, QWidget* parent = nullptr);
    ~GridView() override;

    /// Maximum tile width at `zoom` (220, 150, 110); the zoom is stored under "designer.gridZoom".
    static int maxTileWidth(int zoom);
    int columns() const;
    void refresh() override;
    /// The tiles in grid order.
    QList<class LeafTile*> tiles() const;

protected:
    void layoutTiles() override;

private:
    QList<class LeafTile*> m_tiles;
};
