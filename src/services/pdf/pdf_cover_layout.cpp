/*
 * Builds the front and back cover pages as trees of drawing nodes. The cover grid arrives as
 * groups of drawings per cell; each drawing becomes a node, each group a padded column, and the
 * groups become one overlay above the colour and the image. Where a group stands is decided only
 * while drawing, because that depends on the size of the panel and of the measured boxes. Bar
 * codes and QR codes keep their full size, and text groups that would overlap them get less room.
 */
#include "services/pdf/pdf_cover_layout.h"

#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/print_codes.h"
#include "utils/cover_color.h"

#include <algorithm>

namespace coverlayout {

namespace {

constexpr double kCellGap = 6;
// 14 mm in points, about 39.7.
constexpr double kLogoHeightPt = 14.0 * 72.0 / 25.4;

// Without a shadow this is a plain text node; with one, the same paragraph is set twice and
// differs only in colour, so both break their lines alike.
pdf::NodePtr textDrawing(const PrintBuild& build, const CoverTextDrawing& d, pdf::TextAlign align)
{
    pdf::TextStyle style{build.coverFace(d.face), d.sizePt, d.color, 0, d.lineHeight, false};
    const pdf::NodePtr main = pdf::text(plainParagraph(d.text, style, align));
    if (!d.shadow)
        return main;
    pdf::TextStyle shadowStyle = style;
    shadowStyle.color = *d.shadow;
    const pdf::NodePtr shadow = pdf::text(plainParagraph(d.text, shadowStyle, align));
    const double offset = 0.05 * d.sizePt;
    // Only the main text is measured, so a shadow never changes the layout; it merely reaches past
    // the box, by 1 pt at a size of 20 pt.
    return pdf::custom([main](const QSizeF& max) { return main->measure(max); },
                       [main, shadow, offset](pdf::PdfWriter& w, const QRectF& box) {
                           // The shadow has to come first, or it would cover the text.
                           shadow->draw(w, box.translated(offset, offset));
                           main->draw(w, box);
                       });
}

// Returns null when no bars can be made from the digits, and the caller then skips the drawing. A
// failed add-on costs only the add-on; the main bars stay.
pdf::NodePtr barcodeDrawing(const PrintBuild& build, const CoverBarcodeDrawing& d)
{
    const pdf::NodePtr bars = printcodes::isbnBarcode(d.digits, build.body.regular, 9);
    if (!bars)
        return nullptr;
    QList<pdf::FlexItem> items{
        pdf::FlexItem{pdf::sized(printcodes::kIsbnBarcodeWidthPt, printcodes::kIsbnBarcodeHeightPt, bars)}};
    if (!d.addon.isEmpty()) {
        if (const pdf::NodePtr addon = printcodes::ean5AddOn(d.addon, build.body.regular, 9)) {
            // An empty box serves as the gap, since the row itself is built with a spacing of 0.
            items << pdf::FlexItem{pdf::sized(pdf::mmToPt(2.5), std::nullopt)};
            items << pdf::FlexItem{pdf::sized(printcodes::kAddOnWidthPt, printcodes::kAddOnHeightPt, addon)};
        }
    }
    // The quiet zones of EAN-13: 3.63 mm left, 2.31 mm right, 1.5 mm above and below.
    const pdf::Insets quiet{pdf::mmToPt(3.63), pdf::mmToPt(1.5), pdf::mmToPt(2.31), pdf::mmToPt(1.5)};
    return pdf::background(Qt::white, pdf::inset(quiet, pdf::row(items, 0, pdf::Align::end)));
}

pdf::NodePtr qrDrawing(const CoverQrDrawing& d)
{
    const pdf::NodePtr code = printcodes::qrCode(d.url, printcodes::kQrSidePt, printcodes::QrLevel::L);
    if (!code)
        return nullptr;
    // The white lies outside the inset, so the 4 pt margin around the code is white too and not
    // the cover image.
    return pdf::background(Qt::white, pdf::inset(pdf::Insets::all(4),
                                                 pdf::sized(printcodes::kQrSidePt, printcodes::kQrSidePt, code)));
}

pdf::NodePtr logoDrawing(const PrintBuild& build)
{
    // An aspect of 0 or less would give a box without a usable width, so such a logo is left out
    // like a missing one.
    if (!build.backLogo || build.backLogo->aspect() <= 0)
        return nullptr;
    // The height is fixed and the width follows the image: an aspect of 2 gives about 79.4 × 39.7
    // pt.
    return pdf::sized(kLogoHeightPt * build.backLogo->aspect(), kLogoHeightPt,
                      pdf::image(build.backLogo, pdf::ImageFit::contain));
}

pdf::TextAlign textAlignOf(const QString& align)
{
    if (align == QLatin1String("left"))
        return pdf::TextAlign::left;
    if (align == QLatin1String("right"))
        return pdf::TextAlign::right;
    return pdf::TextAlign::center;
}

} // namespace

pdf::Align columnAlignOf(const QString& align)
{
    if (align == QLatin1String("left"))
        return pdf::Align::start;
    if (align == QLatin1String("right"))
        return pdf::Align::end;
    return pdf::Align::center;
}

namespace {

/// Where a box of `size` in grid cell `cell` (5 × 5) stands in `area`.
QRectF coverGroupRect(const QRectF& area, int cell, const QSizeF& size)
{
    // Column and row run from 0 to 4 and share out the free space in quarters, so slot 0 touches
    // the near edge and slot 4 the far edge. Cell 7 is column 2, row 1: a box 100 wide in an area
    // 400 wide starts 150 from the left, and a quarter of the free height lies above it.
    const int k = cell % 5, r = cell / 5;
    return QRectF(area.x() + (area.width() - size.width()) * k / 4.0,
                  area.y() + (area.height() - size.height()) * r / 4.0, size.width(), size.height());
}

/// The largest room for a box in `cell` that keeps it clear of `code`,
/// within `max`: above or below it when the box's row differs, else beside.
QSizeF coverRoomBeside(const QRectF& area, int cell, const QRectF& code, QSizeF max)
{
    constexpr double kGap = 4;
    const int k = cell % 5, r = cell / 5;
    // The centre of the code on the same 0 to 4 scale, usually a fraction: 300 pt down an area 400
    // pt high is row 3.
    const double codeRow = (code.center().y() - area.y()) / area.height() * 4;
    const double codeColumn = (code.center().x() - area.x()) / area.width() * 4;
    // With the placement y = top + (H − h)·r/4, a height h keeps the bottom at
    // most at `limit` when h ≤ (limit − top − H·r/4) / (1 − r/4), and the top
    // at least at `limit` when h ≤ (top + H·r/4 − limit) · 4/r; likewise across.
    const auto fitBefore = [](double start, double length, int slot, double limit) {
        // A box in slot 4 always ends at the far edge, so no length keeps it before the limit, and
        // the formula would divide by zero. Example for slot 2, length 400 and limit 300: (300 −
        // 200) / 0.5 = 200, which places the box from 100 to 300.
        return slot >= 4 ? 0.0 : (limit - start - length * slot / 4.0) / (1 - slot / 4.0);
    };
    const auto fitAfter = [](double start, double length, int slot, double limit) {
        // The mirror case: slot 0 always starts at the near edge. For slot 2, length 400 and limit
        // 100 the result is (200 − 100) · 4 / 2 = 200, so the box starts at 100.
        return slot <= 0 ? 0.0 : (start + length * slot / 4.0 - limit) * 4.0 / slot;
    };
    if (std::abs(r - codeRow) >= 0.5) {
        const double h = r < codeRow ? fitBefore(area.y(), area.height(), r, code.top() - kGap)
                                     : fitAfter(area.y(), area.height(), r, code.bottom() + kGap);
        // The result never exceeds the room already granted, so repeated calls for several codes
        // only narrow it; a negative result becomes 0.
        max.setHeight(std::clamp(h, 0.0, max.height()));
    } else {
        const double wd = k < codeColumn ? fitBefore(area.x(), area.width(), k, code.left() - kGap)
                                         : fitAfter(area.x(), area.width(), k, code.right() + kGap);
        max.setWidth(std::clamp(wd, 0.0, max.width()));
    }
    return max;
}

} // namespace

// The boxes are built here once, while measuring and placing wait for the draw call. The groups
// are captured by value because the node outlives this function.
pdf::NodePtr gridOverlay(const PrintBuild& build, const CoverCellMap& cells, const QString& align, double inset,
                         double scrim)
{
    struct PlacedGroup {
        int cell;
        pdf::NodePtr box;
        /// Holds a bar code or QR code, which other boxes must leave free.
        bool code = false;
    };
    QList<PlacedGroup> groups;
    const pdf::Align cross = columnAlignOf(align);
    const pdf::TextAlign textAlign = textAlignOf(align);
    for (const CoverCellGroup& group : cells) {
        QList<pdf::FlexItem> items;
        bool code = false;
        for (const CoverDrawing& drawing : group.drawings) {
            code = code || std::holds_alternative<CoverBarcodeDrawing>(drawing)
                   || std::holds_alternative<CoverQrDrawing>(drawing);
            pdf::NodePtr node;
            if (const auto* t = std::get_if<CoverTextDrawing>(&drawing))
                node = textDrawing(build, *t, textAlign);
            else if (const auto* b = std::get_if<CoverBarcodeDrawing>(&drawing))
                node = barcodeDrawing(build, *b);
            else if (const auto* q = std::get_if<CoverQrDrawing>(&drawing))
                node = qrDrawing(*q);
            else
                node = logoDrawing(build);
            if (node)
                items << pdf::FlexItem{node};
        }
        // A group whose drawings all came out null gets no box, otherwise the scrim would show an
        // empty dark patch.
        if (items.isEmpty())
            continue;
        // The padding is added before the scrim goes behind it, so the dark area reaches 16 pt
        // beyond the content at the sides and 12 pt above and below.
        pdf::NodePtr box = pdf::inset(pdf::Insets::symmetric(16, 12), pdf::column(items, kCellGap, cross));
        if (scrim > 0)
            box = pdf::background(QColor::fromRgbF(0, 0, 0, float(scrim)), box, 14);
        groups << PlacedGroup{group.cell, box, code};
    }
    // The overlay claims all the room it is offered, since the grid spans the whole panel.
    return pdf::custom([](const QSizeF& max) { return max; },
                       [groups, inset](pdf::PdfWriter& w, const QRectF& panel) {
                           const QRectF area = panel.adjusted(inset, inset, -inset, -inset);
                           // The inset can use up a small panel: 15 mm is about 42.5 pt a side, so
                           // a panel 80 pt wide has nothing left and stays without elements.
                           if (area.width() <= 0 || area.height() <= 0)
                               return;
                           // Paired with the restore at the end; without it the clip would stay in
                           // force for whatever is drawn next.
                           w.save();
                           w.clipRoundedRect(area, 0);
                           // All code boxes are collected before anything is drawn, so a text
                           // group avoids a code even when the code's group comes later in the
                           // list.
                           QList<QRectF> codes;
                           for (const PlacedGroup& g : groups)
                               if (g.code)
                                   codes << coverGroupRect(area, g.cell, g.box->measure(area.size()));
                           for (const PlacedGroup& g : groups) {
                               QSizeF max = area.size();
                               QRectF at = coverGroupRect(area, g.cell, g.box->measure(max));
                               // A text box that would reach over a code is given
                               // less room (its text ends earlier) until it stays clear.
                               for (int round = 0; !g.code && round < 4; ++round) {
                                   const auto hit = std::find_if(codes.cbegin(), codes.cend(), [&](const QRectF& c) {
                                       return c.intersects(at);
                                   });
                                   if (hit == codes.cend())
                                       break;
                                   max = coverRoomBeside(area, g.cell, *hit, max);
                                   at = coverGroupRect(area, g.cell, g.box->measure(max));
                               }
                               g.box->draw(w, at);
                           }
                           w.restore();
                       });
}

namespace {

pdf::PageSpec coverLikePage(PrintBuild& build, const pdfgeom::PdfPageFormat& format, const Project& project,
                            const pdf::ImageRef& image, pdf::NodePtr overlay)
{
    // The cover colour serves both as the page's theme colour and as the lowest layer, so it shows
    // wherever the image is missing or does not reach.
    const QColor colour = QColor::fromRgba(covercolor::coverColorValue(project.coverColor));
    pdf::PageSpec page = build.pageTheme(PrintBuild::withoutMargins(format), colour);
    const bool framed = build.coverBleedMarginPt > 0;
    QList<pdf::NodePtr> layers{pdf::filledRect(colour)};
    // Inside a frame the image is shown whole, possibly with strips of the cover colour beside it;
    // without a frame it fills the page and its excess is cropped.
    if (image)
        layers << pdf::image(image, framed ? pdf::ImageFit::contain : pdf::ImageFit::cover);
    if (overlay)
        layers << overlay;
    pdf::NodePtr content = pdf::stack(layers);
    // The inset goes around the finished stack, so the overlay's grid is measured from the inner
    // edge of the frame as well.
    if (framed)
        content = pdf::inset(pdf::Insets::all(build.coverBleedMarginPt), content);
    page.content = content;
    return page;
}

} // namespace

pdf::PageSpec coverPage(PrintBuild& build, const Project& p, const PdfFileForName& fileForName,
                        const pdfgeom::PdfPageFormat& format, const QString& publisherName)
{
    const pdf::ImageRef image = build.memoryImage(fileForName ? fileForName(p.coverImageFile) : std::nullopt);
    const CoverCellMap cells = covergrid::coverCells(p, publisherName, build.coverState);
    pdf::NodePtr overlay;
    // When the image already contains the texts, the front gets no overlay at all; the back hands
    // the same kind of flag to backCells, which decides there. The scrim is capped, so a stored
    // 1.0 becomes 0.8 and the image still shows through.
    if (!cells.isEmpty() && !p.coverTextInImage)
        overlay = gridOverlay(build, cells, p.coverTitleAlign, pdf::mmToPt(15), std::clamp(p.coverScrim, 0.0, 0.8));
    return coverLikePage(build, format, p, image, overlay);
}

pdf::PageSpec backCoverPage(PrintBuild& build, const Project& p, const PdfFileForName& fileForName,
                            const pdfgeom::PdfPageFormat& format, const QString& publisherName)
{
    const pdf::ImageRef image = build.memoryImage(fileForName ? fileForName(p.backCoverImageFile) : std::nullopt);
    const CoverCellMap cells = covergrid::backCells(p, publisherName, p.backCoverTextInImage, image != nullptr,
                                                    build.coverState, build.settings.makerWebsite);
    // Without an image the texts stand on the plain cover colour and get no dark box.
    const double scrim = image ? std::clamp(p.backCoverScrim, 0.0, 0.8) : 0.0;
    return coverLikePage(build, format, p, image,
                         gridOverlay(build, cells, p.backCoverTextAlign, pdf::mmToPt(15), scrim));
}

} // namespace coverlayout
