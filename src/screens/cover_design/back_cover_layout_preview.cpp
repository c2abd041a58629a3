/*
 * Turns the unsaved back-cover inputs into a scene of items grouped by grid cell, which
 * `buildSceneWidget` then shows. The scene starts as a frame, texts and graphics are appended to
 * their cells, `layoutCells` positions them, and the barcode field is marked for the print guides.
 * Text painted into the image is not laid over it a second time. The barcode widget paints through
 * the shared `coverpreview` helpers.
 */
#include "screens/cover_design/back_cover_layout_preview.h"

#include <QPainter>
#include <QRegularExpression>
#include <cmath>


// Only a scheme at the very start goes; an address without one comes back merely trimmed, and any
// path after the host stays.
QString backPreviewWebsiteLine(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return QString(address.trimmed()).remove(scheme);
}

namespace {

// Tests only that a file or draft is set, not that it can be decoded.
bool backPreviewHasImage(const BackCoverLayoutPreviewInput& in)
{
    return in.backFile.has_value() || in.sampleBytes.has_value();
}

} // namespace

bool backPreviewDarkAt(const BackCoverLayoutPreviewInput& in, int cell)
{
    if (backPreviewHasImage(in))
        return coverink::coverTextIsDark(in.textColor, in.luminances, cell);
    // Every value other than "white", an empty one included, gives dark text here.
    return in.textColor != QLatin1String("white");
}

