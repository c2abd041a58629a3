#pragma once

#include "models/book_setup.h"
#include "services/pdf/pdf_export_options.h"

#include <QList>
#include <functional>

/// One page of the interior as decided before anything is drawn.
struct PlannedPdfPage {
    enum class Kind {
        cover,
        backCover,
        blank,
        dedication,
        /// A dedication, author or publisher page drawn as one picture.
        specialImage,
        /// A scene's content block on a numbered page (`layout`).
        sceneContent,
        /// A scene's text alone on a page of its own.
        sceneText,
        /// A scene's image in the page's box.
        sceneImage,
        /// A scene's image over the whole page, bleed included.
        sceneFullBleed,
        imprint,
        author,
        publisher,
    };
    Kind kind = Kind::blank;
    /// Index into the build's scenes; -1 for pages of the book.
    int sceneIndex = -1;
    /// The printed number; 0 for pages without one.
    int pageNumber = 0;
    SceneLayout layout = SceneLayout::imageTopTextBottom;
    /// The picture of a special image page.
    std::optional<QString> imagePath;
    bool operator==(const PlannedPdfPage&) const = default;
};

/// Where the scene pages lie in a plan: [begin, end).
struct InteriorPlanMarks {
    int scenesBegin = 0;
    int scenesEnd = 0;
};

/// The page sequence of an interior build: covers, dedication, the scenes with
/// their numbers and blanks, matter pages, padding and closing covers.
/// `imageUsable` says whether a resolved file gives an image.
QList<PlannedPdfPage> planInteriorPages(const PdfBuildArgs& args, const PdfBuildOptions& options,
                                        const std::function<bool(const std::optional<QString>&)>& imageUsable,
                                        InteriorPlanMarks* marks = nullptr);
