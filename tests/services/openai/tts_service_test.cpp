/*
 * Checks the text-to-speech service in three steps: the exact bytes of the request body, the
 * composed speaking instructions, and one full call against a local server. The last test compares
 * the sent body with requestBody, so the format itself is pinned only in the first.
 */
#include "services/openai/tts_service.h"

#include "services/openai/openai_client.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>

TEST(TtsService, RequestBodyMembersInOrder)
{
    // The body is compared as bytes, so the order of members counts. Speed 1.0 is left out; other
    // values are clamped to 0.25 to 4.0, so 5 is sent as 4.0 and 0.1 as 0.25. Instructions are
    // trimmed and left out when blank.
    struct Case {
        double speed;
        QString instructions;
        const char* body;
    } cases[] = {
        {1.0, "", R"({"model":"gpt-4o-mini-tts","voice":"sage","input":"Hallo","response_format":"mp3"})"},
        {1.22, "  Ruhig.  ",
         R"({"model":"gpt-4o-mini-tts","voice":"sage","input":"Hallo","response_format":"mp3","speed":1.22,"instructions":"Ruhig."})"},
        {5, " \n ", R"({"model":"gpt-4o-mini-tts","voice":"sage","input":"Hallo","response_format":"mp3","speed":4.0})"},
        {0.1, "", R"({"model":"gpt-4o-mini-tts","voice":"sage","input":"Hallo","response_format":"mp3","speed":0.25})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TtsService::requestBody("Hallo", "sage", c.speed, c.instructions), QByteArray(c.body)) << c.speed;
}

TEST(TtsService, ComposeInstructions)
{
    // Without the flag the base text stays untouched; with it, further sentences are appended
    // after a space.
    EXPECT_EQ(TtsService::composeInstructions("Basis.", false), "Basis.");
    const QString with = TtsService::composeInstructions(TtsService::standardInstruction(), true);
    EXPECT_TRUE(with.startsWith(TtsService::standardInstruction() + " Wenn eine Figur"));
    EXPECT_TRUE(with.endsWith("Mache nach jedem Absatz eine kurze Pause."));
}

TEST(TtsService, SpeakPostsToSpeechEndpointAndReturnsBytes)
{
    LoopbackHttpServer server;
    // The explicit length of 7, four raw bytes plus "mp3", builds the array from bytes that aren't
    // valid text, so any conversion on the way back would show.
    server.answerAll(200, QByteArray("\xFF\xFB\x90\x64mp3", 7));
    ManualTimerSource timers;
    OpenAiClient client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers);
    client.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-x"))); });
    TtsService tts(client);
    QFuture<QByteArray> f = tts.speak("Es war einmal", "fable", 1.0, "");
    ASSERT_TRUE(spinUntilFinished(f));
    EXPECT_EQ(f.result(), QByteArray("\xFF\xFB\x90\x64mp3", 7));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/v1/audio/speech");
    EXPECT_EQ(server.requests()[0].body, TtsService::requestBody("Es war einmal", "fable", 1.0, ""));
}
