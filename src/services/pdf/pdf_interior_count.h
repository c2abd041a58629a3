#pragma once

#include <QList>

struct Project;
struct Scene;

/// Which optional pages the interior count includes.
struct InteriorCountOptions {
    bool hasPublisherPage = false;
    bool includeBackCover = true;
    bool includeCover = false;
};

/// True when the book has a back-cover image file or a blurb.
bool bookHasBackCover(const Project& project);

/// The pages an interior build writes before padding: covers, dedication (with
/// its blank page), every scene's pages and blanks, imprint, author and
/// publisher pages.
int interiorPageCount(const Project& project, const QList<Scene>& scenes, const InteriorCountOptions& options = {});
