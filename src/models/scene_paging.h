#pragma once

#include "models/book_setup.h"

#include <QString>
#include <optional>

struct Scene;
struct Project;

/// Whether a scene fills one page or two, so that designer, PDF, EPUB and
/// cinema count pages alike.
namespace paging {

/// True when the page mode is a two-page mode and the scene has both text and image.
bool splitsIntoTwoPages(const QString& pageMode, bool hasImage, bool hasText);
bool sceneSplitsIntoTwoPages(const Scene& scene);
/// Layout of a scene whose two-page mode collapsed to one page; none when no override applies.
std::optional<SceneLayout> collapsedSplitLayout(const Scene& scene);
/// Page width over height of the book's format; 1 for a height of 0 or less.
double pageAspectOf(const Project& project);

} // namespace paging
