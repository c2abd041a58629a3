#pragma once

#include "screens/image_edit/image_edit_render.h"

#include <QImage>
#include <QWidget>
#include <optional>

/// The selection layer of the crop tool: the dimmed surround, the thirds grid
/// and four corner handles; a drag past the drag threshold moves the
/// selection or one corner and reports every new selection at once.
class CropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CropOverlay(QWidget* parent = nullptr);

    void setSelection(const QRectF& selection);
    QRectF selection() const { return m_selection; }
    imageedit::Grab grab() const { return m_grab; }

signals:
    /// Each new selection while it is dragged (normalised).
    void selectionChanged(const QRectF& selection);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF pxRect() const;
    void end();

    QRectF m_selection = imageedit::initialSelection();
    std::optional<QRectF> m_working;
    imageedit::Grab m_grab = imageedit::Grab::none;
    std::optional<QPointF> m_down;
    QPointF m_last;
    bool m_dragging = false;
};

/// The input layer of the white brush and the white rectangles. A stroke or
/// rectangle starts only once the pointer moved past the application's drag
/// distance, so a plain click paints nothing.
class PaintInput : public QWidget {
    Q_OBJECT
public:
    explicit PaintInput(QWidget* parent = nullptr);

    void setTool(imageedit::Tool tool);
    void setBrushRadius(double radius);
    void setSelection(const QRectF& selection);
    std::optional<QPointF> hover() const { return m_hover; }
    bool isDrawing() const { return m_started; }

signals:
    /// A finished brush stroke.
    void stroked(const imageedit::StrokeOp& stroke);
    /// A finished white rectangle (normalised).
    void rectDrawn(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void beginStroke(QPointF p);
    void moveStroke(QPointF p);
    void endStroke();

    imageedit::Tool m_tool = imageedit::Tool::erase;
    double m_radius = 0.05;
    QRectF m_selection = imageedit::wholeSelection();
    std::vector<QPointF> m_points;
    std::optional<QPointF> m_rectStart;
    std::optional<QPointF> m_rectEnd;
    std::optional<QPointF> m_hover;
    std::optional<QPointF> m_down;
    bool m_started = false;
};

/// The drawing surface: the white margin box, the rotated picture, the white
/// edits and the layer of the chosen tool, laid out for the widget's size.
class ImageEditCanvas : public QWidget {
    Q_OBJECT
public:
    explicit ImageEditCanvas(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    void setQuarterTurns(int turns);
    void setSelection(const QRectF& selection);
    void setMargins(const imageedit::Margins& margins);
    void setTool(imageedit::Tool tool);
    void setBrushRadius(double radius);
    void setOps(const std::vector<imageedit::PaintOp>& ops);

    /// The picture's rectangle in the canvas.
    QRectF imageRect() const;
    CropOverlay* cropOverlay() const { return m_crop; }
    PaintInput* paintInput() const { return m_paint; }

signals:
    /// The crop layer's selection while it is dragged.
    void selectionChanged(const QRectF& selection);
    /// A finished white edit of the paint layer.
    void opAdded(const imageedit::PaintOp& op);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    const QImage& shownImage(QSize size);

    QImage m_image;
    int m_turns = 0;
    QRectF m_selection = imageedit::initialSelection();
    imageedit::Margins m_margins;
    imageedit::Tool m_tool = imageedit::Tool::crop;
    std::vector<imageedit::PaintOp> m_ops;
    CropOverlay* m_crop;
    PaintInput* m_paint;
    // The rotated picture scaled once per layout size, so repaints stay cheap on print-size sources.
    QImage m_displayBase;
    QImage m_shown;
    QSize m_shownFor;
    int m_shownTurns = -1;
};

/// The extend dialog's preview: the selection with its margins, no white edits.
class BorderPreview : public QWidget {
    Q_OBJECT
public:
    BorderPreview(const QImage& image, int quarterTurns, const QRectF& selection, QWidget* parent = nullptr);
    void setMargins(const imageedit::Margins& margins);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QSize m_fullSize;
    int m_turns;
    QRectF m_selection;
    imageedit::Margins m_margins;
};
