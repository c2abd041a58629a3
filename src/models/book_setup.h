#pragma once

#include "models/enum_names.h"

#include <QString>
#include <optional>

// Vocabulary of a book's setup: page format, language, illustration
// resolution and aspect, colour mode, font, book format and the page, text
// and cover arrangements. Every enum is stored by its value name, except
// BookFormat, which the book row keeps as its index.

/// Page format of the printed book (book column `page_format`).
#define BILVARO_PDF_FORMAT_VALUES(X)                                                               \
    X(square) X(childrensBook) X(a4) X(a4Landscape) X(a5) X(a5Landscape) X(a6) X(a6Landscape)     \
        X(luluSquare75) X(luluSquare85) X(luluLandscape9x7) X(luluLandscape11x85)                 \
            X(epubliSquare) X(custom)
BILVARO_ENUM(PdfFormat, square, BILVARO_PDF_FORMAT_VALUES)
#undef BILVARO_PDF_FORMAT_VALUES

/// Language of the book text (book column `language`).
#define BILVARO_BOOK_LANGUAGE_VALUES(X) X(de) X(en)
BILVARO_ENUM(BookLanguage, de, BILVARO_BOOK_LANGUAGE_VALUES)
#undef BILVARO_BOOK_LANGUAGE_VALUES

/// Quality class of generated illustrations (book column `image_resolution`).
#define BILVARO_IMAGE_RESOLUTION_VALUES(X) X(draft) X(standard) X(high)
BILVARO_ENUM(ImageResolution, standard, BILVARO_IMAGE_RESOLUTION_VALUES)
#undef BILVARO_IMAGE_RESOLUTION_VALUES

/// Aspect of generated illustrations (book and scene column `image_aspect`).
#define BILVARO_IMAGE_ASPECT_VALUES(X)                                                             \
    X(square) X(portrait) X(landscape) X(widescreen) X(cinematic) X(halfLandscape)                \
        X(halfPortrait) X(luluLandscape) X(dinLandscape) X(dinPortrait)
BILVARO_ENUM(ImageAspect, square, BILVARO_IMAGE_ASPECT_VALUES)
#undef BILVARO_IMAGE_ASPECT_VALUES

/// Colour of the illustrations (book column `color_mode`).
#define BILVARO_COLOR_MODE_VALUES(X) X(color) X(blackWhite)
BILVARO_ENUM(ColorMode, color, BILVARO_COLOR_MODE_VALUES)
#undef BILVARO_COLOR_MODE_VALUES

/// Text font of the book (book columns `font_family`, `special_page_font_family`).
#define BILVARO_BOOK_FONT_VALUES(X)                                                                \
    X(nunito) X(comicNeue) X(patrickHand) X(andika) X(shortStack) X(indieFlower) X(gochiHand)     \
        X(architectsDaughter) X(ptSerif) X(specialElite) X(courierPrime) X(cutiveMono)
BILVARO_ENUM(BookFont, nunito, BILVARO_BOOK_FONT_VALUES)
#undef BILVARO_BOOK_FONT_VALUES

/// Kind of book by age group, with presets; stored by index (`book_format`).
#define BILVARO_BOOK_FORMAT_VALUES(X) X(pappbuch) X(bilderbuch) X(erstlesebuch) X(kapitelbuch) X(frei)
BILVARO_ENUM(BookFormat, frei, BILVARO_BOOK_FORMAT_VALUES)
#undef BILVARO_BOOK_FORMAT_VALUES

/// Arrangement of text and image on a scene's page (scene column `layout`).
#define BILVARO_SCENE_LAYOUT_VALUES(X)                                                             \
    X(imageTopTextBottom) X(imageBottomTextTop) X(imageLeftTextRight) X(imageRightTextLeft)       \
        X(imageFloatLeft) X(imageFloatRight) X(textOverlay) X(imageOnly) X(textOnly)
BILVARO_ENUM(SceneLayout, imageTopTextBottom, BILVARO_SCENE_LAYOUT_VALUES)
#undef BILVARO_SCENE_LAYOUT_VALUES

/// How a scene is spread over pages (scene column `page_mode`).
#define BILVARO_SCENE_PAGE_MODE_VALUES(X) X(combined) X(textThenImage) X(imageThenText)
BILVARO_ENUM(ScenePageMode, combined, BILVARO_SCENE_PAGE_MODE_VALUES)
#undef BILVARO_SCENE_PAGE_MODE_VALUES

/// Kind of page a scene stands for (scene column `page_type`).
#define BILVARO_SCENE_PAGE_TYPE_VALUES(X)                                                          \
    X(normal) X(opener) X(dedication) X(chapter) X(interstitial) X(finale) X(publisherProgram)    \
        X(imprint) X(authorBio)
BILVARO_ENUM(ScenePageType, normal, BILVARO_SCENE_PAGE_TYPE_VALUES)
#undef BILVARO_SCENE_PAGE_TYPE_VALUES

/// Alignment of a scene's text (scene column `text_align`).
#define BILVARO_SCENE_TEXT_ALIGN_VALUES(X) X(left) X(center) X(right) X(justify)
BILVARO_ENUM(SceneTextAlign, left, BILVARO_SCENE_TEXT_ALIGN_VALUES)
#undef BILVARO_SCENE_TEXT_ALIGN_VALUES

