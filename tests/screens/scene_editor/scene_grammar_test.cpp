/*
 * Checks the grammar check of the scene editor, first the pure function that applies one
 * replacement to a text and its findings, then the whole editor body. The fixture swaps the
 * request for a lambda that records what was sent and hands out the future of a held promise. A
 * test therefore starts a check, looks at the busy state, releases the findings with answer() and
 * reads the chip, the marks, the sheet and the snack bar. makeBody() has to come first, and
 * answer() needs a check that is already running.
 */
#include "screens/scene_editor/scene_grammar.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_text_marks.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/proofreading/language_tool_service.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "services/spellcheck/spell_check_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

namespace {

// Message and rule id are built from the offset, so findings in one list stay distinguishable:
// offset 11 gives "Hinweis 11" and "R11". Without a category both category fields stay empty.
LanguageToolMatch grammarMatch(qint64 offset, qint64 length, QStringList replacements = {},
                               const QString& category = {}, const QString& categoryName = {})
{
    LanguageToolMatch m;
    m.offset = offset;
    m.length = length;
    m.message = QStringLiteral("Hinweis %1").arg(offset);
    m.replacements = std::move(replacements);
    m.categoryId = category;
    m.categoryName = categoryName;
    m.ruleId = QStringLiteral("R%1").arg(offset);
    return m;
}

} // namespace

// Index 1 picks the finding at 10+4, so the replaced range is 10 up to but not including 14, and
// text behind it moves by 6 - 4 = 2. The list is deliberately not sorted by offset: the survivors
// must keep their order in the list.
TEST(ApplyGrammarReplacement, ShiftsLaterFindingsAndDropsOverlappingOnes)
{
    const QString text = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // 10+4 replaced by 6 characters.
    const QList<LanguageToolMatch> found = {grammarMatch(2, 3), grammarMatch(10, 4), grammarMatch(12, 5),
                                            grammarMatch(20, 2), grammarMatch(14, 1), grammarMatch(6, 4),
                                            grammarMatch(8, 3)};
    const std::optional<GrammarApplied> applied = applyGrammarReplacement(text, found, 1, "sechs!");
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->text, QStringLiteral("0123456789sechs!EFGHIJKLMNOPQRSTUVWXYZ"));
    // Reduces a finding to the two numbers that shift. The defaulted comparison is what lets
    // EXPECT_EQ compare whole lists.
    struct Kept {
        qint64 offset, length;
        bool operator==(const Kept&) const = default;
    };
    QList<Kept> kept;
    for (const LanguageToolMatch& m : applied->matches)
        kept.append({m.offset, m.length});
    // 2+3 stays, 12 overlaps and goes, 20 → 22, 14 (right at the end) → 16,
    // 6+4 ends where the range starts and stays, 8+3 overlaps and goes.
    EXPECT_EQ(kept, (QList<Kept>{{2, 3}, {22, 2}, {16, 1}, {6, 4}}));

    // An empty replacement deletes the range.
    EXPECT_EQ(applyGrammarReplacement("Der der Hund", {grammarMatch(0, 4)}, 0, "")->text, "der Hund");
    // Ranges that do not fit change nothing.
    EXPECT_FALSE(applyGrammarReplacement("kurz", {grammarMatch(2, 5)}, 0, "x"));
    // A negative offset is refused like a range running past the end, and the result is an empty
    // optional instead of a clipped edit.
    EXPECT_FALSE(applyGrammarReplacement("kurz", {grammarMatch(-1, 2)}, 0, "x"));
    // Here the range fits but the index does not: the list holds one finding, so 0 is its last
    // valid index.
    EXPECT_FALSE(applyGrammarReplacement("kurz", {grammarMatch(0, 2)}, 1, "x"));
}

class SceneGrammarTest : public BookEditorFixture {
protected:
    // Members are initialised in the order of their declaration, so prefs must stand before
    // visibility, and settingsDb and secure before settingsService, which in turn precedes
    // settings.
    SceneGrammarTest() : visibility(prefs), settingsService(*settingsDb, secure), settings(settingsService)
    {
        settings.setUseLanguageTool(true);
    }
    // The body was built on the book and on pointers to prefs, visibility and settings. Resetting
    // it here ends it while those still exist, and events left in the queue run before the
    // fixture's members go.
    ~SceneGrammarTest() override
    {
        body.reset();
        QCoreApplication::processEvents();
    }

