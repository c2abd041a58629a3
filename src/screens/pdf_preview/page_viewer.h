#pragma once

#include "screens/pdf_preview/preview_types.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace pageviewer {

inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 5.0;
inline constexpr double kZoomStep = 1.25;
inline constexpr double kWheelStep = 1.12;
inline constexpr int kPageGap = 12;

double clampZoom(double zoom);

/// Where the covers sit while the rows are made.
struct RowLayout {
    CoverPos cover = CoverPos::off;
    CoverPos back = CoverPos::off;
};

/// The rows of the view: page indexes, -1 for an empty slot. Spreads put the
/// first page alone on the right and the covers in rows of their own; cover
/// previews and the other modes show one page per row.
QList<QList<int>> buildRows(int pageCount, PreviewViewMode mode, bool coverMode, RowLayout layout);

/// The list view's page width for a body `bodyWidth` wide.
double listPageWidth(double bodyWidth, double zoom, bool spread);

/// The grid's thumbnails, columns, hover width and cell aspect.
struct GridMetrics {
    double thumbWidth = 0;
    int columns = 1;
    double hoverWidth = 0;
    double cellAspect = 0.72;
};
GridMetrics gridMetrics(double bodyWidth, double zoom, std::optional<double> firstAspect);

/// The enlarged preview's size in a window of that size (width, height).
std::pair<double, double> hoverPreviewSize(double hoverWidth, double aspect, double windowWidth,
                                           double windowHeight);

/// Paints the bleed (red veil), the trim edge (blue) and the safety line
/// (green, dashed) of `guides` over a page of `size`.
void paintSafeZone(QPainter& painter, QSizeF size, const SafeZoneGuides& guides);
/// The picture through the print-colour matrix (a little darker and duller).
QImage simulatePrint(const QImage& image);
/// The picture with the print simulation and the guides, as the views show it.
QImage withGuides(const QImage& image, const std::optional<SafeZoneGuides>& guides, bool printSimulation);

/// Two-finger pinch zoom over the touch points in the order they went down.
class PinchTracker {
public:
    void down(int id, QPointF pos);
    /// A moved point; the new zoom when a pinch changes it.
    std::optional<double> move(int id, QPointF pos, double currentZoom);
    void up(int id);
    bool pinching() const { return m_pinching; }

private:
    std::vector<std::pair<int, QPointF>> m_points;
    std::optional<double> m_startDistance;
    double m_startZoom = 1;
    bool m_pinching = false;
};

} // namespace pageviewer

/// What the viewer needs of its screen's state.
struct PageViewerState {
    PreviewViewMode mode = PreviewViewMode::single;
    double zoom = 1;
    bool hoverPreview = true;
    bool coverMode = false;
    pageviewer::RowLayout layout;
    std::optional<SafeZoneGuides> guides;
    bool safeZone = true;
    bool printSimulation = false;
};

/// The body of the preview once pages are there: one page per row, book
/// spreads, or a thumbnail grid with an enlarged preview on hover; zoom by
/// the wheel with Ctrl and by two-finger pinch; rows turned by two floating
/// buttons. Pictures are decoded only when they are painted.
class PageViewer : public QWidget {
    Q_OBJECT
public:
    explicit PageViewer(QWidget* parent = nullptr);
    ~PageViewer() override;

    void setPages(QList<PreviewPage> pages);
    const QList<PreviewPage>& pages() const { return m_pages; }
    void setState(const PageViewerState& state);
    const PageViewerState& viewState() const { return m_state; }

    const QList<QList<int>>& rows() const { return m_rows; }
    int currentRow() const { return m_currentRow; }
    /// Moves the current row by `delta` and scrolls it to 5 % from the top.
    void goToRow(int delta);
    /// Makes `row` current and, after the next frame, scrolls it to 5 % from the top.
    void openRow(int row);
    QScrollArea* scrollArea() const { return m_scroll; }
    QToolButton* previousButton() const { return m_prev; }
    QToolButton* nextButton() const { return m_next; }
    /// The widget of a row (list view) or a cell (grid), for tests.
    QWidget* itemWidget(int index) const;
    /// Ends a running page-turn animation at once (tests).
    void finishAnimation();
    bool pinching() const { return m_pinch.pinching(); }

signals:
    /// Ctrl+wheel or a pinch asks for this zoom.
    void zoomRequested(double zoom);
    /// A grid cell was tapped.
    void pageOpened(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildRows();
    void placeButtons();
    void updateButtons();
    void scrollToRow(int row, bool animate);
    double bodyWidth() const;

    QList<PreviewPage> m_pages;
    PageViewerState m_state;
    QList<QList<int>> m_rows;
    int m_currentRow = 0;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_items;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    QVariantAnimation* m_animation = nullptr;
    pageviewer::PinchTracker m_pinch;
    int m_builtWidth = -1;
};
