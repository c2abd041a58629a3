/*
 * Checks the arithmetic behind a print order: page counts, binding, spine, bleed, trim size,
 * quantity and the messages that block an order. The functions in podgeometry take one
 * PodOrderGeometryInput, or a few plain values, and keep no state between calls in these tests.
 * Most tests therefore start from orderOf(), change a few fields and compare the result, often
 * changing the same input again for the next check. The expected numbers show the rules and their
 * order, such as rounding before a minimum or a surcharge after it.
 */
#include "services/pod/pod_order_geometry.h"

#include "l10n/app_localizations_scope.h"
#include "services/pod/peecho_pod_service.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fills an order that no blocker stops by default, with three scenes and a square page. The Lulu
// flag is derived from the kind only here, so a test that changes `kind` later has to set the flag
// itself.
PodOrderGeometryInput orderOf(PodProviderKind kind, int rawPages, QString code = {})
{
    PodOrderGeometryInput in;
    in.kind = kind;
    in.luluServiceActive = kind == PodProviderKind::lulu;
    in.rawPageCount = rawPages;
    in.bookSceneCount = 3;
    in.pageMm = {210, 210};
    in.productCode = std::move(code);
    return in;
}

// Goes through toCode(), so the tests feed podgeometry the text form the service itself produces
// instead of a handwritten copy that could drift from it.
QString peechoCode(int minPages, int maxPages = 300, double width = 210, double height = 297, bool dynamic = false,
                   QString sub = u"SC"_s)
{
    PeechoOffering o;
    o.offeringId = 77;
    o.name = u"Fotobuch"_s;
    o.sub = std::move(sub);
    o.width = width;
    o.height = height;
    o.dynamic = dynamic;
    o.minPages = minPages;
    o.maxPages = maxPages;
    return o.toCode();
}

const AppLocalizations& texts()
{
    // Loaded once and kept for the rest of the program, so the returned reference stays valid.
    // German, because the blocker test compares whole German sentences.
    static const auto catalogue = AppLocalizationsDelegate::load(QLocale(u"de"_s));
    return *catalogue;
}

} // namespace

// One input and its expected page numbers. `pages` is the final count; the padding is checked as
// `pages` minus `raw`.
struct PageCase {
    const char* name;
    PodProviderKind kind;
    BookBinding binding;
    QString code;
    int raw;
    int minPages;
    int multiple;
    int pages;
};

TEST(PodOrderGeometry, PageCountsFollowServiceAndBinding)
{
    // The raw count is rounded up to the multiple and then raised to the minimum: 27 becomes 28
    // and then 32 for a Lulu paperback, but stays 28 for saddle stitch with minimum 4. A Lulu code
    // overrides the binding from the form in both directions. A Peecho minimum of 24 gives 22
    // here, because cover and back take two pages of it. An unreadable Peecho code falls back to
    // minimum 4.
    const PageCase cases[] = {
        {"lulu paperback", PodProviderKind::lulu, BookBinding::paperback, {}, 27, 32, 2, 32},
        {"lulu code saddle stitch", PodProviderKind::lulu, BookBinding::paperback, u"0850X0850FCPRESS060UW444GXX"_s,
         27, 4, 4, 28},
        {"lulu code wins over the form", PodProviderKind::lulu, BookBinding::saddleStitch,
         u"0850X0850.FC.PRE.PB.080CW444.GXX"_s, 27, 32, 2, 32},
        {"epubli saddle stitch", PodProviderKind::epubli, BookBinding::saddleStitch, {}, 27, 4, 4, 28},
        {"epubli paperback", PodProviderKind::epubli, BookBinding::paperback, {}, 20, 36, 2, 36},
        {"peecho minimum 24", PodProviderKind::peecho, BookBinding::paperback, peechoCode(24), 20, 22, 2, 22},
        {"peecho minimum 3", PodProviderKind::peecho, BookBinding::paperback, peechoCode(3), 1, 2, 2, 2},
        {"peecho code unreadable", PodProviderKind::peecho, BookBinding::coil, u"{kaputt"_s, 27, 4, 2, 28},
        {"a long book is not cut", PodProviderKind::lulu, BookBinding::paperback, {}, 41, 32, 2, 42},
        {"no service uses the form", PodProviderKind::none, BookBinding::hardcover, {}, 10, 24, 2, 24},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        PodOrderGeometryInput in = orderOf(c.kind, c.raw, c.code);
        in.binding = c.binding;
        EXPECT_EQ(podgeometry::minPages(in), c.minPages);
        EXPECT_EQ(podgeometry::pageMultiple(in), c.multiple);
        EXPECT_EQ(podgeometry::pageCount(in), c.pages);
        EXPECT_EQ(podgeometry::paddingPages(in), c.pages - c.raw);
    }
}

