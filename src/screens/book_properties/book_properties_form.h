#pragma once

#include "data/project_repository.h"
#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "models/book_status.h"
#include "providers/book_editor/book_details_update.h"
#include "utils/date_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

/// The editable copy of a book's settings behind the book properties form,
/// free of widgets: start values from the book, the dirty check against it,
/// the one update the save writes, the section summaries and the
/// print-format hints. The screen keeps its controls in step with it.
struct BookPropertiesValues {
    QString title, subtitle, author, summary, sourceStory, plot, style, setting;
    QString maxPages, minWords, maxWords, customW, customH, isbn, publisherFormat, publisherYear;
    ColorMode colorMode = ColorMode::color;
    ImageAspect imageAspect = ImageAspect::square;
    ImageResolution imageResolution = ImageResolution::standard;
    BookFont font = BookFont::nunito;
    BookFont specialFont = BookFont::ptSerif;
    double lineHeight = 1.5;
    bool dropCap = true, showPageNumbers = true, bleedActive = false;
    double bleedMm = 7.0, coverBleedMm = 11.0;
    PdfFormat pageFormat = PdfFormat::square;
    bool showPublisherPage = false, listedInPublisher = false, coverShowTitle = true, coverShowAuthor = true;
    std::optional<DateTime> publishedAt;
    BookStatus status = BookStatus::draft;
    TextStatus textStatus = TextStatus::idee;
    BookFormat bookFormat = BookFormat::frei;
    BookLanguage language = BookLanguage::de;
    QString ttsVoice = QStringLiteral("fable");

    /// The form's start values for `project`.
    static BookPropertiesValues fromProject(const Project& project);
};

namespace bookprops {

inline constexpr double kLineHeightMin = 1.0;
inline constexpr double kLineHeightMax = 2.2;
inline constexpr double kStepperMax = 50.0;
inline constexpr double kStepperStep = 0.5;
/// Ratios beyond this count as landscape, below its inverse as portrait.
inline constexpr double kOrientationThreshold = 1.08;

/// White-space runs as one space, trimmed; beyond 80 characters the first 79 and "…".
QString snippet(const QString& text);
/// The digits of a number field as a number; empty or unreadable gives none.
std::optional<qint64> parseCount(const QString& text);

/// True when any value differs from the book.
bool isDirty(const BookPropertiesValues& values, const Project& project);
/// The one details update the save writes.
BookDetailsUpdate toUpdate(const BookPropertiesValues& values);

/// The slider position for a stored line spacing: the nearer end when outside 1.0 … 2.2.
double sliderLineHeight(double stored);
/// "×1.50".
QString lineHeightText(double value);
/// A stepper press: `value` ± 0.5, kept within 0 … 50.
double stepMm(double value, bool up);
bool canStepDown(double value);
bool canStepUp(double value);

/// Fills the page and word limits and the image aspect from the book format's presets.
void applyFormatPresets(BookPropertiesValues& values);
/// The page formats suiting an image aspect, the first one first.
std::vector<PdfFormat> luluFormatsForAspect(ImageAspect aspect);

/// The page size of the chosen format with the custom width and height of the fields.
PageSizeMm pageSize(const BookPropertiesValues& values);
QString pageFormatLabelWithSize(PdfFormat format, const BookPropertiesValues& values, const AppLocalizations& l);

/// "quer", "hoch" or "quadratisch".
QString orientationText(double ratio, const AppLocalizations& l);
double aspectRatio(ImageAspect aspect);
/// The warnings of the format mismatch box; `coverRatio` is the cover image's width ÷ height when known.
QStringList formatMismatchWarnings(const BookPropertiesValues& values, std::optional<double> coverRatio,
                                   const AppLocalizations& l);

/// " · druckfertig für Lulu, epubli", or empty.
QString printReadySuffix(PdfFormat format, const BookPropertiesValues& values, const AppLocalizations& l);

/// The epubli line: its text and whether it is the accent-coloured "no fit" case; none without a size.
struct EpubliFit {
    QString text;
    bool fits = false;
};
std::optional<EpubliFit> epubliFitLine(const BookPropertiesValues& values, const AppLocalizations& l);

/// The print-service line of the "Buchformat" section; `offerFormat` is the
/// format the button "Seitenformat übernehmen" selects (none when the page
/// format already suits the images).
struct LuluLine {
    QString text;
    std::optional<PdfFormat> offerFormat;
};
LuluLine luluLine(const BookPropertiesValues& values, const AppLocalizations& l);

/// The sorted, duplicate-free publisher format labels offered.
QStringList knownPublisherFormats(const std::vector<Project>& books);

/// The summaries of the ten sections.
QString bookSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString plotSummary(const BookPropertiesValues& values);
QString storySummary(const BookPropertiesValues& values);
QString dataSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString styleSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString formatSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString fontSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString pdfSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString publisherSummary(const BookPropertiesValues& values, const AppLocalizations& l);
QString extentSummary(const BookPropertiesValues& values, const AppLocalizations& l);

/// The error text of the ISBN field, empty when none.
QString isbnError(const QString& isbn, const AppLocalizations& l);

/// The first and last day the publication date picker offers.
std::pair<QDate, QDate> publishDateRange(QDate today);

} // namespace bookprops
