/*
 * Turns a project and its options into the finished PDF bytes of the book's interior. One
 * PrintBuild carries the state: flags and sizes are set first, then fonts, prepared pictures and
 * cover text are loaded into it. After that the planned pages are composed and rendered one by one
 * into a single PdfWriter. The page builders read that PrintBuild, so it has to be filled before
 * the page loop starts. A measuring run takes the same path over the scene pages alone, without
 * pictures, and delivers text cuts instead of a document.
 */
#include "services/pdf/pdf_interior.h"

#include "records/tables.h"
#include "services/pdf/pdf_cover_layout.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior_build.h"
#include "services/pdf/pdf_interior_plan.h"
#include "services/pdf/pdf_matter_pages.h"
#include "services/pdf/pdf_scene_page.h"
#include "utils/hyphenation.h"

#include <QFileInfo>
#include <QImageReader>

using PageKind = PlannedPdfPage::Kind;

namespace {

/// The numbered scene page: content in the margins (and the bleed margin),
/// the page number instead of the crop marks.
pdf::PageSpec numberedPage(const PrintBuild& build, pdf::NodePtr content, int number,
                           const pdfgeom::PdfPageFormat& format)
{
    pdf::PageSpec page = build.pageTheme(format);
    page.content = build.bleedMarginPt > 0 ? pdf::inset(pdf::Insets::all(build.bleedMarginPt), content) : content;
    // pageTheme put the crop marks here; they are dropped even when no number takes their place.
    page.foreground = nullptr;
    if (build.showPageNumbers && number > 0) {
        const pdf::NodePtr label = pdf::text(plainParagraph(
            QString::number(number), pdf::TextStyle{build.body.regular, 10, QColor(117, 117, 117)}, pdf::TextAlign::center));
        // The label is lifted by a share of the margin, so it moves with the format: a margin of
        // 50 pt puts it 20 pt above the bottom of its box.
        const double bottom = 0.4 * format.marginPt;
        page.foreground = pdf::inset(pdf::Insets{0, 0, 0, bottom}, pdf::align(pdf::Align::center, pdf::Align::end, label));
    }
    return page;
}

// A scene picture that covers the sheet, or the sheet less a white border when a bleed margin is
// set. Unlike numberedPage it leaves the theme's foreground alone, so crop marks stay, and it
// draws the page number as a badge on top of the picture.
pdf::PageSpec fullBleedImagePage(const PrintBuild& build, const pdf::ImageRef& image, int number,
                                 const pdfgeom::PdfPageFormat& format)
{
    pdf::PageSpec page = build.pageTheme(PrintBuild::withoutMargins(format));
    // The border is counted from the sheet's edge, so the bleed is added to the margin; without a
    // margin the picture runs out to the edge.
    const double inset = build.bleedMarginPt > 0 ? build.bleedMarginPt + build.bleedPt : 0;
    QList<pdf::NodePtr> layers{pdf::image(image, pdf::ImageFit::cover)};
    if (build.showPageNumbers) {
        const bool bleed = build.bleedPt > 0;
        // With bleed the badge is an opaque light patch with dark ink; without it, white ink on
        // black at 89/255, about 35 % opacity.
        const QColor fill = bleed ? QColor::fromRgbF(0.98f, 0.95f, 0.90f) : QColor(0, 0, 0, 89);
        const QColor ink = bleed ? QColor::fromRgbF(0.24f, 0.17f, 0.12f) : QColor(Qt::white);
        const pdf::NodePtr badge = pdf::background(
            fill,
            pdf::inset(pdf::Insets::symmetric(8, 2),
                       pdf::text(plainParagraph(QString::number(number), pdf::TextStyle{build.body.regular, 10, ink},
                                                pdf::TextAlign::center))),
            8);
        // Keeps the badge 8 pt above the bleed. With 3 mm bleed (about 8.5 pt) and no margin the
        // lift is about 16.5 pt. With a margin the inset is already larger than the bleed, the
        // difference is clamped to 0 and 8 pt above the picture's lower edge remain.
        const double lift = std::max(build.bleedPt - inset, 0.0) + 8;
        layers << pdf::inset(pdf::Insets{0, 0, 0, lift}, pdf::align(pdf::Align::center, pdf::Align::end, badge));
    }
    page.content = pdf::inset(pdf::Insets::all(inset), pdf::stack(layers));
    return page;
}

} // namespace

