#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class LayoutPrefs;
class QLabel;
class QPainter;

/// The help screen "Druckränder erklärt": how a cover reaches paper (a PDF
/// with a coloured margin or a print order with real bleed) and what the
/// red, green and blue lines and the milky veil of the cover previews mean.
/// It only shows texts and schematic drawings.
class PrintMarginGuideScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrintMarginGuideScreen(QWidget* parent = nullptr);
    ~PrintMarginGuideScreen() override;

    QWidget* backButton() const { return m_back; }
    /// Closes the surrounding modal (or emits `closed` when shown alone).
    void goBack();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_back = nullptr;
    bool m_done = false;
};

/// Opens the guide as the modal screen "printMarginGuide" (at most 900 ×
/// 760) over the window of `context`; returns when it is closed.
void showPrintMarginGuide(QWidget* context, LayoutPrefs* prefs = nullptr);

/// The small help button beside margin settings ("Druckränder erklärt");
/// pressing it opens the guide over the button's window.
class PrintMarginHelpButton : public QToolButton {
    Q_OBJECT
public:
    explicit PrintMarginHelpButton(QWidget* parent = nullptr, LayoutPrefs* prefs = nullptr);

private:
    LayoutPrefs* m_prefs;
};

// The schematic drawings, usable on their own (they only paint).
namespace margin_guide {

/// The colours with a meaning in the guide.
QColor cutLineRed();
QColor safetyGreen();
QColor trimBlue();

/// Which drawing a diagram shows.
enum class Drawing { preview, pdfPage, printedPage, wrap, corner };

/// A drawing at its aspect ratio, at most `maxWidth` wide, with its caption.
class Diagram : public QWidget {
    Q_OBJECT
public:
    Diagram(Drawing drawing, double aspect, const QString& caption, double maxWidth, QWidget* parent = nullptr);
    Drawing drawing() const { return m_drawing; }
    double aspect() const { return m_aspect; }
    /// The painted box for the current width.
    QRectF drawingRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Drawing m_drawing;
    double m_aspect;
    double m_maxWidth;
    QLabel* m_caption;
};

/// Paints a drawing into `box`.
void paintDrawing(QPainter& p, Drawing drawing, const QRectF& box);

} // namespace margin_guide
