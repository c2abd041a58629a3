/*
 * Tests SpellCheckService with the dictionaries installed on the system and with an empty
 * directory. Setting a language starts a load, whenLoaded() is pumped until it finishes, and then
 * check() returns the misspelt ranges. Tests that need a real dictionary skip themselves if it is
 * not installed. The last one goes through the bridge to obtain replacements for a word at a text
 * position.
 */
#include "services/spellcheck/spell_check_bridge.h"
#include "services/spellcheck/spell_check_service.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Looks in the service's own default directory, so the skip condition matches the place a
// default-constructed service uses.
bool systemHasDictionary(const char* stem)
{
    return QFileInfo::exists(SpellCheckService::defaultDictionaryDir() + QLatin1Char('/') + QLatin1String(stem) +
                             QStringLiteral(".dic"));
}

} // namespace

TEST(SpellCheckService, BookLanguagePicksTheDictionary)
{
    EXPECT_EQ(SpellCheckService::languageForBook(QStringLiteral("en")), QStringLiteral("en-US"));
    // The match is exact: "EN" in capitals, an empty code and other languages all lead to German.
    for (const char* other : {"de", "fr", "", "EN"})
        EXPECT_EQ(SpellCheckService::languageForBook(QString::fromLatin1(other)), QStringLiteral("de-DE")) << other;
}

TEST(SpellCheckService, MarksUnknownWordsInGermanAndEnglish)
{
    if (!systemHasDictionary("de_DE") || !systemHasDictionary("en_US"))
        GTEST_SKIP() << "hunspell-de-de and hunspell-en-us are not installed";
    SpellCheckService service;
    service.setLanguage(QStringLiteral("de-DE"));
    pumpUntilFinished(service.whenLoaded());
    ASSERT_TRUE(service.isReady());
    EXPECT_TRUE(service.check(QStringLiteral("Der kleine Fuchs entdeckt die Laterne im Schnee.")).isEmpty());
    EXPECT_EQ(service.check(QStringLiteral("Der Fuchs entdekt die Laterne")),
              (QList<Misspelling>{{10, 7}}));
    service.setLanguage(QStringLiteral("en-US"));
    // Switching the language starts another load, so the wait is needed again before check() uses
    // the English words.
    pumpUntilFinished(service.whenLoaded());
    // "teh" starts at 14, after "The fox finds ", and is 3 long.
    EXPECT_EQ(service.check(QStringLiteral("The fox finds teh lantern")), (QList<Misspelling>{{14, 3}}));
}

TEST(SpellCheckService, WithoutADictionaryNothingIsMarked)
{
    TestTempDir empty;
    SpellCheckService service(empty.path());
    // A well-formed tag without a file, a tag shaped like a path and one that is too short end
    // alike: the load finishes, the service stays not ready, and no word is marked.
    for (const char* tag : {"de-DE", "../../etc/passwd", "x"}) {
        service.setLanguage(QString::fromLatin1(tag));
        pumpUntilFinished(service.whenLoaded());
        EXPECT_FALSE(service.isReady()) << tag;
        EXPECT_TRUE(service.check(QStringLiteral("Hnud Fuchs")).isEmpty()) << tag;
    }
}

TEST(SpellCheckService, ADictionaryReadBeforeIsReportedFromTheEventLoop)
{
    if (!systemHasDictionary("de_DE"))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    SpellCheckService first;
    first.setLanguage(QStringLiteral("de-DE"));
    pumpUntilFinished(first.whenLoaded());
    // Delivers what the first service still has queued before the second one is created.
    QCoreApplication::processEvents();

    // The second service finds the dictionary read already: whoever sets the
    // language and connects right after must still hear of it.
    SpellCheckService second;
    int heard = 0;
    second.setLanguage(QStringLiteral("de-DE"));
    QObject::connect(&second, &SpellCheckService::ready, [&heard] { ++heard; });
    // Readiness is visible at once, but the signal must wait for the event loop; emitted inside
    // setLanguage() it would come before the connect and heard would stay 0.
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(pumpUntil([&heard] { return heard == 1; }));
}

TEST(SpellCheckService, TheChannelOffersHunspellsReplacementsForTheWordAtAPosition)
{
    if (!systemHasDictionary("de_DE"))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    SpellCheckService service;
    service.setLanguage(QStringLiteral("de-DE"));
    pumpUntilFinished(service.whenLoaded());
    const QString text = QStringLiteral("Der Fuchs entdekt die Laterne");
    // The word covers 10 to 16, so 17 is the position where the cursor stands after typing it;
    // that must still find the word.
    for (int at : {10, 13, 17}) { // the first letter, inside, just after the word
        SCOPED_TRACE(at);
        const std::optional<SuggestionSpan> span = spellSuggestionsAt(service, text, at);
        ASSERT_TRUE(span.has_value());
        EXPECT_EQ(span->start, 10);
        EXPECT_EQ(span->end, 17);
        EXPECT_LE(span->suggestions.size(), kMaxSpellSuggestions);
        EXPECT_TRUE(span->suggestions.contains(QStringLiteral("entdeckt")));
    }
    EXPECT_FALSE(spellSuggestionsAt(service, text, 5).has_value()) << "a correct word";
    // Position 9 is the blank directly after "Fuchs", a correct word, so touching its end yields
    // nothing either.
    EXPECT_FALSE(spellSuggestionsAt(service, text, 9).has_value()) << "between words";

    // Marking alone asks for no replacements.
    HunspellSpellCheckHost marking(service);
    const QVariantList answer = marking.invoke(QStringLiteral("check"), {{QStringLiteral("text"), text},
                                                                         {QStringLiteral("language"), QStringLiteral("de-DE")}})
                                    .result()
                                    .toList();
    ASSERT_EQ(answer.size(), 1);
    // The entry marks the word but carries no replacements; those come from spellSuggestionsAt(),
    // which is asked for one position at a time.
    EXPECT_TRUE(answer.first().toMap().value(QStringLiteral("suggestions")).toList().isEmpty());
}
