/*
 * Drives the prompthistory functions against a LayoutPrefs store that each test builds fresh on
 * manual timers. State passes between calls through JSON strings under promptDialog keys: a test
 * either plants raw text there to play a damaged store, or calls a writer and then checks the
 * parsed result or the exact stored text. For the history the caller reads first and hands the
 * list it got to rememberPrompt, while the template and last-block calls work on the store
 * directly.
 */
#include "services/prompts/prompt_history.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

namespace {

using prompthistory::BlockTemplate;

// Keeps the stored order, so one comparison shows both which templates survived and where they
// stand.
QStringList templateNames(const QList<BlockTemplate>& list)
{
    QStringList out;
    for (const BlockTemplate& t : list)
        out.append(t.name);
    return out;
}

TEST(PromptHistoryTest, RememberMovesDuplicatesUpAndKeepsFifteen)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    // Sixteen different prompts pass the limit by one: P1 falls off the end and P16 down to P2
    // remain, newest first.
    for (int i = 1; i <= 16; ++i)
        prompthistory::rememberPrompt(prefs, prompthistory::readHistory(prefs), QStringLiteral("P%1").arg(i));
    QStringList history = prompthistory::readHistory(prefs);
    ASSERT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "P16");
    EXPECT_EQ(history.last(), "P2");

    // P9 is already in the list, so it moves to the front and nothing falls off.
    prompthistory::rememberPrompt(prefs, history, QStringLiteral("P9"));
    history = prompthistory::readHistory(prefs);
    EXPECT_EQ(history.size(), 15);
    EXPECT_EQ(history.first(), "P9");
    EXPECT_EQ(history.count("P9"), 1);
    // Inner white space makes a new entry.
    prompthistory::rememberPrompt(prefs, history, QStringLiteral("P  9"));
    EXPECT_EQ(prompthistory::readHistory(prefs).mid(0, 2), QStringList({"P  9", "P9"}));
}

TEST(PromptHistoryTest, BlankAndNonTextEntriesAreDroppedAndUnreadableIsEmpty)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    // The blank text, the number and the null go. Kept entries are not trimmed, so " c " keeps its
    // blanks.
    prefs.setString("promptDialog.history", R"(["a\nb", "  ", 4, null, " c "])");
    const QStringList history = prompthistory::readHistory(prefs);
    EXPECT_EQ(history, QStringList({"a\nb", " c "}));
    prompthistory::rememberPrompt(prefs, history, "d");
    // The list passed in was already filtered, so this write also removes the dropped elements
    // from the store.
    EXPECT_EQ(prefs.string("promptDialog.history"), R"(["d","a\nb"," c "])");

    // Cut-off JSON, an object, a bare string and a number: without an array at the root the
    // history is empty.
    for (const char* stored : {"{", "{}", "\"x\"", "3"}) {
        prefs.setString("promptDialog.history", stored);
        EXPECT_TRUE(prompthistory::readHistory(prefs).isEmpty()) << stored;
    }
}

// Each stored element on its own: a bad one is skipped, the others stay.
TEST(PromptHistoryTest, TemplatesWithMalformedElementsTable)
{
    struct Case {
        const char* stored;
        QStringList names;
    };
    // A name must be text and not blank, and is trimmed ("  Regen " reads as "Regen"). Missing
    // blocks are fine, as with "Meer", but blocks of the wrong type drop the element.
    const std::vector<Case> cases = {
        {R"([{"name":"Wald","blocks":{"mood":"cozy"}}])", {"Wald"}},
        {R"([{"name":"Wald","blocks":{"mood":"cozy"}}, 7, {"name":"Meer"}])", {"Wald", "Meer"}},
        {R"([{"name":42,"blocks":{}}, {"name":"Nacht","blocks":{"dayTime":"night"}}])", {"Nacht"}},
        {R"([{"name":"Kaputt","blocks":"mood"}, {"name":"  Regen ","blocks":{"weather":"rainy"}}])", {"Regen"}},
        {R"([{"name":"   "}, {"blocks":{}}, {"name":"Ok","blocks":{"mood":"Happy"}}])", {"Ok"}},
        {R"({"name":"Wald"})", {}},
        {"kein json", {}},
    };
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    for (const Case& c : cases) {
        prefs.setString("promptDialog.blockTemplates", c.stored);
        EXPECT_EQ(templateNames(prompthistory::readTemplates(prefs)), c.names) << c.stored;
    }
    prefs.setString("promptDialog.blockTemplates", R"([{"name":"Ok","blocks":{"mood":"Happy","weather":"rainy"}}])");
    const auto ok = prompthistory::readTemplates(prefs);
    ASSERT_EQ(ok.size(), 1);
    // An unknown value unsets just its own field; the weather beside it is still read.
    EXPECT_EQ(ok[0].blocks.mood, std::nullopt);
    EXPECT_EQ(ok[0].blocks.weather, Weather::rainy);
}

