/*
 * Exercises the address look-ups against loopback HTTP servers and a hand-moved clock, so
 * requests, answers, time-outs and spacing are checked without real waiting. Most tests build an
 * AddressRig, set the servers' answers, call the service, spin until its future ends, then compare
 * the result and the recorded request paths. In the cases here DE, AT, CH and LI use the street
 * directory, while other countries go to the geocoder for streets and places and to the postcode
 * directory for postcodes. Input or answers the service cannot use lead to a default value. The
 * street and phone helpers are static and need no rig.
 */
#include "services/pod/address_lookup_service.h"

#include "../../support/loopback_http.h"
#include "../../support/manual_timers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Which loopback stand-in a request is expected at.
enum class Stand { streets, geocoder, postcodes };

/// The three directories as loopback servers and a service pointed at them, on manual timers.
struct AddressRig {
    // The member order matters: service is built from config(), which reads the servers'
    // addresses, so the servers and the timers must stand above it. Destruction runs in reverse,
    // so the service goes before the timers and servers it works with.
    LoopbackHttpServer streets;
    LoopbackHttpServer geocoder;
    LoopbackHttpServer postcodes;
    ManualTimerSource timers;
    AddressLookupService service{&timers, config()};

    // Called while the rig is still being constructed, so it may read only members declared above
    // service.
    AddressLookupConfig config() const
    {
        AddressLookupConfig c;
        c.streetDirectoryBaseUrl = streets.baseUrl();
        c.geocoderBaseUrl = geocoder.baseUrl();
        c.postcodeDirectoryBaseUrl = postcodes.baseUrl();
        // Comes back in the user agent as the text in brackets, which the query test compares.
        c.websiteHost = u"books.example"_s;
        return c;
    }
    LoopbackHttpServer& server(Stand s) { return s == Stand::streets ? streets : s == Stand::geocoder ? geocoder : postcodes; }
    /// Answers each request by the first entry whose text is part of its path.
    void answerByPath(QList<std::pair<QByteArray, QByteArray>> bodies, int status = 200)
    {
        // All three servers get the same table. Which of them was really asked is checked
        // afterwards through their recorded requests.
        for (LoopbackHttpServer* s : {&streets, &geocoder, &postcodes}) {
            // Captures copies, because the handler runs after answerByPath has returned and its
            // arguments are gone.
            s->setHandler([bodies, status](const RecordedHttpRequest& r, QTcpSocket* socket) {
                for (const auto& [part, body] : bodies) {
                    // The path includes the query string, so entries can tell two look-ups at the
                    // same endpoint apart. An empty text is part of any path and therefore matches
                    // all requests; put narrower entries before broader ones.
                    if (r.path.contains(part)) {
                        LoopbackHttpServer::answer(socket, status, body);
                        return;
                    }
                }
                // Unmatched requests get an empty list with the chosen status. With
                // answerByPath({}) each request ends here, which is enough for tests that look
                // only at the queries.
                LoopbackHttpServer::answer(socket, status, "[]");
            });
        }
    }
    int requestCount() const
    {
        // Sums over all servers, so a request sent to the wrong one shows up even when the
        // expected server's list is right.
        return int(streets.requests().size() + geocoder.requests().size() + postcodes.requests().size());
    }
    template <class T>
    T run(QFuture<T> future)
    {
        // QFuture::result() would block on an unfinished future, so a look-up that hangs is
        // reported as a failure here and yields T{}. A future that finished without a result gives
        // T{} as well.
        const bool done = spinUntilFinished(future);
        EXPECT_TRUE(done);
        return done && future.resultCount() > 0 ? future.result() : T{};
    }
};

QStringList paths(const LoopbackHttpServer& server)
{
    QStringList out;
    // Recorded paths are percent-encoded bytes; Latin-1 maps each byte to one character, so
    // nothing is reinterpreted before the comparison.
    for (const RecordedHttpRequest& r : server.requests())
        out << QString::fromLatin1(r.path);
    return out;
}

} // namespace

