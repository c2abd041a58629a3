/*
 * Looks up books by ISBN against two local HTTP servers that stand for Google Books and Open
 * Library. A look-up first normalises and checks the ISBN, asks Google Books, and turns to Open
 * Library only when that gives no usable record or stays silent too long. The tests check the
 * requests sent, how JSON members map to BookInfo and which records are rejected. Time moves only
 * through the rig's manual timers, so the wait for a silent server takes no real time.
 */
#include "services/book_lookup/book_lookup_service.h"

#include "../../support/loopback_http.h"
#include "../../support/manual_timers.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kGoogleRecord = R"({"items":[{"volumeInfo":{"title":"Die Raupe","subtitle":"Ein Bilderbuch",
    "authors":["Eric C.",7,"Ann B."],"publisher":"Verlag X","publishedDate":"2004","description":"Hungrig.",
    "categories":["Kinder"],"pageCount":32.0,"imageLinks":{"thumbnail":"http://books.example/t.jpg?http://x"}}}]})";

// Has an author whose name is a number, notes as an object instead of a text, and five subjects of
// which three are kept.
const QByteArray kOpenLibraryRecord = R"({"ISBN:9783161484100":{"title":"Der Mond","authors":[{"name":"A"},{"name":3},{"name":"B"}],
    "publishers":[{"name":"Mondverlag"}],"publish_date":"May 2001","notes":{"type":"/type/text","value":"x"},
    "subjects":[{"name":"s1"},{"name":"s2"},{"name":"s3"},{"name":"s4"},{"name":"s5"}],"number_of_pages":40,
    "cover":{"medium":"http://covers.example/m.jpg"}}})";

/// Two loopback directories and a look-up pointed at them, on manual timers.
struct LookupRig {
    LoopbackHttpServer google;
    LoopbackHttpServer openLibrary;
    QNetworkAccessManager http;
    ManualTimerSource timers;

    // Hands out pointers to the rig's own members, so the rig has to outlive any look-up started
    // with them.
    BookLookupDeps deps()
    {
        BookLookupConfig config;
        config.googleBooksBaseUrl = google.baseUrl();
        config.openLibraryBaseUrl = openLibrary.baseUrl();
        return {&http, &timers, config};
    }
    // Turns the event loop until the look-up is over. One that never finishes fails the test and
    // gives no book, since result() would block on it.
    std::optional<BookInfo> run(const QString& isbn)
    {
        auto future = lookupIsbnInfo(isbn, deps());
        EXPECT_TRUE(spinUntilFinished(future));
        return future.isFinished() && future.resultCount() > 0 ? future.result() : std::nullopt;
    }
};

} // namespace

// Blanks and hyphens are dropped and a final x becomes X. What is then not ten or thirteen
// characters of the right form is not sent anywhere.
TEST(BookLookup, SendsOnlyWellFormedIsbnsEncodedAndNormalised)
{
    struct Case {
        QString isbn;
        // std::nullopt means that neither server may see a request.
        std::optional<QByteArray> googlePath;
    };
    const Case cases[] = {
        {u"978-3-16-148410-0"_s, "/books/v1/volumes?q=isbn:9783161484100"},
        {u" 978 3 16 148410 0 "_s, "/books/v1/volumes?q=isbn:9783161484100"},
        {u"3-16-148410-x"_s, "/books/v1/volumes?q=isbn:316148410X"},
        {u"x"_s, std::nullopt},
        {u"97831614841"_s, std::nullopt},           // eleven digits
        {u"12345&q=x9"_s, std::nullopt},            // ten characters, not an ISBN
        {u"X316148410"_s, std::nullopt},            // X only as the last character
        {u"978316148410X"_s, std::nullopt},         // no X in a thirteen-digit ISBN
        {u"97831614841０0"_s, std::nullopt},         // a full-width digit is no digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isbn.toStdString());
        // A new rig for each case starts both request lists empty, so the counts below belong to
        // this ISBN alone.
        LookupRig rig;
        // Malformed ISBNs would get a good record too if they were sent, so an empty result there
        // comes from the check and not from the server.
        rig.google.answerAll(200, kGoogleRecord);
        const std::optional<BookInfo> info = rig.run(c.isbn);
        if (!c.googlePath) {
            EXPECT_FALSE(info);
            EXPECT_TRUE(rig.google.requests().isEmpty());
            EXPECT_TRUE(rig.openLibrary.requests().isEmpty());
            continue;
        }
        ASSERT_EQ(rig.google.requests().size(), 1);
        EXPECT_EQ(rig.google.requests()[0].method, "GET");
        EXPECT_EQ(rig.google.requests()[0].path, *c.googlePath);
        EXPECT_TRUE(rig.openLibrary.requests().isEmpty());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->source, u"Google Books"_s);
    }
}

