/*
 * Drives WindowsSpellCheckService against a scripted host, then against HunspellSpellCheckHost.
 * The service sends text and language to the host's "check" method and turns the returned list of
 * maps into spans. An empty result means checked with nothing found, whereas nullopt means that no
 * check took place. The final test needs an installed German dictionary and is skipped without
 * one.
 */
#include "services/spellcheck/spell_check_bridge.h"

#include "services/spellcheck/spell_check_service.h"

#include "support/event_wait.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

/// A host that records each call and answers with a fixed value or failure.
struct ScriptedHost : SpellCheckHost {
    QList<QVariantMap> calls;
    QVariant answer;
    // Takes precedence over answer when set; it travels inside the future and is not thrown by
    // invoke() itself.
    std::exception_ptr failure;

    QFuture<QVariant> invoke(const QString& method, const QVariantMap& arguments) override
    {
        EXPECT_EQ(method, "check");
        calls.append(arguments);
        if (failure)
            return QtFuture::makeExceptionalFuture<QVariant>(failure);
        // The future is already finished, so result() in the tests needs no event loop.
        return QtFuture::makeReadyFuture<QVariant>(QVariant(answer));
    }
};

// An invalid QVariant leaves its key out of the map, which is how the cases build entries with a
// missing start or without suggestions.
QVariantMap entry(QVariant start, QVariant length, QVariant suggestions = {})
{
    QVariantMap m;
    if (start.isValid())
        m.insert("start", start);
    if (length.isValid())
        m.insert("length", length);
    if (suggestions.isValid())
        m.insert("suggestions", suggestions);
    return m;
}

} // namespace

TEST(SpellCheckBridge, KeepsWellFormedEntriesInAnswerOrder)
{
    ScriptedHost host;
    // Two of the six entries survive. Start and length become start and exclusive end: 4 and 3
    // give {4, 7}, 10.0 and 2.0 give {10, 12}. Inside the first entry the number 7 is dropped
    // because it is no text.
    host.answer = QVariantList{
        entry(4, 3, QVariantList{"Hund", 7, "Mund"}),
        entry(0, 0, QVariantList{"leer"}),        // length below 1
        entry(QVariant(), 2),                      // no start
        QVariant("kein Eintrag"),                  // not a map
        entry(10.0, 2.0),                          // numbers as doubles, no suggestions
        entry(QStringLiteral("3"), 2),             // a start that is no number
    };
    WindowsSpellCheckService spell(&host);
    spell.language = WindowsSpellCheckService::languageForBook("en");
    const auto result = spell.fetchSpellCheckSuggestions("de_DE", "Der Hnud bellt laut").result();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (QList<SuggestionSpan>{{4, 7, {"Hund", "Mund"}}, {10, 12, {}}}));
    ASSERT_EQ(host.calls.size(), 1);
    // The field's locale does not count: an English book sends "en-US".
    EXPECT_EQ(host.calls[0].value("language"), "en-US");
    EXPECT_EQ(host.calls[0].value("text"), "Der Hnud bellt laut");
}

TEST(SpellCheckBridge, BlankTextNoHostAndHostFailures)
{
    struct Case {
        const char* name;
        bool withHost;
        QString text;
        std::exception_ptr failure;
        std::optional<QList<SuggestionSpan>> expected;
        int calls;
    };
    // Blank text is settled without calling the host, hence 0 calls. Missing hosts and host
    // failures give nullopt, while a null answer counts as an empty list.
    const Case cases[] = {
        {"blank", true, " \n ", nullptr, QList<SuggestionSpan>{}, 0},
        {"no host", false, "Text", nullptr, std::nullopt, 0},
        {"no handler", true, "Text", std::make_exception_ptr(SpellCheckNoHandler()), std::nullopt, 1},
        {"host error", true, "Text", std::make_exception_ptr(SpellCheckHostError("kaputt")), std::nullopt, 1},
        {"null answer", true, "Text", nullptr, QList<SuggestionSpan>{}, 1},
    };
    for (const Case& c : cases) {
        ScriptedHost host;
        host.failure = c.failure;
        WindowsSpellCheckService spell(c.withHost ? &host : nullptr);
        EXPECT_EQ(spell.language, "de-DE");
        EXPECT_EQ(spell.fetchSpellCheckSuggestions("en", c.text).result(), c.expected) << c.name;
        EXPECT_EQ(host.calls.size(), c.calls) << c.name;
    }
}

TEST(SpellCheckBridge, AnAnswerThatIsNoListReachesTheCaller)
{
    ScriptedHost host;
    // A map in place of a list is not treated as an empty result; the exception surfaces when
    // result() is called.
    host.answer = QVariantMap{{"start", 1}};
    WindowsSpellCheckService spell(&host);
    EXPECT_THROW(spell.fetchSpellCheckSuggestions("de", "Text").result(), std::runtime_error);
}

TEST(SpellCheckBridge, TheHunspellHostAnswersInTheChannelsShape)
{
    SpellCheckService hunspell(QStringLiteral("/nonexistent"));
    HunspellSpellCheckHost host(hunspell);
    WindowsSpellCheckService spell(&host);
    // Without a dictionary nothing is misspelt, and no call fails.
    const auto result = spell.fetchSpellCheckSuggestions("de", "Ein Tekst").result();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    // The language comes from the service's own setting, not from the "de" passed with the
    // request.
    EXPECT_EQ(hunspell.language(), "de-DE");
}

TEST(SpellCheckBridge, TheEditorsMarksComeOverTheChannel)
{
    if (!QFileInfo::exists(SpellCheckService::defaultDictionaryDir() + QStringLiteral("/de_DE.dic")))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    SpellCheckService hunspell;
    hunspell.setLanguage(QStringLiteral("de-DE"));
    // Loading finishes asynchronously, so readiness may be tested only after this wait.
    pumpUntilFinished(hunspell.whenLoaded());
    ASSERT_TRUE(hunspell.isReady());
    // A Misspelling holds start and length, unlike the start and end of a SuggestionSpan:
    // "entdekt" begins at 10 and has 7 letters.
    EXPECT_EQ(checkThroughChannel(hunspell, QStringLiteral("Der Fuchs entdekt die Laterne")),
              (QList<Misspelling>{{10, 7}}));
    EXPECT_TRUE(checkThroughChannel(hunspell, QStringLiteral("   ")).isEmpty());
}