// The stem keeps the case and spacing of the name but drops the house number, before or after it,
// and shortens a trailing street word to "str". The key is the form used for comparing: lower
// case, without spaces, hyphens or dots. "Haupt-Str. 5-7" gives the stem "Haupt-str" and the key
// "hauptstr", the same key as "Hauptstraße 12a" and "12 Hauptstrasse". An ß elsewhere in the name
// stays, as in "straßenbahnweg".
TEST(AddressLookup, StreetStemAndKey)
{
    struct Case {
        QString street;
        QString stem;
        QString key;
    };
    const Case cases[] = {
        {u"Hauptstraße 12a"_s, u"Hauptstr"_s, u"hauptstr"_s},
        {u"12 Hauptstrasse"_s, u"Hauptstr"_s, u"hauptstr"_s},
        {u"Haupt-Str. 5-7"_s, u"Haupt-str"_s, u"hauptstr"_s},
        {u"  Bahnhofstr 3 b / 4c "_s, u"Bahnhofstr"_s, u"bahnhofstr"_s},
        {u"7a, Lindenstr."_s, u"Lindenstr"_s, u"lindenstr"_s},
        {u"Am Markt"_s, u"Am Markt"_s, u"ammarkt"_s},
        {u"Straßenbahnweg 4"_s, u"Straßenbahnweg"_s, u"straßenbahnweg"_s}, // no street word inside a word
        {u"Lange STRASSE 1"_s, u"Lange str"_s, u"langestr"_s},
        {u"Weg 1"_s, u"Weg"_s, u"weg"_s},
        {u"Au 3"_s, u"Au"_s, u"au"_s},
        {u"B 12"_s, u"B"_s, u"b"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.street.toStdString());
        EXPECT_EQ(AddressLookupService::streetStem(c.street), c.stem);
        EXPECT_EQ(AddressLookupService::normalizeStreet(c.street), c.key);
    }
}

