/*
 * Runs the story tools service through a real OpenAiClient against a local HTTP server that plays
 * back scripted replies. Each test fills the reply list, starts one or more calls, waits for their
 * futures and then checks both the result and the requests the server recorded. That covers what
 * the pure builders and readers can't show: how many requests go out and in which order, when
 * progress is reported, and which partial results survive a failure. Replies are consumed through
 * a running counter, so a test that swaps the list halfway has to reset it.
 */
#include "services/openai/openai_client.h"
#include "services/openai/openai_exception.h"
#include "services/openai/story_tools_review.h"
#include "services/openai/story_tools_service.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace {

// Wraps the text the way a chat completion delivers it, as the content of the first choice's
// message. The content is itself a string, so JSON answers are encoded twice.
QByteArray storyToolsAnswerWith(const std::string& content)
{
    return QByteArray::fromStdString(
        json::dumpUtf8(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}}));
}

/// The story tools over a real client that talks to a loopback server which
/// answers the n-th request with the n-th scripted reply.
class StoryToolsLoopbackTest : public ::testing::Test {
protected:
    struct Reply {
        int status = 200;
        QByteArray body;
    };

    // The image encoder is replaced by a readable one: the bytes "two" become "data:test,two",
    // which lets a test tell from a request which picture was sent.
    StoryToolsLoopbackTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers),
          tools(client, [](const QByteArray& bytes) -> QString { return QStringLiteral("data:test,") + QString::fromLatin1(bytes); })
    {
        client.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        server.setHandler([this](const RecordedHttpRequest&, QTcpSocket* socket) {
            // A request beyond the end of the script gets status 500, so an unexpected extra call
            // shows up as a failure and doesn't hang.
            const Reply r = replies.value(answered, Reply{500, "{}"});
            ++answered;
            LoopbackHttpServer::answer(socket, r.status, r.body);
        });
    }

    // The index counts all requests since the start of the test and isn't affected by resetting
    // answered. The body must be valid JSON, because the parse result is dereferenced unchecked.
    Json sentBody(int i) const { return *json::tryParse(QString::fromUtf8(server.requests().at(i).body)); }

    // Waits in the event loop, since client and server both live in it. If the call failed,
    // result() rethrows the stored exception and the test fails with it.
    template <class T>
    T resultOf(QFuture<T> f)
    {
        EXPECT_TRUE(spinUntilFinished(f));
        return f.result();
    }

    // The counterpart of resultOf: hands back the exception stored in the future, or a null
    // pointer if the call succeeded. Tests rethrow it to look at its type and text.
    template <class T>
    std::exception_ptr failureOf(QFuture<T> f)
    {
        EXPECT_TRUE(spinUntilFinished(f));
        try {
            (void)f.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // Declaration order matters. The client takes the server's address and the timers in its
    // constructor, and the service takes the client, so each must be built after what it uses and
    // destroyed before it.
    LoopbackHttpServer server;
    ManualTimerSource timers;
    OpenAiClient client;
    StoryToolsService tools;
    QList<Reply> replies;
    // Position in replies. A test that assigns a new list sets it back to 0, otherwise the next
    // request would read past the first entries.
    int answered = 0;
};

// The first scene has padded text and a blank title, the second a padded title, so the expected
// messages show both heading forms. The misspelt word is what the scripted spelling finding
// quotes.
const QList<ProofSceneItem> kItems = {
    {1, QStringLiteral(" Der Fuchs laüft. "), QStringLiteral("  ")},
    {2, QStringLiteral("Die Eule fliegt."), QStringLiteral(" Nacht ")},
};

} // namespace

