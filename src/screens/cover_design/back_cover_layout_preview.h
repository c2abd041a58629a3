#pragma once

#include "screens/cover_design/cover_layout_preview.h"

/// Inputs of the live back-cover preview, filled from the back-cover
/// dialog's current, unsaved state.
struct BackCoverLayoutPreviewInput {
    /// The saved back-cover image, when it exists.
    std::optional<QString> backFile;
    /// The draft shown in the dialog; wins over `backFile`.
    std::optional<QByteArray> sampleBytes;
    bool textInImage = false;
    bool overlays = true;
    bool showLabel = true;
    bool guides = false;
    double coverBleedMm = 0;
    QString guideMode;
    double pageWidthMm = 0;
    QString textColor;
    std::optional<coverink::CellLuminances> luminances;
    bool textShadow = false;
    /// Family of blurb and quote; empty for the default font.
    QString textFontFamily;
    /// Family of the title; empty for the default font.
    QString titleFontFamily;
    QString title;
    QString blurb;
    QString isbnText;
    QString author;
    QString publisher;
    QString textAlign;
    double scrim = 0;
    int titleCell = -1, blurbCell = -1, authorCell = -1, publisherCell = -1, isbnCell = -1, urlCell = -1,
        barcodeCell = -1;
    QString ageText;
    int ageCell = -1;
    QString seriesText;
    int seriesCell = -1;
    QString quoteText;
    int quoteCell = -1;
    /// -1 while the QR address is blank.
    int qrCell = -1;
    std::optional<QString> logoFile;
    int logoCell = -1;
    double aspect = 1;
    QColor backgroundColor;
    /// The maker's website the website line shows (without its scheme).
    QString website;
};

/// The EAN-13 field the print reserves, in mm.
constexpr double kBackBarcodeFieldWidthMm = 43.29;
constexpr double kBackBarcodeFieldHeightMm = 28.93;

/// The address as the website line shows it: without "scheme://".
QString backPreviewWebsiteLine(const QString& address);
/// Whether the text of a back-cover cell is drawn dark: with an image by the
/// cell's luminance (or the fixed choice), without one dark unless "white".
bool backPreviewDarkAt(const BackCoverLayoutPreviewInput& in, int cell);
/// The laid-out back-cover preview.
coverpreview::PreviewScene backCoverLayoutScene(const BackCoverLayoutPreviewInput& in);
/// The preview widget: a `PreviewFrame` holding the painted scene.
QWidget* buildBackCoverLayoutPreview(const BackCoverLayoutPreviewInput& in, QWidget* parent = nullptr);

/// The schematic barcode of the back-cover preview: 18 bars 22 px high
/// (black 1.5, white 1) and the trimmed ISBN at size 6 below, on white with 3 px padding.
class BarcodePreview : public QWidget {
    Q_OBJECT
public:
    explicit BarcodePreview(const QString& isbnText, QWidget* parent = nullptr);
    /// Size of the white box for an ISBN text.
    static QSizeF boxSize(const QString& isbnText);
    /// Paints the box at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft, const QString& isbnText);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_isbn;
};
