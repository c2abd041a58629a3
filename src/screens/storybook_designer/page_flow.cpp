/*
 * Turns a book and its scenes into a sequence of leaves and into page numbers per scene.
 * buildFlow() creates the leaves, pagingByScene() only the numbers; both count from 1 and number a
 * blank before, the scene's one or two pages and a blank after in that order. The two walks must
 * stay in step, or views would show different numbers for the same page.
 */
#include "screens/storybook_designer/page_flow.h"

#include "l10n/app_localizations.h"
#include "models/imprint_info.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "models/back_cover_text.h"
#include "models/dedication.h"
#include "models/scene_paging.h"

namespace designer {

QString ScenePaging::label(const AppLocalizations& texts) const
{
    // The hidden placeholder has a count of 0 and its first page means nothing, so it is sorted
    // out first.
    if (pageCount <= 0)
        return texts.sceneCardHidden();
    if (pageCount == 1)
        return texts.cinemaPageSingle(firstPage);
    return texts.cinemaPagesRange(firstPage, firstPage + 1);
}

// Meant for scenes that take one page. A collapsed layout wins over the stored one, which may
// still ask for a text or picture the scene lacks.
SceneLayout singlePageLayout(const Scene& scene)
{
    if (const std::optional<SceneLayout> collapsed = paging::collapsedSplitLayout(scene))
        return *collapsed;
    return enumFromName<SceneLayout>(scene.layout);
}

// Text of nothing but spaces counts as missing. A textOnly scene needs no picture and an imageOnly
// scene no text; other layouts need both.
bool sceneHasIssue(const Scene& scene)
{
    const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    const bool noImage = !scene.imageFile || scene.imageFile->isEmpty();
    return (layout != SceneLayout::textOnly && noImage)
        || (layout != SceneLayout::imageOnly && scene.sceneText.trimmed().isEmpty());
}

PageFlow buildFlow(const Project& book, const std::vector<Scene>& scenes, bool backCoverImageExists,
                   bool withPublisher)
{
    PageFlow flow;
    flow.cover.kind = LeafKind::cover;
    // These leaves carry no page number, so a dedication in front does not shift the scenes: the
    // first numbered leaf is still page 1.
    auto constant = [](LeafKind kind) {
        Leaf leaf;
        leaf.kind = kind;
        return leaf;
    };
    if (dedication::hasDedicationPage(book)) {
        if (dedication::dedicationOnEvenPage(book))
            flow.leaves.push_back(constant(LeafKind::blank));
        flow.leaves.push_back(constant(LeafKind::dedication));
    }
    int n = 1;
    auto numbered = [&](LeafKind kind, const Scene* scene, SceneLayout layout) {
        Leaf leaf;
        leaf.kind = kind;
        if (scene)
            leaf.scene = *scene;
        leaf.layout = layout;
        leaf.pageNumber = n++;
        flow.leaves.push_back(std::move(leaf));
    };
    for (const Scene& scene : scenes) {
        // Skipped before its blanks are looked at, so a hidden scene takes no numbers at all.
        if (scene.hidden)
            continue;
        if (scene.blankBefore)
            numbered(LeafKind::blank, nullptr, SceneLayout::imageOnly);
        if (paging::sceneSplitsIntoTwoPages(scene)) {
            // Both halves hold the same scene and differ in layout and number; the page mode
            // decides only which comes first.
            const bool textFirst = enumFromName<ScenePageMode>(scene.pageMode) == ScenePageMode::textThenImage;
            numbered(LeafKind::page, &scene, textFirst ? SceneLayout::textOnly : SceneLayout::imageOnly);
            numbered(LeafKind::page, &scene, textFirst ? SceneLayout::imageOnly : SceneLayout::textOnly);
        } else {
            numbered(LeafKind::page, &scene, singlePageLayout(scene));
        }
        if (scene.blankAfter)
            numbered(LeafKind::blank, nullptr, SceneLayout::imageOnly);
    }
    if (book.showImprint)
        flow.leaves.push_back(constant(LeafKind::imprint));
    if (book.showAuthorPage)
        flow.leaves.push_back(constant(LeafKind::authorPage));
    if (book.showPublisherPage && withPublisher)
        flow.leaves.push_back(constant(LeafKind::publisherPage));
    if (backCoverImageExists || !effectiveBackCoverText(book).isEmpty())
        flow.backCover = constant(LeafKind::backCover);
    return flow;
}

PageFlow buildFlow(BookEditorProvider& book, bool withPublisher)
{
    const bool backImage = book.covers().backCoverImage().has_value();
    return buildFlow(book.project(), book.scenes(), backImage, withPublisher);
}

// The flag is tested first, which spares copying the shelf and building the catalogue when the
// page is switched off.
bool designerHasPublisher(const Project& book, const std::vector<Project>& shelf)
{
    if (!book.showPublisherPage)
        return false;
    const QList<Project> books(shelf.begin(), shelf.end());
    return !buildPublisherCatalogue(books, book.id).isEmpty();
}

// Each given scene takes numbers, hidden or not, so the caller has to leave hidden ones out to
// match buildFlow(). Example: a first scene split in two with a blank before gets blank 1 and
// pages 2 and 3; the next scene starts at 4.
PagingMap pagingByScene(const std::vector<Scene>& scenes)
{
    PagingMap out;
    int n = 1;
    for (const Scene& scene : scenes) {
        ScenePaging p;
        if (scene.blankBefore)
            p.blankBeforePage = n++;
        p.firstPage = n;
        p.pageCount = paging::sceneSplitsIntoTwoPages(scene) ? 2 : 1;
        n += p.pageCount;
        if (scene.blankAfter)
            p.blankAfterPage = n++;
        out.insert(scene.id, p);
    }
    return out;
}

ScenePaging pagingOf(const PagingMap& paging, const QString& sceneId)
{
    return paging.value(sceneId, kHiddenScenePaging);
}

} // namespace designer
