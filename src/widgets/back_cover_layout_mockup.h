#pragma once

#include "services/prompts/back_cover_layout_prompt.h"
#include "widgets/cover_layout_mockup.h"

class AppLocalizations;

/// Name of a back-cover template tile.
QString backCoverLayoutName(const AppLocalizations& l10n, BackCoverTextLayout layout);
/// Tooltip of a back-cover template tile.
QString backCoverLayoutDescription(const AppLocalizations& l10n, BackCoverTextLayout layout);

/// The keys among "title", "blurb", "author", "publisher", "isbn" whose cell is drawn.
QSet<QString> backCoverMockupShown(const BackCoverCells& cells);
/// The barcode rectangle (pixels) of a barcode cell; null without a drawn cell.
QRectF backMockupBarcodeRect(int barcodeCell, double W, double H);
/// `rect` moved up to end 0.015·H above the barcode when they overlap; else unchanged.
QRectF backMockupAvoid(const QRectF& rect, const QRectF& barcodeRect, double H);
/// The shapes of a back-cover template's picture of W × H pixels.
QList<mockup::Shape> backCoverMockupShapes(BackCoverTextLayout layout, int barcodeCell, const BackCoverCells& cells,
                                           const QSet<QString>& shown, QSizeF size);

/// The schematic picture of a back-cover template; fills the box it is given.
class BackCoverLayoutMockup : public QWidget {
    Q_OBJECT
public:
    BackCoverLayoutMockup(BackCoverTextLayout layout, int barcodeCell, BackCoverCells cells, QSet<QString> shown,
                          QWidget* parent = nullptr);
    QList<mockup::Shape> shapes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BackCoverTextLayout m_layout;
    int m_barcodeCell;
    BackCoverCells m_cells;
    QSet<QString> m_shown;
};