TEST(PodOrderGeometry, PeechoBindingFollowsTheProduct)
{
    PodOrderGeometryInput in = orderOf(PodProviderKind::peecho, 30, peechoCode(24, 300, 210, 297, false, u"HC"_s));
    EXPECT_EQ(podgeometry::bindingCode(in), u"CW");
    in.productCode = peechoCode(24);
    EXPECT_EQ(podgeometry::bindingCode(in), u"PB");
    // Without the service active the code is no Peecho product.
    in.kind = PodProviderKind::lulu;
    in.binding = BookBinding::coil;
    EXPECT_EQ(podgeometry::bindingCode(in), u"CO");
}

// One input and its expected spine in millimetres. Lulu cases vary `paper` and Epubli cases
// `epubliPaper`; the other field is filled but should not matter.
struct SpineCase {
    const char* name;
    PodProviderKind kind;
    BookBinding binding;
    PaperType paper;
    EpubliPaper epubliPaper;
    int raw;
    std::optional<qint64> bookSpine;
    double spine;
};

TEST(PodOrderGeometry, SpineWidths)
{
    // Thickness is leaves times paper, two pages to a leaf. 32 standard pages are 16 x 0.12 =
    // 1.92, raised to the minimum of 2.0. Hardcover adds 1.5 after that, giving 3.5 and not 3.42.
    // The 38 pages in saddle stitch are first padded to 40, hence 20 leaves and not 19. A spine of
    // the book's own is taken as it is, without the hardcover surcharge, unless it is 0.
    const SpineCase cases[] = {
        {"32 pages standard", PodProviderKind::lulu, BookBinding::paperback, PaperType::standard,
         EpubliPaper::white140, 32, {}, 2.0},
        {"32 pages hardcover", PodProviderKind::lulu, BookBinding::hardcover, PaperType::standard,
         EpubliPaper::white140, 32, {}, 3.5},
        {"40 pages white140", PodProviderKind::epubli, BookBinding::paperback, PaperType::standard,
         EpubliPaper::white140, 40, {}, 3.4},
        {"40 pages white140 hardcover", PodProviderKind::epubli, BookBinding::hardcover, PaperType::standard,
         EpubliPaper::white140, 40, {}, 4.9},
        {"premium paper by its position", PodProviderKind::lulu, BookBinding::paperback, PaperType::premium,
         EpubliPaper::white140, 100, {}, 50 * 0.155},
        {"odd page count rounds the leaves up", PodProviderKind::epubli, BookBinding::saddleStitch,
         PaperType::standard, EpubliPaper::gloss250, 38, {}, 20 * 0.25},
        {"saddle stitch of 8 pages", PodProviderKind::none, BookBinding::saddleStitch, PaperType::premium,
         EpubliPaper::white140, 8, {}, 2.0},
        {"the book's own spine", PodProviderKind::lulu, BookBinding::hardcover, PaperType::standard,
         EpubliPaper::white140, 200, 7, 7.0},
        {"a book spine of 0 is ignored", PodProviderKind::lulu, BookBinding::paperback, PaperType::standard,
         EpubliPaper::white140, 32, 0, 2.0},
    };
    for (const SpineCase& c : cases) {
        SCOPED_TRACE(c.name);
        PodOrderGeometryInput in = orderOf(c.kind, c.raw);
        in.binding = c.binding;
        in.paper = c.paper;
        in.epubliPaper = c.epubliPaper;
        in.bookSpineMm = c.bookSpine;
        // A tolerance, because products such as 50 x 0.155 have no exact binary value.
        EXPECT_NEAR(podgeometry::spineMm(in), c.spine, 1e-9);
    }
}

