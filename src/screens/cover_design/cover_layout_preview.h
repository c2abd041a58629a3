#pragma once

#include "screens/cover_design/design_frame.h"
#include "utils/cover_ink.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

/// Live previews of the cover and back cover: both are laid out 320 px wide
/// as a plain scene (image, cell boxes, veil, guides), which one view paints
/// and the frame, scaling and shop views reuse.
namespace coverpreview {

/// Width every preview is laid out at; larger views scale it.
constexpr int kLayoutWidth = 320;
/// Height limit of the preview frame.
constexpr int kMaxFrameHeight = 230;
/// Preview pictures are decoded at most this wide.
constexpr int kMaxDecodeWidth = 1440;

/// The guide fractions of a preview, relative to the width they are drawn on.
struct GuideFractions {
    /// The background frame of the cover PDF around the image ("pdf" mode with bleed).
    double frame = 0;
    /// The milky strip the print service trims ("order" mode).
    double veil = 0;
    /// The safe zone, from the trim line (or the whole area without one).
    double safe = 0;
    bool operator==(const GuideFractions&) const = default;
};
GuideFractions guideFractions(bool guides, const QString& guideMode, double coverBleedMm, double pageWidthMm);

/// 320 × 320/aspect, or 230 × 230·aspect when that is higher than 230.
QSize frameSize(double aspect);
/// The veil's clip: the whole area minus the trim rectangle (even-odd),
/// open on the spine side (right for the front, left for the back).
QPainterPath cutOffClipPath(QSizeF area, double fraction, bool front);
/// Whether a stored grid cell is drawn; cells come unchecked from sync and
/// archives, and anything outside 0 … 24 counts as off, as in print.
bool isDrawnCell(int cell);

/// The image of a file decoded at most `maxWidth` wide (never upscaled),
/// kept by path and modification time so rebuilding decodes nothing; null
/// when it cannot be read.
QImage imageFromFile(const QString& path, int maxWidth = kMaxDecodeWidth);
/// Draft bytes decoded at most `maxWidth` wide and kept while the same bytes come again.
QImage imageFromBytes(const QByteArray& bytes, int maxWidth = kMaxDecodeWidth);
/// How many images the two functions above have decoded (for tests and benchmarks).
int decodeCount();
/// A decoded picture scaled down once to twice what filling (`contain`: fitting)
/// `box` needs, kept while the same picture comes again; never scaled up.
QImage previewSizedImage(const QImage& image, QSizeF box, bool contain);

/// One line of a cell as the builder collects it.
struct CellLine {
    QString text;
    double size = 0;
    int weight = 400;
    bool title = false;
    bool operator==(const CellLine&) const = default;
};

/// One view inside a cell box, laid out in stack coordinates.
struct CellItem {
    enum class Kind { text, qr, logo, barcode };
    Kind kind = Kind::text;
    /// The trimmed text of a text view; the ISBN under a barcode.
    QString text;
    double size = 0;
    int weight = 400;
    /// Empty: the default font.
    QString family;
    int maxLines = 1;
    /// Line height factor; 0 for the font's own.
    double lineHeight = 0;
    bool sub = false;
    QColor colour;
    bool shadow = false;
    QColor shadowColour;
    QImage logo;
    /// The laid-out lines (the last with an ellipsis when cut).
    QStringList lines;
    QRectF rect;
};

/// A box of one grid cell with its views, in stack coordinates.
struct CellBox {
    int cell = -1;
    QList<CellItem> items;
    /// Outer rectangle of the box (padding included, margin excluded).
    QRectF rect;
    /// Opacity of the dark box behind it; 0 for none.
    double scrim = 0;
};

/// Everything one preview draws, in the 320-wide frame.
struct PreviewScene {
    QSize frame;
    bool showLabel = true;
    QColor background;
    GuideFractions fractions;
    /// The base picture; null shows the background colour.
    QImage image;
    /// Contain (inside the PDF frame) or cover.
    bool contain = false;
    /// The area the layers fill: the frame inset by the PDF frame.
    QRectF stack;
    QList<CellBox> cells;
    /// Alignment of the views in their boxes: "left", "right", else centred.
    QString align;
    bool front = true;
    bool guides = false;
    designframe::PrintGuides printGuides;
};

/// Lays out the boxes of a cell map in the stack: aligned at x = col/2 − 1,
/// y = row/2 − 1, margin 10, padding 10 × 8, views `gap` apart and aligned
/// after `align` ("left", "right", else centred).
void layoutCells(QList<CellBox>& cells, const QRectF& stack, const QString& align, double gap);
/// Paints the scene into a painter whose origin is the frame's top left.
void paintScene(QPainter& painter, const PreviewScene& scene);
/// The white box of the schematic barcode for an ISBN text (bars, and the trimmed ISBN below when given).
QSizeF barcodeBoxSize(const QString& isbnText);
void paintBarcode(QPainter& painter, QPointF topLeft, const QString& isbnText);
/// The frame, fractions, stack and base picture shared by both previews; the
/// draft bytes win over the file, and a picture that fails to load shows the colour.
PreviewScene sceneFrame(double aspect, bool showLabel, const QColor& background, bool guides, const QString& guideMode,
                        double coverBleedMm, double pageWidthMm, const std::optional<QByteArray>& sampleBytes,
                        const std::optional<QString>& file, bool front);
/// A `PreviewFrame` holding a view of the scene.
QWidget* buildSceneWidget(PreviewScene scene, QWidget* parent = nullptr);

/// The view of a scene's frame content (PDF frame and layer stack).
class SceneView : public QWidget {
    Q_OBJECT
public:
    explicit SceneView(PreviewScene scene, QWidget* parent = nullptr);
    const PreviewScene& scene() const { return m_scene; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewScene m_scene;
};

/// The fixed-size frame with the optional heading "Vorschau": 1 px border,
/// radius 12, a soft shadow and a 14 px gap below.
class PreviewFrame : public QWidget {
    Q_OBJECT
public:
    PreviewFrame(QSize frame, QWidget* child, bool showLabel, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    QRect frameRect() const { return m_frameRect; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    QRect m_frameRect;
};

/// Shows its child, laid out 320 wide, unchanged up to 320 px and scaled to
/// the available width (anchored top left) beyond.
class ScaledPreview : public QWidget {
    Q_OBJECT
public:
    explicit ScaledPreview(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    /// The factor the child is drawn at for the current width.
    double scale() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_child;
};

} // namespace coverpreview

/// Inputs of the live front-cover preview, filled from the cover dialog's
/// current, unsaved state.
struct CoverLayoutPreviewInput {
    bool showLabel = true;
    /// Empty: automatic; "dark" or "white".
    QString textColor;
    std::optional<coverink::CellLuminances> luminances;
    bool textShadow = false;
    /// Empty: the app's default font.
    QString titleFontFamily;
    bool guides = false;
    /// The cover bleed when the book's bleed margin is on, else 0.
    double coverBleedMm = 0;
    /// "pdf" or "order".
    QString guideMode;
    double pageWidthMm = 0;
    /// The saved front-cover image, when it exists.
    std::optional<QString> coverFile;
    /// The draft shown in the dialog; wins over `coverFile`.
    std::optional<QByteArray> sampleBytes;
    bool textInImage = false;
    bool overlays = true;
    QString title, subtitle, author;
    QString publisher;
    QString isbnText;
    QString titleAlign;
    double scrim = 0;
    int titleCell = -1, subtitleCell = -1, authorCell = -1, publisherCell = -1, isbnCell = -1;
    double aspect = 1;
    QColor backgroundColor;
};

/// The front cover's cell map: cells in the order of their first line.
QList<std::pair<int, QList<coverpreview::CellLine>>> coverPreviewCellMap(const CoverLayoutPreviewInput& in);
/// The laid-out front-cover preview.
coverpreview::PreviewScene coverLayoutScene(const CoverLayoutPreviewInput& in);
/// The preview widget: a `PreviewFrame` holding the painted scene.
QWidget* buildCoverLayoutPreview(const CoverLayoutPreviewInput& in, QWidget* parent = nullptr);
