/*
 * Pins the wizard's rules as plain functions that take values and return values, so no event loop
 * or fake is needed. The tests cover which steps exist and when they may be left, which busy text
 * wins, and how lists of settings, suggestions and protagonist marks change. The rest deals with
 * text: splitting, merging, collecting drafts and finding names. Functions that change a list
 * return a new one, so a test feeds each result into the next call.
 */
#include "services/wizard/wizard_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds n words with mixed blanks between and around them, so counting single spaces would give a
// wrong number.
QString wizardWords(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << u"Wort"_s;
    return u"  "_s + list.join(u" \n\t "_s) + u"  "_s;
}

} // namespace

TEST(WizardRules, StepsOfBothModes)
{
    // The true mode differs just by leaving out the characters step.
    EXPECT_EQ(wizard::steps(false), (QList<WizardStep>{WizardStep::format, WizardStep::story, WizardStep::details,
                                                       WizardStep::characters, WizardStep::scenes}));
    EXPECT_EQ(wizard::steps(true),
              (QList<WizardStep>{WizardStep::format, WizardStep::story, WizardStep::details, WizardStep::scenes}));
}

TEST(WizardRules, EnablingTable)
{
    struct Case {
        WizardStep step;
        int words;
        QString title;
        int drafts;
        bool splitting;
        bool enabled;
    };
    // Story needs 20 words, details a title that is not blank, and scenes at least one draft with
    // no split running. Format and characters pass without any input.
    const Case cases[] = {
        {WizardStep::format, 0, {}, 0, false, true},
        {WizardStep::story, 19, {}, 0, false, false},
        {WizardStep::story, 20, {}, 0, false, true},
        {WizardStep::details, 50, u"   "_s, 0, false, false},
        {WizardStep::details, 50, u" Igel "_s, 0, false, true},
        {WizardStep::characters, 0, {}, 0, false, true},
        {WizardStep::scenes, 50, u"T"_s, 0, false, false},
        {WizardStep::scenes, 50, u"T"_s, 2, true, false},
        {WizardStep::scenes, 50, u"T"_s, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step) * 100 + c.words);
        EXPECT_EQ(wizard::canAdvance(c.step, c.words, c.title, c.drafts, c.splitting), c.enabled);
    }
    EXPECT_EQ(wizard::wordCount(wizardWords(19)), 19);
    EXPECT_EQ(wizard::wordCount(wizardWords(20)), 20);
    EXPECT_EQ(wizard::wordCount(u" \n\t  "_s), 0);
}

TEST(WizardRules, BusyTextByPriority)
{
    // Starts with all flags set except editMode, then clears the winning one at each step, so the
    // next in rank shows.
    WizardBusyFlags all{true, true, true, true, true, false};
    EXPECT_EQ(wizard::busyState(all), WizardBusy::customText);
    all.hasBusyText = false;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::loadingExisting);
    all.loadingExisting = false;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::generatingIdeas);
    all.generatingIdeas = false;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::splitting);
    all.splitting = false;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::creating);
    // editMode merely changes the wording of a running creation; once creating is cleared it
    // yields no busy state by itself.
    all.editMode = true;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::applying);
    all.creating = false;
    EXPECT_EQ(wizard::busyState(all), WizardBusy::none);
}

TEST(WizardRules, SettingHistoryKeepsTenNewestFirstWithoutDuplicates)
{
    QStringList history;
    history = wizard::rememberSetting(history, u" Wald "_s);
    // Entries are trimmed before comparing, so this repeats the first one. Case does count, which
    // is why "wald" below becomes a second entry.
    history = wizard::rememberSetting(history, u"Wald"_s);
    EXPECT_EQ(history, QStringList{u"Wald"_s});
    history = wizard::rememberSetting(history, u"wald"_s);
    EXPECT_EQ(history, (QStringList{u"wald"_s, u"Wald"_s}));
    EXPECT_EQ(wizard::rememberSetting(history, u"   "_s), history);
    // Ten new places fill the list and push out both older entries.
    for (int i = 0; i < 10; ++i)
        history = wizard::rememberSetting(history, u"Ort %1"_s.arg(i));
    ASSERT_EQ(history.size(), 10);
    EXPECT_EQ(history.first(), u"Ort 9"_s);
    EXPECT_FALSE(history.contains(u"Wald"_s));
    // A known entry moves to the front instead of appearing twice.
    history = wizard::rememberSetting(history, u"Ort 3"_s);
    EXPECT_EQ(history.first(), u"Ort 3"_s);
    EXPECT_EQ(history.count(u"Ort 3"_s), 1);
}

TEST(WizardRules, SuggestionsLeaveOutKnownNamesOfAnyKind)
{
    ExtractedSubjects found;
    // " momo " and "MOMO" are both dropped against the known "momo", whatever their kind, since
    // names are trimmed and compared without case. Blank names go too. The two Fuchs entries stay,
    // as duplicates within the find are not merged.
    found.characters = {{u" momo "_s, u" Mädchen "_s}, {u"Fuchs"_s, {}}, {u"Fuchs"_s, u"zweimal"_s}, {u"  "_s, {}}};
    found.places = {{u"MOMO"_s, {}}, {u"Wald"_s, u"dunkel"_s}};
    found.elements = {{u"Ball"_s, {}}};
    const QSet<QString> known{u"momo"_s};
    const QList<WizardSuggestion> offer = wizard::newSuggestions(found, known);
    const QList<WizardSuggestion> expected{
        {WizardSubjectKind::character, u"Fuchs"_s, {}},
        {WizardSubjectKind::character, u"Fuchs"_s, u"zweimal"_s},
        {WizardSubjectKind::place, u"Wald"_s, u"dunkel"_s},
        {WizardSubjectKind::element, u"Ball"_s, {}},
    };
    EXPECT_EQ(offer, expected);
}

