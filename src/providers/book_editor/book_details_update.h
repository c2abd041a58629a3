#pragma once

#include "models/book_setup.h"
#include "models/book_status.h"
#include "models/prompt_choices.h"
#include "utils/date_time.h"
#include "utils/value.h"

#include <QString>
#include <optional>

struct Project;

/// The book settings one `updateBookDetails` call changes. A field left
/// unset keeps the stored column. The `Value<std::optional<…>>` fields are
/// the nullable columns: absent keeps, a given number is written, and a
/// given none empties the column. Enum fields cannot empty their column.
struct BookDetailsUpdate {
    // Book and story.
    std::optional<QString> title, subtitle, author, summary, setting, plot, stylePrompt, isbn, podSku;
    /// An earlier non-blank story is kept as a story version before it is replaced.
    std::optional<QString> sourceStory;
    Value<std::optional<qint64>> maxPages, minWords, maxWords;
    std::optional<BookStatus> status;
    std::optional<TextStatus> textStatus;
    std::optional<BookFormat> bookFormat;
    std::optional<BookLanguage> language;
    Value<std::optional<DateTime>> publishedAt;

    // Illustration setup.
    std::optional<ColorMode> colorMode;
    std::optional<ImageAspect> imageAspect;
    std::optional<ImageResolution> imageResolution;

    // Interior layout and print geometry.
    std::optional<BookFont> font, specialFont;
    std::optional<double> lineHeight, bleedMarginMm, coverBleedMarginMm;
    std::optional<bool> dropCap, showPageNumbers, bleedMarginActive;
    std::optional<QString> pageFormat;
    Value<std::optional<qint64>> customWidthMm, customHeightMm, coverPageWidthMm, coverPageHeightMm, spineWidthMm;

    // Front cover.
    std::optional<bool> coverShowTitle, coverShowAuthor, coverShowPublisher, coverTextShadow, coverTextInImage;
    std::optional<qint64> coverTitleCell, coverAuthorCell, coverPublisherCell, coverIsbnCell, coverSubtitleCell;
    std::optional<QString> coverColor, coverTitleAlign, coverTemplate, coverLettering, coverTextColor, coverTitleFont,
        coverSceneChoices;
    std::optional<double> coverScrim;
    std::optional<CoverTitlePosition> coverTitlePosition;
    std::optional<ImageFitMode> coverFit;

    // Back cover.
    std::optional<bool> backCoverShowMeta, backCoverShowIsbnBarcode, backCoverShowAuthor, backCoverShowPublisher,
        backCoverUseCover, backCoverTextShadow, backCoverTextInImage;
    std::optional<qint64> backCoverTitleCell, backCoverBlurbCell, backCoverAuthorCell, backCoverPublisherCell,
        backCoverIsbnCell, backCoverUrlCell, backCoverBarcodeCell, backCoverAgeCell, backCoverQrCell, backCoverLogoCell,
        backCoverSeriesCell, backCoverQuoteCell;
    std::optional<QString> backCoverTemplate, backCoverTextAlign, backCoverBlurb, backCoverTextColor, backCoverTextFont,
        backCoverSceneChoices, backCoverAgeText, backCoverQrUrl, backCoverSeriesText, backCoverQuoteText,
        backCoverPriceAddon, backCoverLettering;
    std::optional<double> backCoverScrim;
    std::optional<ImageFitMode> backCoverFit;
    Value<std::optional<QString>> backCoverLogoFile;

    // Spine.
    std::optional<bool> spineShowTitle, spineShowAuthor, spineShowPublisher;
    std::optional<QString> spineTitleAlign, spineAuthorAlign, spinePublisherAlign, spineTextColor, spineFontFamily;

    // Front and back matter.
    std::optional<bool> showAuthorPage, showDedication, showImprint, showPublisherPage, listedInPublisher;
    std::optional<QString> authorBioAlign, authorPhotoPosition, dedicationText, dedicationSymbol, dedicationPageSide,
        edition, printedIn, publisherFormatLabel, publisherYear, publisherPrompt;
    /// The book's position on the publisher programme page.
    std::optional<qint64> publisherOrder;
};

namespace bookrules {

/// The book row with every given setting of `update` applied: plain values
/// as given, `status`, `language` and the other enums by name, `textStatus`
/// and `bookFormat` by their position. Columns not named are left alone.
void applyBookDetails(Project& project, const BookDetailsUpdate& update);

/// Whether replacing `storedStory` by the given story first keeps the stored
/// one as a story version: only a changed, non-blank stored story is kept.
bool keepsStoryVersion(const QString& storedStory, const std::optional<QString>& newStory);

} // namespace bookrules