// A width reported for one product and page count is reused only while kind, code and page count
// all match; otherwise the spine is calculated from the leaves.
TEST(PodOrderGeometry, CachedExprestaSpineAppliesOnlyWhileItMatches)
{
    const QString code = uR"({"product_type_id":1,"content_paper_id":2,"size_id":3})"_s;
    PodOrderGeometryInput in = orderOf(PodProviderKind::expresta, 40, code);
    in.cachedSpine = PodCachedSpine{4.4, 40, code};
    EXPECT_DOUBLE_EQ(podgeometry::spineMm(in), 4.4);

    PodOrderGeometryInput longer = in;
    longer.rawPageCount = 42;
    // 42 pages are 21 leaves at 0.12, so 2.52 instead of the cached 4.4, which was valid for 40
    // pages.
    EXPECT_DOUBLE_EQ(podgeometry::spineMm(longer), 21 * 0.12);

    PodOrderGeometryInput otherCode = in;
    // The added space leaves the JSON with the same meaning. The cache compares the text of the
    // code, so even this difference sends it back to 20 x 0.12 = 2.4.
    otherCode.productCode = code + u" "_s;
    EXPECT_DOUBLE_EQ(podgeometry::spineMm(otherCode), 2.4);

    PodOrderGeometryInput lulu = in;
    lulu.kind = PodProviderKind::lulu;
    lulu.productCode.clear();
    EXPECT_DOUBLE_EQ(podgeometry::spineMm(lulu), 2.4);
}