TEST(WizardRules, ProtagonistMoves)
{
    // The first character added to an empty list gets the mark, later ones do not.
    std::vector<bool> flags;
    for (int i = 0; i < 3; ++i)
        flags = wizard::addCharacter(flags);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
    // Marking one character clears the others; unmarking it leaves nobody marked.
    flags = wizard::markProtagonist(flags, 2, true);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, true}));
    flags = wizard::markProtagonist(flags, 2, false);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false}));
    // Removing a character that is not the protagonist gives the mark to nobody.
    EXPECT_EQ(wizard::removeCharacter(flags, 0), (std::vector<bool>{false, false}));
    // Removing the marked character passes the mark to the new first one, unless the list becomes
    // empty.
    flags = wizard::markProtagonist(flags, 0, true);
    EXPECT_EQ(wizard::removeCharacter(flags, 0), (std::vector<bool>{true, false}));
    EXPECT_EQ(wizard::removeCharacter({true}, 0), std::vector<bool>{});
}

TEST(WizardRules, SplitAtCursorAndMerge)
{
    const QString text = u"Erster Satz.   Zweiter Satz."_s;
    // The first sentence has 12 characters, so 13 lies within the three blanks, and both halves
    // come back trimmed.
    const auto inSpaces = wizard::splitAt(text, 13);
    ASSERT_TRUE(inSpaces);
    EXPECT_EQ(inSpaces->first, u"Erster Satz."_s);
    EXPECT_EQ(inSpaces->second, u"Zweiter Satz."_s);
    EXPECT_FALSE(wizard::splitAt(text, 0));
    EXPECT_FALSE(wizard::splitAt(text, text.size()));
    // The cut is inside the text, but the second half would be blank, so there is no split.
    EXPECT_FALSE(wizard::splitAt(u"Satz.   "_s, 6));
    EXPECT_FALSE(wizard::splitAt(text, -1));
    EXPECT_EQ(wizard::mergeTexts(u"Eins.  \n"_s, u"\n  Zwei."_s), u"Eins.\n\nZwei."_s);
}

TEST(WizardRules, SceneCapIsTheSmallerOfScenesAndPages)
{
    EXPECT_EQ(wizard::sceneCap(u"12"_s, u" 8 "_s), 8);
    EXPECT_EQ(wizard::sceneCap(u"5"_s, u"8"_s), 5);
    // Zero, empty and non-numeric fields count as not given. If one usable number remains it is
    // the cap, and with none there is no cap.
    EXPECT_EQ(wizard::sceneCap(u"0"_s, u""_s), std::nullopt);
    EXPECT_EQ(wizard::sceneCap(u"abc"_s, u"0"_s), std::nullopt);
    EXPECT_EQ(wizard::sceneCap(u""_s, u"24"_s), 24);
}

TEST(WizardRules, ContextTextsAndCollectedDrafts)
{
    // A subject without a name is left out, and one without a description gets no colon.
    EXPECT_EQ(wizard::subjectContext({{u" Igel "_s, u""_s}, {u""_s, u"nur Text"_s}, {u"Fuchs"_s, u" rot "_s}}),
              u"Igel; Fuchs: rot"_s);
    // The text decides whether a draft is kept: a blank one is dropped even though it has an idea.
    const QList<SceneDraft> drafts = wizard::collectDrafts({{u"  A  "_s, u" Idee "_s}, {u"   "_s, u"weg"_s}});
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts.first(), (SceneDraft{QString(), u"A"_s, u"Idee"_s}));
}

TEST(WizardRules, SubjectNamesMatchAsWholeWords)
{
    struct Case {
        QString name;
        QString text;
        bool linked;
    };
    // Umlauts and the underscore count as word characters, so neither "Äute" nor "Ute_x" contains
    // Ute, while case is ignored. Dots and brackets in a name must match literally. A one-letter
    // name is not linked even where it stands alone.
    const Case cases[] = {
        {u"Mo"_s, u"Mo spielt mit Momo."_s, true},
        {u"Mo"_s, u"Momo spielt."_s, false},
        {u"See"_s, u"Am Seeufer"_s, false},
        {u"Jörg"_s, u"Jörgs Hut"_s, false},
        {u"Jörg"_s, u"JÖRG lacht"_s, true},
        {u"Ute"_s, u"Äute und Ute_x"_s, false},
        {u"Ute"_s, u"Hallo, Ute!"_s, true},
        {u"Dr. Hu (klein)"_s, u"Da kam Dr. Hu (klein) herein."_s, true},
        {u"Dr. Hu (klein)"_s, u"Da kam Dr  Hu  klein herein."_s, false},
        {u"X"_s, u"X und X"_s, false},
        {u" Mia "_s, u"mia"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.name + u" / "_s + c.text).toStdString());
        EXPECT_EQ(wizard::nameOccursIn(c.name, c.text), c.linked);
    }
}

TEST(WizardRules, AuthorMenuLabel)
{
    EXPECT_EQ(wizard::authorMenuLabel(u"Ina"_s, u"Berg"_s, u"(ohne Namen)"_s), u"Ina Berg"_s);
    // Blank parts count as missing, so the fallback text is used when both are.
    EXPECT_EQ(wizard::authorMenuLabel(u""_s, u" "_s, u"(ohne Namen)"_s), u"(ohne Namen)"_s);
    EXPECT_EQ(wizard::settingSuggestions().size(), 20);
}
