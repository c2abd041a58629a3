/*
 * Turns a stored Project into the editable values of the properties form and back into one
 * BookDetailsUpdate, and derives the texts and hints shown from those values. fromProject fills
 * the copy, isDirty compares it with the book, and toUpdate builds what the save writes, so a
 * field added to one usually has to be added to the others. Number fields stay as typed text in
 * the copy and become numbers through parseCount wherever a value is compared, saved or turned
 * into a page size. The functions keep no state between calls. The summaries and print hints read
 * the values without changing them; applyFormatPresets is the one that edits them in place.
 */
#include "screens/book_properties/book_properties_form.h"

#include "l10n/enum_labels.h"
#include "services/pod/pod_formats.h"
#include "utils/isbn.h"
#include "widgets/widget_texts.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// No value becomes an empty field, while a stored 0 shows as "0"; parseCount reverses both, so a
// freshly opened form compares equal to its book.
QString bpCountText(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QString();
}

// An empty or unreadable field becomes a Value that holds none, so clearing a limit reaches the
// update as an explicit "no value".
Value<std::optional<qint64>> bpCountValue(const QString& text)
{
    return Value<std::optional<qint64>>(bookprops::parseCount(text));
}

} // namespace

// Stored names and indexes become enums here, and isDirty runs the same conversions on the book.
// Change a conversion or a default in both places, otherwise an untouched form would open as
// already changed.
BookPropertiesValues BookPropertiesValues::fromProject(const Project& p)
{
    BookPropertiesValues v;
    v.title = p.title;
    v.subtitle = p.subtitle;
    v.author = p.author;
    v.summary = p.summary;
    v.sourceStory = p.sourceStory;
    v.plot = p.plot;
    v.style = p.stylePrompt;
    v.setting = p.setting;
    v.maxPages = bpCountText(p.maxPages);
    v.minWords = bpCountText(p.minWords);
    v.maxWords = bpCountText(p.maxWords);
    v.customW = bpCountText(p.customWidthMm);
    v.customH = bpCountText(p.customHeightMm);
    v.isbn = p.isbn;
    v.publisherFormat = p.publisherFormatLabel;
    v.publisherYear = p.publisherYear;
    v.colorMode = enumFromName<ColorMode>(p.colorMode);
    v.imageAspect = enumFromName<ImageAspect>(p.imageAspect);
    v.imageResolution = enumFromName<ImageResolution>(p.imageResolution);
    v.font = enumFromName<BookFont>(p.fontFamily);
    v.specialFont = enumFromName<BookFont>(p.specialPageFontFamily);
    v.lineHeight = p.lineHeight;
    v.dropCap = p.dropCap;
    v.showPageNumbers = p.showPageNumbers;
    v.bleedActive = p.bleedMarginActive;
    v.bleedMm = p.bleedMarginMm;
    v.coverBleedMm = p.coverBleedMarginMm;
    v.pageFormat = enumFromName<PdfFormat>(p.pageFormat);
    v.showPublisherPage = p.showPublisherPage;
    v.listedInPublisher = p.listedInPublisher;
    v.coverShowTitle = p.coverShowTitle;
    v.coverShowAuthor = p.coverShowAuthor;
    v.publishedAt = p.publishedAt;
    v.status = enumFromName<BookStatus>(p.status);
    v.textStatus = textStatusFromIndex(p.textStatus);
    v.bookFormat = bookFormatFromIndex(p.bookFormat);
    v.language = enumFromName<BookLanguage>(p.language);
    // A book without a voice opens with "fable"; isDirty falls back to the same name, so the
    // default alone does not count as an edit.
    v.ttsVoice = p.ttsVoice.value_or(QStringLiteral("fable"));
    return v;
}