TEST_F(StoryToolsLoopbackTest, ChatTrimsAndTranslateSkipsBlankText)
{
    replies = {{200, storyToolsAnswerWith("  Hallo Welt \n")}};
    EXPECT_EQ(resultOf(tools.reviseText(QStringLiteral("Kürze."), BookLanguage::de, QStringLiteral("Text"))),
              QStringLiteral("Hallo Welt"));
    const Json body = sentBody(0);
    EXPECT_EQ(body["model"], "gpt-5.5");
    EXPECT_EQ(body["messages"][1]["content"], "Anweisung: Kürze.\n\nText:\nText");
    // Two members are exactly model and messages, so neither a sampling option nor a response
    // format was added.
    EXPECT_EQ(body.size(), 2u) << "no sampling options";

    // Blank text comes back unchanged, blanks included, and the request count below stays at the
    // one from the revision.
    EXPECT_EQ(resultOf(tools.translateText(true, QStringLiteral("English"), QStringLiteral("   "))),
              QStringLiteral("   "));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(StoryToolsLoopbackTest, MissingContentFailsWithTheGermanFormatText)
{
    // Two shapes without usable text: no choice at all, and a content that is a number. Both must
    // end in the same exception.
    replies = {{200, R"({"choices":[]})"}, {200, R"({"choices":[{"message":{"content":7}}]})"}};
    for (int i = 0; i < 2; ++i) {
        const auto error = failureOf(tools.simplerWord({}, BookLanguage::de, QStringLiteral("Wort")));
        try {
            std::rethrow_exception(error);
        } catch (const AiAnswerFormatException& e) {
            EXPECT_STREQ(e.what(), "Die Antwort der KI hatte ein unerwartetes Format.");
        }
    }
}

TEST_F(StoryToolsLoopbackTest, ProofreadingRunsPagesThenConsistencyInOrder)
{
    // Four findings for the first page, of which only the first survives. Its suggestion arrives
    // in quotation marks, which the reader strips.
    const std::string page1 = R"({"findings":[
        {"scene_index":1,"category":"spelling","severity":"high","quote":"laüft","comment":"Tippfehler","suggestion":"«läuft»"},
        {"scene_index":1,"category":"spelling","severity":"low","quote":"x","comment":"  ","suggestion":"y"},
        {"scene_index":1,"category":"age","severity":"odd","quote":"q","comment":"zu schwer","suggestion":""},
        {"category":"grammar","quote":"q","comment":"unbekannt","suggestion":""}]})";
    const std::string consistency = R"({"findings":[{"category":"consistency","severity":"medium","quote":"Eule",
        "comment":"In Szene 1 war es ein Uhu.","suggestion":"\"Uhu\""}]})";
    replies = {{200, storyToolsAnswerWith(page1)}, {200, storyToolsAnswerWith(R"({"findings":[]})")}, {200, storyToolsAnswerWith(consistency)}};
    QList<std::pair<int, int>> pages;
    QStringList events;
    // Only spelling is left for the single pages, as consistency needs the whole book and gets its
    // own request afterwards.
    const auto findings = resultOf(tools.proofreadBook(
        {ProofCategory::consistency, ProofCategory::spelling}, BookLanguage::de, [&] { events << "stage"; },
        [&](int i, int n) {
            pages << std::pair{i, n};
            events << QStringLiteral("page %1 after %2 requests").arg(i).arg(server.requests().size());
        },
        kItems));
    // Progress is reported before a page is sent, and page 2 starts only after the first request
    // has gone out. The stage callback comes once the pages are through.
    EXPECT_EQ(events, (QStringList{"page 1 after 0 requests", "page 2 after 1 requests", "stage"}));
    ASSERT_EQ(server.requests().size(), 3);
    // A blank title leaves the number alone, while a title is trimmed and joined with a dash. The
    // whole-book request uses the same labels as headings.
    EXPECT_EQ(sentBody(0)["messages"][1]["content"], "Szene 1:\nDer Fuchs laüft.");
    EXPECT_EQ(sentBody(1)["messages"][1]["content"], "Szene 2 – Nacht:\nDie Eule fliegt.");
    EXPECT_EQ(sentBody(2)["messages"][1]["content"],
              "### Szene 1\nDer Fuchs laüft.\n\n### Szene 2 – Nacht\nDie Eule fliegt.\n\n");
    // The empty comment is dropped; age and the unknown category (other) are filtered out.
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[0], (ProofFinding{1, ProofCategory::spelling, "laüft", "Tippfehler", "läuft", ProofSeverity::high}));
    // The consistency answer names no scene, so the finding carries index 0, which stands for the
    // book as a whole.
    EXPECT_EQ(findings[1], (ProofFinding{0, ProofCategory::consistency, "Eule", "In Szene 1 war es ein Uhu.", "Uhu",
                                         ProofSeverity::medium}));
}

