/*
 * Checks the functions behind the book properties form without building a widget. A stored Project
 * becomes a set of form values, those values are compared with the project to find unsaved
 * changes, and they are turned back into one details update. The same values also feed the German
 * summaries, the Lulu and epubli print hints and the stepper limits. Most tests start from
 * propsBook(), change a few fields and read the result, so a new default in that fixture shifts
 * expectations in several of them.
 */
#include "screens/book_properties/book_properties_form.h"

#include "widgets/widget_texts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// No widget is passed, and the expected strings below are German, so the tests rely on the null
// case giving the German texts.
const AppLocalizations& texts() { return uiTexts(nullptr); }

// A book whose page and pictures are both square, so it starts without a format mismatch. Limits,
// voice, plot and author are left unset on purpose: tests use them to see how missing values look
// in the form.
Project propsBook()
{
    Project p{};
    p.id = u"b1"_s;
    p.title = u"Der kleine Drache"_s;
    p.stylePrompt = QString();
    p.colorMode = u"color"_s;
    p.fontFamily = u"nunito"_s;
    p.specialPageFontFamily = u"ptSerif"_s;
    p.lineHeight = 1.5;
    p.dropCap = true;
    p.showPageNumbers = true;
    p.bleedMarginMm = 7.0;
    p.coverBleedMarginMm = 11.0;
    // Read back as BookFormat::frei, the format whose presets change nothing; the update test
    // below depends on it.
    p.bookFormat = 4;
    p.textStatus = 0;
    p.pageFormat = u"square"_s;
    p.imageAspect = u"square"_s;
    p.imageResolution = u"standard"_s;
    p.status = u"draft"_s;
    p.language = u"de"_s;
    p.coverShowTitle = true;
    p.coverShowAuthor = true;
    return p;
}

} // namespace

// Stored numbers the form doesn't know fall back to a known entry: 42 becomes idee and 9 becomes
// frei. A missing limit becomes empty text and a missing voice becomes "fable".
TEST(BookPropertiesForm, StartValuesFollowTheBook)
{
    Project p = propsBook();
    p.maxPages = 24;
    p.textStatus = 42; // outside the list
    p.bookFormat = 9;
    const BookPropertiesValues v = BookPropertiesValues::fromProject(p);
    EXPECT_EQ(v.maxPages, u"24"_s);
    EXPECT_EQ(v.minWords, QString());
    EXPECT_EQ(v.textStatus, TextStatus::idee);
    EXPECT_EQ(v.bookFormat, BookFormat::frei);
    EXPECT_EQ(v.ttsVoice, u"fable"_s);
    // The fallbacks must not count as edits. The values already differ from the raw numbers 42 and
    // 9, so comparing against those would offer Save on a book nobody touched.
    EXPECT_FALSE(bookprops::isDirty(v, p));
}

