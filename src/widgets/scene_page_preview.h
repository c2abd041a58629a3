#pragma once

#include "models/book_setup.h"
#include "models/cinema_settings.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

/// Everything one drawn page of a scene depends on; the preview reads no
/// other state.
struct ScenePageInput {
    /// Font family of the page text; none: the application font.
    std::optional<QString> fontFamily;
    /// The scene image on disk; none draws the placeholder.
    std::optional<QString> imageFile;
    /// The book's image revision: a file replaced under the same name is loaded anew.
    int imageRevision = 0;
    /// The page text, possibly with scene markup.
    QString text;
    SceneLayout layout = SceneLayout::imageTopTextBottom;
    std::optional<int> pageNumber;
    SceneTextAlign textAlign = SceneTextAlign::left;
    /// Page width over height.
    double aspect = 1;
    bool dropCap = false;
    bool showPageNumbers = true;
    /// textMargin, combinedImageShare, showFlourish, flourish and eggColorful are used.
    CinemaSettings settings;
    /// Smaller fonts, margins and corners for thumbnails.
    bool compact = false;

    bool operator==(const ScenePageInput&) const = default;
};

/// The sizes of the full and the compact form.
struct ScenePageMetrics {
    double cornerRadius, innerMargin, pageNumberSize, pageNumberBottom, gap, imageRadius, placeholderIcon;
    double splitFontSize;
    int splitMaxLines;
    double textOnlyFontSize;
    int textOnlyMaxLines;
    double textOnlyVerticalMargin;
    double floatFontSize, floatSpaceBelow;
    double overlayFontSize;
    int overlayMaxLines;
    double overlayMargin;

    static ScenePageMetrics of(bool compact);
};

/// Where the parts of a page lie, for a page rectangle (pure geometry).
struct ScenePageGeometry {
    QRectF page;
    /// The page inside its inner margin.
    QRectF content;
    /// The image area (none in textOnly).
    std::optional<QRectF> image;
    /// The area the text is set in, after its side margins (none in imageOnly;
    /// the overlay box inside the image for textOverlay; the column beside and
    /// below the image in the float layouts).
    std::optional<QRectF> text;
    /// The page number's box at the foot of the page, when it is printed.
    std::optional<QRectF> pageNumber;
    /// Ornament rows of textOnly (top, bottom) when flourishes are on.
    QList<QRectF> ornaments;
    /// Float layouts: lines whose top lies above this y are shortened beside the image.
    double floatBottom = 0;
};

/// One set line of the page text.
struct ScenePageLine {
    QRectF rect;
    QString text;
};

/// The page text as it is drawn: the lines in page coordinates, and whether
/// the text was cut with an ellipsis.
struct ScenePageText {
    QString shown;
    bool dropCap = false;
    double fontSize = 0;
    QList<ScenePageLine> lines;
    bool elided = false;
};

namespace scenepage {

/// The largest rectangle of `aspect` (width / height) centred in `bounds`.
QRectF fitPage(const QRectF& bounds, double aspect);
/// Side margin of split and textOnly text: textMargin × w / 800 within 0 .. 0.3 w.
double sideMargin(double textMargin, double areaWidth);
/// True when `text` starts with an upper-case letter (equal to its upper
/// case, different from its lower case).
bool startsWithCapital(const QString& text);
/// The text a layout shows: markup removed in the split and textOnly layouts,
/// raw in the overlay and float layouts; trimmed; "…" when blank. The overlay
/// keeps its text untouched (neither trimmed nor freed of markup).
QString shownText(const QString& text, SceneLayout layout);
/// Rectangles of the page's parts; `page` is the page itself (see fitPage).
ScenePageGeometry geometry(const ScenePageInput& input, const QRectF& page);
/// Sets the page text into the geometry's text area with the layout's font
/// size and line limit (the float layouts shorten the lines beside the image).
ScenePageText layoutText(const ScenePageInput& input, const ScenePageGeometry& geometry);
/// The image element's identity: "preview-{path}-{revision}".
QString imageKey(const ScenePageInput& input);
/// Width the scene image is decoded at.
inline constexpr int kDecodeWidth = 600;

/// The Qt alignment of a page text alignment.
Qt::Alignment pageTextAlignment(SceneTextAlign align);

/// The picture symbol of the image placeholder, `size` square, centred in `area`, black at 26 %.
void paintImageSymbol(QPainter& painter, const QRectF& area, double size);

/// Draws the page into `page`; `image` is the decoded scene image (null: the
/// placeholder, also while it loads).
void paint(QPainter& painter, const QRectF& page, const ScenePageInput& input, const QImage& image);

} // namespace scenepage

/// One book page of a scene as a small picture in any layout, full or
/// compact; the page keeps its aspect ratio inside the widget. The image is
/// decoded at 600 px through the image cache and drawn when it arrives.
class ScenePagePreview : public QWidget {
    Q_OBJECT
public:
    explicit ScenePagePreview(QWidget* parent = nullptr);
    ScenePagePreview(const ScenePageInput& input, QWidget* parent = nullptr);

    /// Redraws only when something changed; a new image key loads the file again.
    void setInput(const ScenePageInput& input);
    const ScenePageInput& input() const { return m_input; }
    /// The identity of the image element currently held ("preview-…"; empty without image).
    QString imageKey() const { return m_key; }
    bool hasImage() const { return !m_image.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void requestImage();

    ScenePageInput m_input;
    QString m_key;
    QImage m_image;
    /// Guards against answers for a key that was replaced meanwhile.
    quint64 m_requestSerial = 0;
};
