/*
 * Adds up interior pages from the project's flags and the scenes, without building a page list.
 */
#include "services/pdf/pdf_interior_count.h"

#include "records/tables.h"
#include "models/back_cover_text.h"
#include "models/dedication.h"
#include "models/scene_paging.h"

bool bookHasBackCover(const Project& project)
{
    return project.backCoverImageFile.has_value() || !effectiveBackCoverText(project).isEmpty();
}

int interiorPageCount(const Project& project, const QList<Scene>& scenes, const InteriorCountOptions& options)
{
    int pages = options.includeCover ? 1 : 0;
    if (dedication::hasDedicationPage(project))
        pages += dedication::dedicationOnEvenPage(project) ? 2 : 1;
    // A scene gives one page at least and four at most: a split scene with a blank on both sides
    // counts 1 + 1 + 1 + 1.
    for (const Scene& scene : scenes) {
        pages += 1;
        pages += scene.blankBefore ? 1 : 0;
        pages += scene.blankAfter ? 1 : 0;
        pages += paging::sceneSplitsIntoTwoPages(scene) ? 1 : 0;
    }
    pages += project.showImprint ? 1 : 0;
    pages += project.showAuthorPage ? 1 : 0;
    // The publisher page needs both the project's flag and the caller's word that there is one.
    pages += project.showPublisherPage && options.hasPublisherPage ? 1 : 0;
    pages += options.includeBackCover && bookHasBackCover(project) ? 1 : 0;
    return pages;
}
