/*
 * Checks the plain rules behind the story assistant, with no screen or repository involved:
 * comparing edited with stored texts, counting words, searching, joining idea material and
 * choosing the AI step for a text stage. The larger tests run a table of cases through one
 * storyassist function and name the running case with SCOPED_TRACE, so a failure points to its
 * row. Expected prompts are built by calling the storytools functions with hand-picked arguments.
 * The step tests therefore pin which texts and word bounds are passed on, and leave the wording of
 * the prompts free.
 */
#include "screens/story_assistant/story_assistant_rules.h"

#include "l10n/app_localizations_de.h"
#include "records/tables.h"
#include "services/openai/story_tools_writing.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const AppLocalizationsDe kTexts;

// Bounds left out stay nullopt instead of turning into 0. The last check of the step table depends
// on that difference.
Project bookWith(const QString& setting = {}, std::optional<qint64> minWords = {}, std::optional<qint64> maxWords = {})
{
    Project p{};
    p.language = u"de"_s;
    p.setting = setting;
    p.minWords = minWords;
    p.maxWords = maxWords;
    return p;
}

} // namespace

// Both sides lose the white space at their ends before they are compared, and nullopt equals an
// empty text. So "  " against none is clean, while "Es  war" against "Es war" is dirty because
// inner blanks are kept.
TEST(StoryAssistRules, DirtyIsATrimmedCompare)
{
    struct Case {
        const char* name;
        QString story;
        std::optional<QString> savedStory;
        QString plot;
        std::optional<QString> savedPlot;
        bool dirty;
    };
    const Case cases[] = {
        {"same texts", u"Es war"_s, u"Es war"_s, u"P"_s, u"P"_s, false},
        {"trailing blanks and line breaks on the story", u"Es war \n\n"_s, u"Es war"_s, u"P"_s, u"P"_s, false},
        {"leading blanks on the plot", u"S"_s, u"S"_s, u"  P"_s, u"P\n"_s, false},
        {"none counts as empty", u"  "_s, std::nullopt, QString(), std::nullopt, false},
        {"a changed word", u"Es war einmal"_s, u"Es war"_s, u"P"_s, u"P"_s, true},
        {"a changed plot", u"S"_s, u"S"_s, u"P2"_s, u"P"_s, true},
        {"text against none", u"S"_s, std::nullopt, QString(), std::nullopt, true},
        {"inner blank counts", u"Es  war"_s, u"Es war"_s, u"P"_s, u"P"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storyassist::isDirty(c.story, c.savedStory, c.plot, c.savedPlot), c.dirty);
    }
}

// White space at the ends must not produce empty words: "  Der   Hund\n\n bellt. " gives 3, with
// the full stop counted as part of its word.
TEST(StoryAssistRules, WordCountSplitsAtRunsOfWhiteSpace)
{
    EXPECT_EQ(storyassist::wordCount(QString()), 0);
    EXPECT_EQ(storyassist::wordCount(u" \n\t "_s), 0);
    EXPECT_EQ(storyassist::wordCount(u"Es war\neinmal"_s), 3);
    EXPECT_EQ(storyassist::wordCount(u"  Der   Hund\n\n bellt. "_s), 3);
}

