/*
 * Checks how a stored print code is read into an ordered map from service key to code, how that
 * map is written back, and which codes count as usable for a service. decode() turns the stored
 * text into a PodSkuMap, put() and remove() edit it, and encode() gives the text to store.
 * podsku::takeField() joins these steps for one input field: it edits the map and returns a new
 * text when that differs from the stored one. podsku::isUsableCode() judges a single code, apart
 * from the map.
 */
#include "services/pod/pod_sku.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SkuReadCase {
    const char* name;
    QString stored;
    QStringList keys;
    QStringList values;
};

} // namespace

TEST(PodSkuMap, ReadsEveryStoredShape)
{
    // No service key surrounds this object, so decode() has to recognise it by its own fields; the
    // whole object is then the code.
    const QString exprestaAlone = uR"({"product_type_id":12,"content_paper_id":34,"size_id":56})"_s;
    const SkuReadCase cases[] = {
        {"empty", u"  "_s, {}, {}},
        {"plain Lulu code", u" 0850X0850FCPREPB080CW444GXX\n"_s, {u"lulu"_s}, {u"0850X0850FCPREPB080CW444GXX"_s}},
        {"bare Expresta object", exprestaAlone, {u"expresta"_s}, {exprestaAlone}},
        {"JSON array", u"[1,2]"_s, {u"lulu"_s}, {u"[1,2]"_s}},
        {"JSON number", u" 42 "_s, {u"lulu"_s}, {u"42"_s}},
        {"JSON string keeps its quotes", u"\"abc\""_s, {u"lulu"_s}, {u"\"abc\""_s}},
        {"blank and non-text values dropped", uR"({"lulu":"  ","peecho":"{\"offering_id\":5}","x":5})"_s,
         {u"peecho"_s}, {uR"({"offering_id":5})"_s}},
        {"other keys kept, values trimmed", uR"({"x":" eins ","lulu":" L ","_epubliBook":"{}"})"_s,
         {u"x"_s, u"lulu"_s, u"_epubliBook"_s}, {u"eins"_s, u"L"_s, u"{}"_s}},
        {"only the settings key still marks the map", uR"({"_epubliBook":"{\"binding\":\"hardcover\"}"})"_s,
         {u"_epubliBook"_s}, {uR"({"binding":"hardcover"})"_s}},
        {"object of nulls with a known key", uR"({"lulu":null})"_s, {}, {}},
    };
    for (const SkuReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PodSkuMap map = PodSkuMap::decode(c.stored);
        EXPECT_EQ(map.keys(), c.keys);
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(map.value(c.keys[i]), c.values[i]);
    }
}

TEST(PodSkuMap, WritesCompactJsonInInsertionOrder)
{
    PodSkuMap map = PodSkuMap::decode(uR"({"peecho":"P","lulu":"L","expresta":"{\"a\":1}"})"_s);
    // put() on a key that is present changes the value in place, unlike the remove() and put()
    // pair further down.
    map.put(u"lulu"_s, u"L2"_s);
    EXPECT_EQ(map.encode(), uR"({"peecho":"P","lulu":"L2","expresta":"{\"a\":1}"})"_s)
        << "replacing keeps the place";
    map.remove(u"peecho"_s);
    map.put(u"peecho"_s, u"P2"_s);
    map.put(u"none"_s, u"  ü-Code "_s);
    EXPECT_EQ(map.encode(), uR"({"lulu":"L2","expresta":"{\"a\":1}","peecho":"P2","none":"ü-Code"})"_s)
        << "a removed and put key goes to the end; values trimmed, non-ASCII as it stands";
    map.put(u"epubli"_s, u"   "_s);
    EXPECT_FALSE(map.encode().contains(u"epubli"_s));
    for (const QString& key : map.keys())
        map.remove(key);
    // A blank value on an absent key adds nothing, so the map stays empty. QString compares null
    // and empty as equal, so the check accepts either.
    map.put(u"lulu"_s, u" "_s);
    EXPECT_EQ(map.encode(), QString()) << "nothing left is stored as the empty text, not {}";
}

TEST(PodSkuMap, TakingTheFieldWritesOnlyChanges)
{
    const QString stored = u"0850X0850FCPREPB080CW444GXX"_s;
    PodSkuMap map = PodSkuMap::decode(stored);
    // A legacy plain code is written back as the map once the field is taken.
    EXPECT_EQ(podsku::takeField(map, u"lulu"_s, u"0850X0850FCPREPB080CW444GXX"_s, stored),
              std::optional<QString>(uR"({"lulu":"0850X0850FCPREPB080CW444GXX"})"_s));
    // takeField() has changed the map itself, so its encoding now serves as the stored text for
    // the next calls.
    const QString asMap = map.encode();
    // std::nullopt means that nothing is to be written, while the empty text in the next check is
    // a value to write; callers have to keep the two apart.
    EXPECT_EQ(podsku::takeField(map, u"lulu"_s, u" 0850X0850FCPREPB080CW444GXX "_s, asMap), std::nullopt)
        << "the same code writes nothing";

    // Switching away from Lulu with an empty field drops the entry; the last one leaves "".
    EXPECT_EQ(podsku::takeField(map, podsku::keyOf(PodProviderKind::lulu), u"  "_s, asMap),
              std::optional<QString>(QString()));
    EXPECT_FALSE(map.contains(u"lulu"_s));

    PodSkuMap two = PodSkuMap::decode(uR"({"lulu":"L","peecho":"P"})"_s);
    EXPECT_EQ(podsku::takeField(two, u"lulu"_s, QString(), uR"({"lulu":"L","peecho":"P"})"_s),
              std::optional<QString>(uR"({"peecho":"P"})"_s));
}

// An Expresta code needs numeric product_type_id and content_paper_id, plus a numeric size_id or
// custom_size as the boolean true; the text "true" does not count. Peecho needs a numeric
// offering_id, Lulu a text that is not blank, while epubli and none accept an empty text.
TEST(PodSkuCodes, UsableCodePerService)
{
    struct Case {
        PodProviderKind kind;
        QString text;
        bool usable;
    };
    const Case cases[] = {
        {PodProviderKind::expresta, uR"({"product_type_id":1,"content_paper_id":2,"size_id":3})"_s, true},
        {PodProviderKind::expresta, uR"({"product_type_id":1,"content_paper_id":2,"custom_size":true})"_s, true},
        {PodProviderKind::expresta, uR"({"product_type_id":1,"content_paper_id":2,"custom_size":"true"})"_s, false},
        {PodProviderKind::expresta, uR"({"product_type_id":1,"content_paper_id":null,"size_id":3})"_s, false},
        {PodProviderKind::expresta, uR"({"product_type_id":1,"content_paper_id":2,"size_id":null})"_s, false},
        {PodProviderKind::expresta, u"12-34-0-56-0"_s, false},
        {PodProviderKind::peecho, uR"({"offering_id":7,"name":"A5"})"_s, true},
        {PodProviderKind::peecho, uR"({"offering_id":"7"})"_s, false},
        {PodProviderKind::lulu, u" x "_s, true},
        {PodProviderKind::lulu, u"  "_s, false},
        {PodProviderKind::epubli, QString(), true},
        {PodProviderKind::none, QString(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(podsku::isUsableCode(c.kind, c.text), c.usable) << c.text.toStdString();
}
