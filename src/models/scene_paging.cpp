/*
 * Works out from a scene's page mode, image file and text whether it takes two pages, and which
 * one-page layout replaces a two-page mode that lacks one half. Nothing is stored; every answer is
 * computed from the record passed in.
 */
#include "models/scene_paging.h"

#include "records/tables.h"

namespace paging {

bool splitsIntoTwoPages(const QString& pageMode, bool hasImage, bool hasText)
{
    return enumFromName<ScenePageMode>(pageMode) != ScenePageMode::combined && hasImage && hasText;
}

bool sceneSplitsIntoTwoPages(const Scene& scene)
{
    // Text made only of white space counts as no text.
    return splitsIntoTwoPages(scene.pageMode, scene.imageFile.has_value(),
                              !scene.sceneText.trimmed().isEmpty());
}

std::optional<SceneLayout> collapsedSplitLayout(const Scene& scene)
{
    if (enumFromName<ScenePageMode>(scene.pageMode) == ScenePageMode::combined)
        return std::nullopt;
    const bool hasImage = scene.imageFile.has_value();
    const bool hasText = !scene.sceneText.trimmed().isEmpty();
    if (hasImage && hasText)
        return std::nullopt;
    if (hasImage)
        return SceneLayout::imageOnly;
    if (hasText)
        return SceneLayout::textOnly;
    // With neither half present there is nothing to choose by, so the scene keeps its own layout.
    return enumFromName<SceneLayout>(scene.layout);
}

double pageAspectOf(const Project& project)
{
    const PageSizeMm size =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    return size.height > 0 ? size.width / size.height : 1.0;
}

} // namespace paging
