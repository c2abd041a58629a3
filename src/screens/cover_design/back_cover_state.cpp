/*
 * Holds the back-cover dialog's working copy and converts it from and to the book's record.
 * `fromProject` loads it, the cell, template and series methods change it, and `toUpdate` turns it
 * into the one update to be written. `draftProject` applies that same update to a copy of the
 * book, so a draft sees unsaved edits. Cells are kept as -1 for a hidden element or 0 to 24 for a
 * place, and every path that sets them clamps to that range.
 */
#include "screens/cover_design/back_cover_state.h"

#include "data/safe_paths.h"
#include "models/book_setup.h"
#include "models/series_template.h"
#include "records/tables.h"
#include "screens/cover_design/cover_design_state.h"
#include "services/settings/layout_prefs.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

/// Template keys of the cells, in element order.
constexpr const char* kBackCellKeys[12] = {"titleCell", "blurbCell", "authorCell", "publisherCell",
                                           "isbnCell",  "urlCell",   "barcodeCell", "ageCell",
                                           "qrCell",    "logoCell",  "seriesCell", "quoteCell"};

// The final -1 is reached only by a value outside the enumerators and means hidden.
int backPresetOf(BackCoverTextLayout layout, BackElement e)
{
    const BackCoverPresetCells p = backCoverPreset(layout);
    switch (e) {
    case BackElement::title: return p.title;
    case BackElement::blurb: return p.blurb;
    case BackElement::author: return p.author;
    case BackElement::publisher: return p.publisher;
    case BackElement::isbn: return p.isbn;
    case BackElement::url: return p.url;
    case BackElement::barcode: return p.barcode;
    case BackElement::age: return p.age;
    case BackElement::qr: return p.qr;
    case BackElement::logo: return p.logo;
    case BackElement::series: return p.series;
    case BackElement::quote: return p.quote;
    }
    return -1;
}

// Clamps while still 64-bit, as narrowing first could wrap a huge value into a valid cell. For
// example, -7 gives -1 and 30 gives 24.
int backCellFrom(qint64 stored)
{
    return stored < 0 ? -1 : int(std::min<qint64>(stored, 24));
}

} // namespace

// Anything between blanks counts as a word, so "Der Fuchs – neu" gives 4 with its dash. Blank text
// gives 0.
int backBlurbWordCount(const QString& text)
{
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? 0 : int(trimmed.split(blank, Qt::SkipEmptyParts).size());
}

// Text painted into the image gets half the words of laid-over text. This only names the limit and
// shortens nothing.
int backBlurbWordLimit(bool textInImage)
{
    return textInImage ? 60 : 120;
}

// Reads the first number of the format's age range: a range starting with 3 gives "ab 3 Jahren",
// one starting with 0 gives "ab 1 Jahr". The result is empty when the range doesn't start with a
// number.
QString backAgeSuggestion(const Project& project)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = leading.match(ageRange(bookFormatFromIndex(project.bookFormat)));
    if (!m.hasMatch())
        return {};
    const int n = m.captured(1).toInt();
    return n == 0 ? QStringLiteral("ab 1 Jahr") : QStringLiteral("ab %1 Jahren").arg(n);
}

// Leaves the verdict to `backCoverBarcodeCellOf`: on a copy with the barcode put in cell 0,
// getting 0 back means valid. The cell stored in the book therefore has no influence.
bool backIsbn13Valid(const Project& project)
{
    Project copy = project;
    copy.backCoverBarcodeCell = 0;
    return backCoverBarcodeCellOf(copy) == 0;
}

// Keeps the first five ASCII digits and drops everything else: "12,99" becomes "1299", "1234567"
// becomes "12345".
QString backPriceAddonFiltered(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < 5)
            digits += c;
    return digits;
}

