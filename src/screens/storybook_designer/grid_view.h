#pragma once

#include <QWidget>
#include <memory>

class DesignerContext;

/// Columns of the grid in `width` with tiles at most `maxTile` wide and 14 between them.
int designerGridColumns(double width, double maxTile);
/// A stored zoom read as the nearest whole number within 0..2.
int designerZoomFromPref(double stored);

/// Every leaf of the page flow as a tile in a zoomable grid (covers optional);
/// tiles have the page's aspect × 0.92 and are updated in place on every change.
class GridView : public QWidget {
    Q_OBJECT
public:
    GridView(DesignerContext& context, QWidget* parent = nullptr);
    ~GridView() override;

    /// 0 large, 1 medium, 2 small; stored under "designer.gridZoom".
    int zoom() const;
    void setZoom(int zoom);
    bool showCovers() const;
    /// Stored under "designer.showCovers" (shared with the spreads).
    void setShowCovers(bool show);
    /// Maximum tile width at `zoom` (220, 150, 110).
    static int maxTileWidth(int zoom);
    int columns() const;
    void refresh();
    /// The tiles in grid order.
    QList<class LeafTile*> tiles() const;
    class DesignerPageControls* controls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
