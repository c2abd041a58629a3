#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <limits>

class HoverOverlayEntry;

namespace hoverzoom {

/// Where the enlarged copy of a view goes in an overlay of `overlay`: to the
/// right of `view` (overlay coordinates), else to its left, kept 8 from the
/// edges; `rect` has the copy's width and its height limit.
QRect placeCopy(QSize overlay, const QRect& view, double scale);

} // namespace hoverzoom

/// Shows an enlarged copy of its child beside it, in the window's hover
/// layer, while the pointer rests on it and the child is drawn narrower than
/// `maxChildWidth`. The copy never takes the pointer; the child's own events
/// are observed only.
class HoverWidgetZoom : public QWidget {
    Q_OBJECT
public:
    HoverWidgetZoom(QWidget* child, double scale, QWidget* parent = nullptr);
    ~HoverWidgetZoom() override;

    void setEnabledZoom(bool enabled);
    void setMaxChildWidth(int width) { m_maxChildWidth = width; }
    /// Draws a shown copy again from the child as it is now (after the next
    /// frame); the child repainting itself does this too.
    void refresh();
    /// How often the copy was drawn from the child.
    int copyDraws() const { return m_draws; }

    QWidget* copyEntry() const;
    void showCopy();
    void removeCopy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void paintCopy();

    QWidget* m_child;
    double m_scale;
    bool m_enabled = true;
    int m_maxChildWidth = std::numeric_limits<int>::max();
    QPointer<HoverOverlayEntry> m_entry;
    bool m_refreshQueued = false;
    bool m_drawing = false;
    int m_draws = 0;
};