TEST(BookLookup, MapsTheGoogleBooksRecord)
{
    LookupRig rig;
    rig.google.answerAll(200, kGoogleRecord);
    const std::optional<BookInfo> info = rig.run(u"9783161484100"_s);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, u"Die Raupe"_s);
    EXPECT_EQ(info->subtitle, u"Ein Bilderbuch"_s);
    EXPECT_EQ(info->authors, u"Eric C., Ann B."_s); // the number is skipped
    EXPECT_EQ(info->publisher, u"Verlag X"_s);
    EXPECT_EQ(info->publishedDate, u"2004"_s);
    EXPECT_EQ(info->description, u"Hungrig."_s);
    EXPECT_EQ(info->categories, u"Kinder"_s);
    EXPECT_EQ(info->pageCount, 32);
    // Only the first "http://" becomes "https://".
    EXPECT_EQ(info->coverUrl, u"https://books.example/t.jpg?http://x"_s);
}

// An answer without a usable record is no final "not found": the second directory is asked with
// the same normalised ISBN.
TEST(BookLookup, EmptyItemsAndErrorsFallThroughToOpenLibrary)
{
    // An empty list, a missing list and a body that is not JSON are all treated alike.
    for (const QByteArray& google : {QByteArray(R"({"items":[]})"), QByteArray(R"({"kind":"x"})"),
                                     QByteArray("not json")}) {
        SCOPED_TRACE(google.toStdString());
        LookupRig rig;
        rig.google.answerAll(200, google);
        rig.openLibrary.answerAll(200, kOpenLibraryRecord);
        const std::optional<BookInfo> info = rig.run(u"978-3-16-148410-0"_s);
        ASSERT_EQ(rig.openLibrary.requests().size(), 1);
        EXPECT_EQ(rig.openLibrary.requests()[0].path,
                  "/api/books?bibkeys=ISBN:9783161484100&format=json&jscmd=data");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->source, u"Open Library"_s);
        EXPECT_EQ(info->title, u"Der Mond"_s);
        EXPECT_EQ(info->authors, u"A, B"_s);
        EXPECT_EQ(info->publisher, u"Mondverlag"_s);
        EXPECT_EQ(info->publishedDate, u"May 2001"_s);
        EXPECT_EQ(info->description, QString()); // notes as an object
        EXPECT_EQ(info->categories, u"s1, s2, s3"_s);
        EXPECT_EQ(info->pageCount, 40);
        EXPECT_EQ(info->coverUrl, u"http://covers.example/m.jpg"_s); // unchanged
    }
    // Both bodies are good records, so only the status codes 500 and 404 can be the reason that no
    // book comes back.
    LookupRig status;
    status.google.answerAll(500, kGoogleRecord);
    status.openLibrary.answerAll(404, kOpenLibraryRecord);
    EXPECT_FALSE(status.run(u"9783161484100"_s));
    EXPECT_EQ(status.openLibrary.requests().size(), 1);
}

