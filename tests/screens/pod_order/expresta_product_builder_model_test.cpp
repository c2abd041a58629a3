/*
 * Checks the rules behind the Expresta product builder without any dialog or network, on one small
 * fixture catalogue. The tests follow a choice through its life: it is seeded from a stored code,
 * narrowed by the catalogue and by the product's options, checked for gaps, and composed into a
 * code again. Others cover what the user reads, such as size labels, fit hints and the description
 * of a code. Many are tables of inputs and expected results. The German texts and the order of the
 * JSON keys are compared literally, so changing either breaks these tests.
 */
#include "expresta_catalogue_fixture.h"
#include "l10n/app_localizations_de.h"
#include "screens/pod_order/expresta_product_builder_model.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace exprestabuild;

namespace {

// An entry without an id turns into -99 instead of being skipped, so it shows up as a mismatch in
// the compared list.
QList<qint64> exprestaIds(const QList<Json>& entries)
{
    QList<qint64> out;
    for (const Json& e : entries)
        out << idOf(e).value_or(-99);
    return out;
}

// Builds options with the known flag set; without that flag the sets are not applied to a choice.
ExprestaProductOptions exprestaKnown(QSet<qint64> sizes, QSet<qint64> papers, QSet<qint64> covers,
                                     QSet<qint64> bindings)
{
    ExprestaProductOptions o;
    o.known = true;
    o.sizes = std::move(sizes);
    o.papers = std::move(papers);
    o.coverPapers = std::move(covers);
    o.bindings = std::move(bindings);
    return o;
}

constexpr PageSizeMm kSquarePage{210, 210};
constexpr PageSizeMm kLandscapePage{297, 210};

} // namespace

