/*
 * Checks which catalogue sizes and papers qualify for picture books, how differently shaped
 * catalogue answers are reduced to lists, and how the service passes both on. The filters and
 * readers are called directly with small JSON values. The last test runs the service over a fake
 * backend that records each request, and shows the two ways of failing: a catalogue call reports
 * the error, while product options come back empty.
 */
#include "services/pod/expresta_catalog_filters.h"
#include "services/pod/expresta_pod_service.h"
#include "services/pod/expresta_peecho_fake.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Width and height are Json, not numbers, so that a case can also pass them as text.
Json catalogSize(const char* name, Json width, Json height)
{
    return Json{{"name", name}, {"width", std::move(width)}, {"height", std::move(height)}};
}

Json catalogPaper(const char* name) { return Json{{"name", name}}; }

} // namespace

// The flag selects between two sets of rules. With it, the 150 mm postcard passes, but names such
// as Fensterfalz or DL are turned away. Without it, the sides must be numbers from 140 to 300,
// both ends included: 140 × 300 passes, 139 × 200 and 297 × 420 do not. The sides alone are not
// enough, as the postcard shows. A size may carry its name under "title".
TEST(ExprestaFilters, PictureBookSizes)
{
    struct Case {
        Json size;
        bool known;
        bool passes;
    };
    const QList<Case> cases = {
        {catalogSize("Quadrat 210 × 210 mm", 210, 210), false, true},
        {catalogSize("Quadrat 210 × 210 mm", 210, 210), true, true},
        {catalogSize("Postkarte quadratisch", 150, 150), false, false},
        {catalogSize("Postkarte quadratisch", 150, 150), true, true},
        {catalogSize("Fensterfalz 210 × 210 mm", 210, 210), true, false},
        {catalogSize("Fensterfalz 210 × 210 mm", 210, 210), false, true},
        {catalogSize("DL Kuvert", 220, 220), true, false},
        {catalogSize("A4 210 × 297 mm", 210, 297), false, true},
        {catalogSize("A3 297 × 420 mm", 297, 420), false, false},
        {catalogSize("Klein 139 × 200 mm", 139, 200), false, false},
        {catalogSize("Grenze 140×300mm", 140, 300), false, true},
        {catalogSize("Text 210 × 210 mm", "210", "210"), false, false},
        {Json{{"title", "Quadrat 200 × 200 mm"}, {"width", 200}, {"height", 200}}, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exprestacatalog::isPictureBookSize(c.size, c.known), c.passes) << c.size.dump() << " " << c.known;
}

// Weight and name both decide. In these cases 250 and 300 g serve as cover and 100 to 200 g as
// content, while 90 g, 410 g and a missing weight fit neither. Words such as Goldfolie, Kalender,
// Leinen or Creme rule a paper out even when its weight would fit: Buchpapier 120 g/m² is content
// paper, Creme Buchpapier 120 g/m² is not.
TEST(ExprestaFilters, PictureBookPapers)
{
    struct Case {
        const char* name;
        bool cover;
        bool content;
    };
    const QList<Case> cases = {
        {"Bilderdruck matt 250 g/m²", true, false},
        {"Bilderdruck matt 170 g/m²", false, true},
        {"Karton folienkaschiert 300 g/m²", true, false},
        {"Karton weiß 300 g/m²", true, false},
        {"Bilderdruck glänzend 135 g / m²", false, true},
        {"Offset ungestrichen 100 g/m²", false, true},
        {"Offset ungestrichen 90 g/m²", false, false},
        {"Bilderdruck matt 410 g/m²", false, false},
        {"Bilderdruck matt", false, false},
        {"Goldfolie matt 250 g/m²", false, false},
        {"Kalender folienkaschiert 300 g/m²", false, false},
        {"Leinen matt 250 g/m²", false, false},
        {"Creme Buchpapier 120 g/m²", false, false},
        {"Buchpapier 120 g/m²", false, true},
        {"Naturpapier 200 g/m²", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exprestacatalog::isPictureBookCoverPaper(catalogPaper(c.name)), c.cover) << c.name;
        EXPECT_EQ(exprestacatalog::isPictureBookContentPaper(catalogPaper(c.name)), c.content) << c.name;
    }
}

// Takes the first group of two or three digits standing before "g/m", ignoring case and spaces. In
// "2 Bögen 90g / m, 300 g/m²" the 2 has no unit after it, so 90 wins over the later 300. Of "1200"
// only the last three digits are read, giving 200, and a single digit gives no weight.
TEST(ExprestaFilters, PaperGrams)
{
    EXPECT_EQ(exprestacatalog::paperGrams(u"Bilderdruck MATT 170 G/M²"_s), 170);
    EXPECT_EQ(exprestacatalog::paperGrams(u"2 Bögen 90g / m, 300 g/m²"_s), 90);
    EXPECT_EQ(exprestacatalog::paperGrams(u"1200 g/m²"_s), 200);
    EXPECT_EQ(exprestacatalog::paperGrams(u"5 g/m²"_s), std::nullopt);
    EXPECT_EQ(exprestacatalog::paperGrams(u"ohne Angabe"_s), std::nullopt);
}

// The list may be the answer itself or sit under data, results or items. A key that holds
// something other than a list is passed over for the next one, and elements that are not objects
// are dropped, so callers can read fields from what remains.
TEST(ExprestaCatalog, EntriesOfEveryAnswerShape)
{
    const QList<std::pair<const char*, int>> cases = {
        {R"({"data":[{"id":1},2]})", 1},
        {R"({"results":[]})", 0},
        {R"({"items":[{"id":1},{"id":2}]})", 2},
        {R"({"data":"x","results":[{"id":1}]})", 1},
        {R"([{"id":1},"x",{"id":3}])", 2},
        {R"("plain text")", 0},
        {R"({"other":[{"id":1}]})", 0},
    };
    for (const auto& [answer, count] : cases)
        EXPECT_EQ(exprestacatalog::entriesOf(Json::parse(answer)).size(), count) << answer;
}

TEST(ExprestaCatalog, OptionsReadTheirIdLists)
{
    // Ids arrive as numbers or as text: "13" and " 5 " are converted, 14.7 is cut to 14 and "x" is
    // skipped. A null or absent list becomes an empty set.
    const ExprestaProductOptions options = ExprestaProductOptions::fromJson(
        Json::parse(R"({"known":true,"sizes":[12,"13","x",14.7],"papers":null,"cover_papers":[" 5 "]})"));
    EXPECT_TRUE(options.known);
    EXPECT_EQ(options.sizes, (QSet<qint64>{12, 13, 14}));
    EXPECT_TRUE(options.papers.isEmpty());
    EXPECT_EQ(options.coverPapers, (QSet<qint64>{5}));
    EXPECT_TRUE(options.bindings.isEmpty());
    // Only a real boolean counts; the text "true" leaves the flag off.
    EXPECT_FALSE(ExprestaProductOptions::fromJson(Json::parse(R"({"known":"true"})")).known);
}

TEST(ExprestaCatalog, TheServiceReadsTheCatalogueAndNeverFailsOnOptions)
{
    PrintFunctionFake fake;
    ManualTimerSource timers;
    // The transport is built on the fake's backend, so the requests below can be read back from
    // fake.expresta.
    ExprestaPodService service(std::make_shared<SupabaseExprestaTransport>(fake.backend(timers)));

    fake.answerAll(200, R"({"data":[{"id":1,"name":"A"},3]})");
    const QList<Json> entries = luluResult(service.catalog(u"/data/sizes"_s, Json{{"limit", 200}}));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front()["name"], "A");
    EXPECT_EQ(json::dump(fake.expresta.back()),
              uR"({"action":"get","path":"/data/sizes","query":{"limit":200}})"_s);

    // The same 500 answer serves both calls: catalog fails with the server's message, while
    // productOptions still succeeds with the empty options, so a caller needs no error path for
    // them.
    fake.answerAll(500, R"({"message":"kaputt"})");
    EXPECT_EQ(luluFailure(service.catalog(u"/data/sizes"_s)), u"Expresta: kaputt (HTTP 500)."_s);
    EXPECT_EQ(luluResult(service.productOptions(7)), ExprestaProductOptions::empty());

    fake.answerAll(200, R"({"known":true,"bindings":[2]})");
    // Asks for product 7 again after the failed attempt and gets the new answer, so the empty
    // options from before were not kept for it.
    const ExprestaProductOptions options = luluResult(service.productOptions(7));
    EXPECT_TRUE(options.known);
    EXPECT_EQ(options.bindings, (QSet<qint64>{2}));
    EXPECT_EQ(json::dump(fake.expresta.back()), uR"({"action":"options","product_id":7})"_s);
}
