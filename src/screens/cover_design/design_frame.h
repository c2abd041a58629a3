#pragma once

#include "models/book_setup.h"

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class LayoutPrefs;
class QLabel;
class QPainter;
struct Project;

namespace designframe {

/// Default share of the preview pane of the design dialogs.
constexpr double kDefaultSplitShare = 0.38;

/// The left pane's width for a total width and a share: at least 220, and
/// leaving the right pane 320 while the width allows it. The share itself
/// is not clamped here (a stored value is read as it stands).
double splitLeftWidth(double totalWidth, double share);
/// The share after a drag step, clamped to 0.1 … 0.9.
double draggedShare(double leftWidth, double dx, double totalWidth);

/// What the print guides over a preview page show.
struct PrintGuides {
    bool pdfEdge = false;
    /// Strip cut off at each trimmed edge, as a fraction of the page width.
    double cutFraction = 0;
    /// The front cover's trimmed side is the right one, the back cover's the left one.
    bool outerEdgeRight = true;
    int markedCell = -1;
    double markedWidthFraction = 0;
    double markedHeightFraction = 0;
    double safeFraction = 0;
    bool operator==(const PrintGuides&) const = default;
};

/// The guide lines of a page, each colour's dashed lines before dashing.
struct GuideLines {
    QList<QLineF> red;
    QList<QLineF> blue;
    QList<QLineF> green;
};

constexpr quint32 kPdfEdgeArgb = 0xFFE53935;
constexpr quint32 kTrimArgb = 0xFF1E88E5;
constexpr quint32 kSafeArgb = 0xFF43A047;

/// The four sides of a rectangle in drawing order: top left→right, right
/// top→bottom, bottom right→left, left bottom→top.
QList<QLineF> rectSides(const QRectF& rect);
/// The lines of the guides on a page of `width` × `height`.
GuideLines guideLines(const PrintGuides& guides, double width, double height);
/// Dashes of 5 every 9 along a line, the last one cut at its end.
QList<QLineF> dashes(const QLineF& line);
/// The box of a marked cell on the page (null without a mark).
QRectF markedBox(const PrintGuides& guides, double width, double height);
/// Paints the guides dashed, 1.5 wide, over a page.
void paintPrintGuides(QPainter& painter, const PrintGuides& guides, QSizeF page);

/// Width / height of the book's page format, 1 when the height is 0.
double coverAspectOf(const Project& project);

/// How far a picture's aspect misses the page (0 … 1); none without a
/// readable picture. Only the picture's header is read.
std::optional<double> aspectMismatch(const std::optional<QString>& imagePath, const PageSizeMm& page);
/// The hint shows from this mismatch on.
constexpr double kMismatchHintFrom = 0.06;

/// A section header of the design settings lists: bold, primary colour.
QLabel* sectionHeader(const QString& text, QWidget* parent = nullptr);

} // namespace designframe

/// A left and a right pane with a 9 px drag handle between them; the left
/// share is read under a preference key, clamped on drag and stored when the drag ends.
class DesignSplit : public QWidget {
    Q_OBJECT
public:
    DesignSplit(const QString& prefsKey, LayoutPrefs* prefs, QWidget* left, QWidget* right, QWidget* parent = nullptr);

    double share() const { return m_share; }
    bool isDragging() const { return m_dragging; }
    QWidget* handle() const { return m_handle; }
    QWidget* left() const { return m_left; }
    /// The drag of the handle, also used by tests.
    void beginDrag();
    void dragBy(double dx);
    void endDrag();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QString m_key;
    LayoutPrefs* m_prefs;
    QWidget* m_left;
    QWidget* m_right;
    QWidget* m_handle;
    double m_share;
    bool m_dragging = false;
    double m_lastX = 0;
};