TEST(ExprestaBuilderModel, FieldsOfferWhatSuitsThePictureBook)
{
    const Catalogue c = exprestaFixtureCatalogue();
    const ExprestaProductOptions none = ExprestaProductOptions::empty();
    struct Case {
        const char* name;
        Field field;
        // An id that stays in the list even when the filter would drop it, so a choice made
        // earlier does not vanish from its field. Calendar 3 stays among the products this way,
        // and binding 30 stays although it belongs to product 1 while product 2 is chosen.
        std::optional<qint64> keep;
        ExprestaProductOptions options;
        std::optional<qint64> product;
        QList<qint64> ids;
    };
    // Without known options the names and product ties decide: paper 11 lists only product 2, so
    // product 1 is left with paper 10. Known options take over from the names, so {13} leaves just
    // 13. If they match nothing, as {99} does, the field offers all five papers, even the poster
    // paper, rather than an empty list. Bindings name their product either as product_id or as a
    // nested product object, and both forms must be understood.
    const Case cases[] = {
        {"only book products", Field::products, std::nullopt, none, std::nullopt, {1, 2}},
        {"a chosen calendar stays", Field::products, 3, none, std::nullopt, {1, 2, 3}},
        {"content papers without a product", Field::contentPapers, std::nullopt, none, std::nullopt, {10, 11}},
        {"content papers tied to another product drop", Field::contentPapers, std::nullopt, none, 1, {10}},
        {"cover papers", Field::coverPapers, std::nullopt, none, std::nullopt, {12, 13}},
        {"known options decide", Field::coverPapers, std::nullopt, exprestaKnown({}, {}, {13}, {}), 2, {13}},
        {"known options without a match offer everything", Field::coverPapers, std::nullopt,
         exprestaKnown({}, {}, {99}, {}), 2, {10, 11, 12, 13, 14}},
        {"sizes skip the postcard", Field::sizes, std::nullopt, none, std::nullopt, {20, 21, 22}},
        {"bindings by product reference object", Field::bindings, std::nullopt, none, 2, {31}},
        {"a kept binding of another product stays", Field::bindings, 30, none, 2, {30, 31}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(exprestaIds(entriesFor(k.field, c, k.keep, k.options, k.product)), k.ids);
    }
}

TEST(ExprestaBuilderModel, BestSizeFitsUprightOrTurnedElseNearest)
{
    const Catalogue c = exprestaFixtureCatalogue();
    const QList<Json> sizes = c.sizes;
    // The page is off by 1.4 and 1 mm, which still counts as a fit. With the last argument true,
    // only a fitting size is returned; a 200 mm square is 10 mm off on both sides and gets none.
    EXPECT_EQ(bestSizeFor(sizes, {211.4, 209}, true), 20);
    EXPECT_EQ(bestSizeFor(sizes, {297, 210}, true), 21) << "an upright size fits a landscape book turned";
    EXPECT_EQ(bestSizeFor(sizes, {200, 200}, true), std::nullopt);
    EXPECT_EQ(bestSizeFor(sizes, {200, 200}, false), 20);
    // No size fits 150 × 200, but A5 is off by only 2 and 10 mm, while the square is off by 60 and
    // 10, so A5 is nearest.
    EXPECT_EQ(bestSizeFor(sizes, {150, 200}, false), 22);
    EXPECT_EQ(bestSizeFor({Json::parse(R"({"id": 5, "name": "Sonder"})")}, kSquarePage, false), std::nullopt)
        << "an entry without a readable size is not scored";
}

TEST(ExprestaBuilderModel, CatalogueAndOptionsNarrowTheChoices)
{
    const Catalogue c = exprestaFixtureCatalogue();
    // Paper 77 and size 99 are not in the catalogue, while product 2 and binding 31 are. The paper
    // is cleared, but the size gets a replacement because the page offers something to match
    // against.
    Choice seeded = seedFromCode(uR"({"product_type_id":2,"content_paper_id":77,"size_id":99,"binding_id":31})"_s);
    applyCatalogue(seeded, c, kSquarePage);
    EXPECT_EQ(seeded.product, 2);
    EXPECT_EQ(seeded.contentPaper, std::nullopt) << "unlisted ids are dropped";
    EXPECT_EQ(seeded.size, 20) << "the exactly fitting size replaces the vanished one";
    EXPECT_EQ(seeded.binding, 31);

    Choice choice;
    choice.product = 2;
    choice.size = 21;
    // Size 21 is outside the allowed {20}, and binding and cover paper each have a single
    // candidate. The binding makes a cover necessary, so the sole cover paper is filled in as
    // well.
    applyOptions(choice, c, exprestaKnown({20}, {10, 11}, {13}, {31}), kSquarePage);
    EXPECT_EQ(choice.binding, 31) << "the only allowed binding is taken";
    // Passing empty options shows that the binding alone is enough to require a cover.
    EXPECT_TRUE(needsCover(choice, ExprestaProductOptions::empty()));
    EXPECT_EQ(choice.coverPaper, 13) << "a binding needs a cover, and only one is allowed";
    EXPECT_EQ(choice.size, 20) << "a size the product does not allow is replaced";

    Choice unknown = choice;
    applyOptions(unknown, c, ExprestaProductOptions::empty(), kSquarePage);
    EXPECT_EQ(unknown, choice) << "options without the known flag change nothing";
}

TEST(ExprestaBuilderModel, MissingChoicesInOrder)
{
    const AppLocalizationsDe t;
    Choice choice;
    EXPECT_EQ(missing(t, choice, {}), u"Bitte ein Produkt wählen."_s);
    choice.product = 1;
    EXPECT_EQ(missing(t, choice, {}), u"Bitte das Inhaltspapier wählen."_s);
    choice.contentPaper = 10;
    EXPECT_EQ(missing(t, choice, {}), u"Bitte die Größe wählen."_s);
    // Using the book's own size stands in for a size id, so the choice is complete although size
    // is still empty.
    choice.useBookSize = true;
    EXPECT_EQ(missing(t, choice, {}), std::nullopt);
    choice.binding = 30;
    EXPECT_EQ(missing(t, choice, {}), u"Bitte das Umschlagpapier wählen – gebundene Bücher brauchen einen Umschlag."_s);
    // With the binding removed, only the known cover papers can be what still makes the cover
    // required.
    choice.binding.reset();
    EXPECT_TRUE(missing(t, choice, exprestaKnown({}, {}, {12}, {}))) << "known cover papers make the cover required";
}

TEST(ExprestaBuilderModel, ComposedCodeKeepsItsKeyOrder)
{
    const Catalogue c = exprestaFixtureCatalogue();
    Choice choice;
    choice.product = 2;
    choice.contentPaper = 11;
    choice.coverPaper = 12;
    choice.size = 21;
    choice.binding = 31;
    choice.bindingEdge = u"top"_s;
    choice.speed = u"express"_s;
    choice.colourMode = u"Gray"_s;
    choice.sides = 1;
    // A courier of blanks counts as none and is written as "courier".
    choice.courier = u"  "_s;
    // Names and measures are looked up in the catalogue by id. The size is 210 × 297 from entry
    // 21, although the page passed in is square, so a listed size wins over the page. The whole
    // string is compared, which also pins the key order and the decimals in 210.0.
    EXPECT_EQ(composeCode(c, choice, kSquarePage),
              uR"({"product_type_id":2,"product_name":"Hardcover Buch","content_paper_name":"Bilderdruck glänzend 170 g/m²",)"
              uR"("cover_paper_name":"Karton glänzend 300 g/m²","size_name":"A4 – 210 × 297 mm","size_w":210.0,"size_h":297.0,)"
              uR"("content_paper_id":11,"cover_paper_id":12,"size_id":21,"binding_id":31,)"
              uR"("binding_name":"Hardcover Fadenheftung","production_speed":"express","binding_placement":"top",)"
              uR"("sides":1,"separation_mode":"Gray","courier":"courier"})"_s);

    Choice book;
    book.product = 1;
    book.contentPaper = 10;
    // Here the measures come from the page, custom_size is written, and size_id and size_name are
    // left out. Parts that were not chosen, such as cover, binding and speed, leave no key behind,
    // while sides and colour mode are written with their defaults, 2 and CMYK.
    book.useBookSize = true;
    book.courier = u" dhl "_s;
    EXPECT_EQ(composeCode(c, book, {148, 210}),
              uR"({"product_type_id":1,"product_name":"Softcover Buch","content_paper_name":"Bilderdruck matt 150 g/m²",)"
              uR"("size_w":148.0,"size_h":210.0,"content_paper_id":10,"custom_size":true,"sides":2,)"
              uR"("separation_mode":"CMYK","courier":"dhl"})"_s);
    // A composed code must survive being read back, because a dialog can be seeded with it.
    EXPECT_EQ(seedFromCode(composeCode(c, book, {148, 210})).useBookSize, true);
}

TEST(ExprestaBuilderModel, SeedingStopsAtTheFirstValueOfTheWrongType)
{
    // A number with a fraction is cut to 4. The cover paper is a string where a number is
    // expected, so reading ends there: the two earlier values stay, and size, binding and courier
    // keep their defaults even though their own values are well formed.
    const Choice c = seedFromCode(uR"({"product_type_id":4.9,"content_paper_id":5,"cover_paper_id":"6","size_id":7,
        "binding_id":8,"courier":"ups"})"_s);
    EXPECT_EQ(c.product, 4);
    EXPECT_EQ(c.contentPaper, 5);
    EXPECT_EQ(c.coverPaper, std::nullopt);
    EXPECT_EQ(c.size, std::nullopt) << "read no further";
    EXPECT_EQ(c.binding, std::nullopt);
    EXPECT_EQ(c.courier, u"courier"_s);
    // Valid JSON that is not an object gives an untouched choice, not an error.
    EXPECT_EQ(seedFromCode(u"[1]"_s), Choice());
}

