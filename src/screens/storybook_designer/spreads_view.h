#pragma once

#include "screens/storybook_designer/designer_pages_view.h"

#include <QList>
#include <QWidget>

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
class SpreadsView : public DesignerPagesView {
    Q_OBJECT
public:
    SpreadsView(DesignerContext& context, QWidget* parent = nullptr);
    ~SpreadsView() override;

    /// Maximum width of a double page at `zoom` (720, 520, 360); the zoom is
    /// stored under "designer.spreadZoom".
    static int maxSpreadWidth(int zoom);
    /// Redraws from the book (the context's change signal calls it).
    void refresh() override;
    /// The tiles of the double pages, top to bottom, left half first (none: empty half).
    QList<QList<class LeafTile*>> spreadTiles() const;

protected:
    void layoutTiles() override;

private:
    QList<class QFrame*> m_cards;
    QList<QList<class LeafTile*>> m_rows;
};