// Compares complete paths, so the order of the query keys, the trimming, the lower-cased country
// and the percent-encoding are all fixed by the table. For the place "Vaduz&pageSize=5000+x" the
// characters &, = and + become %26, %3D and %2B and stay inside the name value.
TEST(AddressLookup, AsksEachDirectoryWithExactlyEncodedQueries)
{
    struct Case {
        const char* name;
        // Takes the service as an argument because each case runs on a rig of its own, which does
        // not exist yet when the table is built.
        std::function<QFuture<QStringList>(AddressLookupService&)> ask;
        Stand stand;
        QStringList paths;
    };
    const QString ua = u"Bilvaro/1.0 (books.example)"_s;
    const Case cases[] = {
        {"localities of a postcode, lower-case country",
         [](auto& s) { return s.placesForPostcode(u" de "_s, u" 10115 "_s); }, Stand::streets,
         {u"/de/Localities?postalCode=10115"_s}},
        {"postcode directory, postcode as one path segment",
         [](auto& s) { return s.placesForPostcode(u"US"_s, u"a/b?c=1#"_s); }, Stand::postcodes,
         {u"/us/a%2Fb%3Fc%3D1%23"_s}},
        {"postcodes of a place without street",
         [](auto& s) { return s.postcodesForPlace(u"AT"_s, u" Wien "_s); }, Stand::streets,
         {u"/at/Localities?name=Wien&pageSize=50"_s}},
        {"street first, then the place when no street matched",
         [](auto& s) { return s.postcodesForPlace(u"DE"_s, u"Berlin"_s, u"Hauptstraße 5"_s); }, Stand::streets,
         {u"/de/Streets?name=Hauptstr&locality=Berlin&pageSize=50"_s, u"/de/Localities?name=Berlin&pageSize=50"_s}},
        {"geocoder for other countries, its keys after the caller's",
         [](auto& s) { return s.postcodesForPlace(u"fr"_s, u"Paris"_s, u" Rue de l'Ours 1 "_s); }, Stand::geocoder,
         {u"/search?city=Paris&street=Rue%20de%20l%27Ours%201&countrycodes=fr&limit=10&format=jsonv2&addressdetails=1"_s}},
        {"a blank street is left out",
         [](auto& s) { return s.postcodesForPlace(u"NL"_s, u"Utrecht"_s, u"  "_s); }, Stand::geocoder,
         {u"/search?city=Utrecht&countrycodes=nl&limit=10&format=jsonv2&addressdetails=1"_s}},
        {"address text cannot add keys",
         [](auto& s) { return s.postcodesForPlace(u"LI"_s, u"Vaduz&pageSize=5000+x"_s); }, Stand::streets,
         {u"/li/Localities?name=Vaduz%26pageSize%3D5000%2Bx&pageSize=50"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressRig rig;
        // Empty answers make the street query come back without a match, which triggers the
        // follow-up place query in the case that expects two paths.
        rig.answerByPath({});
        rig.run(c.ask(rig.service));
        EXPECT_EQ(paths(rig.server(c.stand)), c.paths);
        // The paths above cover one server; this total shows that the other two were left alone.
        EXPECT_EQ(rig.requestCount(), c.paths.size());
        for (const RecordedHttpRequest& r : rig.server(c.stand).requests()) {
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(r.headers.value("user-agent"), ua.toUtf8());
        }
    }
}

// The street directory gets the stem and one place filter: the postcode if there is one, otherwise
// the city. So "Hauptstr. 1" in Berlin with 10115 asks by postalCode and leaves Berlin out. The
// geocoder gets the trimmed street with its house number plus city and postcode, each left out
// when blank, and a limit of 3 where the postcode search uses 10.
TEST(AddressLookup, StreetCheckQueries)
{
    struct Case {
        QString country, street, city, postcode;
        Stand stand;
        QString path;
    };
    const Case cases[] = {
        {u"CH"_s, u"Bahnhofstrasse 1"_s, u" Zürich "_s, u""_s, Stand::streets,
         u"/ch/Streets?name=Bahnhofstr&locality=Z%C3%BCrich&pageSize=50"_s},
        {u"DE"_s, u"Hauptstr. 1"_s, u"Berlin"_s, u" 10115 "_s, Stand::streets,
         u"/de/Streets?name=Hauptstr&postalCode=10115&pageSize=50"_s},
        {u"DE"_s, u"Weg 1"_s, u"Ulm"_s, u""_s, Stand::streets, u"/de/Streets?name=Weg&locality=Ulm&pageSize=50"_s},
        {u"nl"_s, u" Damrak 1 "_s, u"Amsterdam"_s, u"1012 JS"_s, Stand::geocoder,
         u"/search?street=Damrak%201&city=Amsterdam&postalcode=1012%20JS&countrycodes=nl&limit=3&format=jsonv2&addressdetails=1"_s},
        {u"IT"_s, u"Via Roma 3"_s, u""_s, u"00184"_s, Stand::geocoder,
         u"/search?street=Via%20Roma%203&postalcode=00184&countrycodes=it&limit=3&format=jsonv2&addressdetails=1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        AddressRig rig;
        rig.answerByPath({});
        rig.run(rig.service.checkStreet(c.country, c.street, c.city, c.postcode));
        EXPECT_EQ(paths(rig.server(c.stand)), QStringList{c.path});
        EXPECT_EQ(rig.requestCount(), 1);
    }
}

// Each call here must end without a request: a country that is not two letters, a blank postcode
// or place, or a street check with neither city nor postcode. A stem of two letters such as "Au"
// is also too short, while "Weg" with three is asked in the test above.
TEST(AddressLookup, IncompleteInputGivesTheNeutralAnswerWithoutRequest)
{
    AddressRig rig;
    // The empty text matches any path, so a request that did go out would bring back a usable
    // entry and not look like the neutral answer.
    rig.answerByPath({{"", R"([{"name":"Berlin","postalCode":"10115"}])"}});
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"DEU"_s, u"10115"_s)), QStringList{});
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"DE"_s, u"   "_s)), QStringList{});
    // Percent-encoding leaves dots as they are, so ".." as a path segment would mean the parent
    // directory; it has to be refused, not encoded.
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"US"_s, u".."_s)), QStringList{});
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"D/"_s, u"10115"_s)), QStringList{});
    EXPECT_EQ(rig.run(rig.service.postcodesForPlace(u"DEU"_s, u"Berlin"_s)), QStringList{});
    EXPECT_EQ(rig.run(rig.service.postcodesForPlace(u"DE"_s, u" "_s, u"Hauptstr 1"_s)), QStringList{});
    EXPECT_EQ(rig.run(rig.service.checkStreet(u"DEU"_s, u"Hauptstr 1"_s, u"Berlin"_s, u""_s)), StreetCheck{});
    EXPECT_EQ(rig.run(rig.service.checkStreet(u"DE"_s, u"Au 3"_s, u"Berlin"_s, u"10115"_s)), StreetCheck{});
    EXPECT_EQ(rig.run(rig.service.checkStreet(u"FR"_s, u"Au 3"_s, u"Paris"_s, u""_s)), StreetCheck{});
    EXPECT_EQ(rig.run(rig.service.checkStreet(u"DE"_s, u"Hauptstr 1"_s, u" "_s, u" "_s)), StreetCheck{});
    EXPECT_EQ(rig.requestCount(), 0);
}

