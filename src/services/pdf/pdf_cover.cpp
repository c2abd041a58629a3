/*
 * Builds two kinds of cover PDF: a document with the front and back as pages of their own, and a
 * single sheet that carries back, spine and front side by side. Both paths fill a PrintBuild
 * first, with fonts, then prepared pictures, then the cover text state, because the pages and text
 * grids are built from it. The separate pages are laid out as page specs and handed to a renderer,
 * while the wrap sheet is painted step by step in sheet coordinates, later steps covering earlier
 * ones. A PdfError from either path leaves as a PdfBuildError.
 */
#include "services/pdf/pdf_cover.h"

#include "records/tables.h"
#include "services/pdf/pdf_cover_geometry.h"
#include "services/pdf/pdf_cover_layout.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior.h"
#include "services/pdf/pdf_interior_count.h"
#include "utils/cover_color.h"
#include "utils/spine_metrics.h"

#include <algorithm>
#include <cmath>

namespace {

// An empty special-page family falls back to the body font, so both fonts are set whatever the
// project leaves open.
void loadCoverFonts(PrintBuild& build, const Project& p)
{
    const BookFont body = enumFromName<BookFont>(p.fontFamily);
    build.loadFonts(body, p.specialPageFontFamily.isEmpty() ? body : enumFromName<BookFont>(p.specialPageFontFamily));
}

// Replaces build.prepared with the front and back pictures, scaled for an area of the given size
// in points. The cache is dereferenced, so the context must carry one. Without a file lookup the
// request names no files.
void prepareCoverImages(PrintBuild& build, const PdfBuildContext& context, const Project& p,
                        const PdfFileForName& fileForName, double widthPt, double heightPt)
{
    PrintImageRequest request;
    if (fileForName) {
        request.files << fileForName(p.coverImageFile) << fileForName(p.backCoverImageFile);
    }
    request.maxPx = pdfgeom::maxPxFor(widthPt, heightPt, 300);
    build.prepared = preparePrintImages(request, *context.cache, context.resampler);
}


/// The title, author and publisher along the spine, read from top to
/// bottom; narrow spines (below 8 mm) stay bare.
void drawSpineLettering(pdf::PdfWriter& writer, const Project& p, const QString& publisherName,
                        const WrapCoverDimensions& d, double spineLeft, double sheetHeight)
{
    if (d.spinePt / pdfgeom::kPtPerMm < 8)
        return;
    struct SpinePart {
        bool on;
        QString text;
        QString align;
        bool bold;
    };
    // The parts share one centre line and are placed independently, so only their alignments keep
    // them apart along the spine.
    const SpinePart parts[] = {
        {p.spineShowTitle, p.title, p.spineTitleAlign, true},
        {p.spineShowAuthor, p.author, p.spineAuthorAlign, false},
        {p.spineShowPublisher, publisherName, p.spinePublisherAlign, false},
    };
    const bool any = std::any_of(std::begin(parts), std::end(parts),
                                 [](const SpinePart& part) { return part.on && !part.text.trimmed().isEmpty(); });
    // Leaves before the spine font is loaded when every part is switched off or blank.
    if (!any)
        return;
    const QString family = p.spineFontFamily.trimmed().isEmpty() ? p.fontFamily : p.spineFontFamily.trimmed();
    const pdf::BookFontFaces faces = pdf::loadBookFont(enumFromName<BookFont>(family));
    // Without a colour of its own the lettering takes an ink chosen to be readable on the cover
    // colour.
    const QString inkText =
        p.spineTextColor.trimmed().isEmpty() ? covercolor::readableInkFor(p.coverColor) : p.spineTextColor;
    const QColor ink = QColor::fromRgba(covercolor::coverColorValue(inkText));
    const double size = spine::spineFontSizePt(d.spinePt);
    // The inset is 4 % of the trim height within 6 to 24 pt: 500 pt gives 20, 842 pt would give
    // 33.7 and is held at 24.
    const double inset = std::clamp(0.04 * d.trimHeightPt, 6.0, 24.0);
    const double length = d.trimHeightPt, height = d.spinePt;
    // Centred on the origin, since the origin is moved to the middle of the spine before the turn.
    // Its long side is the trim height, so the lettering stays out of the bleed.
    const QRectF box(-length / 2, -height / 2, length, height);

    writer.save();
    writer.translate(spineLeft + d.spinePt / 2, sheetHeight / 2);
    // A quarter turn clockwise: the start of the box lies at the top.
    writer.rotate(M_PI / 2);
    writer.clipRoundedRect(box, 0);
    for (const SpinePart& part : parts) {
        if (!part.on || part.text.trimmed().isEmpty())
            continue;
        pdf::TextStyle style;
        style.font = part.bold ? faces.bold : faces.regular;
        style.size = size;
        style.color = ink;
        pdf::TextAlign align = pdf::TextAlign::center;
        QRectF lane = box;
        // After the turn, left means the top of the spine and right its foot. Only the side the
        // text leans on is inset; any other value centres the text over the full length.
        if (part.align == QLatin1String("left")) {
            align = pdf::TextAlign::left;
            lane.adjust(inset, 0, 0, 0);
        } else if (part.align == QLatin1String("right")) {
            align = pdf::TextAlign::right;
            lane.adjust(0, 0, -inset, 0);
        }
        pdf::Paragraph paragraph = plainParagraph(part.text, style, align);
        paragraph.maxLines = 1;
        const pdf::NodePtr node = pdf::text(std::move(paragraph));
        const QSizeF measured = node->measure(QSizeF(lane.width(), lane.height()));
        const QRectF line(lane.left(), -measured.height() / 2, lane.width(), measured.height());
        node->draw(writer, line);
    }
    writer.restore();
}

} // namespace

