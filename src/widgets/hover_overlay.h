#pragma once

#include <QPointer>
#include <QWidget>

/// The layer that carries hover views above everything else in one window: a
/// raised child of the window covering it whole, transparent for the mouse,
/// so pointer input always reaches the views below. One per window, made on
/// first use; it follows the window's size.
class HoverOverlayLayer : public QWidget {
    Q_OBJECT
public:
    /// The layer of `w`'s window (none without a widget).
    static HoverOverlayLayer* of(QWidget* w);
    /// Puts the layer back on top (views raised later would cover it).
    void bringToFront();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit HoverOverlayLayer(QWidget* window);
    QPointer<QWidget> m_window;
};

/// A view in the hover layer: it takes no pointer input either.
class HoverOverlayEntry : public QWidget {
    Q_OBJECT
public:
    explicit HoverOverlayEntry(HoverOverlayLayer* layer);
    /// A soft black shadow 6 below the entry.
    void setShadow(int alpha, double blur);
};
