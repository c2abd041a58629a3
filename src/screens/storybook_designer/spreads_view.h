#pragma once

#include <QWidget>
#include <memory>

class DesignerContext;
class QButtonGroup;
class QToolButton;

/// The two controls above the spreads and the grid: the covers toggle
/// ("Cover & Rückseite anzeigen") and the zoom segments Groß / Mittel / Klein.
class DesignerPageControls : public QWidget {
    Q_OBJECT
public:
    explicit DesignerPageControls(QWidget* parent = nullptr);
    void setState(bool showCovers, int zoom);
    QToolButton* coversToggle() const { return m_covers; }
    QToolButton* zoomButton(int zoom) const;

signals:
    void showCoversPicked(bool on);
    void zoomPicked(int zoom);

private:
    QToolButton* m_covers;
    QButtonGroup* m_zoom;
};

/// The page flow as the double pages of the printed book, each no wider than
/// the zoom's maximum width, with the covers toggle and a three-step zoom
/// above; the tiles are kept and updated in place on every change of the book.
class SpreadsView : public QWidget {
    Q_OBJECT
public:
    SpreadsView(DesignerContext& context, QWidget* parent = nullptr);
    ~SpreadsView() override;

    /// 0 large, 1 medium, 2 small; stored under "designer.spreadZoom".
    int zoom() const;
    void setZoom(int zoom);
    bool showCovers() const;
    /// Stored under "designer.showCovers" (shared with the grid).
    void setShowCovers(bool show);
    /// Maximum width of a double page at `zoom` (720, 520, 360).
    static int maxSpreadWidth(int zoom);
    /// Redraws from the book (the context's change signal calls it).
    void refresh();
    /// The tiles of the double pages, top to bottom, left half first (none: empty half).
    QList<QList<class LeafTile*>> spreadTiles() const;
    DesignerPageControls* controls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