TEST(PodOrderGeometry, BleedFieldTexts)
{
    // Accepts 0 to 30 inclusive, with comma or point and surrounding spaces. Anything else gives
    // the fallback, here 9 because no accepted text has that value. "nan" needs its own case:
    // QString can parse it as a number, and comparisons with NaN are false, so a plain range check
    // could let it pass.
    const std::pair<QString, double> cases[] = {
        {u"2,5"_s, 2.5}, {u"30"_s, 30}, {u" 0 "_s, 0}, {u"1.25"_s, 1.25}, {u"31"_s, 9},
        {u"-1"_s, 9},    {u"−1"_s, 9}, {u""_s, 9},    {u"viel"_s, 9},    {u"nan"_s, 9},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(podgeometry::parseBleed(text, 9), expected) << text.toStdString();
}

TEST(PodOrderGeometry, BleedsPerService)
{
    PodOrderGeometryInput in = orderOf(PodProviderKind::lulu, 32);
    EXPECT_DOUBLE_EQ(podgeometry::bleedMm(in), 3.175);
    EXPECT_DOUBLE_EQ(podgeometry::coverBleedMm(in), 3.175);
    in.kind = PodProviderKind::expresta;
    // Changing the kind does not clear this flag, so it is switched off by hand to make the input
    // a plain Expresta order.
    in.luluServiceActive = false;
    EXPECT_DOUBLE_EQ(podgeometry::bleedMm(in), 2.5);
    EXPECT_DOUBLE_EQ(podgeometry::printBleedMm(in), 2.5);
    in.kind = PodProviderKind::peecho;
    EXPECT_DOUBLE_EQ(podgeometry::bleedMm(in), 0);
    EXPECT_DOUBLE_EQ(podgeometry::printBleedMm(in), 0);

    in.kind = PodProviderKind::epubli;
    in.epubliInteriorBleedText = u"5"_s;
    // Unreadable on purpose: the same text falls back to 3 for a paperback and, further down, to
    // 11 for a hardcover, so the fallback depends on the binding.
    in.epubliCoverBleedText = u"zu viel"_s;
    EXPECT_DOUBLE_EQ(podgeometry::bleedMm(in), 5);
    EXPECT_DOUBLE_EQ(podgeometry::coverBleedMm(in), 3);
    in.binding = BookBinding::hardcover;
    EXPECT_DOUBLE_EQ(podgeometry::coverBleedMm(in), 11);
}

// Positions arrive as doubles and are rounded to the nearest whole number, then limited to 0 to 2:
// 1.6 and 7 both give 2, and -3 gives 0.
TEST(PodOrderGeometry, CoverPositionsRoundAndClamp)
{
    EXPECT_EQ(podgeometry::coverPosition(1.6), 2);
    EXPECT_EQ(podgeometry::coverPosition(7), 2);
    EXPECT_EQ(podgeometry::coverPosition(-3), 0);
    EXPECT_EQ(podgeometry::coverPosition(1.4), 1);

    // The two positions read differently: 1.6 rounds to 2, the end for the cover, while 1 is the
    // start for the back cover. Position 0 leaves a part out.
    const PodInteriorLayout atEnd = podgeometry::interiorLayout(1.6, 1, false);
    EXPECT_TRUE(atEnd.includeCover);
    EXPECT_TRUE(atEnd.coverAtEnd);
    EXPECT_TRUE(atEnd.includeBackCover);
    EXPECT_TRUE(atEnd.backCoverAtStart);
    EXPECT_FALSE(atEnd.showPageNumbers);
    EXPECT_EQ(podgeometry::interiorLayout(-3, 2, true), (PodInteriorLayout{false, false, true, false, true}));
}

// trimSizeText drops a trailing ".0" and fixedTrimText always keeps one decimal. They must not be
// swapped, since 210 mm reads "210" in one and "210.0" in the other.
TEST(PodOrderGeometry, TrimTexts)
{
    EXPECT_EQ(podgeometry::trimSizeText({200, 200}), u"200x200");
    EXPECT_EQ(podgeometry::trimSizeText({900 / 100.0 * 25.4, 700 / 100.0 * 25.4}), u"228.6x177.8");
    EXPECT_EQ(podgeometry::fixedTrimText({210, 297}), u"210.0x297.0");
    EXPECT_EQ(podgeometry::fixedTrimText({148.5, 210}), u"148.5x210.0");

    PodOrderGeometryInput lulu = orderOf(PodProviderKind::lulu, 32, u"0900X0700FCPREPB080CW444GXX"_s);
    // The code's leading 0900X0700 is read as hundredths of an inch: 9 x 25.4 = 228.6 and 7 x 25.4
    // = 177.8.
    const auto trim = podgeometry::luluTrim(lulu);
    ASSERT_TRUE(trim);
    EXPECT_EQ(podgeometry::trimSizeText(*trim), u"228.6x177.8");
    EXPECT_DOUBLE_EQ(podgeometry::printBleedMm(lulu), 3.175);
    // The kind and the code still say Lulu; the inactive service alone is enough for no trim size.
    lulu.luluServiceActive = false;
    EXPECT_FALSE(podgeometry::luluTrim(lulu));
}

TEST(PodOrderGeometry, PrintDescription)
{
    PodOrderGeometryInput peecho = orderOf(PodProviderKind::peecho, 30, peechoCode(24, 300, 210, 297));
    PrintProduct p = podgeometry::printProduct(peecho);
    EXPECT_EQ(p.pageCount, 30);
    EXPECT_EQ(p.trimSize, u"210.0x297.0");
    EXPECT_EQ(p.productCode, peecho.productCode);

    // A dynamic offering has no size of its own, here 0 x 0, so the trim comes from the book's 210
    // x 210 page and uses the short text form.
    PodOrderGeometryInput dynamic = orderOf(PodProviderKind::peecho, 30, peechoCode(24, 300, 0, 0, true));
    EXPECT_EQ(podgeometry::printProduct(dynamic).trimSize, u"210x210");

    PodOrderGeometryInput empty = orderOf(PodProviderKind::lulu, 30);
    EXPECT_FALSE(podgeometry::printProduct(empty).productCode);

    // A reprint has to match the earlier order, so its stored page count and code replace those of
    // the current book: 48 pages, although the book now has 30.
    PodOrderGeometryInput repeat = orderOf(PodProviderKind::lulu, 30, u"0850X0850FCPREPB080CW444GXX"_s);
    repeat.reprintPageCount = 48;
    repeat.reprintProductCode = u"0750X0750.FC.PRE.PB.080CW444.GXX"_s;
    p = podgeometry::printProduct(repeat);
    EXPECT_EQ(p.pageCount, 48);
    EXPECT_EQ(p.productCode, u"0750X0750.FC.PRE.PB.080CW444.GXX");
}

TEST(PodOrderGeometry, Quantities)
{
    // Unreadable text counts as 1. A readable 0 or -2 is passed on unchanged for an ordinary
    // order, so that blockers() can reject it, while a proof is limited to 1 or 2.
    const std::tuple<QString, bool, int> cases[] = {
        {u" 5 "_s, false, 5}, {u"0"_s, false, 0}, {u"-2"_s, false, -2}, {u"drei"_s, false, 1}, {u""_s, false, 1},
        {u"5"_s, true, 2},    {u"0"_s, true, 1},  {u"2"_s, true, 2},    {u"x"_s, true, 1},
    };
    for (const auto& [text, proof, expected] : cases)
        EXPECT_EQ(podgeometry::quantity(text, proof), expected) << text.toStdString() << " proof " << proof;
}

// The whole list is compared, so the order of the messages counts as well: missing scenes, then
// the page limit, then the quantity.
TEST(PodOrderGeometry, BlockersInTheirOrder)
{
    PodOrderGeometryInput in = orderOf(PodProviderKind::epubli, 60);
    in.binding = BookBinding::saddleStitch;
    in.bookSceneCount = 0;
    in.quantityText = u"0"_s;
    EXPECT_EQ(podgeometry::blockers(in, texts()),
              (QStringList{u"Das Buch hat noch keine Szenen."_s,
                           u"Das Buch hat 60 Seiten. epubli bindet als Heftbindung höchstens 40 Seiten – bitte eine "
                           u"andere Bindung wählen."_s,
                           u"Bitte eine Menge von mindestens 1 angeben."_s}));

    in.binding = BookBinding::coil;
    in.bookSceneCount = 2;
    in.quantityText = u"1"_s;
    // Far above the 40 pages of saddle stitch, to show that the limit belongs to that binding and
    // not to Epubli as a whole.
    in.rawPageCount = 5000;
    EXPECT_TRUE(podgeometry::blockers(in, texts()).isEmpty());

    // 99 pages are padded to 100, and cover and back make 102, which exceeds 100. With 98 pages
    // the total is exactly 100, and the limit itself is allowed.
    PodOrderGeometryInput peecho = orderOf(PodProviderKind::peecho, 99, peechoCode(24, 100));
    EXPECT_EQ(podgeometry::blockers(peecho, texts()),
              QStringList{u"Das Buch hat mit Umschlag und Rückseite 102 Seiten, das gewählte Peecho-Produkt "
                          u"höchstens 100."_s});
    peecho.rawPageCount = 98;
    EXPECT_TRUE(podgeometry::blockers(peecho, texts()).isEmpty());

    // Proof copies are always 1 or 2, so no quantity blocks them.
    PodOrderGeometryInput proof = orderOf(PodProviderKind::lulu, 32);
    proof.quantityText = u"0"_s;
    proof.proof = true;
    EXPECT_TRUE(podgeometry::blockers(proof, texts()).isEmpty());
}