TEST(PromptHistoryTest, SaveReplacesIgnoringCaseAndAppendsLast)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    prefs.setString("promptDialog.blockTemplates",
                    R"([{"name":"Wald","blocks":{"mood":"cozy"}}, "kaputt", {"name":"Meer","blocks":{}}])");
    PromptChoices evening;
    evening.dayTime = DayTime::evening;
    evening.textSpace = TextSpace::top;
    // "wald" replaces "Wald" and goes to the end with its new spelling. The stray "kaputt" element
    // is lost in the rewrite.
    prompthistory::saveTemplate(prefs, "wald", evening);
    const auto list = prompthistory::readTemplates(prefs);
    EXPECT_EQ(templateNames(list), QStringList({"Meer", "wald"}));
    EXPECT_EQ(list.last().blocks, evening);
    EXPECT_EQ(prefs.string("promptDialog.blockTemplates"),
              R"([{"name":"Meer","blocks":{}},{"name":"wald","blocks":{"dayTime":"evening","textSpace":"top"}}])");

    prompthistory::saveTemplate(prefs, "Meer", {});
    prompthistory::saveTemplate(prefs, "meer", {});
    // Deleting compares the exact case, unlike saving: "meer" has just replaced "Meer", so this
    // call finds nothing to remove.
    prompthistory::deleteTemplate(prefs, "Meer");
    EXPECT_EQ(templateNames(prompthistory::readTemplates(prefs)), QStringList({"wald", "meer"}));
    prompthistory::deleteTemplate(prefs, "meer");
    EXPECT_EQ(templateNames(prompthistory::readTemplates(prefs)), QStringList({"wald"}));
}

TEST(PromptHistoryTest, UnreadableStoreIsKeptBeforeTheFirstWrite)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    prefs.setString("promptDialog.blockTemplates", "{kaputt");
    // Saving would overwrite text that cannot be parsed, so that text is first copied to the
    // .unreadable key.
    prompthistory::saveTemplate(prefs, "Neu", {});
    EXPECT_EQ(prefs.string("promptDialog.blockTemplates.unreadable"), "{kaputt");
    EXPECT_EQ(templateNames(prompthistory::readTemplates(prefs)), QStringList({"Neu"}));
    // A readable list is not set aside.
    prompthistory::saveTemplate(prefs, "Zwei", {});
    EXPECT_EQ(prefs.string("promptDialog.blockTemplates.unreadable"), "{kaputt");
}

TEST(PromptHistoryTest, LastBlocksRoundTrip)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    // A store without saved blocks gives nullopt rather than an empty choice.
    EXPECT_EQ(prompthistory::readLastBlocks(prefs), std::nullopt);
    PromptChoices c;
    c.textSpace = TextSpace::left;
    c.perspective = Perspective::frogsEye;
    prompthistory::writeLastBlocks(prefs, c);
    // Unset fields are left out, and the key order comes from the writer, not from the order of
    // assignment above.
    EXPECT_EQ(prefs.string("promptDialog.lastBlocks"), R"({"perspective":"frogsEye","textSpace":"left"})");
    EXPECT_EQ(prompthistory::readLastBlocks(prefs), c);
}

} // namespace