// An empty age text or QR address is filled with the suggestion or the maker's website. These then
// count as state like typed text, so `toUpdate` writes them to the book.
BackCoverDesignState BackCoverDesignState::fromProject(const Project& p, const QString& makerWebsite)
{
    BackCoverDesignState s;
    s.textAlign = p.backCoverTextAlign;
    s.textInImage = p.backCoverTextInImage;
    s.useCover = p.backCoverUseCover;
    s.layout = enumFromName<BackCoverTextLayout>(p.backCoverTemplate);
    // The order must match `BackElement` and `kBackCellKeys`, since `cells` is indexed by the
    // element's value.
    const qint64 stored[12] = {p.backCoverTitleCell,   p.backCoverBlurbCell, p.backCoverAuthorCell,
                               p.backCoverPublisherCell, p.backCoverIsbnCell, p.backCoverUrlCell,
                               p.backCoverBarcodeCell, p.backCoverAgeCell,   p.backCoverQrCell,
                               p.backCoverLogoCell,    p.backCoverSeriesCell, p.backCoverQuoteCell};
    for (size_t i = 0; i < 12; ++i)
        s.cells[i] = backCellFrom(stored[i]);
    s.ageText = p.backCoverAgeText.isEmpty() ? backAgeSuggestion(p) : p.backCoverAgeText;
    s.seriesText = p.backCoverSeriesText;
    s.quoteText = p.backCoverQuoteText;
    s.qrUrl = p.backCoverQrUrl.isEmpty() ? makerWebsite : p.backCoverQrUrl;
    s.priceAddon = p.backCoverPriceAddon;
    s.logoFile = p.backCoverLogoFile;
    s.textColor = p.backCoverTextColor;
    s.textShadow = p.backCoverTextShadow;
    s.textFont = p.backCoverTextFont;
    s.scrim = std::clamp(p.backCoverScrim, 0.0, 0.8);
    s.lettering = p.backCoverLettering;
    // The colour is the book's `coverColor`, not a back-cover field, so changing it here changes
    // it for the whole book.
    s.colorHex = p.coverColor;
    // Choices that can't be decoded fall back to the defaults.
    s.scene = PromptChoices::tryDecode(p.backCoverSceneChoices).value_or(PromptChoices{});
    return s;
}

void BackCoverDesignState::setCell(BackElement e, int cell)
{
    cells[size_t(e)] = cell < 0 ? -1 : std::min(cell, 24);
}

int BackCoverDesignState::presetCell(BackElement e) const
{
    return backPresetOf(layout, e);
}

// The former place isn't remembered: switching a hand-placed element off and on again puts it in
// the preset cell of the current layout.
void BackCoverDesignState::toggle(BackElement e, bool on)
{
    setCell(e, on ? presetCell(e) : -1);
}

// `custom` only records the choice and leaves alignment and cells as they are. The other layouts
// reset both.
void BackCoverDesignState::applyTemplate(BackCoverTextLayout value)
{
    // Must be set before the loop, because `presetCell` reads `layout`.
    layout = value;
    if (value == BackCoverTextLayout::custom)
        return;
    textAlign = value == BackCoverTextLayout::column ? QStringLiteral("left") : QStringLiteral("center");
    // Hidden elements stay hidden; a template moves only what is already shown.
    for (BackElement e : kBackElements)
        if (cellOf(e) >= 0)
            setCell(e, presetCell(e));
}

// A key missing from the template keeps the current value, except for the scene, which goes back
// to the defaults. Colour, age text, quote and price add-on are not touched.
void BackCoverDesignState::applySeries(const Json& b, const std::function<bool(const QString&)>& logoExists)
{
    namespace R = SeriesTemplateRead;
    // Any name that is not a layout reads as the classic one.
    layout = enumFromName<BackCoverTextLayout>(R::str(b, "template", enumName(layout)));
    // Cells come from the saved template, not from the layout's preset, so places set by hand in
    // the series survive. That is why `applyTemplate` isn't used here.
    for (size_t i = 0; i < 12; ++i)
        cells[i] = backCellFrom(R::cell(b, kBackCellKeys[i], cells[i]));
    textAlign = R::str(b, "textAlign", textAlign);
    textInImage = R::flag(b, "textInImage", textInImage);
    useCover = R::flag(b, "useCover", useCover);
    textColor = R::str(b, "textColor", textColor);
    textShadow = R::flag(b, "textShadow", textShadow);
    textFont = R::str(b, "textFont", textFont);
    scrim = std::clamp(R::number(b, "scrim", scrim), 0.0, 0.8);
    lettering = R::str(b, "lettering", lettering);
    scene = PromptChoices::tryDecode(R::str(b, "scene", QString())).value_or(PromptChoices{});
    const QString qr = R::str(b, "qrUrl", QString());
    // An empty address in the template doesn't erase the one in this book; the series text below
    // follows the same rule.
    if (!qr.isEmpty())
        qrUrl = qr;
    const QString series = R::str(b, "seriesText", QString());
    if (!series.isEmpty())
        seriesText = series;
    // The logo is a file of the book the template was saved in: taken over
    // only when a file of that plain name is in this book too.
    const QString logo = R::str(b, "logoFile", QString());
    // The name is checked before `logoExists` sees it, so the callback never gets a path. Without
    // a callback the current logo stays.
    if (!logo.isEmpty() && safepaths::isPlainSegment(logo) && logoExists && logoExists(logo))
        logoFile = logo;
}