TEST(ExprestaBuilderModel, SizeLabelsTurnForALandscapeBook)
{
    const AppLocalizationsDe t;
    const Catalogue c = exprestaFixtureCatalogue();
    struct Case {
        Json entry;
        PageSizeMm page;
        QString label;
    };
    // On a landscape page an upright entry is shown turned, so 148 × 210 becomes 210 × 148 with
    // "quer", while a square has nothing to turn. A measure inside the name is taken out and
    // written anew, so it does not appear twice. The book's own size carries no id and is rounded
    // to one decimal in centimetres, 226.8 mm to 22,7. An entry with neither name nor measures
    // falls back to its id.
    const Case cases[] = {
        {c.sizes[2], kSquarePage, u"A5 – 148 × 210 mm (#22)"_s},
        {c.sizes[2], kLandscapePage, u"A5 quer – 210 × 148 mm (#22)"_s},
        {c.sizes[0], kLandscapePage, u"Quadrat – 210 × 210 mm (#20)"_s},
        {Json::parse(R"({"id": 6, "name": "Breit 200x150mm extra", "width": 150, "height": 200})"), kLandscapePage,
         u"Breit extra quer – 20 × 15 cm (#6)"_s},
        {bookSizeEntry(t, kLandscapePage), kLandscapePage, u"Buchformat 29,7 × 21 cm (Sondergröße) · quer"_s},
        {bookSizeEntry(t, {226.8, 210}), {226.8, 210}, u"Buchformat 22,7 × 21 cm (Sondergröße)"_s},
        {Json::parse(R"({"id": 8})"), kSquarePage, u"ID 8"_s},
    };
    for (const Case& k : cases)
        EXPECT_EQ(sizeLabel(t, k.entry, k.page), k.label);
    // 226.8 / 210 is the limit itself, so a page must be wider than that ratio to count as
    // landscape.
    EXPECT_FALSE(isLandscapeBook({226.8, 210})) << "exactly 1.08 is not landscape";
}

TEST(ExprestaBuilderModel, SizeHintSaysWhetherTheSizeFits)
{
    const AppLocalizationsDe t;
    const Catalogue c = exprestaFixtureCatalogue();
    Choice choice;
    choice.size = 22;
    // A5 is compared and shown turned, as 21 × 14,8, because the book is landscape. Even then it
    // is too small for 29,7 × 21.
    const auto mismatch = sizeFitHint(t, c, choice, kLandscapePage);
    ASSERT_TRUE(mismatch);
    EXPECT_FALSE(mismatch->fits);
    EXPECT_TRUE(mismatch->text.startsWith(u"Diese Größe (21 × 14,8 cm) passt nicht zum Buchformat (29,7 × 21 cm)."_s))
        << mismatch->text.toStdString();
    choice.useBookSize = true;
    choice.size.reset();
    EXPECT_EQ(sizeFitHint(t, c, choice, kLandscapePage)->text, u"Passt zum Buchformat (29,7 × 21 cm)."_s);
    choice.useBookSize = false;
    // An id missing from the catalogue has no measures to compare, so there is no hint at all,
    // neither good nor bad.
    choice.size = 99;
    EXPECT_FALSE(sizeFitHint(t, c, choice, kLandscapePage));
}