// Writes the front page and then the back page, each only if asked for. The size, pictures and
// text state must be settled before the first page is laid out.
QByteArray writeCoverPdf(const PdfCoverOptions& o, const PdfBuildContext& context)
{
    try {
        const Project& p = o.project;
        PrintBuild build(context.settings);
        // The sheet gets no crop marks or ordinary bleed; a requested bleed becomes a frame margin
        // around the cover instead.
        build.cropMarks = false;
        build.bleedPt = 0;
        build.coverBleedMarginPt = o.bleed ? pdfgeom::mmToPt(o.frameMm) : 0;
        loadCoverFonts(build, p);
        // Width and height are each taken from the options first and from the project second.
        const std::optional<qint64> w = o.pageWidthMm ? std::optional<qint64>(*o.pageWidthMm) : p.coverPageWidthMm;
        const std::optional<qint64> h = o.pageHeightMm ? std::optional<qint64>(*o.pageHeightMm) : p.coverPageHeightMm;
        pdfgeom::PdfPageFormat format;
        // The pair counts only as a whole: a width of 210 with no height, or with a height of 0,
        // drops both and uses the project's own format without margins.
        if (!w || !h || *w < 1 || *h < 1) {
            format = PrintBuild::withoutMargins(pdfgeom::resolveFormat(p, 0));
        } else {
            format.widthPt = pdfgeom::mmToPt(double(*w));
            format.heightPt = pdfgeom::mmToPt(double(*h));
        }
        prepareCoverImages(build, context, p, o.fileForName, format.widthPt, format.heightPt);
        build.prepareCoverText(p, o.fileForName);

        pdf::PdfWriter writer;
        writer.setMetadata(pdf::PdfMetadata{p.title + QStringLiteral(" – Cover"), p.author});
        if (o.includeCover)
            pdf::renderPage(writer, coverlayout::coverPage(build, p, o.fileForName, format, o.publisherName));
        if (o.includeBack && bookHasBackCover(p))
            pdf::renderPage(writer, coverlayout::backCoverPage(build, p, o.fileForName, format, o.publisherName));
        // Reached when neither part was asked for, or when only the back was and the book has
        // none.
        if (writer.pageCount() == 0) {
            // A PDF needs a page: an empty one in the cover colour.
            pdf::PageSpec empty = build.pageTheme(format, QColor::fromRgba(covercolor::coverColorValue(p.coverColor)));
            pdf::renderPage(writer, empty);
        }
        return writer.finish();
    } catch (const pdf::PdfError& e) {
        throw PdfBuildError(QString::fromUtf8(e.what()));
    }
}