// Free texts are trimmed only here; the state keeps them as typed.
BookDetailsUpdate BackCoverDesignState::toUpdate() const
{
    BookDetailsUpdate u;
    u.backCoverTextAlign = textAlign;
    u.backCoverUseCover = useCover;
    u.backCoverFit = ImageFitMode::fill;
    u.backCoverTemplate = enumName(layout);
    u.backCoverTitleCell = cellOf(BackElement::title);
    u.backCoverBlurbCell = cellOf(BackElement::blurb);
    u.backCoverAuthorCell = cellOf(BackElement::author);
    u.backCoverPublisherCell = cellOf(BackElement::publisher);
    u.backCoverIsbnCell = cellOf(BackElement::isbn);
    u.backCoverUrlCell = cellOf(BackElement::url);
    u.backCoverBarcodeCell = cellOf(BackElement::barcode);
    u.backCoverAgeCell = cellOf(BackElement::age);
    u.backCoverQrCell = cellOf(BackElement::qr);
    u.backCoverLogoCell = cellOf(BackElement::logo);
    u.backCoverSeriesCell = cellOf(BackElement::series);
    u.backCoverQuoteCell = cellOf(BackElement::quote);
    // The blurb is the book's summary; no text of its own is kept.
    u.backCoverBlurb = QString();
    u.backCoverAgeText = ageText.trimmed();
    u.backCoverSeriesText = seriesText.trimmed();
    u.backCoverQuoteText = quoteText.trimmed();
    u.backCoverQrUrl = qrUrl.trimmed();
    u.backCoverPriceAddon = priceAddon.trimmed();
    u.backCoverLogoFile = logoFile;
    u.backCoverTextColor = textColor;
    u.backCoverTextShadow = textShadow;
    u.backCoverTextFont = textFont;
    u.backCoverScrim = scrim;
    u.backCoverSceneChoices = scene.encode().value_or(QString());
    u.backCoverLettering = lettering;
    u.coverColor = colorHex;
    u.backCoverTextInImage = textInImage;
    // The show flags are derived from the cells and so can't disagree with them.
    // `backCoverShowMeta` covers two elements: a hidden ISBN with the website in cell 20 still
    // gives true.
    u.backCoverShowAuthor = cellOf(BackElement::author) >= 0;
    u.backCoverShowPublisher = cellOf(BackElement::publisher) >= 0;
    u.backCoverShowMeta = cellOf(BackElement::isbn) >= 0 || cellOf(BackElement::url) >= 0;
    u.backCoverShowIsbnBarcode = cellOf(BackElement::barcode) >= 0;
    return u;
}

Project BackCoverDesignState::draftProject(const Project& book) const
{
    Project p = book;
    bookrules::applyBookDetails(p, toUpdate());
    // Show flags and fit go back to the book's saved values, while cells, texts and colours stay
    // as edited. This has to follow `applyBookDetails`, which applies the update's own values.
    p.backCoverShowAuthor = book.backCoverShowAuthor;
    p.backCoverShowPublisher = book.backCoverShowPublisher;
    p.backCoverShowMeta = book.backCoverShowMeta;
    p.backCoverShowIsbnBarcode = book.backCoverShowIsbnBarcode;
    p.backCoverFit = book.backCoverFit;
    return p;
}

// Lists the trimmed texts of shown elements, skipping blank ones. Title, blurb and author come
// from the book, the publisher from the caller, the rest from the unsaved state. ISBN, website and
// price add-on are left out, and `textInImage` makes no difference here.
QStringList BackCoverDesignState::expectedTexts(const Project& book, const QString& publisherName) const
{
    QStringList out;
    auto add = [&](BackElement e, const QString& text) {
        if (cellOf(e) >= 0 && !text.trimmed().isEmpty())
            out << text.trimmed();
    };
    add(BackElement::series, seriesText);
    add(BackElement::title, book.title);
    add(BackElement::blurb, book.summary);
    add(BackElement::quote, quoteText);
    add(BackElement::age, ageText);
    add(BackElement::author, book.author);
    add(BackElement::publisher, publisherName);
    return out;
}