// Covers one field of each kind: text, number typed as text, decimal, switch, enum, date and
// voice. A new kind of value in the form needs an edit in this list, or a gap in isDirty() would
// go unnoticed.
TEST(BookPropertiesForm, DirtyFollowsEveryKindOfValueAndComesBack)
{
    const Project p = propsBook();
    const BookPropertiesValues clean = BookPropertiesValues::fromProject(p);
    std::vector<std::function<void(BookPropertiesValues&)>> edits = {
        [](auto& v) { v.title += u"x"_s; },
        [](auto& v) { v.plot = u"Neu"_s; },
        [](auto& v) { v.maxPages = u"12"_s; },
        [](auto& v) { v.customW = u"210"_s; },
        [](auto& v) { v.lineHeight = 1.6; },
        [](auto& v) { v.bleedMm = 7.5; },
        [](auto& v) { v.dropCap = false; },
        [](auto& v) { v.pageFormat = PdfFormat::a4; },
        [](auto& v) { v.publishedAt = DateTime::local(2025, 3, 1); },
        [](auto& v) { v.ttsVoice = u"nova"_s; },
        [](auto& v) { v.textStatus = TextStatus::plot; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        // Each edit gets a fresh copy; on a shared one the first change would keep the values
        // dirty and hide a field that isDirty() leaves out.
        BookPropertiesValues v = clean;
        edits[i](v);
        EXPECT_TRUE(bookprops::isDirty(v, p));
    }
    BookPropertiesValues v = clean;
    v.title = u"  Der kleine Drache  "_s; // only white space around: not a change
    v.maxPages = u""_s;
    EXPECT_FALSE(bookprops::isDirty(v, p));
}

// A title of spaces is saved as "Unbenannt", other texts are trimmed, and numbers typed as text
// are parsed.
TEST(BookPropertiesForm, UpdateCarriesTrimmedTextsAndNumbers)
{
    BookPropertiesValues v = BookPropertiesValues::fromProject(propsBook());
    v.title = u"   "_s;
    v.subtitle = u" Ein Abenteuer "_s;
    v.maxPages = u"24"_s;
    v.customH = QString();
    v.pageFormat = PdfFormat::luluLandscape9x7;
    const BookDetailsUpdate u = bookprops::toUpdate(v);
    EXPECT_EQ(u.title, u"Unbenannt"_s);
    EXPECT_EQ(u.subtitle, u"Ein Abenteuer"_s);
    ASSERT_TRUE(u.maxPages.present());
    EXPECT_EQ(u.maxPages.value(), std::optional<qint64>(24));
    // Two layers: present() says that the update carries the field, and the value inside may still
    // be empty. An emptied height is therefore sent as "no number", which differs from leaving the
    // field out of the update.
    ASSERT_TRUE(u.customHeightMm.present());
    EXPECT_EQ(u.customHeightMm.value(), std::nullopt);
    // The page format travels as the name of its enum value, while the book format on the next
    // line stays an enum.
    EXPECT_EQ(u.pageFormat, u"luluLandscape9x7"_s);
    EXPECT_EQ(u.bookFormat, BookFormat::frei);
}

// White space is trimmed and collapsed to single spaces before the length counts. Exactly 80
// characters stay whole; a longer text keeps 79 and gets an ellipsis, so 200 letters also end up
// 80 characters long.
TEST(BookPropertiesForm, SnippetCutsAfterEightyCharacters)
{
    EXPECT_EQ(bookprops::snippet(u"  Ein\n\n  Satz\t mit   Lücken "_s), u"Ein Satz mit Lücken"_s);
    const QString eighty(80, QLatin1Char('a'));
    EXPECT_EQ(bookprops::snippet(eighty), eighty);
    const QString cut = bookprops::snippet(QString(200, QLatin1Char('b')));
    EXPECT_EQ(cut, QString(79, QLatin1Char('b')) + u"…"_s);
}

// Parts are joined with " · " and empty ones drop out together with their separator. The steps
// share one set of values and build on each other, so moving a line changes what the later
// expectations see.
TEST(BookPropertiesForm, SummariesAsShown)
{
    BookPropertiesValues v = BookPropertiesValues::fromProject(propsBook());
    const AppLocalizations& l = texts();
    EXPECT_EQ(bookprops::bookSummary(v, l), u"Der kleine Drache"_s);
    v.subtitle = u"Ein Abenteuer"_s;
    v.author = u" Mia Muster "_s;
    EXPECT_EQ(bookprops::bookSummary(v, l), u"Der kleine Drache · Ein Abenteuer · von Mia Muster"_s);
    // The summary has its own word for a missing title, "Ohne Titel"; the update writes
    // "Unbenannt" instead.
    v.title.clear();
    EXPECT_EQ(bookprops::bookSummary(v, l), u"Ohne Titel · Ein Abenteuer · von Mia Muster"_s);
    EXPECT_EQ(bookprops::plotSummary(v), QString());
    EXPECT_EQ(bookprops::dataSummary(v, l), u"Entwurf · Deutsch"_s);
    v.publishedAt = DateTime::local(2026, 3, 7);
    v.isbn = u" 978-3-16-148410-0 "_s;
    v.status = BookStatus::published;
    EXPECT_EQ(bookprops::dataSummary(v, l), u"Veröffentlicht · Deutsch · 07.03.2026 · ISBN 978-3-16-148410-0"_s);
    EXPECT_EQ(bookprops::styleSummary(v, l), u"Kein Stil gewählt"_s);
    v.bookFormat = BookFormat::bilderbuch;
    v.imageAspect = ImageAspect::landscape;
    EXPECT_EQ(bookprops::formatSummary(v, l), u"Bilderbuch · Querformat (3:2)"_s);
    EXPECT_EQ(bookprops::fontSummary(v, l), u"Nunito (rund)"_s);
    // Sizes are kept in millimetres and shown in centimetres with a decimal comma: A5 reads 14,8 ×
    // 21, and the custom 170 × 240 further down reads 17 × 24, without trailing zeros.
    v.pageFormat = PdfFormat::a5;
    EXPECT_EQ(bookprops::pdfSummary(v, l), u"A5 Hochformat · 14,8 × 21 cm"_s);
    v.pageFormat = PdfFormat::custom;
    v.customW = u"170"_s;
    v.customH = u"240"_s;
    EXPECT_EQ(bookprops::pdfSummary(v, l), u"Benutzerdefiniert · 17 × 24 cm"_s);
    EXPECT_EQ(bookprops::publisherSummary(v, l), QString());
    v.listedInPublisher = v.showPublisherPage = true;
    EXPECT_EQ(bookprops::publisherSummary(v, l), u"Gelistet · Seite an"_s);
    EXPECT_EQ(bookprops::extentSummary(v, l), QString());
    v.maxPages = u"24"_s;
    EXPECT_EQ(bookprops::extentSummary(v, l), u"24 Maximale Seitenzahl"_s);
    v.maxPages.clear();
    // With only a lower word limit set, the open upper end appears as a question mark.
    v.minWords = u"200"_s;
    EXPECT_EQ(bookprops::extentSummary(v, l), u"200–? Wörter max."_s);
}

// The slider covers 1.0 to 2.2. The margin stepper moves by 0.5 mm between 0 and 50.
TEST(BookPropertiesForm, LineHeightAndStepperBounds)
{
    EXPECT_DOUBLE_EQ(bookprops::sliderLineHeight(2.5), 2.2);
    EXPECT_DOUBLE_EQ(bookprops::sliderLineHeight(0.4), 1.0);
    EXPECT_DOUBLE_EQ(bookprops::sliderLineHeight(1.7), 1.7);
    // Only the slider position is clamped. The label still shows the real 2.5, with two decimals
    // and a point.
    EXPECT_EQ(bookprops::lineHeightText(2.5), u"×2.50"_s);
    EXPECT_FALSE(bookprops::canStepDown(0));
    EXPECT_DOUBLE_EQ(bookprops::stepMm(0, false), 0);
    EXPECT_DOUBLE_EQ(bookprops::stepMm(49.5, true), 50);
    EXPECT_FALSE(bookprops::canStepUp(50));
    EXPECT_TRUE(bookprops::canStepUp(49.5));
    // stepMm() holds the bound by itself, so a step at 50 stays at 50 even if the caller didn't
    // ask canStepUp() first.
    EXPECT_DOUBLE_EQ(bookprops::stepMm(50, true), 50);
    EXPECT_DOUBLE_EQ(bookprops::stepMm(7, false), 6.5);
}

// frei comes first, while the limits are still empty, to show that it leaves them so.
TEST(BookPropertiesForm, PresetsFillLimitsAndAspectButFreiChangesNothing)
{
    BookPropertiesValues v = BookPropertiesValues::fromProject(propsBook());
    v.bookFormat = BookFormat::frei;
    bookprops::applyFormatPresets(v);
    EXPECT_EQ(v.maxPages, QString());
    v.bookFormat = BookFormat::bilderbuch;
    bookprops::applyFormatPresets(v);
    // The expected numbers are taken from the preset functions, so the presets can be retuned
    // without touching this test. The dereferences here and below need Bilderbuch to have a value
    // for all four.
    EXPECT_EQ(v.maxPages, QString::number(*maxPages(BookFormat::bilderbuch)));
    EXPECT_EQ(v.minWords, QString::number(*minWords(BookFormat::bilderbuch)));
    EXPECT_EQ(v.maxWords, QString::number(*maxWords(BookFormat::bilderbuch)));
    EXPECT_EQ(v.imageAspect, *imageAspect(BookFormat::bilderbuch));
}

// The line has two forms. If the page doesn't suit the picture shape, it lists the Lulu formats
// that do and offers the first; if it suits, the line confirms the page and offers nothing.
TEST(BookPropertiesForm, LuluLineCases)
{
    const AppLocalizations& l = texts();
    BookPropertiesValues v = BookPropertiesValues::fromProject(propsBook());
    v.imageAspect = ImageAspect::landscape;
    v.pageFormat = PdfFormat::a5;
    bookprops::LuluLine line = bookprops::luluLine(v, l);
    EXPECT_EQ(line.text, u"Passende Druckformate (Lulu): Lulu quer 9 × 7 in · 22,9 × 17,8 cm · "
                         "Lulu quer 11 × 8,5 in · 27,9 × 21,6 cm · A4 Querformat · 29,7 × 21 cm"_s);
    EXPECT_EQ(line.offerFormat, PdfFormat::luluLandscape9x7);
    // The second argument is the cover's width divided by its height. Without a cover only the
    // picture shape is compared with the page, which leaves one warning here.
    const QStringList warnings = bookprops::formatMismatchWarnings(v, std::nullopt, l);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], u"Seitenformat „A5 Hochformat“ (hoch) passt nicht zum Bildformat „Querformat (3:2)“ "
                           "(quer): Die Bilder füllen die Seite nicht, randabfallende Seiten werden beschnitten."_s);

    v.imageAspect = ImageAspect::square;
    v.pageFormat = PdfFormat::luluSquare85;
    line = bookprops::luluLine(v, l);
    EXPECT_EQ(line.text, u"Seitenformat Lulu quadratisch 8,5 in · 21,6 × 21,6 cm ist druckfertig für Lulu."_s);
    EXPECT_FALSE(line.offerFormat);
    EXPECT_TRUE(bookprops::formatMismatchWarnings(v, std::nullopt, l).isEmpty());
    // A landscape cover on a square page is its own warning.
    EXPECT_EQ(bookprops::formatMismatchWarnings(v, 1.5, l).size(), 1);
    // 1.05 lies within the tolerance for square, so this slightly wide cover passes where 1.5 does
    // not.
    EXPECT_TRUE(bookprops::formatMismatchWarnings(v, 1.05, l).isEmpty());

    // The order inside each list matters, because the first format is the one luluLine() offers.
    // The comparison below is between vectors and fails on a changed order too.
    const std::pair<ImageAspect, std::vector<PdfFormat>> table[] = {
        {ImageAspect::dinLandscape, {PdfFormat::a4Landscape}},
        {ImageAspect::dinPortrait, {PdfFormat::a5, PdfFormat::a4}},
        {ImageAspect::halfPortrait, {PdfFormat::a5, PdfFormat::a4}},
        {ImageAspect::cinematic, {PdfFormat::luluLandscape9x7, PdfFormat::luluLandscape11x85, PdfFormat::a4Landscape}},
        {ImageAspect::luluLandscape, {PdfFormat::luluLandscape9x7, PdfFormat::luluLandscape11x85}},
    };
    for (const auto& [aspect, formats] : table)
        EXPECT_EQ(bookprops::luluFormatsForAspect(aspect), formats) << enumName(aspect).toStdString();
}