TEST(ExprestaBuilderModel, CourierCountryIsTwoLettersOrDe)
{
    // The input is trimmed and put in lower case first, then must be exactly two letters; digits,
    // other lengths and an empty string give "de".
    const std::pair<QString, QString> cases[] = {
        {u" AT "_s, u"at"_s}, {u"fr"_s, u"fr"_s}, {u"D1"_s, u"de"_s}, {u"../x"_s, u"de"_s}, {QString(), u"de"_s},
        {u"DEU"_s, u"de"_s}, {u"Ö1"_s, u"de"_s}};
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(courierCountry(given), expected) << given.toStdString();
    // The country becomes part of a request path. A value that does not qualify is replaced as a
    // whole, so none of its slashes or dots reach the path.
    EXPECT_EQ(couriersPath(u"ch/../../admin"_s), u"/data/deliveries-by-courier/de"_s);
}

TEST(ExprestaCodeText, ShortCodeAndDescription)
{
    const AppLocalizationsDe t;
    const QString bare = uR"({"product_type_id":12,"content_paper_id":34,"size_id":56})"_s;
    // The parts are product, content paper, cover paper, size and binding, with 0 for a part that
    // is not set. A custom size is written as S and wins over a size_id that is also there.
    EXPECT_EQ(exprestaShortCode(bare), u"12-34-0-56-0"_s);
    EXPECT_EQ(exprestaShortCode(uR"({"product_type_id":12,"content_paper_id":34,"size_id":56,"custom_size":true})"_s),
              u"12-34-0-S-0"_s);
    // Not JSON, not an object, no product, and a null product: without a product id there is
    // neither a short code nor a description.
    for (const QString& bad : {u"kein json"_s, u"[1]"_s, uR"({"content_paper_id":3})"_s, uR"({"product_type_id":null})"_s}) {
        EXPECT_EQ(exprestaShortCode(bad), std::nullopt) << bad.toStdString();
        EXPECT_EQ(describeExprestaCode(t, bad, false), std::nullopt) << bad.toStdString();
    }

    const QString custom = uR"({"product_type_id":12,"content_paper_id":34,"custom_size":true,"size_w":210.0,)"
                           uR"("size_h":297.0,"courier":"dhl"})"_s;
    // This code holds ids but no names, so numbers are shown and a last line asks for the code to
    // be composed again. The final argument turns the size for a landscape book: 210 × 297 reads
    // as 29,7 × 21 with "quer", and without it stays upright.
    EXPECT_EQ(describeExprestaCode(t, custom, true),
              QStringList({u"Produkt: #12"_s, u"Inhaltspapier: #34"_s,
                           u"Größe: Buchformat (Sondergröße) · quer (29,7 × 21 cm)"_s, u"Druck: Beidseitig, CMYK"_s,
                           u"Produktion: Standard (günstigste)"_s, u"Versand: dhl"_s,
                           u"Für die Namen statt der Nummern den Code einmal neu zusammenstellen."_s}));
    EXPECT_EQ(describeExprestaCode(t, custom, false)->at(2), u"Größe: Buchformat (Sondergröße) (21 × 29,7 cm)"_s);

    // Blank and empty names count as missing, so the paper and the binding show their ids while
    // the other parts keep their names. The closing request to compose the code again does not
    // appear here.
    const QString named = uR"({"product_type_id":2,"product_name":"Hardcover Buch","content_paper_name":" ",)"
                          uR"("cover_paper_name":"Karton","size_name":"Quadrat","size_w":210.0,"size_h":210.0,)"
                          uR"("content_paper_id":11,"cover_paper_id":12,"size_id":20,"binding_id":31,)"
                          uR"("binding_name":"","production_speed":"lightning_fast","sides":1,"separation_mode":"Gray"})"_s;
    EXPECT_EQ(describeExprestaCode(t, named, true),
              QStringList({u"Produkt: Hardcover Buch"_s, u"Inhaltspapier: #11"_s, u"Umschlagpapier: Karton"_s,
                           u"Größe: Quadrat (21 × 21 cm)"_s, u"Bindung: #31"_s, u"Druck: Einseitig, Graustufen"_s,
                           u"Produktion: Blitz (schnellste)"_s, u"Versand: courier"_s}));
}