    // Writes the text into the first scene before the body is built, so the pane starts with it.
    // Returns a reference to the body the fixture owns; a second call would replace that body.
    SceneEditorBody& makeBody(const QString& text, bool withDictionary = false)
    {
        openBook();
        book->texts().updateSceneText(sceneId(0), text);
        SceneEditorEnv e;
        e.prefs = &prefs;
        e.visibility = &visibility;
        e.settings = &settings;
        // Points the spell checker at a folder that nothing here creates, so spelling underlines
        // stay out of tests that only look at grammar.
        if (!withDictionary)
            e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
        // Each call records its arguments and makes a fresh promise, which leaves the check
        // pending until the test answers. Only the latest promise is kept, so a running check
        // should be answered before the next one starts.
        e.checkGrammar = [this](const QString& language, const QString& sent) {
            languages << language;
            sentTexts << sent;
            promise = std::make_shared<QPromise<QList<LanguageToolMatch>>>();
            promise->start();
            return promise->future();
        };
        body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
        body->resize(1200, 800);
        body->show();
        QCoreApplication::processEvents();
        return *body;
    }
    SceneGrammar& grammar() { return *body->textPane()->grammar(); }
    QPlainTextEdit* field() { return body->textPane()->textEdit(); }
    // Completes the pending check. The promise is null before the first request, so a check must
    // have been sent. Events are processed afterwards because the tests read the chip and the
    // result right after this call.
    void answer(QList<LanguageToolMatch> matches)
    {
        promise->addResult(std::move(matches));
        promise->finish();
        QCoreApplication::processEvents();
    }
    // textCursor() returns a copy, so moving it has no effect on the field until it is set back.
    void caretAt(int pos)
    {
        QTextCursor c = field()->textCursor();
        c.setPosition(pos);
        field()->setTextCursor(c);
    }
    // Gives an empty string both when no host is found for the field and when no snack bar is
    // showing.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(field());
        return host && host->current() ? host->current()->message() : QString();
    }

    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility;
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    std::unique_ptr<SceneEditorBody> body;
    std::shared_ptr<QPromise<QList<LanguageToolMatch>>> promise;
    QStringList languages;
    QStringList sentTexts;
};

// The offsets count the two leading spaces: "bellen" starts at 11 in the full text but would start
// at 9 in a trimmed one. Sending the text untrimmed keeps the findings on the right words.
TEST_F(SceneGrammarTest, ACheckUnderlinesUntilTheTextChangesAndUndoBringsItBack)
{
    const QString text = QStringLiteral("  Der Hund bellen laut. Er ist sehr sehr müde.  ");
    makeBody(text);
    QToolButton* chip = grammar().chip();
    EXPECT_TRUE(chip->isVisible());
    EXPECT_TRUE(chip->text().endsWith("Grammatik prüfen"));
    chip->click();
    EXPECT_TRUE(grammar().isBusy());
    EXPECT_FALSE(chip->isEnabled());
    EXPECT_EQ(sentTexts, QStringList{text}) << "sent untrimmed";
    EXPECT_EQ(languages, QStringList{"de-DE"});
    // The findings are out of text order on purpose; the ranges below are read by their index in
    // this list. Index 1 carries the STYLE category and must get a different colour from index 0,
    // which has none.
    answer({grammarMatch(11, 6, {"bellt"}), grammarMatch(31, 9, {"sehr"}, "STYLE"), grammarMatch(2, 3, {"Die"})});
    EXPECT_FALSE(grammar().isBusy());
    EXPECT_TRUE(chip->text().endsWith("Grammatik (3)"));
    EXPECT_EQ(snackText(), "3 Hinweis(e) – tippe eine markierte Stelle an, um sie zu korrigieren.");
    SceneTextMarks* marks = body->textPane()->marks();
    ASSERT_EQ(marks->grammarRanges().size(), 3);
    EXPECT_EQ(marks->grammarRanges()[1].color, QColor::fromRgba(0xFF2563EBu));
    EXPECT_EQ(marks->grammarRanges()[0].color, QColor::fromRgba(0xFFDC2626u));

    field()->setFocus();
    field()->moveCursor(QTextCursor::End);
    // One typed character makes the text differ from the checked one. That hides the findings but
    // must not discard them, as the undo below shows.
    QTest::keyClicks(field(), "x");
    EXPECT_TRUE(chip->text().endsWith("Grammatik prüfen"));
    EXPECT_TRUE(marks->grammarRanges().isEmpty());
    EXPECT_FALSE(grammar().matchAtCaret());
    // The undo restores exactly the checked text, and all three findings return although no second
    // answer was given.
    field()->document()->undo();
    EXPECT_EQ(field()->toPlainText(), text);
    EXPECT_TRUE(chip->text().endsWith("Grammatik (3)"));
    EXPECT_EQ(marks->grammarRanges().size(), 3);
}

