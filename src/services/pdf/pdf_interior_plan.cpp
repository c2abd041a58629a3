/*
 * Decides the page sequence of an interior build as plain data, before any drawing. The list grows
 * in print order: opening covers, dedication, scene pages, closing matter, padding and closing
 * covers. Scene pages carry a scene index and advance a running number, while pages of the book
 * keep the defaults of -1 and 0. Closing covers are counted before the padding but appended after
 * it, so they stay the last pages.
 */
#include "services/pdf/pdf_interior_plan.h"

#include "services/pdf/pdf_interior_count.h"
#include "utils/pod_page_count.h"
#include "models/dedication.h"
#include "models/scene_paging.h"

using PageKind = PlannedPdfPage::Kind;

namespace {

PlannedPdfPage bookPage(PageKind kind, std::optional<QString> image = std::nullopt)
{
    PlannedPdfPage page;
    page.kind = kind;
    page.imagePath = std::move(image);
    return page;
}

} // namespace

QList<PlannedPdfPage> planInteriorPages(const PdfBuildArgs& args, const PdfBuildOptions& options,
                                        const std::function<bool(const std::optional<QString>&)>& imageUsable,
                                        InteriorPlanMarks* marks)
{
    const Project& project = args.project;
    // Gives no file when the name is unset or the build has no resolver, so imageUsable has to
    // accept an empty optional.
    const auto file = [&](const std::optional<QString>& name) -> std::optional<QString> {
        return args.fileForName && name ? args.fileForName(name) : std::nullopt;
    };
    // forceBackCover replaces the content test alone; includeBackCover must still be set for a
    // back cover to appear.
    const bool hasBack = options.forceBackCover || bookHasBackCover(project);
    const bool backAtStart = options.includeBackCover && options.backCoverAtStart && hasBack;
    const bool backAtEnd = options.includeBackCover && !options.backCoverAtStart && hasBack;
    const bool coverAtEnd = options.includeCover && options.coverAtEnd;
    const double bleedMarginPt = project.bleedMarginActive ? project.bleedMarginMm * 72.0 / 25.4 : 0.0;
    const bool pageHasBleed = options.bleedMm > 0 || bleedMarginPt > 0;

    QList<PlannedPdfPage> pages;
    if (options.includeCover && !options.coverAtEnd)
        pages << bookPage(PageKind::cover);
    if (backAtStart)
        pages << bookPage(PageKind::backCover);
    if (dedication::hasDedicationPage(project)) {
        if (dedication::dedicationOnEvenPage(project))
            pages << bookPage(PageKind::blank);
        const std::optional<QString> picture = file(project.dedicationImageFile);
        if (project.dedicationUseImage && imageUsable(picture))
            pages << bookPage(PageKind::specialImage, picture);
        else
            pages << bookPage(PageKind::dedication);
    }

    // Taken after the front pages, so it equals their number: a cover and a dedication with its
    // blank give 3.
    if (marks)
        marks->scenesBegin = int(pages.size());
    int number = 1;
    for (int i = 0; i < args.scenes.size(); ++i) {
        const Scene& scene = args.scenes[i];
        // Appends a page for the current scene and moves the number on. If the first scene has a
        // blank before it, the blank takes 1 unprinted and the scene's next page prints 2.
        const auto numbered = [&](PageKind kind, SceneLayout layout = SceneLayout::imageTopTextBottom) {
            PlannedPdfPage page;
            page.kind = kind;
            page.sceneIndex = i;
            // Blank pages advance the numbering but print no number.
            page.pageNumber = kind == PageKind::blank ? 0 : number;
            ++number;
            page.layout = layout;
            pages << page;
        };
        const bool hasImage = imageUsable(file(scene.imageFile));
        const bool fullBleed = pageHasBleed && hasImage;
        const PageKind imagePage = fullBleed ? PageKind::sceneFullBleed : PageKind::sceneImage;
        if (scene.blankBefore)
            numbered(PageKind::blank);
        const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
        const ScenePageMode mode = enumFromName<ScenePageMode>(scene.pageMode);
        if (mode == ScenePageMode::combined) {
            // Without a bleed or a usable picture, an image-only scene is still planned as a
            // content page with its layout.
            if (fullBleed && layout == SceneLayout::imageOnly)
                numbered(PageKind::sceneFullBleed);
            else
                numbered(PageKind::sceneContent, layout);
        } else if (paging::sceneSplitsIntoTwoPages(scene)) {
            // The split follows the stored file name, so a missing file still
            // gives two pages (the image page then shows its placeholder).
            if (mode == ScenePageMode::textThenImage) {
                numbered(PageKind::sceneText);
                numbered(imagePage);
            } else {
                numbered(imagePage);
                numbered(PageKind::sceneText);
            }
        } else {
            // A split mode that doesn't give two pages falls back to one page; the scene's own
            // layout counts when no collapsed one is returned.
            const SceneLayout single = paging::collapsedSplitLayout(scene).value_or(layout);
            if (single == SceneLayout::imageOnly)
                numbered(imagePage);
            else if (single == SceneLayout::textOnly)
                numbered(PageKind::sceneText);
            else
                numbered(PageKind::sceneContent, single);
        }
        if (scene.blankAfter)
            numbered(PageKind::blank);
    }

    if (marks)
        marks->scenesEnd = int(pages.size());
    if (project.showImprint)
        pages << bookPage(PageKind::imprint);
    if (project.showAuthorPage) {
        const std::optional<QString> picture = file(project.authorImageFile);
        if (project.authorUseImage && imageUsable(picture))
            pages << bookPage(PageKind::specialImage, picture);
        else
            pages << bookPage(PageKind::author);
    }
    // An unusable background drops just the picture, not the page.
    if (project.showPublisherPage && !options.publisherCatalogue.isEmpty()) {
        const std::optional<QString> background =
            project.publisherUseImage ? file(project.publisherImageFile) : std::nullopt;
        pages << bookPage(PageKind::publisher, imageUsable(background) ? background : std::nullopt);
    }

    // The closing covers are counted here though not yet appended, so the padding goes in front of
    // them. With 22 pages listed and a back cover to come, written is 23; a target of 24 adds one
    // blank, and the back cover becomes page 24.
    const int written = int(pages.size()) + (coverAtEnd ? 1 : 0) + (backAtEnd ? 1 : 0);
    const int target = padPageCount(written, options.padToPages, options.pageMultiple);
    for (int i = written; i < target; ++i)
        pages << bookPage(PageKind::blank);
    if (coverAtEnd)
        pages << bookPage(PageKind::cover);
    if (backAtEnd)
        pages << bookPage(PageKind::backCover);
    return pages;
}