// Paints the sheet from left to right as back, spine and front. The page count goes into the
// dimensions along with the optional spine width and paper caliper.
QByteArray writeWrapCoverPdf(const PdfWrapCoverOptions& o, const PdfBuildContext& context)
{
    try {
        const Project& p = o.project;
        PrintBuild build(context.settings);
        loadCoverFonts(build, p);
        const WrapCoverDimensions d =
            wrapDimensions(o.pageCount, p, o.spineWidthMm, o.bleedMm, o.caliperMm, o.trimWidthMm, o.trimHeightMm);
        // A panel is one trim width plus one bleed wide, as only its outer edge bleeds. The width
        // given here is one bleed more, so the pixel limit is not set from less than the panel's
        // size.
        prepareCoverImages(build, context, p, o.fileForName, d.trimWidthPt + 2 * d.bleedPt,
                           d.trimHeightPt + 2 * d.bleedPt);
        build.prepareCoverText(p, o.fileForName);
        // Keeps an unset lookup from being called; the picture then simply has no file.
        const auto file = [&](const std::optional<QString>& name) {
            return o.fileForName ? o.fileForName(name) : std::optional<QString>();
        };
        const pdf::ImageRef front = build.memoryImage(file(p.coverImageFile));
        const pdf::ImageRef back = build.memoryImage(file(p.backCoverImageFile));
        const QColor colour = QColor::fromRgba(covercolor::coverColorValue(p.coverColor));
        // Measured from the panel's edge, which includes the bleed, so text keeps 36 pt from the
        // trimmed edge.
        const double textInset = d.bleedPt + 36;
        const double W = d.widthPt(), H = d.heightPt();
        // The folds bound the spine: with 9 pt bleed, 420 pt trim width and a 30 pt spine they lie
        // at 429 and 459.
        const double foldA = d.bleedPt + d.trimWidthPt, foldB = foldA + d.spinePt;

        // Built even when the text is part of the back picture, because the bar code, QR code,
        // logo and website are still placed then. The scrim applies only over a picture and is
        // held to 0.8 at most.
        const pdf::NodePtr backGrid =
            coverlayout::gridOverlay(build,
                                     covergrid::backCells(p, o.publisherName, p.backCoverTextInImage, back != nullptr,
                                                          build.coverState, context.settings.makerWebsite),
                                     p.backCoverTextAlign, textInset, back ? std::clamp(p.backCoverScrim, 0.0, 0.8) : 0.0);
        const pdf::NodePtr frontGrid =
            p.coverTextInImage ? nullptr
                               : coverlayout::gridOverlay(build, covergrid::coverCells(p, o.publisherName, build.coverState),
                                                          p.coverTitleAlign, textInset, std::clamp(p.coverScrim, 0.0, 0.8));
        pdf::PdfWriter writer;
        writer.setMetadata(pdf::PdfMetadata{p.title + QStringLiteral(" – Wrap-Cover"), p.author});
        writer.setBleed(d.bleedPt);
        writer.beginPage(W, H);
        // Covers the whole sheet first, so a panel without a picture shows the cover colour.
        writer.fillRect(QRectF(0, 0, W, H), colour);
        // The clip is needed because a picture in cover fit can reach beyond its panel and would
        // run over the spine. The grid goes on top of the picture.
        const auto panel = [&](const QRectF& r, const pdf::ImageRef& img, const pdf::NodePtr& grid) {
            writer.save();
            writer.clipRoundedRect(r, 0);
            if (img)
                pdf::image(img, pdf::ImageFit::cover)->draw(writer, r);
            if (grid)
                grid->draw(writer, r);
            writer.restore();
        };
        panel(QRectF(0, 0, foldA, H), back, backGrid);
        writer.fillRect(QRectF(foldA, 0, d.spinePt, H), colour);
        // The front takes whatever width remains after the second fold, so it ends exactly at the
        // sheet's edge.
        panel(QRectF(foldB, 0, W - foldB, H), front, frontGrid);
        // Must follow the spine's fill, which would otherwise hide the lettering.
        drawSpineLettering(writer, p, o.publisherName, d, foldA, H);
        writer.endPage();
        return writer.finish();
    } catch (const pdf::PdfError& e) {
        throw PdfBuildError(QString::fromUtf8(e.what()));
    }
}