coverpreview::PreviewScene backCoverLayoutScene(const BackCoverLayoutPreviewInput& in)
{
    using namespace coverpreview;
    PreviewScene scene = sceneFrame(in.aspect, in.showLabel, in.backgroundColor, in.guides, in.guideMode,
                                     in.coverBleedMm, in.pageWidthMm, in.sampleBytes, in.backFile, false);
    scene.align = in.textAlign;

    const bool hasImage = backPreviewHasImage(in);
    // Finds the box of a cell or appends one, so elements sharing a cell share a box. The
    // reference points into `scene.cells` and may dangle after the next append, so use it at once
    // and don't keep it.
    auto boxOf = [&scene, &in, hasImage](int cell) -> CellBox& {
        for (CellBox& box : scene.cells)
            if (box.cell == cell)
                return box;
        CellBox box;
        box.cell = cell;
        // The scrim needs an image behind it; on a plain background it stays 0.
        box.scrim = hasImage && in.scrim > 0 ? in.scrim : 0;
        scene.cells << box;
        return scene.cells.last();
    };
    struct TextOptions {
        QString family;
        int maxLines = 1;
        bool sub = false;
    };
    auto placeText = [&](int cell, const QString& text, double size, int weight, TextOptions options) {
        const QString trimmed = text.trimmed();
        // Leaving before `boxOf` matters: a blank text would otherwise create an empty box
        // carrying a scrim.
        if (!isDrawnCell(cell) || trimmed.isEmpty())
            return;
        const bool dark = backPreviewDarkAt(in, cell);
        CellItem item;
        item.text = trimmed;
        item.size = size;
        item.weight = weight;
        item.family = options.family;
        item.maxLines = options.maxLines;
        item.lineHeight = options.maxLines >= 2 ? 1.3 : 0;
        item.sub = options.sub;
        // `sub` softens dark text only; white text has the same colour either way.
        item.colour = dark ? QColor::fromRgba(options.sub ? 0xFF6B5747 : 0xFF3D2B1F) : QColor(Qt::white);
        item.shadow = in.textShadow;
        // The shadow contrasts with the text: white at 153/255 (60 %) behind dark text, black at
        // 140/255 (about 55 %) behind white.
        item.shadowColour = dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 140);
        boxOf(cell).items << item;
    };

    if (!in.textInImage) {
        placeText(in.seriesCell, in.seriesText, 8, 500, {.sub = true});
        placeText(in.titleCell, in.title, 13, 800, {.family = in.titleFontFamily, .maxLines = 2});
        placeText(in.blurbCell, in.blurb, 9, 400, {.family = in.textFontFamily, .maxLines = 5});
        const QString quote = in.quoteText.trimmed();
        // A blank quote is passed on empty so that `placeText` drops it; with the marks added it
        // would no longer count as blank.
        placeText(in.quoteCell, quote.isEmpty() ? QString() : QStringLiteral("„") + quote + QStringLiteral("“"), 8.5,
                  400, {.family = in.textFontFamily, .maxLines = 3});
        placeText(in.ageCell, in.ageText, 9, 800, {});
        placeText(in.authorCell, in.author, 10, 700, {});
        placeText(in.publisherCell, in.publisher, 9, 500, {.sub = true});
    }
    // Outside the `textInImage` checks, so the website line is laid over the image in both modes.
    placeText(in.urlCell, backPreviewWebsiteLine(in.website), 8, 400, {.sub = true});
    if (!in.textInImage) {
        const QString isbn = in.isbnText.trimmed();
        placeText(in.isbnCell, isbn.isEmpty() ? QString() : QStringLiteral("ISBN ") + isbn, 8, 400, {.sub = true});
    }
    if (isDrawnCell(in.qrCell)) {
        CellItem item;
        item.kind = CellItem::Kind::qr;
        boxOf(in.qrCell).items << item;
    }
    if (isDrawnCell(in.logoCell) && in.logoFile) {
        CellItem item;
        item.kind = CellItem::Kind::logo;
        // Logos are small; a broken file leaves an empty place in its box.
        item.logo = imageFromFile(*in.logoFile, 480);
        boxOf(in.logoCell).items << item;
    }
    // Unlike the text lines, the barcode is placed even when the ISBN is blank.
    if (isDrawnCell(in.barcodeCell)) {
        CellItem item;
        item.kind = CellItem::Kind::barcode;
        item.text = in.isbnText.trimmed();
        boxOf(in.barcodeCell).items << item;
    }
    // Clearing before `layoutCells` leaves the frame and the barcode mark below intact.
    if (!in.overlays)
        scene.cells.clear();
    layoutCells(scene.cells, scene.stack, in.textAlign, 3);

    scene.printGuides.markedCell = isDrawnCell(in.barcodeCell) ? in.barcodeCell : -1;
    if (in.pageWidthMm > 0) {
        scene.printGuides.markedWidthFraction = kBackBarcodeFieldWidthMm / in.pageWidthMm;
        // Width divided by aspect is the page height. With a 210 mm width and aspect 0.5 the page
        // is 420 mm high, so the field takes 28.93 / 210 * 0.5, about 0.069 of it.
        scene.printGuides.markedHeightFraction = kBackBarcodeFieldHeightMm / in.pageWidthMm * in.aspect;
    }
    return scene;
}

QWidget* buildBackCoverLayoutPreview(const BackCoverLayoutPreviewInput& in, QWidget* parent)
{
    using namespace coverpreview;
    return buildSceneWidget(backCoverLayoutScene(in), parent);
}

BarcodePreview::BarcodePreview(const QString& isbnText, QWidget* parent) : QWidget(parent), m_isbn(isbnText)
{
    // The size is fixed once from `m_isbn`, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

QSizeF BarcodePreview::boxSize(const QString& isbnText)
{
    return coverpreview::barcodeBoxSize(isbnText);
}

void BarcodePreview::paint(QPainter& painter, QPointF topLeft, const QString& isbnText)
{
    coverpreview::paintBarcode(painter, topLeft, isbnText);
}

QSize BarcodePreview::sizeHint() const
{
    // Rounding could give a side of 0, so each side is at least 1 px.
    return boxSize(m_isbn).toSize().expandedTo(QSize(1, 1));
}

void BarcodePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QPointF(0, 0), m_isbn);
}

#include "moc_back_cover_layout_preview.cpp"
