/*
 * Chooses between a project's two cover measures and its page format; one measure alone, or a 0,
 * falls back to the format.
 */
#include "services/pod/cover_page_size.h"

#include "records/tables.h"

PageSizeMm coverPageMm(const Project& project)
{
    if (project.coverPageWidthMm && project.coverPageHeightMm && *project.coverPageWidthMm > 0
        && *project.coverPageHeightMm > 0)
        return {double(*project.coverPageWidthMm), double(*project.coverPageHeightMm)};
    return sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
}
