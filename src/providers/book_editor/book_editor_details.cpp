// The book's own settings: one call, one save of the book row.

#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_internal.h"

#include "data/repository_executor.h"
#include "models/enum_names.h"

namespace {

// Applies a partial update of a book's settings to its row, so that a caller states only what
// should change. Four small templates decide what an omitted field, a cleared field or an enum
// does to its column, and applyBookDetails runs them over the row. The controller hands that work
// to the session as one write, which runs later against the stored row. Inside that write the old
// source story is compared first, because applying the update overwrites the text that would be
// kept as a version.
template <class T>
void keepOrSet(T& column, const std::optional<T>& given)
{
    if (given)
        column = *given;
}

// Serves columns that may be empty, where leaving alone and emptying need different signals. The
// outer Value tells whether the field was given at all, the inner optional what it becomes. With a
// column at 40, a field that is not present leaves 40, a present nullopt empties the column, and a
// present 60 makes it 60.
template <class T>
void keepOrClear(std::optional<T>& column, const Value<std::optional<T>>& given)
{
    // Testing the inner value instead would make it impossible to clear a column, since a given
    // nullopt would look the same as an omitted field.
    if (given.present())
        column = given.value();
}

// For enum columns stored as text. The row keeps what enumName returns, so a changed name in the
// enum tables no longer matches rows already saved. An omitted field leaves the column as it is;
// there is no way to clear it through this helper.
template <class E>
void setEnumName(QString& column, const std::optional<E>& given)
{
    if (given)
        column = enumName(*given);
}

// For enum columns stored as a number. The row keeps the result of enumIndex, so existing rows
// depend on those positions staying the same.
template <class E>
void setEnumPosition(qint64& column, const std::optional<E>& given)
{
    if (given)
        column = enumIndex(*given);
}

} // namespace

