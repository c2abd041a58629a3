#pragma once

#include "data/schema/tables.h"

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class ImageInfoBadge;
class LayoutPrefs;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class RefineBar;

/// A reduced aspect ratio (width part : height part).
struct AspectRatio {
    int width = 1;
    int height = 1;
    bool operator==(const AspectRatio&) const = default;
};

/// The number rules of the aspect dialog.
namespace aspectratio {

/// Euclid's greatest common divisor.
qint64 gcd(qint64 a, qint64 b);
/// w : h as small whole numbers by continued fractions (denominator at most
/// 200, numerator at most 600, within 0.3 %); else the hundredths reduced.
AspectRatio reduceRatio(double width, double height);
/// The text trimmed, commas read as points; only finite values above 0.
std::optional<double> parseDecimal(const QString& text);
/// "22.86×17.78" as its two numbers, or none.
std::optional<std::pair<double, double>> parseAspectCombo(const QString& text);
/// No decimals for a whole number, else two; a comma as the decimal sign.
QString fmt(double value);
/// The remembered form of a typed size: "210.0×297.0".
QString historyEntry(double width, double height);
/// `entry` first, then the old entries that differ from it as text, at most 10.
QStringList updatedHistory(const QStringList& history, const QString& entry);

} // namespace aspectratio

/// What the aspect dialog returns: the reduced ratio and the typed values.
struct AspectResult {
    AspectRatio ratio;
    double width = 0;
    double height = 0;
};

/// Asks for a target width × height: the book's page formats as chips, free
/// decimal fields, the last ten entries; "Anwenden" only with two valid values.
class AspectRatioDialog : public QDialog {
    Q_OBJECT
public:
    AspectRatioDialog(const std::optional<Project>& project, const QStringList& history, QWidget* parent = nullptr);

    QLineEdit* widthField() const { return m_w; }
    QLineEdit* heightField() const { return m_h; }
    QPushButton* applyButton() const { return m_apply; }
    /// The chips in their order.
    QList<QAbstractButton*> chips() const { return m_chips; }
    /// The history entries offered (shown texts), in stored order.
    QStringList offeredHistory() const;
    /// Chooses the offered history entry at `index` as the menu does.
    void pickHistory(int index);
    /// The line under the fields, empty while a value does not parse.
    QString resultLine() const;
    std::optional<AspectResult> result() const { return m_result; }

private:
    void refresh();
    void fill(double width, double height);

    QLineEdit* m_w;
    QLineEdit* m_h;
    QLabel* m_line;
    QPushButton* m_apply;
    QList<QAbstractButton*> m_chips;
    QList<std::pair<double, double>> m_chipSizes;
    QList<std::pair<double, double>> m_history;
    QStringList m_historyShown;
    std::optional<AspectResult> m_result;
};

/// Opens the aspect dialog over `parent` and returns at once; on "Anwenden"
/// it remembers the typed size in "imgAspect.history", and the future ends
/// with the reduced ratio once the dialog closes (none on "Abbrechen"); it
/// is cancelled when the dialog or `guard` goes first.
QFuture<std::optional<AspectRatio>> askAspectRatio(QWidget* parent, const std::optional<Project>& project,
                                                   LayoutPrefs* prefs, QObject* guard);

/// What the crop-and-rotate page is opened with.
struct ImageCropEditorRequest {
    QString file;
    /// The save button's label and the message after saving.
    QString saveLabel;
    QString savedMessage;
    /// Records the edited PNG bytes (a new cover version and the like).
    std::function<QFuture<void>(const QByteArray& pngBytes)> onSave;
};

/// The views of other features that the viewer opens (the prompt dialog,
/// the describe dialog, the image editor page); the app provides them once.
/// A viewer without them leaves those actions out.
class ImageViewerPeers {
public:
    virtual ~ImageViewerPeers() = default;
    virtual void showPrompt(QWidget* parent, const QString& prompt, const QString& style) = 0;
    /// False: "Bildinhalt beschreiben" is not offered (no AI text tools).
    virtual bool canDescribe() const = 0;
    virtual void describe(QWidget* parent, const QByteArray& imageBytes) = 0;
    /// Pushes the image editor as a crop page; returns when the page closes.
    virtual void openCropEditor(QWidget* parent, const ImageCropEditorRequest& request) = 0;
};