// The fraction is the count divided by the maximum and capped at 1: 450 / 600 is 0.75, and 700 /
// 600 becomes 1.0. Without a maximum the minimum is the divisor, 150 / 200, and the label shows 0
// for the absent bound. With neither bound, or a maximum of 0, there is no fraction, so nothing is
// divided by zero.
TEST(StoryAssistRules, WordProgressExamples)
{
    struct Case {
        int count;
        std::optional<qint64> min, max;
        QString label;
        bool inRange;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {450, 300, 600, u"450 / 300–600 Wörter"_s, true, 0.75},
        {700, 300, 600, u"700 / 300–600 Wörter"_s, false, 1.0},
        {250, 300, 600, u"250 / 300–600 Wörter"_s, false, 250.0 / 600.0},
        {150, 200, std::nullopt, u"150 / 200–0 Wörter"_s, false, 0.75},
        {90, std::nullopt, 120, u"90 / 0–120 Wörter"_s, true, 0.75},
        {42, std::nullopt, std::nullopt, u"42 Wörter"_s, true, std::nullopt},
        {0, std::nullopt, 0, u"0 / 0–0 Wörter"_s, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const storyassist::WordProgress p = storyassist::wordProgress(kTexts, c.count, c.min, c.max);
        EXPECT_EQ(p.label, c.label);
        EXPECT_EQ(p.inRange, c.inRange);
        // Has to be an ASSERT: the row with an expected fraction dereferences p.fraction below,
        // which needs a value there.
        ASSERT_EQ(p.fraction.has_value(), c.fraction.has_value());
        if (c.fraction)
            EXPECT_DOUBLE_EQ(*p.fraction, *c.fraction);
    }
}

// After a hit the search goes on behind it, so "aa" in "aaaa" is found at 0 and 2 but not at 1.
// The starts are positions in the unchanged text, because the screen selects story text with them.
TEST(StoryAssistRules, SearchFindsNonOverlappingMatchesInTheOriginalText)
{
    struct Case {
        const char* name;
        QString text, query;
        QList<int> starts;
    };
    const Case cases[] = {
        {"case is ignored", u"ab AB ab"_s, u"ab"_s, {0, 3, 6}},
        {"matches never overlap", u"aaaa"_s, u"aa"_s, {0, 2}},
        // Lower-casing "İ" gives two characters; the positions must stay those of the text.
        {"a match after İ", u"İab İab"_s, u"ab"_s, {1, 5}},
        {"query with a capital İ", u"xİy"_s, u"İy"_s, {1}},
        {"empty query", u"abc"_s, QString(), {}},
        {"no match", u"abc"_s, u"z"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storyassist::findMatches(c.text, c.query), c.starts);
    }
    // The fault this guards against: the lowered text is longer than the original.
    EXPECT_GT(u"İab"_s.toLower().size(), u"İab"_s.size());
}

// Each text is trimmed at its ends, and a blank one is left out together with its heading. Line
// breaks inside a text stay, and three blank texts give an empty result.
TEST(StoryAssistRules, IdeaTextJoinsTheNonBlankTexts)
{
    EXPECT_EQ(storyassist::ideaText(u" Ein Plan "_s, u"Notiz"_s, u"- a\n- b\n"_s),
              u"Plot: Ein Plan\nNotizen: Notiz\nStichpunkte: - a\n- b"_s);
    EXPECT_EQ(storyassist::ideaText(QString(), u"  "_s, u"k"_s), u"Stichpunkte: k"_s);
    EXPECT_EQ(storyassist::ideaText(u" "_s, QString(), u"\n"_s), QString());
}

// White space at the end of the story is dropped before the two line breaks are added. A story
// with many line breaks and one with none therefore lead to the same prefix.
TEST(StoryAssistRules, ContinuationFollowsAfterExactlyOneEmptyLine)
{
    EXPECT_EQ(storyassist::continuationPrefix(u"Es war einmal.\n\n\n  \n"_s), u"Es war einmal.\n\n"_s);
    EXPECT_EQ(storyassist::continuationPrefix(u"Es war einmal."_s), u"Es war einmal.\n\n"_s);
}

// recherche, ueberarbeitung and fertig offer no step even with full material. Each other stage
// needs the text it builds on: idee any of plot, notes and bullet points, stichpunkte the bullet
// points or else the notes, plot the plot, grundgeruest and rohfassung the story.
TEST(StoryAssistRules, StepTablePerStage)
{
    using storyassist::StepTarget;
    // The minimum is 300 and the maximum 600; the developPrompt row below passes the maximum
    // first.
    const Project book = bookWith(u"Wald"_s, 300, 600);
    const storyassist::StepInputs full{u"Der Plot"_s, u"Notiz"_s, u"- Bär"_s, u"1. Szene"_s};
    struct Case {
        TextStatus stage;
        storyassist::StepInputs inputs;
        // If false, the loop leaves the row right after this check, so prompt, target, tab and
        // next are only filler there.
        bool offered;
        QString label;
        PromptPair prompt;
        StepTarget target;
        int tab;
        TextStatus next;
    };
    const QString idea = storyassist::ideaText(full.plot, full.notes, full.keywords);
    const Case cases[] = {
        {TextStatus::idee, full, true, u"Stichpunkte entwickeln"_s,
         storytools::ideaToKeywordsPrompt(idea, BookLanguage::de, u"Wald"_s), StepTarget::keywords, 2,
         TextStatus::stichpunkte},
        {TextStatus::idee, {u" "_s, QString(), u"\n"_s, u"story"_s}, false, {}, {}, {}, 0, {}},
        {TextStatus::recherche, full, false, {}, {}, {}, 0, {}},
        {TextStatus::stichpunkte, full, true, u"Plot schreiben"_s,
         storytools::keywordsToPlotPrompt(BookLanguage::de, u"- Bär"_s, u"Wald"_s), StepTarget::plot, 0,
         TextStatus::plot},
        // Empty bullet points: the notes are sent, untrimmed.
        {TextStatus::stichpunkte, {QString(), u" Notiz \n"_s, u"  "_s, QString()}, true, u"Plot schreiben"_s,
         storytools::keywordsToPlotPrompt(BookLanguage::de, u" Notiz \n"_s, u"Wald"_s), StepTarget::plot, 0,
         TextStatus::plot},
        {TextStatus::stichpunkte, {u"Plot"_s, QString(), QString(), QString()}, false, {}, {}, {}, 0, {}},
        {TextStatus::plot, full, true, u"Grundgerüst erstellen"_s,
         storytools::plotToSkeletonPrompt(BookLanguage::de, u"Der Plot"_s, u"Wald"_s), StepTarget::story, 1,
         TextStatus::grundgeruest},
        {TextStatus::plot, {u"  "_s, u"n"_s, u"k"_s, u"s"_s}, false, {}, {}, {}, 0, {}},
        {TextStatus::grundgeruest, full, true, u"Ausformulieren"_s,
         storytools::developPrompt(u"1. Szene"_s, BookLanguage::de, 600, 300, u"Wald"_s), StepTarget::story, 1,
         TextStatus::rohfassung},
        {TextStatus::grundgeruest, {u"p"_s, u"n"_s, u"k"_s, u" "_s}, false, {}, {}, {}, 0, {}},
        {TextStatus::rohfassung, full, true, u"Text überarbeiten"_s,
         storytools::revisePrompt(storyassist::reviseInstruction(), BookLanguage::de, u"1. Szene"_s),
         StepTarget::story, 1, TextStatus::ueberarbeitung},
        {TextStatus::rohfassung, {u"p"_s, u"n"_s, u"k"_s, QString()}, false, {}, {}, {}, 0, {}},
        {TextStatus::ueberarbeitung, full, false, {}, {}, {}, 0, {}},
        {TextStatus::fertig, full, false, {}, {}, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(enumName(c.stage).toStdString() + " " + c.label.toStdString());
        const auto step = storyassist::statusStep(kTexts, c.stage, c.inputs, book);
        // Ends the test when a step is expected but absent; otherwise the checks below would read
        // an empty optional.
        ASSERT_EQ(step.has_value(), c.offered);
        if (!step)
            continue;
        EXPECT_EQ(step->label, c.label);
        EXPECT_EQ(step->prompt, c.prompt);
        EXPECT_EQ(step->target, c.target);
        EXPECT_EQ(step->tab, c.tab);
        EXPECT_EQ(step->next, c.next);
    }
    // Missing word bounds stay missing.
    const auto open = storyassist::statusStep(kTexts, TextStatus::grundgeruest, full, bookWith());
    ASSERT_TRUE(open);
    EXPECT_EQ(open->prompt, storytools::developPrompt(u"1. Szene"_s, BookLanguage::de, std::nullopt, std::nullopt, {}));
}

// The preview turns line breaks into blanks and trims the end, so a closing "\r\n" leaves nothing
// behind.
TEST(StoryAssistRules, VersionCardTexts)
{
    EXPECT_EQ(storyassist::versionPreview(u"Es war\neinmal\r\n"_s), u"Es war einmal"_s);
    // Built in local time so that the expected hour holds in whatever time zone the test runs.
    // Day, month, hour and minute are single digits to show the padding: 5.3. 9:07 becomes
    // 05.03.2026 09:07.
    const QDateTime when(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime);
    EXPECT_EQ(storyassist::versionTimeLabel(when), u"05.03.2026 09:07"_s);
    EXPECT_EQ(storyassist::wordCount(u"Es war\neinmal"_s), 3);
}
