/*
 * Runs the AI demo story of the home screen through the real client and story services, with a
 * loopback server in place of the API. A test lists its replies in request order, calls start()
 * and generateAiRasko(), and waits for operationFinished before looking at the stored book, the
 * opened pages and the message. Token usage flows from the client into the usage provider, whose
 * cost hints show whether the run was reported as one batch.
 */
#include "home_fixture.h"

#include "providers/ai_usage_provider.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "support/loopback_http.h"

#include <QNetworkAccessManager>

namespace {

// Wraps the text the way a chat completion carries it, in the first choice's message. The usage
// block (10 + 20 = 30 tokens) is what gives the client something to report.
QByteArray homeChatAnswer(const std::string& content)
{
    return QByteArray::fromStdString(json::dumpUtf8(Json{
        {"choices", Json::array({Json{{"message", Json{{"content", content}}}}})},
        {"usage", Json{{"prompt_tokens", 10}, {"completion_tokens", 20}, {"total_tokens", 30}}}}));
}

} // namespace

/// The AI demo story against a loopback server that answers the n-th request
/// with the n-th scripted reply.
class HomeAiStoryTest : public HomeFixture {
protected:
    struct Reply {
        int status = 200;
        QByteArray body;
    };

    HomeAiStoryTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers)
        , tools(client, [](const QByteArray& bytes) { return QString::fromLatin1(bytes); })
        , analysis(client)
        , usage(prefs)
    {
        client.setApiKeyProvider(
            [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
        QObject::connect(&client, &OpenAiClient::usageReported, [this](const TokenUsage& u) { usage.record(u); });
        server.setHandler([this](const RecordedHttpRequest&, QTcpSocket* socket) {
            // Requests beyond the script get a 400, so an unexpected one fails instead of waiting
            // for an answer.
            const Reply r = replies.value(answered, Reply{400, "{}"});
            ++answered;
            LoopbackHttpServer::answer(socket, r.status, r.body);
        });
        // Just the summary flag is kept: true for the total of a batch, false for a single report.
        QObject::connect(&usage, &AiUsageProvider::costHint, [this](qint64, double, bool summary) { hints << summary; });
        storyTools = &tools;
        storyAnalysis = &analysis;
        aiUsage = &usage;
    }

    /// After the run no batch may be open: a further answer reports on its own.
    bool batchClosed()
    {
        // This clears `hints` and records usage of its own, so expectations about the run's hints
        // must come first. An open batch would hold the report back and leave the list empty.
        hints.clear();
        usage.record(TokenUsage{1, 1, 2});
        return hints == QList<bool>{false};
    }

    LoopbackHttpServer server;
    OpenAiClient client;
    StoryToolsService tools;
    StoryAnalysisService analysis;
    AiUsageProvider usage;
    QList<Reply> replies;
    int answered = 0;
    QList<bool> hints;
};

TEST_F(HomeAiStoryTest, WritesSplitsAndFindsSubjectsThenOpensTheBook)
{
    const std::string story = "Rasko buddelt im Garten.\n\nEr findet eine Kiste.\n\nDarin liegt ein Knochen.";
    const std::string subjects =
        R"({"characters":[{"name":"RASKO","description":"doppelt"},{"name":"Mia","description":"das Frauchen"}],)"
        R"("places":[{"name":"Garten","description":"hinter dem Haus"}],"elements":[{"name":"Kiste","description":"alt"}]})";
    // The middle request fails with a 500, yet the run still has to end with scenes and subjects.
    replies = {{200, homeChatAnswer(story)}, {500, "{}"}, {200, homeChatAnswer(subjects)}};
    start();
    bool finished = false;
    // Connected before the start so that the signal cannot be missed.
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->generateAiRasko();
    ASSERT_TRUE(waitUntil([&] { return finished; })) << answered;
    const auto books = repo.loadProjectSummaries();
    ASSERT_EQ(books.size(), 1u);
    const Project& book = books[0].project;
    EXPECT_EQ(book.title, QStringLiteral("Rasko – ein neues Abenteuer"));
    EXPECT_EQ(book.setting, QStringLiteral("Kieselbrunn im Tannenland"));
    EXPECT_EQ(book.sourceStory, QString::fromStdString(story));
    EXPECT_FALSE(book.stylePrompt.isEmpty());
    const auto characters = repo.loadCharacters(book.id);
    // The reply names "RASKO" again, but it matches the existing protagonist regardless of case
    // and is dropped; Mia alone is added.
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(characters[0].name, QStringLiteral("Rasko"));
    EXPECT_TRUE(characters[0].isProtagonist);
    EXPECT_EQ(characters[1].name, QStringLiteral("Mia"));
    EXPECT_FALSE(characters[1].isProtagonist);
    EXPECT_EQ(repo.loadEntities(book.id, EntityKind::place).size(), 1u);
    EXPECT_EQ(repo.loadEntities(book.id, EntityKind::element).size(), 1u);
    EXPECT_FALSE(repo.loadScenes(book.id).empty());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->bookId(), book.id);
    // One summary for the whole run, and the batch is closed.
    EXPECT_EQ(hints, QList<bool>{true});
    EXPECT_TRUE(batchClosed());
}

TEST_F(HomeAiStoryTest, AFailedStoryShowsTheReasonAndClosesTheBatch)
{
    replies = {{400, R"({"error":{"message":"kaputt"}})"}};
    start();
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->generateAiRasko();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Geschichte konnte nicht erzeugt werden: ")))
        << snackText().toStdString();
    // A failure at the first step leaves neither a stored book nor an opened page.
    EXPECT_TRUE(repo.loadProjectSummaries().empty());
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(batchClosed());
}