namespace bookprops {

QString snippet(const QString& text)
{
    // Static, so the pattern is compiled on the first call and reused by later ones.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString t = text;
    t.replace(spaces, QStringLiteral(" "));
    t = t.trimmed();
    // The length is measured after runs of white space have shrunk, so a long text made of many
    // line breaks may still fit uncut. With 81 characters left, 79 plus the ellipsis make 80. The
    // size counts UTF-16 units, so an emoji can take two.
    if (t.size() <= 80)
        return t;
    return t.left(79) + QStringLiteral("…");
}

// Reads whole decimal numbers only: " 120 " gives 120, while "12,5", "12 mm" and a number too
// large for 64 bits give none. A minus sign is accepted, so "-5" gives -5 and callers that need a
// positive size must check for it.
std::optional<qint64> parseCount(const QString& text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Checks group by group and stops at the first difference. Each side goes through the conversion
// used when the form was filled or will be saved, so the comparison is about values and not about
// how they were typed.
bool isDirty(const BookPropertiesValues& v, const Project& p)
{
    // Texts: the edited text trimmed against the stored one as it is, so a
    // stored text with stray spaces counts as a change the save will tidy.
    auto textDiffers = [](const QString& edited, const QString& stored) { return edited.trimmed() != stored; };
    if (textDiffers(v.title, p.title) || textDiffers(v.subtitle, p.subtitle) || textDiffers(v.author, p.author)
        || textDiffers(v.summary, p.summary) || textDiffers(v.sourceStory, p.sourceStory)
        || textDiffers(v.plot, p.plot) || textDiffers(v.style, p.stylePrompt) || textDiffers(v.setting, p.setting))
        return true;
    // Compared as numbers, so "0120" equals a stored 120 and an unreadable entry equals a missing
    // limit.
    if (parseCount(v.maxPages) != p.maxPages || parseCount(v.minWords) != p.minWords
        || parseCount(v.maxWords) != p.maxWords)
        return true;
    // The stored name is converted first, so an unknown name opens as the fallback and does not by
    // itself count as a change here; the page format further down is compared differently.
    if (v.colorMode != enumFromName<ColorMode>(p.colorMode) || v.imageAspect != enumFromName<ImageAspect>(p.imageAspect)
        || v.imageResolution != enumFromName<ImageResolution>(p.imageResolution)
        || v.font != enumFromName<BookFont>(p.fontFamily) || v.specialFont != enumFromName<BookFont>(p.specialPageFontFamily))
        return true;
    // The doubles are compared exactly. That holds for an untouched form because fromProject
    // copies them without any arithmetic.
    if (v.lineHeight != p.lineHeight || v.dropCap != p.dropCap || v.showPageNumbers != p.showPageNumbers
        || v.bleedActive != p.bleedMarginActive || v.bleedMm != p.bleedMarginMm
        || v.coverBleedMm != p.coverBleedMarginMm || v.coverShowTitle != p.coverShowTitle
        || v.coverShowAuthor != p.coverShowAuthor)
        return true;
    if (textDiffers(v.isbn, p.isbn))
        return true;
    // By the stored name itself: an unknown name opens as the fallback and must be saved.
    if (enumName(v.pageFormat) != p.pageFormat)
        return true;
    if (parseCount(v.customW) != p.customWidthMm || parseCount(v.customH) != p.customHeightMm)
        return true;
    if (v.publishedAt != p.publishedAt)
        return true;
    if (v.status != enumFromName<BookStatus>(p.status) || v.textStatus != textStatusFromIndex(p.textStatus)
        || v.bookFormat != bookFormatFromIndex(p.bookFormat))
        return true;
    // The save writes these too; a change to them alone must be saveable.
    return v.language != enumFromName<BookLanguage>(p.language) || textDiffers(v.publisherFormat, p.publisherFormatLabel)
        || textDiffers(v.publisherYear, p.publisherYear) || v.showPublisherPage != p.showPublisherPage
        || v.listedInPublisher != p.listedInPublisher || v.ttsVoice != p.ttsVoice.value_or(QStringLiteral("fable"));
}

// Builds the whole update from the form, whether or not a field was changed. Texts are trimmed
// here, the same way isDirty trims them before comparing.
BookDetailsUpdate toUpdate(const BookPropertiesValues& v)
{
    BookDetailsUpdate u;
    const QString title = v.title.trimmed();
    // A blank title is stored as this fixed word, so the saved title is not empty. bookSummary
    // shows a localized text for the same case instead.
    u.title = title.isEmpty() ? QStringLiteral("Unbenannt") : title;
    u.subtitle = v.subtitle.trimmed();
    u.author = v.author.trimmed();
    u.summary = v.summary.trimmed();
    u.sourceStory = v.sourceStory.trimmed();
    u.plot = v.plot.trimmed();
    u.stylePrompt = v.style.trimmed();
    u.setting = v.setting.trimmed();
    u.isbn = v.isbn.trimmed();
    u.publisherFormatLabel = v.publisherFormat.trimmed();
    u.publisherYear = v.publisherYear.trimmed();
    u.maxPages = bpCountValue(v.maxPages);
    u.minWords = bpCountValue(v.minWords);
    u.maxWords = bpCountValue(v.maxWords);
    u.customWidthMm = bpCountValue(v.customW);
    u.customHeightMm = bpCountValue(v.customH);
    u.colorMode = v.colorMode;
    u.imageAspect = v.imageAspect;
    u.imageResolution = v.imageResolution;
    u.font = v.font;
    u.specialFont = v.specialFont;
    u.lineHeight = v.lineHeight;
    u.dropCap = v.dropCap;
    u.showPageNumbers = v.showPageNumbers;
    u.bleedMarginActive = v.bleedActive;
    u.bleedMarginMm = v.bleedMm;
    u.coverBleedMarginMm = v.coverBleedMm;
    u.coverShowTitle = v.coverShowTitle;
    u.coverShowAuthor = v.coverShowAuthor;
    // The page format goes out as its name, the form in which isDirty compares it with the book.
    u.pageFormat = enumName(v.pageFormat);
    // Wrapped like the counts, so a cleared date is passed on as a Value holding none.
    u.publishedAt = Value<std::optional<DateTime>>(v.publishedAt);
    u.status = v.status;
    u.textStatus = v.textStatus;
    u.bookFormat = v.bookFormat;
    u.language = v.language;
    u.showPublisherPage = v.showPublisherPage;
    u.listedInPublisher = v.listedInPublisher;
    return u;
}

// Limits the returned position and leaves the stored number alone: 2.5 puts the slider at 2.2,
// while the form's own lineHeight keeps 2.5 until something assigns it.
double sliderLineHeight(double stored)
{
    return std::clamp(stored, kLineHeightMin, kLineHeightMax);
}

QString lineHeightText(double value)
{
    // QString::number formats in the C locale, so the decimal separator is a point whatever the
    // system language.
    return QStringLiteral("×") + QString::number(value, 'f', 2);
}

double stepMm(double value, bool up)
{
    // The limit applies after the step, so an uneven value lands on the end: 49.8 up gives 50 and
    // 0.2 down gives 0. A value beyond the range comes back into it with one press, as 60 down
    // gives 50.
    return std::clamp(value + (up ? kStepperStep : -kStepperStep), 0.0, kStepperMax);
}

// Strict comparisons: at exactly 0 or 50 the matching direction is off, yet 0.2 can still step
// down to 0.
bool canStepDown(double value) { return value > 0; }
bool canStepUp(double value) { return value < kStepperMax; }

// Overwrites what the user typed for those limits that have a preset and leaves the others as they
// are. The results land in the form copy, so they reach the book with the next save.
void applyFormatPresets(BookPropertiesValues& v)
{
    if (!hasPresets(v.bookFormat))
        return;
    // The condition tests whether a preset exists, not whether it is non-zero.
    if (const auto n = maxPages(v.bookFormat))
        v.maxPages = QString::number(*n);
    if (const auto n = minWords(v.bookFormat))
        v.minWords = QString::number(*n);
    if (const auto n = maxWords(v.bookFormat))
        v.maxWords = QString::number(*n);
    if (const auto a = imageAspect(v.bookFormat))
        v.imageAspect = *a;
}

// The order matters: luluLine offers the first entry for the take-over button, so reordering a
// list changes what that button selects.
std::vector<PdfFormat> luluFormatsForAspect(ImageAspect aspect)
{
    using F = PdfFormat;
    // Without a default branch, compilers that check enum switches can point out a newly added
    // aspect. The return below serves a value outside the named ones.
    switch (aspect) {
    case ImageAspect::square: return {F::luluSquare85, F::luluSquare75};
    case ImageAspect::luluLandscape: return {F::luluLandscape9x7, F::luluLandscape11x85};
    case ImageAspect::dinLandscape: return {F::a4Landscape};
    case ImageAspect::dinPortrait: return {F::a5, F::a4};
    case ImageAspect::landscape:
    case ImageAspect::widescreen:
    case ImageAspect::cinematic:
    case ImageAspect::halfLandscape: return {F::luluLandscape9x7, F::luluLandscape11x85, F::a4Landscape};
    case ImageAspect::portrait:
    case ImageAspect::halfPortrait: return {F::a5, F::a4};
    }
    return {};
}

// The two custom fields are passed along for any format; one that is empty or unreadable arrives
// as none.
PageSizeMm pageSize(const BookPropertiesValues& v)
{
    return sizeMm(v.pageFormat, parseCount(v.customW), parseCount(v.customH));
}

// Takes the format separately from the values, so formats other than the selected one can be
// labelled too, as luluLine does for its list.
QString pageFormatLabelWithSize(PdfFormat format, const BookPropertiesValues& v, const AppLocalizations& l)
{
    if (format != PdfFormat::custom)
        return PdfFormatL10n::displayLabelWithSize(format, l);
    // The custom format has no fixed size; show the one of the two fields.
    const PageSizeMm size = sizeMm(format, parseCount(v.customW), parseCount(v.customH));
    return PdfFormatL10n::displayLabel(format, l) + QStringLiteral(" · ")
        + podformats::sizeLabelCm(size.width, size.height);
}

// The band around 1 counts as square: with the threshold 1.08 it runs from about 0.926 to 1.08,
// both ends included. A ratio of 1.05 is square, 9/7 (about 1.29) is landscape and 2/3 is
// portrait.
QString orientationText(double ratio, const AppLocalizations& l)
{
    if (ratio > kOrientationThreshold)
        return l.bookPropsOrientationLandscape();
    if (ratio < 1.0 / kOrientationThreshold)
        return l.bookPropsOrientationPortrait();
    return l.bookPropsOrientationSquare();
}

// Width divided by height, the same direction as the page and cover ratios it is compared with; an
// inverted entry would swap landscape and portrait.
double aspectRatio(ImageAspect aspect)
{
    switch (aspect) {
    case ImageAspect::square: return 1.0;
    case ImageAspect::portrait: return 2.0 / 3.0;
    case ImageAspect::landscape: return 1.5;
    case ImageAspect::widescreen: return 16.0 / 9.0;
    case ImageAspect::cinematic: return 7.0 / 3.0;
    case ImageAspect::halfLandscape: return 210.0 / 74.0;
    case ImageAspect::halfPortrait: return 105.0 / 148.0;
    case ImageAspect::luluLandscape: return 9.0 / 7.0;
    case ImageAspect::dinLandscape: return 1.4142;
    case ImageAspect::dinPortrait: return 0.7071;
    }
    return 1.0;
}

// Compares orientations, not exact ratios, so a 3:2 image on a 4:3 page gives no warning. With
// custom fields 210 and 148 the page ratio is about 1.42, landscape, and a square image aspect
// adds the image warning. The cover is tested separately, so none, one or two lines come back.
QStringList formatMismatchWarnings(const BookPropertiesValues& v, std::optional<double> coverRatio,
                                   const AppLocalizations& l)
{
    const PageSizeMm size = pageSize(v);
    // Without a usable height the page counts as square, which also avoids dividing by zero.
    const double pageRatio = size.height > 0 ? size.width / size.height : 1.0;
    const QString pageOrientation = orientationText(pageRatio, l);
    const QString pageLabel = PdfFormatL10n::displayLabel(v.pageFormat, l);
    QStringList warnings;
    const QString imageOrientation = orientationText(aspectRatio(v.imageAspect), l);
    if (imageOrientation != pageOrientation)
        warnings << l.bookPropsFormatMismatchImages(pageLabel, pageOrientation,
                                                    ImageAspectL10n::displayLabel(v.imageAspect, l),
                                                    imageOrientation);
    // An unknown cover ratio skips the cover check rather than counting as a mismatch.
    if (coverRatio) {
        const QString coverOrientation = orientationText(*coverRatio, l);
        if (coverOrientation != pageOrientation)
            warnings << l.bookPropsFormatMismatchCover(coverOrientation, pageLabel, pageOrientation);
    }
    return warnings;
}

// A format counts for Lulu either by its own flag or by its size, so a custom page whose fields
// match a listed size gets the name as well. For epubli the size alone decides.
QString printReadySuffix(PdfFormat format, const BookPropertiesValues& v, const AppLocalizations& l)
{
    const PageSizeMm size = sizeMm(format, parseCount(v.customW), parseCount(v.customH));
    QStringList names;
    if (isLuluReady(format) || podformats::matchingFormat(podformats::kLuluFormats(), size.width, size.height))
        names << QStringLiteral("Lulu");
    if (podformats::matchingFormat(podformats::kEpubliFormats(), size.width, size.height))
        names << QStringLiteral("epubli");
    if (names.isEmpty())
        return {};
    return QStringLiteral(" · ") + l.bookPropsPrintReadyFor(names.join(QStringLiteral(", ")));
}

std::optional<EpubliFit> epubliFitLine(const BookPropertiesValues& v, const AppLocalizations& l)
{
    const PageSizeMm size = pageSize(v);
    // The negated comparison turns away zero, negative and NaN sizes alike.
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    // An exact offer comes first; only without one is the nearest format named as a suggestion. If
    // there is no nearest either, the message gets an empty name.
    if (const auto match = podformats::matchingFormat(podformats::kEpubliFormats(), size.width, size.height))
        return EpubliFit{l.bookPropsEpubliFits(match->labelWithSize()), true};
    const auto nearest = podformats::nearestFormat(size.width, size.height);
    return EpubliFit{l.bookPropsEpubliNoFit(nearest ? nearest->labelWithSize() : QString()), false};
}

// When the page format is already in the list, the line confirms it and offers nothing. Otherwise
// it lists the suitable formats and offers the first: square images on an A5 page list the two
// square formats and offer luluSquare85.
LuluLine luluLine(const BookPropertiesValues& v, const AppLocalizations& l)
{
    const std::vector<PdfFormat> suitable = luluFormatsForAspect(v.imageAspect);
    if (std::find(suitable.begin(), suitable.end(), v.pageFormat) != suitable.end())
        return {l.bookPropsLuluFormatsSet(pageFormatLabelWithSize(v.pageFormat, v, l)), std::nullopt};
    QStringList labels;
    for (PdfFormat f : suitable)
        labels << pageFormatLabelWithSize(f, v, l);
    return {l.bookPropsLuluFormatsFor(labels.join(QStringLiteral(" · "))),
            suitable.empty() ? std::nullopt : std::optional<PdfFormat>(suitable.front())};
}

// The three built-in labels are there even when no book has one. The set removes exact duplicates
// after trimming and sorts by character code, so "Album" and "album" both stay and capitals come
// before small letters.
QStringList knownPublisherFormats(const std::vector<Project>& books)
{
    const AppLocalizations& t = uiTexts(nullptr);
    std::set<QString> labels{t.pubFormatBoardBook(), t.pubFormatPictureBook(), t.pubFormatAudioPlay()};
    for (const Project& book : books) {
        const QString label = book.publisherFormatLabel.trimmed();
        if (!label.isEmpty())
            labels.insert(label);
    }
    return QStringList(labels.begin(), labels.end());
}

QString bookSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    QStringList parts;
    const QString title = v.title.trimmed();
    parts << (title.isEmpty() ? l.bookPropsUntitled() : title);
    if (!v.subtitle.trimmed().isEmpty())
        parts << v.subtitle.trimmed();
    if (!v.author.trimmed().isEmpty())
        parts << l.bookPropsByAuthor(v.author.trimmed());
    return parts.join(QStringLiteral(" · "));
}

QString plotSummary(const BookPropertiesValues& v) { return snippet(v.plot); }
QString storySummary(const BookPropertiesValues& v) { return snippet(v.sourceStory); }

// Status and language are present in every case; date and ISBN join when set. The date pattern is
// fixed and does not follow the localization.
QString dataSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    QStringList parts{BookStatusL10n::displayLabel(v.status, l), BookLanguageL10n::displayLabel(v.language, l)};
    if (v.publishedAt)
        parts << v.publishedAt->toQDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    if (!v.isbn.trimmed().isEmpty())
        parts << QStringLiteral("ISBN ") + v.isbn.trimmed();
    return parts.join(QStringLiteral(" · "));
}