// Covers how usable values are picked from mixed lists: texts are trimmed, numbers become text,
// duplicates are merged in order of first appearance, and entries of the wrong shape are skipped
// without spoiling the rest.
TEST(AddressLookup, ReadsTheAnswers)
{
    AddressRig rig;
    rig.answerByPath({
        {"/de/Localities?postalCode", R"([{"name":" Berlin "},{"name":"Berlin"},{"postalCode":"x"},{"name":null},{"name":12},7])"},
        {"/fr/75001", R"({"places":[{"place name":"Paris"},{"place name":"Paris 01"},{"x":1}]})"},
        {"/de/Streets?name=Hauptstr&locality=Berlin",
         R"([{"name":"Hauptstraße","postalCode":"10115"},{"name":"Nebenweg","postalCode":"10117"},{"name":"Haupt-Str.","postalCode":" 10115"},{"name":"Hauptstr","postalCode":10119}])"},
        {"/de/Localities?name=Ulm", R"([{"name":"ulm","postalCode":"89073"},{"name":"Ulmen","postalCode":"56766"},{"name":"ULM","postalCode":"89075"}])"},
        {"/search?city=Paris",
         R"([{"address":{"postcode":"75001"}},{"address":{}},{"x":1},{"address":"75002"},{"address":{"postcode":"75001"}},3])"},
    });
    // " Berlin " and "Berlin" merge after trimming and the number 12 turns into "12"; the entry
    // without a name, the null name and the bare 7 are dropped.
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"DE"_s, u"10115"_s)), (QStringList{u"Berlin"_s, u"12"_s}));
    EXPECT_EQ(rig.run(rig.service.placesForPostcode(u"FR"_s, u"75001"_s)), (QStringList{u"Paris"_s, u"Paris 01"_s}));
    // Street entries count only when their normalized name equals that of the street asked for.
    // Hauptstraße, Haupt-Str. and Hauptstr share the key "hauptstr", so 10115 is taken once and
    // 10119 is added, while Nebenweg with 10117 falls out.
    EXPECT_EQ(rig.run(rig.service.postcodesForPlace(u"DE"_s, u"Berlin"_s, u"Hauptstr. 3"_s)),
              (QStringList{u"10115"_s, u"10119"_s}));
    // The two are the postcode look-up at the top, which also goes to this server, and the street
    // query just made.
    EXPECT_EQ(rig.streets.requests().size(), 2) << "the street matched: no place query";
    // No street of that name at Ulm: the place's postcodes, matched without case.
    EXPECT_EQ(rig.run(rig.service.postcodesForPlace(u"DE"_s, u"Ulm"_s, u"Gibtsnichtweg 3"_s)),
              (QStringList{u"89073"_s, u"89075"_s}));
    // The geocoder's postcode sits inside an address object; the entry whose address is a plain
    // text contributes nothing, and the repeated 75001 is merged.
    EXPECT_EQ(rig.run(rig.service.postcodesForPlace(u"FR"_s, u"Paris"_s)), QStringList{u"75001"_s});
}

