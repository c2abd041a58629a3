#pragma once

#include <QWidget>
#include <memory>

class DesignerContext;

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

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