/// Vertical place of the title on the cover (book column `cover_title_position`).
#define BILVARO_COVER_TITLE_POSITION_VALUES(X) X(top) X(center) X(bottom)
BILVARO_ENUM(CoverTitlePosition, top, BILVARO_COVER_TITLE_POSITION_VALUES)
#undef BILVARO_COVER_TITLE_POSITION_VALUES

/// Arrangement of the back cover (book column `back_cover_layout`).
#define BILVARO_BACK_COVER_LAYOUT_VALUES(X) X(textTop) X(imageTop) X(textOnly) X(imageOnly)
BILVARO_ENUM(BackCoverLayout, textTop, BILVARO_BACK_COVER_LAYOUT_VALUES)
#undef BILVARO_BACK_COVER_LAYOUT_VALUES

// --- PdfFormat -------------------------------------------------------------

/// Width and height of a page in millimetres.
struct PageSizeMm {
    double width = 0;
    double height = 0;
    bool operator==(const PageSizeMm&) const = default;
};

/// Name of the format in the print-service format list.
QString label(PdfFormat format);
/// The print service's trim-size code ("0827X1169"), absent for formats it does not print.
std::optional<QString> luluSizeCode(PdfFormat format);
/// Page size; `custom` takes the book's custom sizes, 200 mm each when absent.
PageSizeMm sizeMm(PdfFormat format, std::optional<qint64> customWidthMm = std::nullopt,
                  std::optional<qint64> customHeightMm = std::nullopt);
/// "21 × 29,7 cm"; the empty text for `custom`.
QString sizeLabelCm(PdfFormat format, std::optional<qint64> customWidthMm = std::nullopt,
                    std::optional<qint64> customHeightMm = std::nullopt);
/// True when the print service has a trim size for the format.
bool isLuluReady(PdfFormat format);

// --- Other setup enums -------------------------------------------------------

QString label(BookLanguage language);

/// "Standard (1K · mittlere Qualität)".
QString label(ImageResolution resolution);
/// The label up to the first " (" ("Standard").
QString shortLabel(ImageResolution resolution);
/// Quality parameter of the image service ("low", "medium", "high").
QString apiQuality(ImageResolution resolution);
/// Estimated price of one image in US dollars.
double usdPerImage(ImageResolution resolution);

QString label(ImageAspect aspect);
/// Pixel size requested from the image service ("1024x1536").
QString imageSizeString(ImageAspect aspect, ImageResolution resolution);

QString label(ColorMode mode);
/// The phrase the image prompts use for the colour mode.
QString promptPhrase(ColorMode mode);

QString label(BookFont font);
/// Font family name used on screen.
QString family(BookFont font);
/// TrueType files among the application assets; `boldAsset` repeats the
/// regular file for fonts without a bold cut.
QString regularAsset(BookFont font);
QString boldAsset(BookFont font);

// --- BookFormat ------------------------------------------------------------

/// Reads a stored `book_format`; an absent value or an index outside 0 … 4 gives `frei`.
BookFormat bookFormatFromIndex(std::optional<qint64> index);
/// The index stored for a book format; an absent format is stored as `frei`.
qint64 bookFormatIndex(std::optional<BookFormat> format);

QString label(BookFormat format);
QString ageRange(BookFormat format);
/// Name of the icon in the UI's icon font.
QString icon(BookFormat format);
QString description(BookFormat format);
std::optional<int> maxPages(BookFormat format);
std::optional<int> minWords(BookFormat format);
std::optional<int> maxWords(BookFormat format);
std::optional<int> minWordsPerScene(BookFormat format);
std::optional<int> maxWordsPerScene(BookFormat format);
std::optional<ImageAspect> imageAspect(BookFormat format);
/// Audience description handed to the story analysis; empty for `frei`.
QString audienceHint(BookFormat format);
/// False for `frei` only.
bool hasPresets(BookFormat format);

/// The setup fields a book format's presets fill in (wizard, book properties).
struct BookFormatPresetFields {
    std::optional<int> maxPages;
    std::optional<int> minWords;
    std::optional<int> maxWords;
    ImageAspect imageAspect = ImageAspect::square;
    bool operator==(const BookFormatPresetFields&) const = default;
};

/// Sets every field for which the format has a preset; `frei` changes nothing.
BookFormatPresetFields applyPresets(BookFormat format, BookFormatPresetFields fields);

// --- Page, text and cover arrangements -----------------------------------------

QString label(SceneLayout layout);
QString label(ScenePageMode mode);
QString label(ScenePageType type);
/// Name of the icon in the UI's icon font.
QString icon(ScenePageType type);
QString label(SceneTextAlign align);
QString label(CoverTitlePosition position);
QString label(BackCoverLayout layout);

// --- Sizes -------------------------------------------------------------------

/// Size text for an image request keeping the ratio width : height; the long
/// edge is `longEdge`, the short edge a multiple of 16 within 256 … longEdge.
/// Non-positive sides give "1024x1024".
QString apiSizeString(int width, int height, int longEdge = 1536);

/// A millimetre value with a decimal comma: "3" when whole, else one decimal ("3,5").
QString formatMm(double value);