TEST_F(StoryToolsLoopbackTest, ProofreadingWithOneSceneSkipsConsistencyAndFailureKeepsFindings)
{
    bool stage = false;
    // This reply is never used: with one scene there is nothing to compare, and consistency was
    // the only category, so no request goes out.
    replies = {{200, storyToolsAnswerWith(R"({"findings":[]})")}};
    resultOf(tools.proofreadBook({ProofCategory::consistency}, BookLanguage::de, [&] { stage = true; }, {},
                                 {kItems[0]}));
    EXPECT_FALSE(stage);
    EXPECT_EQ(server.requests().size(), 0);

    answered = 0;
    // Page 1 yields a finding and page 2 is refused with 429. The callbacks are empty, which the
    // run has to cope with.
    replies = {{200, storyToolsAnswerWith(R"({"findings":[{"scene_index":1,"category":"style","severity":"low","quote":"a",
        "comment":"Wiederholung","suggestion":"b"}]})")},
               {429, R"({"error":{"message":"Rate limit"}})"}};
    const auto error = failureOf(tools.proofreadBook({ProofCategory::style}, BookLanguage::de, {}, {}, kItems));
    try {
        std::rethrow_exception(error);
    } catch (const ProofreadingInterrupted& e) {
        // The exception carries what was found before the failure. Its text is the one meant for
        // the user, and cause() keeps the original client error.
        ASSERT_EQ(e.findings().size(), 1);
        EXPECT_EQ(e.findings()[0].comment, QStringLiteral("Wiederholung"));
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Zu viele Anfragen"));
        EXPECT_THROW(std::rethrow_exception(e.cause()), OpenAiException);
    }
    // A malformed answer fails the run too.
    answered = 0;
    replies = {{200, storyToolsAnswerWith(R"({"findings":"keine"})")}};
    EXPECT_NE(failureOf(tools.proofreadBook({ProofCategory::style}, BookLanguage::de, {}, {}, {kItems[0]})), nullptr);
}

TEST_F(StoryToolsLoopbackTest, ConsistencyCheckSkipsUnreadableAnswersAndKeepsFindingsOnFailure)
{
    // The first answer says the figure doesn't appear, which overrides its verdict of major. The
    // second isn't JSON. The third has an unknown verdict, which also ends up as absent.
    replies = {{200, storyToolsAnswerWith(R"({"appears":false,"verdict":"major","note":" fehlt "})")},
               {200, storyToolsAnswerWith("Das kann ich nicht sagen.")},
               {200, storyToolsAnswerWith(R"({"appears":true,"verdict":"odd","note":"anders"})")}};
    QList<std::pair<int, int>> progress;
    const QList<SceneIllustration> scenes = {{"one", 1, "Anfang"}, {"two", 2, "Mitte"}, {"three", 3, "Ende"}};
    const auto findings = resultOf(tools.checkCharacterConsistency(
        QStringLiteral("  "), QStringLiteral("Mia "), BookLanguage::de,
        [&](int i, int n) { progress << std::pair{i, n}; }, "ref", scenes));
    // Progress covers the scene with the unreadable answer too, so the count reaches 3 of 3
    // although only two findings result.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[0], (CharacterConsistencyFinding{1, "Anfang", false, ConsistencyVerdict::absent, "fehlt"}));
    EXPECT_EQ(findings[1], (CharacterConsistencyFinding{3, "Ende", true, ConsistencyVerdict::absent, "anders"}));
    // The second request belongs to scene 2. Each picture follows its own caption, so the model
    // can tell reference and illustration apart; the name goes into the caption untrimmed.
    const Json user = sentBody(1)["messages"][1]["content"];
    EXPECT_EQ(user[0]["text"], "Referenzbild der Figur „Mia \":");
    EXPECT_EQ(user[1]["image_url"], Json({{"url", "data:test,ref"}}));
    EXPECT_EQ(user[2]["text"], "Buchillustration (Szene 2):");
    EXPECT_EQ(user[3]["image_url"]["url"], "data:test,two");

    answered = 0;
    // Unlike an unreadable answer, an HTTP error ends the run. The finding from scene 1 travels
    // with the exception, even though its verdict is ok.
    replies = {{200, storyToolsAnswerWith(R"({"appears":true,"verdict":"ok","note":"passt"})")}, {401, "{}"}};
    const auto error = failureOf(tools.checkCharacterConsistency({}, QStringLiteral("Mia"), BookLanguage::de, {},
                                                                 "ref", scenes));
    try {
        std::rethrow_exception(error);
    } catch (const ConsistencyCheckInterrupted& e) {
        ASSERT_EQ(e.findings().size(), 1);
        EXPECT_EQ(e.findings()[0].verdict, ConsistencyVerdict::ok);
    }
}