// Separates "no such street" from "could not tell". Only a readable list delivered with status 200
// leads to found or notFound; a server error, status 201, broken JSON, invalid UTF-8 or an object
// in place of the list gives the default StreetCheck{}.
TEST(AddressLookup, StreetCheckVerdicts)
{
    struct Case {
        const char* name;
        QString country;
        QString street;
        int status;
        QByteArray body;
        StreetCheck expected;
    };
    // Suggestions are trimmed and merged by their text, not by their street key, so Lindenallee
    // and Linden-Allee both stay. In the case with A to E, the second A, the empty name and the
    // entry without a name are dropped before counting, so D is the fourth and E is cut off.
    const Case cases[] = {
        {"same key found", u"DE"_s, u"Hauptstraße 3"_s, 200, R"([{"name":"Nebenweg"},{"name":"Haupt-Str."}])",
         {StreetCheckState::found, {}}},
        {"other streets suggested in order", u"DE"_s, u"Lindenstr 4"_s, 200,
         R"([{"name":"Lindenallee"},{"name":"Lindenweg"},{"name":"Linden-Allee"}])",
         {StreetCheckState::notFound, {u"Lindenallee"_s, u"Lindenweg"_s, u"Linden-Allee"_s}}},
        {"at most four cleaned suggestions", u"AT"_s, u"Ringstr 1"_s, 200,
         R"([{"name":"A"},{"name":" A "},{"name":""},{"x":1},{"name":"B"},{"name":"C"},{"name":"D"},{"name":"E"}])",
         {StreetCheckState::notFound, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}}},
        {"no street at all", u"DE"_s, u"Ringstr 1"_s, 200, "[]", {StreetCheckState::notFound, {}}},
        {"directory answer not a list", u"DE"_s, u"Ringstr 1"_s, 200, R"({"name":"Ringstr"})", {}},
        {"directory server error", u"DE"_s, u"Ringstr 1"_s, 500, R"([{"name":"Ringstr"}])", {}},
        {"not JSON", u"DE"_s, u"Ringstr 1"_s, 200, "<html>", {}},
        {"not UTF-8", u"DE"_s, u"Ringstr 1"_s, 200, "[{\"name\":\"Ringstr\xff\"}]", {}},
        {"geocoder place found", u"FR"_s, u"Rue X 1"_s, 200, R"([{"place_id":1}])", {StreetCheckState::found, {}}},
        {"geocoder nothing found", u"FR"_s, u"Rue X 1"_s, 200, "[]", {StreetCheckState::notFound, {}}},
        {"geocoder odd answer", u"FR"_s, u"Rue X 1"_s, 200, "{}", {}},
        {"geocoder not OK", u"FR"_s, u"Rue X 1"_s, 201, "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressRig rig;
        // Each path contains a slash, so the case's body is served by whichever directory the
        // country leads to.
        rig.answerByPath({{"/", c.body}}, c.status);
        EXPECT_EQ(rig.run(rig.service.checkStreet(c.country, c.street, u"Ort"_s, u""_s)), c.expected);
        EXPECT_EQ(rig.requestCount(), 1);
    }
}