// Three outcomes are kept apart: blank text sends no request, an empty answer is a valid result
// with its own message, and a failure leaves the last good result in place.
TEST_F(SceneGrammarTest, BlankTextSendsNothingAndFailuresKeepThePreviousResult)
{
    makeBody("   \n ");
    EXPECT_FALSE(grammar().chip()->isVisible()) << "the action row needs text";
    grammar().check();
    EXPECT_TRUE(sentTexts.isEmpty());
    EXPECT_EQ(snackText(), "Kein Text zum Prüfen.");

    field()->setPlainText("Ein Satz");
    grammar().check();
    answer({});
    EXPECT_EQ(snackText(), "Keine Auffälligkeiten gefunden.");
    EXPECT_EQ(grammar().checkedText(), QString("Ein Satz"));
    grammar().check();
    // A failure goes through the promise directly, since answer() can only deliver findings.
    // finish() is still needed for the future to complete.
    promise->setException(std::make_exception_ptr(LanguageToolException::status(500)));
    promise->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), "Der LanguageTool-Server antwortete mit Status 500.");
    EXPECT_EQ(grammar().checkedText(), QString("Ein Satz"));
    EXPECT_FALSE(grammar().isBusy());
}

// Follows one result list through its changes. Three findings come in, ignoring one leaves two,
// and applying one leaves a single finding, moved to its new offset.
TEST_F(SceneGrammarTest, TheSheetAtTheCaretAppliesShiftsAndIgnores)
{
    uicheck::ThemeScope look;
    // "Der Hund bellen laut heute." — findings at 9+6, 16+4, 0+3.
    const QString text = QStringLiteral("Der Hund bellen laut heute.");
    makeBody(text);
    grammar().check();
    // Twelve suggestions are more than the sheet offers; it stops at eight buttons.
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("v%1").arg(i);
    answer({grammarMatch(9, 6, {"bellt", ""}, "GRAMMAR", "Grammatik"), grammarMatch(16, 4, twelve),
            grammarMatch(0, 3, {}, "TYPOGRAPHY")});

    // The caret right behind a word still finds it.
    caretAt(15);
    ASSERT_EQ(grammar().matchAtCaret(), 0);
    // 16 + 4 = 20 is the position just behind "laut", so the end of a range counts as a hit there
    // too.
    caretAt(20);
    EXPECT_EQ(grammar().matchAtCaret(), 1);
    grammar().showSheet(1);
    ASSERT_NE(grammar().sheet(), nullptr);
    EXPECT_EQ(grammar().sheet()->replacementButtons().size(), 8);
    grammar().sheet()->close();
    QCoreApplication::processEvents();

    // The index refers to the answer's order, so 2 is the finding on "Der". It has no category
    // name and no replacements, which tests the fallback title and the label shown instead of
    // buttons.
    grammar().showSheet(2);
    GrammarSheet* style = grammar().sheet();
    EXPECT_EQ(style->titleLabel()->text(), "Stil");
    ASSERT_NE(style->noSuggestionLabel(), nullptr);
    EXPECT_EQ(style->noSuggestionLabel()->text(), "Kein automatischer Vorschlag verfügbar.");
    EXPECT_EQ(style->excerptLabel()->text(), "„Der\"");
    style->ignoreButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(grammar().result().size(), 2);
    EXPECT_TRUE(grammar().chip()->text().endsWith("Grammatik (2)"));

    // Position 12 lies inside "bellen" (9 up to 15). After the ignore that finding is still at
    // index 0 and "laut" at index 1.
    caretAt(12);
    grammar().openAtCaret();
    GrammarSheet* sheet = grammar().sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleLabel()->text(), "Grammatik");
    EXPECT_EQ(sheet->excerptLabel()->text(), "„bellen\"");
    ASSERT_EQ(sheet->replacementButtons().size(), 2);
    EXPECT_TRUE(sheet->replacementButtons()[1]->text().endsWith("(entfernen)"));
    saveWidgetShot(*sheet, "grammar_sheet");
    uicheck::expectUiClean(*sheet, "grammar_sheet");
    // "bellt" is one character shorter than "bellen", so the finding on "laut" moves from 16 to 15
    // while the applied one leaves the list.
    sheet->replacementButtons()[0]->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(field()->toPlainText(), "Der Hund bellt laut heute.");
    ASSERT_EQ(grammar().result().size(), 1);
    EXPECT_EQ(grammar().result()[0].offset, 15) << "moved by the shorter replacement";
    EXPECT_TRUE(grammar().applies());
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, "Der Hund bellt laut heute.");
    // The book in memory has the new text at once, but storing it is delayed. The clock has to
    // move on and the pending work has to drain before the stored scene is read.
    timers.advance(600);
    drain();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Der Hund bellt laut heute.");

    // A new check reports the ignored finding again.
    grammar().check();
    answer({grammarMatch(0, 3, {}, "TYPOGRAPHY")});
    EXPECT_EQ(grammar().result().size(), 1);
}