namespace bookrules {

// Copies the given fields onto p and leaves the others untouched, so an update with nothing set
// changes nothing. It works in memory only; the caller has to save the row. A new setting needs
// its own line here, otherwise the value in the update is silently dropped. The helper follows
// from the column: optional columns go through keepOrClear, enum columns through one of the two
// enum helpers, and the rest through keepOrSet.
void applyBookDetails(Project& p, const BookDetailsUpdate& u)
{
    keepOrSet(p.title, u.title);
    keepOrSet(p.subtitle, u.subtitle);
    keepOrSet(p.author, u.author);
    keepOrSet(p.summary, u.summary);
    keepOrSet(p.setting, u.setting);
    keepOrSet(p.plot, u.plot);
    keepOrSet(p.stylePrompt, u.stylePrompt);
    keepOrSet(p.isbn, u.isbn);
    keepOrSet(p.podSku, u.podSku);
    keepOrSet(p.sourceStory, u.sourceStory);
    // The page and word limits can be taken away again, hence the clearing helper. Nothing here
    // compares minWords with maxWords, so a caller that changes one of them must see to the pair
    // itself.
    keepOrClear(p.maxPages, u.maxPages);
    keepOrClear(p.minWords, u.minWords);
    keepOrClear(p.maxWords, u.maxWords);
    setEnumName(p.status, u.status);
    // textStatus and bookFormat are numeric columns, unlike status and language beside them, which
    // hold names. Swapping the two enum helpers would put the wrong kind of value into the row.
    setEnumPosition(p.textStatus, u.textStatus);
    setEnumPosition(p.bookFormat, u.bookFormat);
    setEnumName(p.language, u.language);
    keepOrClear(p.publishedAt, u.publishedAt);

    setEnumName(p.colorMode, u.colorMode);
    setEnumName(p.imageAspect, u.imageAspect);
    setEnumName(p.imageResolution, u.imageResolution);

    setEnumName(p.fontFamily, u.font);
    setEnumName(p.specialPageFontFamily, u.specialFont);
    keepOrSet(p.lineHeight, u.lineHeight);
    keepOrSet(p.bleedMarginMm, u.bleedMarginMm);
    keepOrSet(p.coverBleedMarginMm, u.coverBleedMarginMm);
    keepOrSet(p.dropCap, u.dropCap);
    keepOrSet(p.showPageNumbers, u.showPageNumbers);
    keepOrSet(p.bleedMarginActive, u.bleedMarginActive);
    keepOrSet(p.pageFormat, u.pageFormat);
    // The custom, cover and spine measures are optional columns, so a given nullopt removes a
    // measure, which is not the same as storing zero.
    keepOrClear(p.customWidthMm, u.customWidthMm);
    keepOrClear(p.customHeightMm, u.customHeightMm);
    keepOrClear(p.coverPageWidthMm, u.coverPageWidthMm);
    keepOrClear(p.coverPageHeightMm, u.coverPageHeightMm);
    keepOrClear(p.spineWidthMm, u.spineWidthMm);

    keepOrSet(p.coverShowTitle, u.coverShowTitle);
    keepOrSet(p.coverShowAuthor, u.coverShowAuthor);
    keepOrSet(p.coverShowPublisher, u.coverShowPublisher);
    keepOrSet(p.coverTextShadow, u.coverTextShadow);
    keepOrSet(p.coverTextInImage, u.coverTextInImage);
    keepOrSet(p.coverTitleCell, u.coverTitleCell);
    keepOrSet(p.coverAuthorCell, u.coverAuthorCell);
    keepOrSet(p.coverPublisherCell, u.coverPublisherCell);
    keepOrSet(p.coverIsbnCell, u.coverIsbnCell);
    keepOrSet(p.coverSubtitleCell, u.coverSubtitleCell);
    keepOrSet(p.coverColor, u.coverColor);
    keepOrSet(p.coverTitleAlign, u.coverTitleAlign);
    keepOrSet(p.coverTemplate, u.coverTemplate);
    keepOrSet(p.coverLettering, u.coverLettering);
    keepOrSet(p.coverTextColor, u.coverTextColor);
    keepOrSet(p.coverTitleFont, u.coverTitleFont);
    keepOrSet(p.coverSceneChoices, u.coverSceneChoices);
    keepOrSet(p.coverScrim, u.coverScrim);
    setEnumName(p.coverTitlePosition, u.coverTitlePosition);
    setEnumName(p.coverFit, u.coverFit);

    keepOrSet(p.backCoverShowMeta, u.backCoverShowMeta);
    keepOrSet(p.backCoverShowIsbnBarcode, u.backCoverShowIsbnBarcode);
    keepOrSet(p.backCoverShowAuthor, u.backCoverShowAuthor);
    keepOrSet(p.backCoverShowPublisher, u.backCoverShowPublisher);
    keepOrSet(p.backCoverUseCover, u.backCoverUseCover);
    keepOrSet(p.backCoverTextShadow, u.backCoverTextShadow);
    keepOrSet(p.backCoverTextInImage, u.backCoverTextInImage);
    keepOrSet(p.backCoverTitleCell, u.backCoverTitleCell);
    keepOrSet(p.backCoverBlurbCell, u.backCoverBlurbCell);
    keepOrSet(p.backCoverAuthorCell, u.backCoverAuthorCell);
    keepOrSet(p.backCoverPublisherCell, u.backCoverPublisherCell);
    keepOrSet(p.backCoverIsbnCell, u.backCoverIsbnCell);
    keepOrSet(p.backCoverUrlCell, u.backCoverUrlCell);
    keepOrSet(p.backCoverBarcodeCell, u.backCoverBarcodeCell);
    keepOrSet(p.backCoverAgeCell, u.backCoverAgeCell);
    keepOrSet(p.backCoverQrCell, u.backCoverQrCell);
    keepOrSet(p.backCoverLogoCell, u.backCoverLogoCell);
    keepOrSet(p.backCoverSeriesCell, u.backCoverSeriesCell);
    keepOrSet(p.backCoverQuoteCell, u.backCoverQuoteCell);
    keepOrSet(p.backCoverTemplate, u.backCoverTemplate);
    keepOrSet(p.backCoverTextAlign, u.backCoverTextAlign);
    keepOrSet(p.backCoverBlurb, u.backCoverBlurb);
    keepOrSet(p.backCoverTextColor, u.backCoverTextColor);
    keepOrSet(p.backCoverTextFont, u.backCoverTextFont);
    keepOrSet(p.backCoverSceneChoices, u.backCoverSceneChoices);
    keepOrSet(p.backCoverAgeText, u.backCoverAgeText);
    keepOrSet(p.backCoverQrUrl, u.backCoverQrUrl);
    keepOrSet(p.backCoverSeriesText, u.backCoverSeriesText);
    keepOrSet(p.backCoverQuoteText, u.backCoverQuoteText);
    keepOrSet(p.backCoverPriceAddon, u.backCoverPriceAddon);
    keepOrSet(p.backCoverLettering, u.backCoverLettering);
    keepOrSet(p.backCoverScrim, u.backCoverScrim);
    setEnumName(p.backCoverFit, u.backCoverFit);
    // The logo file is the one back cover field here that can be emptied; the texts around it are
    // emptied by giving an empty string.
    keepOrClear(p.backCoverLogoFile, u.backCoverLogoFile);

    keepOrSet(p.spineShowTitle, u.spineShowTitle);
    keepOrSet(p.spineShowAuthor, u.spineShowAuthor);
    keepOrSet(p.spineShowPublisher, u.spineShowPublisher);
    keepOrSet(p.spineTitleAlign, u.spineTitleAlign);
    keepOrSet(p.spineAuthorAlign, u.spineAuthorAlign);
    keepOrSet(p.spinePublisherAlign, u.spinePublisherAlign);
    keepOrSet(p.spineTextColor, u.spineTextColor);
    keepOrSet(p.spineFontFamily, u.spineFontFamily);

    keepOrSet(p.showAuthorPage, u.showAuthorPage);
    keepOrSet(p.showDedication, u.showDedication);
    keepOrSet(p.showImprint, u.showImprint);
    keepOrSet(p.showPublisherPage, u.showPublisherPage);
    keepOrSet(p.listedInPublisher, u.listedInPublisher);
    keepOrSet(p.authorBioAlign, u.authorBioAlign);
    keepOrSet(p.authorPhotoPosition, u.authorPhotoPosition);
    keepOrSet(p.dedicationText, u.dedicationText);
    keepOrSet(p.dedicationSymbol, u.dedicationSymbol);
    keepOrSet(p.dedicationPageSide, u.dedicationPageSide);
    keepOrSet(p.edition, u.edition);
    keepOrSet(p.printedIn, u.printedIn);
    keepOrSet(p.publisherFormatLabel, u.publisherFormatLabel);
    keepOrSet(p.publisherYear, u.publisherYear);
    keepOrSet(p.publisherPrompt, u.publisherPrompt);
    keepOrSet(p.publisherOrder, u.publisherOrder);
}

// Tells whether the stored story must be kept as a version before the update replaces it. That
// takes a given story that differs from the stored one, and a stored one with more than white
// space in it. Stored "A" with new "B" or new "" gives true; stored "A" with new "A", stored "  "
// with new "B", and an omitted story all give false.
bool keepsStoryVersion(const QString& storedStory, const std::optional<QString>& newStory)
{
    // The test for a given story has to come first, because the comparison after it dereferences
    // the optional. The comparison is exact, so a change in white space alone also counts as a new
    // story.
    return newStory && *newStory != storedStory && !storedStory.trimmed().isEmpty();
}

} // namespace bookrules

// Saves the update as one change of the book row. While the session is locked it does nothing and
// returns a finished future, so a caller cannot tell a refusal from a completed save by the future
// alone. The update is captured by value because the change runs after this method has returned,
// while the repository is captured by reference and must outlive the write.
QFuture<void> BookDetailsController::updateBookDetails(const BookDetailsUpdate& update)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // The change runs on the worker against the stored row, so the old story
    // is read from storage and kept before it is replaced.
    return m_session.writeProject([&repo = m_repository, update](Project& stored) {
        if (bookrules::keepsStoryVersion(stored.sourceStory, update.sourceStory))
            repo.addStoryVersion(stored.id, stored.sourceStory);
        bookrules::applyBookDetails(stored, update);
    });
}