// A member of the wrong type discards the whole record instead of leaving one field empty. List
// entries are judged differently: a number among Google's authors is skipped, as the mapping test
// shows.
TEST(BookLookup, MembersOfTheWrongKindGiveNone)
{
    const QByteArray google[] = {
        R"({"items":[{"volumeInfo":{"title":5}}]})",
        R"({"items":[{"volumeInfo":{"pageCount":"32"}}]})",
        R"({"items":[{"volumeInfo":{"authors":"A"}}]})",
        R"({"items":[{"volumeInfo":{"imageLinks":{"thumbnail":1}}}]})",
        R"({"items":[{"volumeInfo":[]}]})",
        R"({"items":["x"]})",
        R"({"items":{}})",
        R"([])",
    };
    for (const QByteArray& body : google) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_FALSE(booklookup::parseGoogleBooks(body));
    }
    // The last body is well formed but filed under another ISBN, so it must not be taken for the
    // one asked for.
    const QByteArray openLibrary[] = {
        R"({"ISBN:9783161484100":{"authors":["A"]}})",
        R"({"ISBN:9783161484100":{"number_of_pages":"40"}})",
        R"({"ISBN:9783161484100":{"cover":"x"}})",
        R"({"ISBN:9783161484100":"x"})",
        R"({"ISBN:316148410X":{"title":"other ISBN"}})",
    };
    for (const QByteArray& body : openLibrary) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_FALSE(booklookup::parseOpenLibrary(body, u"9783161484100"_s));
    }
    // A hit with no volume info is a record with empty texts.
    const auto bare = booklookup::parseGoogleBooks(R"({"items":[{}]})");
    // Absent members are no error, unlike members of the wrong type: the texts stay empty and the
    // page count unset.
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, QString());
    EXPECT_FALSE(bare->pageCount);
    // A page count no book has is left out, not wrapped.
    EXPECT_FALSE(booklookup::parseGoogleBooks(R"({"items":[{"volumeInfo":{"pageCount":1e300}}]})")->pageCount);
}

// Checks both sides of the 12 s limit: at 11,999 ms the look-up still waits, at 13,000 ms it has
// moved on.
TEST(BookLookup, ASilentDirectoryIsGivenUpAfterTheBound)
{
    LookupRig rig;
    rig.google.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {}); // never answers
    rig.openLibrary.answerAll(200, kOpenLibraryRecord);
    auto future = lookupIsbnInfo(u"9783161484100"_s, rig.deps());
    // The clock may move only once the request has arrived; otherwise the time could pass before
    // the wait for an answer has begun.
    ASSERT_TRUE(spinUntil([&] { return rig.google.requests().size() == 1; }));
    rig.timers.advance(11'999);
    // Gives a fallback that came too early the chance to show itself before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.openLibrary.requests().isEmpty());
    EXPECT_FALSE(future.isFinished());
    rig.timers.advance(1'001); // 13 s in all
    ASSERT_TRUE(spinUntilFinished(future));
    ASSERT_TRUE(future.result());
    EXPECT_EQ(future.result()->source, u"Open Library"_s);
    EXPECT_EQ(rig.openLibrary.requests().size(), 1);
}

TEST(BookLookup, DeploymentAddressesAndPathPrefixes)
{
    const BookLookupConfig config = BookLookupConfig::fromDeployment();
    EXPECT_EQ(config.googleBooksBaseUrl.scheme(), u"https"_s);
    EXPECT_EQ(config.timeout, std::chrono::milliseconds(12'000));
    BookLookupConfig prefixed;
    // The path of the base address is kept and its trailing slash not doubled: /mirror/ leads to
    // /mirror/books/v1/volumes.
    prefixed.googleBooksBaseUrl = QUrl(u"http://127.0.0.1:9/mirror/"_s);
    EXPECT_EQ(booklookup::googleBooksUrl(prefixed, u"316148410X"_s).toString(),
              u"http://127.0.0.1:9/mirror/books/v1/volumes?q=isbn:316148410X"_s);
}