// Replacements change the text, so the lock disables their button. Ignoring only shortens the list
// of findings and keeps working.
TEST_F(SceneGrammarTest, ALockedBookDisablesTheChipAndTheReplacements)
{
    makeBody("Der Hund bellen.");
    grammar().check();
    answer({grammarMatch(9, 6, {"bellt"})});
    await(book->saving().setLocked(true));
    QCoreApplication::processEvents();
    EXPECT_FALSE(grammar().chip()->isEnabled());
    grammar().showSheet(0);
    ASSERT_NE(grammar().sheet(), nullptr);
    EXPECT_FALSE(grammar().sheet()->replacementButtons()[0]->isEnabled());
    grammar().sheet()->ignoreButton()->click();
    EXPECT_TRUE(grammar().result().isEmpty());
}

TEST_F(SceneGrammarTest, ThePageTextShowsNotesGrammarAndSpellingTogether)
{
    uicheck::ThemeScope look;
    if (!QFileInfo::exists(SpellCheckService::defaultDictionaryDir() + QStringLiteral("/de_DE.dic")))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    const QString text = QStringLiteral("Der kleine Fuchs entdeckt den Mnod. Die Hasen springt über die Wiese.");
    makeBody(text, true);
    // A note on "kleine Fuchs", grammar on "Fuchs entdeckt" (inside the note)
    // and on "springt", the unknown word "Mnod".
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Name?"), QStringLiteral("kleine Fuchs"), 4);
    QCoreApplication::processEvents();
    grammar().check();
    answer({grammarMatch(11, 14, {"Fuchs entdeckte"}, "STYLE"), grammarMatch(46, 7, {"springen"})});
    // The dictionary counts as read a moment before its "ready" reaches the
    // highlighter, so wait for the underline itself rather than the flag.
    auto spellingShown = [&] {
        for (const QTextLayout::FormatRange& r : field()->document()->firstBlock().layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                text.mid(r.start, r.length) == QStringLiteral("Mnod"))
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] { return body->textPane()->spellChecker()->isReady(); }));
    EXPECT_TRUE(pumpUntil(spellingShown)) << "the unknown word is underlined once the dictionary is read";

    SceneTextMarks* marks = body->textPane()->marks();
    // The range is given as start and end: "kleine Fuchs" starts at 4, has 12 characters and ends
    // before 16. The finding at 11+14 reaches to 25, so both marks share "Fuchs", 11 up to 16.
    EXPECT_EQ(marks->annotationRanges(), (QList<TextMarkRange>{{4, 16}}));
    bool both = false;
    for (const PageTextSegment& s : marks->segments())
        both = both || (s.annotated && s.grammar);
    EXPECT_TRUE(both) << "a grammar underline inside a note shows both marks";
    bool background = false;
    for (const QTextLayout::FormatRange& r : field()->document()->firstBlock().layout()->formats())
        background = background || r.format.background().color() == annotationMarkColor();
    EXPECT_TRUE(background);
    body->resize(1100, 700);
    saveWidgetShot(*body->textPane(), "scene_text_marks");
    uicheck::expectUiClean(*body->textPane(), "scene_text_marks");

    // The note's status change reaches the page text through the book.
    const QString id = book->texts().annotationsFor(sceneId(0)).at(0).id;
    // Only the status is passed; the two empty optionals stand for values not given. A note marked
    // done loses its range in the page text.
    book->texts().updateAnnotation(sceneId(0), id, std::nullopt, std::nullopt, AnnotationStatus::done);
    QCoreApplication::processEvents();
    EXPECT_TRUE(marks->annotationRanges().isEmpty());
}

TEST_F(SceneGrammarTest, ATapOnAnUnderlinedWordOpensItsSheet)
{
    makeBody("Der Hund bellen laut.");
    grammar().check();
    answer({grammarMatch(9, 6, {"bellt"})});
    // Turns a text position into a click point through the caret rectangle. That rectangle is in
    // viewport coordinates, so the click goes to the viewport and not to the edit field itself.
    auto tapAt = [this](int pos) {
        QTextCursor c(field()->document());
        c.setPosition(pos);
        QTest::mouseClick(field()->viewport(), Qt::LeftButton, {}, field()->cursorRect(c).center());
        QCoreApplication::processEvents();
    };
    // Position 1 is in "Der", which has no finding, so the tap must open nothing. Position 11
    // below falls inside 9 up to 15.
    tapAt(1);
    EXPECT_EQ(grammar().sheet(), nullptr);
    tapAt(11);
    ASSERT_NE(grammar().sheet(), nullptr);
    EXPECT_TRUE(grammar().sheet()->isVisible());
    EXPECT_EQ(grammar().sheet()->excerptLabel()->text(), "„bellen\"");
}