TEST_F(StoryToolsLoopbackTest, ExtractSubjectsAndTitlesFailOnMalformedAnswers)
{
    // One script for three calls in a row: a good answer with a null list and a blank name, a name
    // of the wrong type, and text without any titles.
    replies = {{200, storyToolsAnswerWith(R"({"characters":[{"name":" Mia ","description":" klein "},{"name":"  "}],"elements":null})")},
               {200, storyToolsAnswerWith(R"({"characters":[{"name":3}]})")},
               {200, storyToolsAnswerWith("keine Titel")}};
    const ExtractedSubjects subjects = resultOf(tools.extractSubjects(BookLanguage::de, QStringLiteral("Mia")));
    EXPECT_EQ(subjects.characters, (QList<SubjectSuggestion>{{"Mia", "klein"}}));
    EXPECT_TRUE(subjects.places.isEmpty());
    EXPECT_NE(failureOf(tools.extractSubjects(BookLanguage::de, QStringLiteral("Mia"))), nullptr);
    // An answer without a single title is a failure the caller can name.
    const auto titles = failureOf(tools.suggestTitles({}, BookLanguage::de, {}, {}));
    // Checked before rethrowing, because rethrow_exception requires a pointer that isn't null.
    ASSERT_NE(titles, nullptr);
    try {
        std::rethrow_exception(titles);
    } catch (const AiAnswerFormatException& e) {
        EXPECT_STREQ(e.what(), "Die Antwort der KI hatte ein unerwartetes Format.");
    }
}

TEST_F(StoryToolsLoopbackTest, CheckAnatomySearchesThenChecksEachFigureOnWorkerCrops)
{
    // The picture must be a real PNG, because the second step cuts each figure out of it.
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    // First reply: one figure with its box. Second reply: the issue found on that figure. The
    // figure's name is put in front of the location, so "links" becomes "Mia, links".
    const std::string figures = R"({"figures": [{"name": "Mia", "box": [100, 100, 600, 900]}]})";
    const std::string issues = R"({"issues": [{"problem": "Dritter Schuh", "location": "links"}]})";
    replies = {{200, storyToolsAnswerWith(figures)}, {200, storyToolsAnswerWith(issues)}};
    EXPECT_EQ(resultOf(tools.checkAnatomy(png, QStringLiteral("Mia: Mädchen"))),
              (QList<AnatomyIssue>{{QStringLiteral("Dritter Schuh"), QStringLiteral("Mia, links")}}));
    // One search plus one check per figure found; with a single figure that makes two requests.
    ASSERT_EQ(server.requests().size(), 2);
    for (const RecordedHttpRequest& request : server.requests())
        EXPECT_EQ(request.path, "/v1/chat/completions");
    const Json check = sentBody(1);
    EXPECT_EQ(check["model"], "gpt-5.5");
    EXPECT_EQ(check["messages"][1]["content"].size(), 3u);
}

TEST_F(StoryToolsLoopbackTest, CheckAnatomyPassesOnAFailedSearch)
{
    // Three bytes that are no image are enough here, because the failed search ends the call. The
    // single request shows that no figure check follows.
    replies = {{500, "{}"}};
    EXPECT_TRUE(failureOf(tools.checkAnatomy(QByteArray("png"), QString())));
    EXPECT_EQ(server.requests().size(), 1);
}