// Both look-ups hang on servers that accept the request but do not reply. The clock is moved to
// one millisecond before the limit and then onto it, which pins the limit at exactly 8,000 ms.
TEST(AddressLookup, GivesUpAfterEightSeconds)
{
    AddressRig rig; // answers nothing
    for (LoopbackHttpServer* s : {&rig.streets, &rig.geocoder, &rig.postcodes})
        s->setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    QFuture<StreetCheck> check = rig.service.checkStreet(u"DE"_s, u"Ringstr 1"_s, u"Ulm"_s, u""_s);
    QFuture<QStringList> places = rig.service.placesForPostcode(u"PL"_s, u"00-001"_s);
    // Both requests must have arrived before time moves, so that the clock is tested against
    // look-ups already waiting for an answer.
    ASSERT_TRUE(spinUntil([&] { return rig.requestCount() == 2; }));
    rig.timers.advance(7'999);
    // Gives a look-up that ended too early the chance to show it before the two checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(check.isFinished());
    EXPECT_FALSE(places.isFinished());
    rig.timers.advance(1);
    ASSERT_TRUE(spinUntilFinished(check));
    ASSERT_TRUE(spinUntilFinished(places));
    EXPECT_EQ(check.result(), StreetCheck{});
    EXPECT_EQ(places.result(), QStringList{});
}

// Geocoder calls must start at least 1,100 ms apart, and the rule is shared by street checks and
// postcode searches. The first call starts at 0 and the second is made at 300, so it waits another
// 800.
TEST(AddressLookup, SpacesGeocoderRequests)
{
    AddressRig rig;
    rig.answerByPath({});
    const QDateTime start = rig.timers.now();
    QFuture<StreetCheck> first = rig.service.checkStreet(u"FR"_s, u"Rue X 1"_s, u"Paris"_s, u""_s);
    ASSERT_TRUE(spinUntilFinished(first));
    EXPECT_EQ(rig.service.lastGeocoderCall(), start);

    rig.timers.advance(300);
    QFuture<QStringList> second = rig.service.postcodesForPlace(u"FR"_s, u"Lyon"_s);
    EXPECT_EQ(rig.timers.nextDueIn(), 800);
    rig.timers.advance(799);
    QCoreApplication::processEvents();
    // At 1,099 ms the second request is still held back; the next millisecond releases it.
    EXPECT_EQ(rig.geocoder.requests().size(), 1);
    rig.timers.advance(1);
    ASSERT_TRUE(spinUntilFinished(second));
    EXPECT_EQ(rig.geocoder.requests().size(), 2);
    // The recorded time is when the request was let go, not when postcodesForPlace was called.
    EXPECT_EQ(rig.service.lastGeocoderCall(), start.addMSecs(1'100));

    // The directory of the four countries is not spaced.
    rig.timers.advance(10);
    // Only 10 ms after the last geocoder call, this finishes without the clock being moved again.
    QFuture<QStringList> directory = rig.service.placesForPostcode(u"DE"_s, u"10115"_s);
    ASSERT_TRUE(spinUntilFinished(directory));
    EXPECT_EQ(rig.streets.requests().size(), 1);
}

// Plain http works for the loopback servers of the other tests but is refused for a named host,
// and ftp is refused even on loopback. The futures are already finished when the calls return, so
// no event loop is needed here.
TEST(AddressLookup, UntrustedBaseAddressIsNotAsked)
{
    ManualTimerSource timers;
    AddressLookupConfig config;
    config.streetDirectoryBaseUrl = QUrl(u"http://directory.example"_s);
    config.geocoderBaseUrl = QUrl(u"ftp://127.0.0.1"_s);
    AddressLookupService service(&timers, config);
    QFuture<StreetCheck> check = service.checkStreet(u"DE"_s, u"Ringstr 1"_s, u"Ulm"_s, u""_s);
    QFuture<QStringList> codes = service.postcodesForPlace(u"FR"_s, u"Lyon"_s);
    ASSERT_TRUE(check.isFinished());
    ASSERT_TRUE(codes.isFinished());
    EXPECT_EQ(check.result(), StreetCheck{});
    EXPECT_EQ(codes.result(), QStringList{});
}

// The expected values are, in order, whether the number is valid, its international form and an
// example prefix for the country. A number with its own country code keeps it: "+49 30 1234567"
// entered for AT stays +49, while the example remains +43. A national number loses its leading
// zero, so "044 668 18 00" for CH becomes "+41 44 668 18 00".
TEST(AddressLookup, PhoneNumbers)
{
    struct Case {
        QString country;
        QString phone;
        PhoneCheck expected;
    };
    const Case cases[] = {
        {u"DE"_s, u"030 1234567"_s, {true, u"+49 30 1234567"_s, u"+49 …"_s}},
        {u" de "_s, u" +49 (171) 123-4567 "_s, {true, u"+49 171 1234567"_s, u"+49 …"_s}},
        {u"CH"_s, u"044 668 18 00"_s, {true, u"+41 44 668 18 00"_s, u"+41 …"_s}},
        {u"AT"_s, u"+49 30 1234567"_s, {true, u"+49 30 1234567"_s, u"+43 …"_s}},
        {u"DE"_s, u"   "_s, {false, std::nullopt, u"+49 …"_s}},
        {u"DE"_s, u"12"_s, {false, std::nullopt, u"+49 …"_s}},
        {u"DE"_s, u"Hallo"_s, {false, std::nullopt, u"+49 …"_s}},
        // Unknown to the phone component: no example, parsed without a country.
        {u"XX"_s, u"+49 30 1234567"_s, {true, u"+49 30 1234567"_s, std::nullopt}},
        {u"XX"_s, u"030 1234567"_s, {false, std::nullopt, std::nullopt}},
        {u""_s, u""_s, {false, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.country + u" | "_s + c.phone).toStdString());
        EXPECT_EQ(AddressLookupService::checkPhone(c.country, c.phone), c.expected);
    }
}

// Destroys the service while look-ups are in three different states: one with a follow-up query
// still to come, one waiting for the geocoder's answer and one held back by the geocoder spacing.
TEST(AddressLookup, EndsItsLookUpsWhenTheServiceGoes)
{
    LoopbackHttpServer silent;
    silent.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    ManualTimerSource timers;
    AddressLookupConfig config;
    config.streetDirectoryBaseUrl = silent.baseUrl();
    config.geocoderBaseUrl = silent.baseUrl();
    config.postcodeDirectoryBaseUrl = silent.baseUrl();
    // Held by pointer so that the service can be destroyed while the server, the timers and the
    // futures live on.
    auto service = std::make_unique<AddressLookupService>(&timers, config);
    QFuture<QStringList> chained = service->postcodesForPlace(u"DE"_s, u"Ulm"_s, u"Ringstr 1"_s);
    QFuture<StreetCheck> first = service->checkStreet(u"FR"_s, u"Rue X 1"_s, u"Paris"_s, u""_s);
    QFuture<StreetCheck> waiting = service->checkStreet(u"FR"_s, u"Rue Y 1"_s, u"Paris"_s, u""_s);
    // Two, not three: the second geocoder call is still waiting for its turn.
    ASSERT_TRUE(spinUntil([&] { return silent.requests().size() == 2; }));
    service.reset();
    // No answer can come any more: every look-up has ended, none runs on later.
    timers.advance(20'000);
    EXPECT_TRUE(spinUntil([&] { return chained.isFinished() && first.isFinished() && waiting.isFinished(); }));
    // The clock went well past the 1,100 ms spacing and the 8,000 ms limit, so the held-back call
    // and the follow-up place query would have been sent by now if they had survived the service.
    EXPECT_EQ(silent.requests().size(), 2);
}

// Without an explicit configuration the service takes its addresses from the environment, so the
// variables must be set before it is constructed.
TEST(AddressLookup, DeploymentAddressesFromTheEnvironment)
{
    LoopbackHttpServer geocoder;
    geocoder.answerAll(200, R"([{"address":{"postcode":"69001"}}])");
    // A base address with its own path and a closing slash: the request must keep the path and
    // join it with a single slash, giving "/nominatim/search".
    const QByteArray base = geocoder.baseUrl().toString().toUtf8() + "/nominatim/";
    qputenv("BILVARO_GEOCODER_URL", base);
    qputenv("BILVARO_WEBSITE_HOST", "env.example");
    const AddressLookupConfig config = AddressLookupConfig::fromDeployment();
    EXPECT_EQ(config.timeout, std::chrono::milliseconds(8'000));
    EXPECT_EQ(config.streetDirectoryBaseUrl.scheme(), u"https"_s);
    ManualTimerSource timers;
    AddressLookupService service(&timers);
    QFuture<QStringList> codes = service.postcodesForPlace(u"FR"_s, u"Lyon"_s);
    ASSERT_TRUE(spinUntilFinished(codes));
    // Environment variables belong to the whole process; they are removed so that later tests do
    // not pick them up.
    qunsetenv("BILVARO_GEOCODER_URL");
    qunsetenv("BILVARO_WEBSITE_HOST");
    EXPECT_EQ(codes.result(), QStringList{u"69001"_s});
    ASSERT_EQ(geocoder.requests().size(), 1);
    EXPECT_EQ(geocoder.requests()[0].path,
              "/nominatim/search?city=Lyon&countrycodes=fr&limit=10&format=jsonv2&addressdetails=1");
    EXPECT_EQ(geocoder.requests()[0].headers.value("user-agent"), "Bilvaro/1.0 (env.example)");
}
