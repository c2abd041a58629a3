#pragma once

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QEventPoint;
class QPainter;
class QPointerEvent;
class QPushButton;
class QSlider;
class QToolButton;

/// One point of a stroke: where (logical pixels in the drawing area) and how wide.
struct SketchDab {
    QPointF pos;
    double width = 0;
};

/// A colour and its dabs in drawing order; never without a dab.
struct SketchStroke {
    QColor color;
    std::vector<SketchDab> dabs;
};

/// The width of a dab: base × (4 with the eraser) × (0.35 + 0.65 × p), with
/// p the pressure placed in its range, or 1 when the range is empty.
double sketchWidthFor(double baseWidth, bool eraser, double pressure, double minPressure, double maxPressure);
/// Paints the strokes in order: a single dab as a disc, longer strokes as
/// round-capped segments whose width is the mean of their two dabs.
void paintSketchStrokes(QPainter& painter, const std::vector<SketchStroke>& strokes);

class SketchScreen;

/// The drawing area: the white sheet or the background picture (contained,
/// white bands beside it) under the strokes. Takes mouse, pen and touch input.
class SketchCanvas : public QWidget {
    Q_OBJECT
public:
    SketchCanvas(SketchScreen* screen, QImage background, QWidget* parent = nullptr);
    /// The area at twice its logical size, without the on-screen rounding.
    QImage capture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;

private:
    double widthOf(const QPointerEvent& event, const QEventPoint& point) const;

    SketchScreen* m_screen;
    QImage m_background;
    bool m_capturing = false;
};

/// A full page for freehand drawing, blank or over a picture. "Anwenden"
/// closes it with the drawing as PNG bytes at twice its on-screen size; any
/// other way of closing gives nothing. Nothing is kept between openings.
class SketchScreen : public QDialog {
    Q_OBJECT
public:
    static constexpr QRgb sketchColors[5] = {0xFF222222, 0xFFD32F2F, 0xFF1565C0, 0xFF2E7D32, 0xFFF9A825};

    /// `background`: an image file shown beneath the strokes (empty: white);
    /// `title`: empty gives "Skizze zeichnen".
    explicit SketchScreen(const QString& background = {}, const QString& title = {}, QWidget* parent = nullptr);

    // State.
    const std::vector<SketchStroke>& strokes() const { return m_strokes; }
    bool hasCurrentStroke() const { return m_current.has_value(); }
    QColor color() const { return m_color; }
    double baseWidth() const { return m_baseWidth; }
    bool isEraser() const { return m_eraser; }
    bool isEmpty() const { return m_strokes.empty() && !m_current; }
    /// The PNG bytes "Anwenden" closed with.
    const std::optional<QByteArray>& resultPng() const { return m_result; }

    // Actions.
    void chooseColor(QColor color);
    void setBaseWidth(double width);
    void setEraser(bool on);
    void undo();
    void clear();
    /// Pointer down at `pos` with the dab width: a new current stroke.
    void startStroke(QPointF pos, double width);
    /// Pointer move: extends the current stroke (the one started last).
    void extendStroke(QPointF pos, double width);
    /// Pointer up or cancel.
    void endStroke();
    /// Captures the drawing area, encodes it as PNG and closes with the bytes.
    void save();

    // Views.
    SketchCanvas* canvas() const { return m_canvas; }
    QPushButton* applyButton() const { return m_apply; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* colorButton(int index) const { return m_dots[index]; }
    QSlider* widthSlider() const { return m_slider; }
    QToolButton* eraserButton() const { return m_eraserButton; }
    QToolButton* undoButton() const { return m_undo; }
    QToolButton* clearButton() const { return m_clear; }

private:
    void sync();

    std::vector<SketchStroke> m_strokes;
    /// Index of the current stroke in `m_strokes`.
    std::optional<size_t> m_current;
    QColor m_color = QColor::fromRgba(sketchColors[0]);
    double m_baseWidth = 4;
    bool m_eraser = false;
    std::optional<QByteArray> m_result;

    SketchCanvas* m_canvas = nullptr;
    QPushButton* m_apply = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_dots[5] = {};
    QSlider* m_slider = nullptr;
    QToolButton* m_eraserButton = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_clear = nullptr;
};

/// Opens the pad as a page of `context`'s window and returns at once; once it
/// closes `done` gets the PNG bytes when the user applied the drawing, else
/// none. Nothing is called when `context` is gone by then.
void showSketchScreen(QWidget* context, const QString& background, const QString& title,
                      std::function<void(std::optional<QByteArray>)> done);