// The ratio is width divided by height, and both limits belong to square: 1.08 above and 1 / 1.08,
// about 0.926, below. So 1.081 is already landscape and 0.92 portrait.
TEST(BookPropertiesForm, OrientationThresholdIsOnePointZeroEight)
{
    EXPECT_EQ(bookprops::orientationText(1.08, texts()), u"quadratisch"_s);
    EXPECT_EQ(bookprops::orientationText(1.081, texts()), u"quer"_s);
    EXPECT_EQ(bookprops::orientationText(1 / 1.08, texts()), u"quadratisch"_s);
    EXPECT_EQ(bookprops::orientationText(0.92, texts()), u"hoch"_s);
}

// The suffix names the printers that take a format as it is and is empty when there are none.
// Fixed formats are judged by themselves; for custom the size comes from the values.
TEST(BookPropertiesForm, PrintReadySuffixAndEpubliLine)
{
    const AppLocalizations& l = texts();
    BookPropertiesValues v = BookPropertiesValues::fromProject(propsBook());
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::a4, v, l), u" · druckfertig für Lulu, epubli"_s);
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::luluSquare85, v, l), u" · druckfertig für Lulu"_s);
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::epubliSquare, v, l), u" · druckfertig für epubli"_s);
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::square, v, l), QString());
    // Typed as a custom size, 210 × 148 mm is recognised by its measurements, without a named
    // format being chosen.
    v.customW = u"210"_s;
    v.customH = u"148"_s;
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::custom, v, l), u" · druckfertig für epubli"_s);

    v.pageFormat = PdfFormat::childrensBook;
    auto fit = bookprops::epubliFitLine(v, l);
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->fits);
    EXPECT_EQ(fit->text, u"Auch epubli druckt dieses Format genau so (Kinderbuch (14,8 × 15,6 cm))."_s);
    // When epubli lacks the format the line is still there, but with fits false, and it names the
    // nearest format on offer.
    v.pageFormat = PdfFormat::square;
    fit = bookprops::epubliFitLine(v, l);
    ASSERT_TRUE(fit);
    EXPECT_FALSE(fit->fits);
    EXPECT_EQ(fit->text, u"epubli bietet dieses Format nicht an. Nächstgelegenes epubli-Format: Quadrat (20,5 × 20,5 cm)."_s);
    v.pageFormat = PdfFormat::custom;
    // A width of zero is no page size, so there is no line at all.
    v.customW = u"0"_s;
    EXPECT_FALSE(bookprops::epubliFitLine(v, l));
}