QString styleSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    const QString style = v.style.trimmed();
    return style.isEmpty() ? l.bookPropsNoStyleChosen() : style;
}

QString formatSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    return label(v.bookFormat) + QStringLiteral(" · ") + ImageAspectL10n::displayLabel(v.imageAspect, l);
}

QString fontSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    return BookFontL10n::displayLabel(v.font, l);
}

QString pdfSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    return pageFormatLabelWithSize(v.pageFormat, v, l);
}

// Empty when both switches are off, since the parts are joined without a fallback text.
QString publisherSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    QStringList parts;
    if (v.listedInPublisher)
        parts << l.bookPropsPublisherListedShort();
    if (v.showPublisherPage)
        parts << l.bookPropsPublisherPageShort();
    return parts.join(QStringLiteral(" · "));
}

// Shows the typed text itself, not the parsed number. If one word limit is missing, a question
// mark takes its place, so a minimum of 500 alone is passed on as "500" and "?"; with both missing
// the word part is left out.
QString extentSummary(const BookPropertiesValues& v, const AppLocalizations& l)
{
    QStringList parts;
    if (!v.maxPages.trimmed().isEmpty())
        parts << v.maxPages.trimmed() + QLatin1Char(' ') + l.bookPropsMaxPages();
    const QString minW = v.minWords.trimmed();
    const QString maxW = v.maxWords.trimmed();
    if (!minW.isEmpty() || !maxW.isEmpty())
        parts << l.bookPropsWordsLimit(minW.isEmpty() ? QStringLiteral("?") : minW,
                                       maxW.isEmpty() ? QStringLiteral("?") : maxW);
    return parts.join(QStringLiteral(" · "));
}

// An empty field is no error, because a book may go without an ISBN.
QString isbnError(const QString& isbn, const AppLocalizations& l)
{
    if (isbn.trimmed().isEmpty() || isbn::isValidIsbn(isbn))
        return {};
    return l.bookPropsIsbnInvalid();
}

// The end moves with the given day: any day in 2030 allows dates up to 1 January 2050.
std::pair<QDate, QDate> publishDateRange(QDate today)
{
    return {QDate(1990, 1, 1), QDate(today.year() + 20, 1, 1)};
}

} // namespace bookprops