// Returns an empty array for a measuring run, whose result goes out through context.textCuts. A
// PdfError from fonts, pictures or pages ends the build and leaves as PdfBuildError; other
// exceptions pass through unchanged.
QByteArray writeInteriorPdf(const PdfBuildArgs& args, const PdfBuildOptions& options, const PdfBuildContext& context)
{
    try {
        const Project& project = args.project;
        // Resolves a stored name to a path; none when there is no resolver or no name, so callers
        // need not test either.
        const auto file = [&](const std::optional<QString>& name) -> std::optional<QString> {
            return args.fileForName && name ? args.fileForName(name) : std::nullopt;
        };
        PrintBuild build(context.settings);
        // Makes memoryImage flatten a PNG it reads from disk into a JPEG.
        build.opaqueImages = options.jpegQuality < 95 || options.bleedMm > 0;
        build.showPageNumbers = options.showPageNumbers;
        build.lineHeight = project.lineHeight;
        build.dropCap = project.dropCap;
        // For other languages the splitter stays empty.
        if (enumFromName<BookLanguage>(project.language) == BookLanguage::de)
            build.hyphenation = [](const QString& word) { return hyphenation::germanHyphenate(word); };
        // When the margin is switched off both values stay 0, which the page code tests to leave
        // the border away.
        if (project.bleedMarginActive) {
            build.bleedMarginPt = pdfgeom::mmToPt(project.bleedMarginMm);
            build.coverBleedMarginPt = pdfgeom::mmToPt(project.coverBleedMarginMm);
        }
        // A negative bleed counts as none, and crop marks need a bleed to stand in.
        build.bleedPt = pdfgeom::mmToPt(std::max(options.bleedMm, 0.0));
        build.cropMarks = options.cropMarks && options.bleedMm > 0;
        build.showFlourish = args.showFlourish;
        // Out-of-range shares are pulled to the nearest limit: 30 becomes 50 and 95 becomes 85.
        build.imageShare = std::clamp(args.combinedImageShare, 50, 85);
        build.flourishCount = 0;
        scenepage::prepareOrnaments(build, args.flourish, args.eggColorful);

        context.report(PdfBuildPhase::fonts, 0, 1);
        const BookFont bodyFont = enumFromName<BookFont>(project.fontFamily);
        // An empty special font means the body font; loadFonts then shares the faces instead of
        // loading them twice.
        const BookFont specialFont = project.specialPageFontFamily.isEmpty()
                                         ? bodyFont
                                         : enumFromName<BookFont>(project.specialPageFontFamily);
        build.loadFonts(bodyFont, specialFont);
        context.report(PdfBuildPhase::fonts, 1, 1);

        const pdfgeom::PdfPageFormat format =
            pdfgeom::resolveFormat(project, options.bleedMm, options.pageFormat, options.trimWidthMm, options.trimHeightMm);

        PrintImageRequest request;
        for (const Scene& scene : args.scenes) {
            const std::optional<QString> path = file(scene.imageFile);
            request.files << path;
            if (path) {
                // A picture far larger than it is shown would only make the file big.
                QImageReader header(*path);
                // The reader gives the size before rotation, while the limit needs the picture as
                // shown: 4000 x 3000 with a quarter turn becomes 3000 x 4000. The flag for 270
                // degrees contains the one for 90, so both turns are caught.
                QSize shown = header.size();
                if (header.transformation().testFlag(QImageIOHandler::TransformationRotate90))
                    shown.transpose();
                const int limit = pdfgeom::shownImageMaxPx(scene, format, options.imageDpi, build.imageShare, shown,
                                                           options.bleedMm > 0);
                // A file used by several scenes keeps its largest limit: 800 px in one and 1600 px
                // in another give 1600, so the bigger use stays sharp.
                request.perFileMaxPx[*path] = std::max(request.perFileMaxPx.value(*path, 0), limit);
            }
        }
        // These pictures get no limit of their own here, unless a scene shows the same file; the
        // request carries the page-sized maxPx besides.
        for (const auto* name : {&project.coverImageFile, &project.backCoverImageFile, &project.dedicationImageFile,
                                 &project.authorImageFile, &project.publisherImageFile})
            request.files << file(*name);
        if (options.publisherShowCovers && options.resolvePublisherCover)
            for (const PublisherEntry& e : options.publisherCatalogue)
                request.files << options.resolvePublisherCover(e.projectId);
        request.maxPx = pdfgeom::maxPxFor(format.widthPt, format.heightPt, options.imageDpi);
        request.quality = options.jpegQuality;
        // A measuring run sets neither pictures nor cover pages, so it skips this costly step. In
        // a full build it must come before the page loop, as memoryImage looks into the prepared
        // bytes first.
        if (!context.measureOnly) {
            build.prepared = preparePrintImages(request, *context.cache, context.resampler, [&](int done, int total) {
                context.report(PdfBuildPhase::images, done, total);
            });
            build.prepareCoverText(project, args.fileForName);
        }

        // Measuring needs the writer too: the text fits are read after a page has been rendered
        // into it.
        pdf::PdfWriter writer;
        writer.setMetadata(pdf::PdfMetadata{project.title, project.author});
        writer.setBleed(build.bleedPt);

        // Lets the plan count a picture only when its file exists on disk.
        const auto usable = [](const std::optional<QString>& path) { return path && QFileInfo(*path).isFile(); };
        InteriorPlanMarks marks;
        const QList<PlannedPdfPage> plan = planInteriorPages(args, options, usable, &marks);
        const int n = int(args.scenes.size());
        QList<PdfTextCut> cuts;
        const QString publisher = args.imprint.publisherName;
        // Starts below the first scene, so that scene 0 is reported too.
        int lastScene = -1;
        // Reports a scene when its first page comes up. Pages of scenes 0, 0, 1 report 0 and then
        // 1, since the second page does not exceed lastScene; pages without a scene carry a
        // negative index and report nothing.
        const auto progressBefore = [&](int index) {
            if (index == marks.scenesBegin)
                context.report(PdfBuildPhase::pages, 0, n);
            if (index < int(plan.size()) && plan[index].sceneIndex > lastScene) {
                lastScene = plan[index].sceneIndex;
                context.report(PdfBuildPhase::pages, lastScene, n);
            }
            if (index == marks.scenesEnd)
                context.report(PdfBuildPhase::pages, n, n);
        };
        for (int index = 0; index < plan.size(); ++index) {
            const PlannedPdfPage& planned = plan[index];
            progressBefore(index);
            pdf::PageSpec page;
            // The scene texts of one page add their fits here while it is composed; leftovers
            // would count towards the next page's cut.
            build.pageTextFits.clear();
            if (context.measureOnly && planned.sceneIndex < 0)
                continue; // no scene text on it
            if (planned.sceneIndex >= 0) {
                const Scene& scene = args.scenes[planned.sceneIndex];
                // The text boxes are the same with or without the picture.
                const pdf::ImageRef image =
                    context.measureOnly ? pdf::ImageRef() : build.memoryImage(file(scene.imageFile));
                switch (planned.kind) {
                case PageKind::sceneFullBleed:
                    page = fullBleedImagePage(build, image, planned.pageNumber, format);
                    break;
                case PageKind::sceneText:
                    page = numberedPage(build, scenepage::textBlock(build, scene.sceneText, scene.textAlign, true, true),
                                        planned.pageNumber, format);
                    break;
                case PageKind::sceneImage:
                    page = numberedPage(build, scenepage::imageBox(build, image), planned.pageNumber, format);
                    break;
                case PageKind::sceneContent:
                    page = numberedPage(build, scenepage::sceneContent(build, scene, image, planned.layout),
                                        planned.pageNumber, format);
                    break;
                // A scene page of a kind not handled above still takes up its sheet, as an empty
                // white page, so the following pages keep their places.
                default:
                    page = build.blankPage(format);
                    break;
                }
            } else {
                switch (planned.kind) {
                case PageKind::cover:
                    page = coverlayout::coverPage(build, project, args.fileForName, format, publisher);
                    break;
                case PageKind::backCover:
                    page = coverlayout::backCoverPage(build, project, args.fileForName, format, publisher);
                    break;
                case PageKind::dedication:
                    page = matterpages::dedicationPage(build, project, format,
                                                       scenepage::rasterizeSymbol(project.dedicationSymbol));
                    break;
                case PageKind::specialImage:
                    page = matterpages::specialImagePage(build, build.memoryImage(planned.imagePath), format);
                    break;
                case PageKind::imprint:
                    page = matterpages::imprintPage(build, project, args.imprint, format);
                    break;
                case PageKind::author:
                    page = matterpages::authorPage(build, project, args.fileForName, format, args.authorDetails,
                                                   args.authorBio);
                    break;
                case PageKind::publisher:
                    page = matterpages::publisherPage(build, options.publisherCatalogue, options.publisherHeading,
                                                      format, options.publisherShowCovers,
                                                      options.resolvePublisherCover,
                                                      build.memoryImage(planned.imagePath));
                    break;
                // Planned pages without a builder of their own come out blank here as well.
                default:
                    page = build.blankPage(format);
                    break;
                }
            }
            // Has to come before the fits are summed, because they are filled in by the drawing.
            pdf::renderPage(writer, page);
            if (planned.sceneIndex >= 0) {
                // index + 1 is the page's position in the document counted from 1;
                // planned.pageNumber is the number of the plan and can differ from it.
                PdfTextCut cut{index + 1, planned.pageNumber, planned.sceneIndex,
                               args.scenes[planned.sceneIndex].id, 0, 0};
                // A page may hold several texts: 300 of 300 and 200 of 450 characters add up to
                // 500 of 750. A page without scene text stays at 0 of 0.
                for (const auto& fit : std::as_const(build.pageTextFits)) {
                    cut.shownChars += fit->shownChars;
                    cut.totalChars += fit->totalChars;
                }
                if (cut.leftOutChars() > 0)
                    cuts << cut;
            }
        }
        // The loop stops before index plan.size(), so when the scenes are the last pages their end
        // mark is reached only by this call.
        progressBefore(int(plan.size()));
        // Called in full builds as well, and with an empty list when nothing was cut, so the
        // receiver can clear earlier results.
        if (context.textCuts)
            context.textCuts(cuts);
        if (context.measureOnly)
            return {};
        context.report(PdfBuildPhase::save, 0, 1);
        return writer.finish();
    } catch (const pdf::PdfError& e) {
        // Callers then have one error type to catch, with the message kept as it was.
        throw PdfBuildError(QString::fromUtf8(e.what()));
    }
}