// Labels are trimmed, and a book without one adds nothing. Hörspiel and Pappbuch appear although
// no book here uses them, so the function brings entries of its own and sorts them together with
// those found.
TEST(BookPropertiesForm, KnownPublisherFormatsSortedOnce)
{
    Project a = propsBook();
    a.publisherFormatLabel = u" Sachbuch "_s;
    Project b = propsBook();
    b.publisherFormatLabel = u"Bilderbuch"_s;
    Project c = propsBook();
    EXPECT_EQ(bookprops::knownPublisherFormats({a, b, c}),
              (QStringList{u"Bilderbuch"_s, u"Hörspiel"_s, u"Pappbuch"_s, u"Sachbuch"_s}));
}

// A blank ISBN is no error, since the field is optional. In 978-3-16-148410-0 the first twelve
// digits, weighted 1 and 3 in turn, add up to 100, so the check digit must be 0 and the same
// number ending in 1 is refused.
TEST(BookPropertiesForm, IsbnErrorAndDateRange)
{
    const AppLocalizations& l = texts();
    EXPECT_EQ(bookprops::isbnError(u" "_s, l), QString());
    EXPECT_EQ(bookprops::isbnError(u"978-3-16-148410-0"_s, l), QString());
    EXPECT_EQ(bookprops::isbnError(u"978-3-16-148410-1"_s, l), u"Ungültige ISBN (Ziffern und Prüfziffer prüfen)."_s);
    // The range runs from a fixed start to the first of January twenty years after the given year;
    // month and day play no part, so 15 December 2026 gives 1 January 2046.
    const auto [first, last] = bookprops::publishDateRange(QDate(2026, 12, 15));
    EXPECT_EQ(first, QDate(1990, 1, 1));
    EXPECT_EQ(last, QDate(2046, 1, 1));
}