/// What the caller lets the viewer do with its image; unset entries are left out.
struct ImageViewerOptions {
    QString title;
    QString prompt;
    QString style;
    /// Opens the caller's editor; the viewer closes first.
    std::function<void()> onEdit;
    /// Upscales to 300 dpi.
    std::function<void()> onUpscale;
    /// Changes a detail by AI; a failed future keeps the typed text.
    std::function<QFuture<void>(const QString& instruction)> onRefine;
    /// Extends the image to a new aspect ratio by AI.
    std::function<QFuture<void>(int widthPart, int heightPart)> onReformat;
    /// Rebuilds the viewer whenever it emits `busySignal`.
    QObject* busyListenable = nullptr;
    QByteArray busySignal = QByteArrayLiteral("changed()");
    std::function<bool()> isBusy;
    QString busyLabel;
    /// The file to show now; none: the given file.
    std::function<std::optional<QString>()> currentFile;
    std::optional<double> printWidthMm;
    std::optional<double> printHeightMm;
    /// For the aspect dialog's page formats.
    std::optional<Project> project;
    LayoutPrefs* prefs = nullptr;
    /// The prompt, describe and crop views; none: those actions are left out.
    ImageViewerPeers* peers = nullptr;
};

/// Opens the image editor on `file` as a crop-and-rotate page whose save
/// hands the bytes to `onSave`; false when no editor page is available.
bool showImageCropEditor(QWidget* parent, ImageViewerPeers* peers, const QString& file,
                         std::function<QFuture<void>(const QByteArray& pngBytes)> onSave);

class ZoomPanImageView;

/// One image file large over a darkened window: zoom and pan up to 5 ×, a
/// click without drag closes; a top bar with the caller's actions, the info
/// badge, an optional refine bar and a busy layer.
class ImageViewerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 600;
    static constexpr int kDecodeWidth = 3840;

    ImageViewerDialog(QWidget* parent, const QString& file, ImageViewerOptions options);

    /// The file shown now.
    QString shownFile() const { return m_shown; }
    bool isBusy() const;
    bool isNarrow() const { return width() < kNarrowWidth; }
    bool refineAtTop() const { return m_refineAtTop; }
    ZoomPanImageView* imageView() const { return m_image; }
    ImageInfoBadge* badge() const { return m_badge; }
    RefineBar* refineBar() const { return m_refine; }
    QWidget* busyLayer() const { return m_busyLayer; }
    /// The action buttons of the wide layout and the narrow menu, by tooltip.
    QList<QToolButton*> actionButtons() const;
    QStringList menuEntries() const;
    /// Runs the entry as its button or menu entry does.
    void trigger(const QString& tooltip);

    /// Re-reads the busy state and the current file.
    Q_SLOT void rebuild();
    void toggleRefinePosition();
    void applyRefine();
    void describe();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutParts();
    void buildActions();
    void reformat();

    QString m_file;
    ImageViewerOptions m_options;
    QString m_shown;
    bool m_refineAtTop = false;
    ZoomPanImageView* m_image;
    QWidget* m_busyLayer;
    QLabel* m_busyText;
    QWidget* m_topBar;
    QLabel* m_title;
    QWidget* m_actions;
    ImageInfoBadge* m_badge;
    RefineBar* m_refine = nullptr;
    bool m_narrowBuilt = false;
    bool m_actionsBuilt = false;
    int m_badgeRevision = 0;
};

/// Shows the viewer over `parent`'s window and returns when it closes.
void showImageViewer(QWidget* parent, const QString& file, ImageViewerOptions options);

/// The picture of a viewer: decoded at most 3840 px wide, centred, zoom and
/// pan up to 5 ×; a click without drag emits clicked().
class ZoomPanImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 5;

    explicit ZoomPanImageView(QWidget* parent = nullptr);
    void setFile(const QString& path);
    QString file() const { return m_path; }
    QImage image() const { return m_image; }
    bool failed() const { return m_failed; }
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    /// Zooms by `factor` around `anchor` (widget coordinates), within 1 … 5.
    void zoomBy(double factor, QPointF anchor);
    void resetZoom();
    /// The rectangle the picture takes now.
    QRectF imageRect() const;

signals:
    void clicked();
    void imageReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF baseRect() const;
    void clampPan();

    QString m_path;
    QImage m_image;
    bool m_failed = false;
    quint64 m_ticket = 0;
    double m_zoom = 1;
    QPointF m_pan;
    QPointF m_pressPos;
    QPointF m_lastPos;
    bool m_pressed = false;
    bool m_dragged = false;
};
