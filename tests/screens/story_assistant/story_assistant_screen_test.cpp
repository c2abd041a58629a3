/*
 * Drives the whole assistant screen from the outside, while the test supplies the AI answers, the
 * passing of time and the replies to questions. The fixture itself is the screen's host and its
 * question box, and it hands over plain pointers to the book, AI, preferences and timers. A change
 * enters through an editor or its document, timers.advance() lets the autosave come due, and
 * drain() runs before the stored project is read back. Streams are fed piece by piece through
 * ai.last(), so a test can look at the screen between two pieces. The screen has to be destroyed
 * before the objects it points to.
 */
#include "screens/story_assistant/story_assistant_screen.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "screens/story_assistant/story_assistant_fake_ai.h"
#include "screens/story_assistant/story_guide_dialog.h"
#include "screens/story_assistant/story_versions_dialog.h"
#include "services/openai/story_tools_writing.h"
#include "services/settings/layout_prefs.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

/// The assistant on a book of the real repository, with scripted AI and a hand-driven clock.
class StoryAssistantTest : public BookEditorFixture, public StoryAssistantHost, public StoryAssistantQuestions {
protected:
    // timers belongs to a base class, so it already exists when prefs is built with it.
    StoryAssistantTest() : prefs(timers) {}
    ~StoryAssistantTest() override
    {
        // The screen goes first because its destructor still writes unsaved text and cancels a
        // running stream, for which it needs the book, the AI and the timers. The drain then lets
        // that write finish while the repository still exists.
        screen.reset();
        drain();
    }

    // An empty function leaves the new book as it was created, which is what openBookWith({})
    // uses.
    void openBookWith(const std::function<void(Project&)>& change)
    {
        const QString id = createBook();
        Project p = repo.loadProject(id).value();
        if (change)
            change(p);
        // Stored before open(), so that the opened book already starts with the changed values.
        repo.updateProject(p);
        open(id);
    }

    // Takes book.get(), so a book must be open before the screen is made, and it must stay alive
    // until the screen is gone.
    StoryAssistantDeps deps()
    {
        StoryAssistantDeps d;
        d.book = book.get();
        d.ai = &ai;
        d.host = this;
        d.prefs = &prefs;
        d.timers = &timers;
        d.questions = this;
        // A plain label takes the place of the chat. The screen is its parent, so Qt deletes it
        // and the test doesn't need to.
        d.makeChatDock = [](StoryAssistantScreen& s) {
            auto* chat = new QLabel(u"Chat"_s, &s);
            chat->setObjectName(u"fakeChat"_s);
            return StoryAssistantPage{chat, nullptr};
        };
        return d;
    }

    // This answer and canEdit() read their flags at the time of the call; the tests set them
    // before makeScreen().
    bool aiAvailable() const override { return aiOn; }
    bool canEdit() const override { return sessionCanEdit; }
    bool offersStoryPdf() const override { return false; }
    void openStoryPdf(QWidget*, BookEditorProvider&, const QString&) override {}
    // Answers at once with the preset reply, so no modal dialog holds up the test. The recorded
    // titles show afterwards whether a question was asked and which one.
    bool confirm(QWidget*, const QString&, const QString& title, const ConfirmOptions&) override
    {
        questions << title;
        return confirmAnswer;
    }

    void makeScreen(int width = 1200, int height = 800)
    {
        // The new screen is built before the assignment destroys an old one. Tests that reopen the
        // screen therefore reset it first, so that the old one has written its text and stored
        // flags are read afresh.
        screen = std::make_unique<StoryAssistantScreen>(deps());
        QObject::connect(screen.get(), &StoryAssistantScreen::closeRequested, [this] { ++closes; });
        screen->resize(width, height);
        screen->show();
        // Lets the show and resize events take effect; the tests read visibility and widths right
        // afterwards.
        QCoreApplication::processEvents();
    }

    // Moving the cursor to the end also drops a selection, so the text is appended and never
    // replaces selected text.
    void type(QPlainTextEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        // Typed as the field takes input (QTest::keyClicks knows only ASCII keys).
        edit->insertPlainText(text);
    }

    // Reads from the repository and not from the open book, so a change shows up here only once it
    // has been written.
    Project stored() { return repo.loadProject(book->project().id).value(); }

    // Bars that are already leaving are skipped, so a message from an earlier action doesn't
    // count. With no bar showing, the result is an empty text.
    QString lastSnack() const
    {
        QString text;
        for (const SnackBarView* view : screen->findChildren<SnackBarView*>())
            if (!view->isLeaving())
                text = view->message();
        return text;
    }
    // Does nothing if no bar offers an action, so a missing undo button is noticed only by the
    // text check that follows the call.
    void pressSnackAction()
    {
        for (SnackBarView* view : screen->findChildren<SnackBarView*>())
            if (!view->isLeaving() && view->actionButton())
                view->actionButton()->click();
    }

    // The first setPosition() moves the anchor as well, the second leaves it behind. Equal
    // positions therefore give a cursor without a selection.
    void selectStory(int from, int to)
    {
        QTextCursor c = screen->storyEditor()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection takes effect only when it is set back.
        screen->storyEditor()->setTextCursor(c);
    }

    // Sends Ctrl plus the key to the widget that has the focus. The window is made active first,
    // since Qt runs window shortcuts only in the active window.
    void key(int k)
    {
        QApplication::setActiveWindow(screen.get());
        QWidget* target = screen->storyEditor();
        // With the story tab hidden, a focus that is already set stays where it is, so a key
        // pressed after Ctrl+N goes to the notes editor.
        if (target->isVisible())
            target->setFocus();
        else if (!screen->focusWidget())
            screen->setFocus();
        // The application may report no focus widget; the screen then takes the key itself.
        target = QApplication::focusWidget() ? QApplication::focusWidget() : screen.get();
        QTest::keyClick(target, Qt::Key(k), Qt::ControlModifier);
        QCoreApplication::processEvents();
    }

    // Lives in the fixture and not in the screen, so a second screen in the same test finds the
    // flags that the first one stored.
    LayoutPrefs prefs;
    FakeAssistantAi ai;
    bool aiOn = true;
    bool sessionCanEdit = true;
    bool confirmAnswer = true;
    QStringList questions;
    int closes = 0;
    std::unique_ptr<StoryAssistantScreen> screen;
};

// The changes come at 0 and 1000 ms, and the second one starts the two seconds anew. At 2900 ms
// nothing may be stored yet; at 3000 ms exactly one write must have happened, holding both
// changes.
TEST_F(StoryAssistantTest, AutosaveWritesTwoSecondsAfterTheLastChange)
{
    openBookWith([](Project& p) { p.sourceStory = u"Alt"_s; });
    makeScreen();
    EXPECT_EQ(screen->saveStatusText(), u"Gespeichert"_s);
    // Writes are compared with this number because setting up the book has already written the
    // project.
    const int writesBefore = repo.projectWrites;

    type(screen->storyEditor(), u" und neu"_s);
    EXPECT_EQ(screen->saveStatusText(), u"Nicht gespeichert"_s);
    timers.advance(1000);
    type(screen->storyEditor(), u"!"_s); // restarts the wait
    timers.advance(1900);
    drain();
    EXPECT_EQ(repo.projectWrites, writesBefore);
    EXPECT_EQ(stored().sourceStory, u"Alt"_s);

    timers.advance(100);
    drain();
    EXPECT_EQ(repo.projectWrites, writesBefore + 1);
    EXPECT_EQ(stored().sourceStory, u"Alt und neu!"_s);
    EXPECT_EQ(screen->saveStatusText(), u"Gespeichert"_s);
    // Autosave is silent, whereas Ctrl+S reports its success in a snack bar.
    EXPECT_EQ(lastSnack(), QString());
    // The replaced story became a version.
    EXPECT_EQ(repo.loadStoryVersions(book->project().id).size(), 1u);
}

// Only story and plot take part in the dirty check, with their ends trimmed. Bullet points and
// notes may change without starting the autosave or enabling the save button.
TEST_F(StoryAssistantTest, TrailingBlanksAndNotesNeverMakeItDirty)
{
    openBookWith([](Project& p) {
        p.sourceStory = u"Es war"_s;
        p.plot = u"Plan"_s;
    });
    makeScreen();
    type(screen->storyEditor(), u"  \n\n"_s);
    type(screen->keywordsEditor(), u"- Bär"_s);
    screen->notesDocument()->setPlainText(u"Notiz"_s);
    EXPECT_FALSE(screen->isDirty());
    EXPECT_FALSE(screen->isAutosavePending());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_EQ(screen->saveStatusText(), u"Gespeichert"_s);
}

TEST_F(StoryAssistantTest, ClosingWritesThePendingChangeAndCancelsTheStream)
{
    openBookWith([](Project& p) { p.sourceStory = u"Alt"_s; });
    makeScreen();
    type(screen->storyEditor(), u" Neu"_s);
    // Well inside the two-second wait, so the autosave timer cannot be what writes the text.
    timers.advance(500);
    screen->flush(); // the close button
    screen.reset();
    drain();
    EXPECT_EQ(stored().sourceStory, u"Alt Neu"_s);

    // Destroying the screen (the modal going away) also writes, and stops a stream.
    makeScreen();
    screen->plotDocument()->setPlainText(u"Ein Plot"_s);
    screen->write(true);
    ASSERT_EQ(ai.streams.size(), 1u);
    // Fetched before the screen is destroyed, so that the flag can still be read afterwards.
    auto cancelled = ai.streams.back().cancelled;
    screen.reset();
    drain();
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(stored().plot, u"Ein Plot"_s);
}

// After a failed write the screen must leave the saving state but stay dirty: the text is not
// stored, and claiming otherwise would let it get lost.
TEST_F(StoryAssistantTest, FailedWriteClearsSaving)
{
    openBookWith({});
    makeScreen();
    screen->storyDocument()->setPlainText(u"Neu"_s);
    // A book row that cannot be written: its row is gone.
    repo.deleteProject(book->project().id);
    // Whether the failure comes back at once or from the worker depends on
    // the machine; what counts is the state after it.
    screen->save(true);
    drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isSaving());
    EXPECT_TRUE(screen->isDirty());
    EXPECT_NE(lastSnack(), u"Ursprungsgeschichte gespeichert."_s);
}

TEST_F(StoryAssistantTest, ShortcutsSaveAddANoteAndToggleTheChat)
{
    openBookWith({});
    makeScreen();
    const int writesBefore = repo.projectWrites;
    key(Qt::Key_S); // clean: nothing
    drain();
    EXPECT_EQ(repo.projectWrites, writesBefore);

    screen->storyDocument()->setPlainText(u"Text"_s);
    key(Qt::Key_S);
    drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().sourceStory, u"Text"_s);
    EXPECT_EQ(lastSnack(), u"Ursprungsgeschichte gespeichert."_s);
    // The explicit save also ends the wait for the autosave, which would otherwise write the same
    // text again.
    EXPECT_FALSE(screen->isAutosavePending());

    // Ctrl+N opens the notes on a fresh line: "a" becomes "a\n" with the cursor at 2, behind the
    // line break. A second press must not add another empty line.
    screen->notesDocument()->setPlainText(u"a"_s);
    key(Qt::Key_N);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::notesTab);
    EXPECT_EQ(screen->notesText(), u"a\n"_s);
    EXPECT_EQ(screen->notesEditor()->textCursor().position(), 2);
    EXPECT_TRUE(screen->notesEditor()->hasFocus());
    key(Qt::Key_N); // ends with a line break already
    EXPECT_EQ(screen->notesText(), u"a\n"_s);

    EXPECT_TRUE(screen->isChatShown());
    key(Qt::Key_K);
    EXPECT_FALSE(screen->isChatShown());
    EXPECT_FALSE(screen->chatHost()->isVisible());
    // The fallback passed here is true, so false can only come from a stored value.
    EXPECT_FALSE(prefs.flag(u"storyAssist.showChat"_s, true));
    // Remembered for the next opening.
    screen.reset();
    makeScreen();
    EXPECT_FALSE(screen->isChatShown());
    key(Qt::Key_K);
    EXPECT_TRUE(screen->isChatShown());
}

TEST_F(StoryAssistantTest, SearchKeyOpensTheBarOnTheStoryTab)
{
    openBookWith([](Project& p) { p.sourceStory = u"ab AB ab"_s; });
    makeScreen();
    key(Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::storyTab);
    EXPECT_TRUE(screen->search().isOpen());
    EXPECT_TRUE(screen->search().field()->hasFocus());
    QTest::keyClicks(screen->search().field(), u"ab"_s);
    EXPECT_EQ(screen->search().matches(), (QList<int>{0, 3, 6}));
    EXPECT_EQ(screen->search().counter(), u"1/3"_s);
    // Typing a query counts the matches and stands at the first, but leaves the story selection
    // alone. Return then moves on to match 2 and selects it.
    EXPECT_FALSE(screen->hasStorySelection());
    QTest::keyClick(screen->search().field(), Qt::Key_Return);
    EXPECT_EQ(screen->search().counter(), u"2/3"_s);
    EXPECT_EQ(screen->storyEditor()->textCursor().selectionStart(), 3);
    EXPECT_EQ(screen->storyEditor()->textCursor().selectedText(), u"AB"_s);
    // Two steps back from 2/3: the first leads to 1/3, the second past the start to 3/3.
    screen->search().gotoMatch(-1);
    screen->search().gotoMatch(-1);
    EXPECT_EQ(screen->search().counter(), u"3/3"_s); // wrapped from the first to the last

    screen->search().close();
    EXPECT_TRUE(screen->search().matches().isEmpty());
    // Opening the bar again keeps the query but not its matches, so the counter shows 0 although
    // "ab" is still in the field.
    screen->search().start();
    EXPECT_EQ(screen->search().field()->text(), u"ab"_s);
    EXPECT_EQ(screen->search().counter(), u"0"_s);
}

TEST_F(StoryAssistantTest, NarrowWindowShowsOnlyTheChat)
{
    openBookWith({});
    makeScreen(1000, 700);
    EXPECT_EQ(screen->chatHost()->width(), StoryAssistantScreen::chatDockWidth(1000));
    EXPECT_EQ(StoryAssistantScreen::chatDockWidth(1000), 320);
    // The dock is no fixed share of the window: doubling the width from 1000 to 2000 adds only 80
    // pixels, and at 720 it still gets 280.
    EXPECT_EQ(StoryAssistantScreen::chatDockWidth(720), 280);
    EXPECT_EQ(StoryAssistantScreen::chatDockWidth(2000), 400);
    EXPECT_TRUE(screen->mainColumn()->isVisible());

    // At this width chat and editors no longer fit side by side, so the chat takes over and the
    // main column is hidden. The back button leads to the editors by switching the chat off.
    screen->resize(600, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isChatOnly());
    EXPECT_FALSE(screen->mainColumn()->isVisible());
    auto* back = screen->findChild<QPushButton*>(u"storyAssistantChatBack"_s);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());
    back->click();
    EXPECT_FALSE(screen->isChatShown());
    EXPECT_TRUE(screen->mainColumn()->isVisible());
    // Short chip labels below 600 px.
    screen->resize(590, 700);
    QCoreApplication::processEvents();
    // chips() hands out QWidget pointers, and static_cast checks nothing, so this relies on the
    // last chip being a QPushButton.
    EXPECT_EQ(static_cast<QPushButton*>(screen->chips().last())->text(), u"Fertig"_s);
    screen->resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<QPushButton*>(screen->chips().last())->text(), u"Fertige Geschichte"_s);
}

// Each step opens one stream whose pieces are appended to the target editor as they arrive. The
// book's stage moves on only when the stream ends without an error, and the next step is then
// chosen from that new stage.
TEST_F(StoryAssistantTest, StatusStepsStreamFromIdeaToDraft)
{
    openBookWith([](Project& p) { p.setting = u"Wald"_s; });
    makeScreen();
    EXPECT_FALSE(screen->stepButton()->isVisible()); // idee without material
    screen->notesDocument()->setPlainText(u"Ein Bär"_s);
    ASSERT_TRUE(screen->stepButton()->isVisible());
    EXPECT_EQ(screen->stepButton()->text(), u"Stichpunkte entwickeln"_s);

    screen->stepButton()->click();
    ASSERT_EQ(ai.streams.size(), 1u);
    const PromptPair expected =
        storytools::ideaToKeywordsPrompt(u"Notizen: Ein Bär"_s, BookLanguage::de, u"Wald"_s);
    EXPECT_EQ(ai.streams[0].system, expected.system);
    EXPECT_EQ(ai.streams[0].user, expected.user);
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::notesTab);
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(screen->stepButton()->isEnabled());
    // The target is read-only while the answer arrives.
    EXPECT_TRUE(screen->keywordsEditor()->isReadOnly());
    ai.last()->push(u"- Bär"_s);
    ai.last()->push(u"\n- Wald"_s);
    EXPECT_EQ(screen->keywordsText(), u"- Bär\n- Wald"_s);
    ai.last()->end();
    // The stage is read from the book, so the end of the stream has to be fully worked off before
    // it is checked.
    drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->isBusy());
    EXPECT_FALSE(screen->keywordsEditor()->isReadOnly());
    EXPECT_EQ(book->details().textStatus(), TextStatus::stichpunkte);

    // Stichpunkte -> Plot.
    screen->runStatusStep();
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::plotTab);
    ai.last()->push(u"Ein Bär verirrt sich."_s);
    ai.last()->end();
    drain();
    EXPECT_EQ(screen->plotText(), u"Ein Bär verirrt sich."_s);
    EXPECT_EQ(book->details().textStatus(), TextStatus::plot);

    // Plot -> Grundgerüst replaces the story without a question.
    screen->storyDocument()->setPlainText(u"Alte Geschichte"_s);
    screen->runStatusStep();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::storyTab);
    EXPECT_TRUE(screen->storyEditor()->isReadOnly());
    ai.last()->push(u"1. Bär"_s);
    ai.last()->end();
    drain();
    EXPECT_EQ(screen->storyText(), u"1. Bär"_s);
    EXPECT_EQ(book->details().textStatus(), TextStatus::grundgeruest);
    EXPECT_FALSE(screen->storyEditor()->isReadOnly());

    // A failing step keeps what arrived and the stage.
    screen->runStatusStep();
    ai.last()->push(u"Es war"_s);
    ai.last()->fail(u"Keine Verbindung"_s);
    drain();
    // The skeleton "1. Bär" has already been replaced by the first piece of the answer. As the
    // stage stays at grundgeruest, the same step can be run again.
    EXPECT_EQ(screen->storyText(), u"Es war"_s);
    EXPECT_EQ(book->details().textStatus(), TextStatus::grundgeruest);
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(lastSnack(), u"Keine Verbindung"_s);
}

// The first argument of write() chooses between continuing the story and a new one. The second
// repeats the last run, starting from the text that stood there before it. That kept text is also
// what undo brings back, so it must hold the story unchanged and untrimmed.
TEST_F(StoryAssistantTest, WriteContinueUndoAndAgain)
{
    openBookWith([](Project& p) { p.sourceStory = u"Es war einmal.\n\n\n"_s; });
    makeScreen();
    screen->plotDocument()->setPlainText(u"Ein Plan"_s);
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"storyAssistantAgain"_s)->isHidden());

    screen->write(true);
    ASSERT_EQ(ai.streams.size(), 1u);
    EXPECT_EQ(ai.streams[0].user,
              storytools::continuePrompt(u"Plot: Ein Plan"_s, BookLanguage::de, {}, u"Es war einmal.\n\n\n"_s).user);
    ai.last()->push(u"Ein Bär"_s);
    ai.last()->push(u" kam."_s);
    // The prompt above got the story with its three line breaks, but the editor shows it cut to
    // one empty line before the new text.
    EXPECT_EQ(screen->storyText(), u"Es war einmal.\n\nEin Bär kam."_s);
    ai.last()->end();
    EXPECT_EQ(lastSnack(), u"Text generiert"_s);
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"storyAssistantAgain"_s)->isHidden());

    // "Nochmal" continues again from the story before the continuation.
    screen->write(screen->lastWasContinue(), true);
    ASSERT_EQ(ai.streams.size(), 2u);
    // Equal prompts prove that "Ein Bär kam." was taken out again before the second request;
    // otherwise it would be sent as part of the story.
    EXPECT_EQ(ai.streams[1].user, ai.streams[0].user);
    ai.last()->push(u"Ein Fuchs."_s);
    ai.last()->end();
    EXPECT_EQ(screen->storyText(), u"Es war einmal.\n\nEin Fuchs."_s);

    // "Rückgängig" restores the text exactly, trailing blanks included.
    pressSnackAction();
    EXPECT_EQ(screen->storyText(), u"Es war einmal.\n\n\n"_s);

    // A new story asks first; "Abbrechen" stops.
    confirmAnswer = false;
    screen->write(false);
    EXPECT_EQ(questions, QStringList{u"Geschichte überschreiben?"_s});
    // Still two streams: a refused question sends nothing and leaves the story as it is.
    EXPECT_EQ(ai.streams.size(), 2u);
    confirmAnswer = true;
    screen->write(false);
    ASSERT_EQ(ai.streams.size(), 3u);
    ai.last()->push(u"Neu."_s);
    ai.last()->end();
    EXPECT_EQ(screen->storyText(), u"Neu."_s);
    pressSnackAction();
    EXPECT_EQ(screen->storyText(), u"Es war einmal.\n\n\n"_s);

    // "Nochmal" with all material gone: the old text comes back and nothing is sent.
    screen->plotDocument()->setPlainText(QString());
    screen->storyDocument()->setPlainText(u"Verändert"_s);
    screen->write(false, true);
    // "Verändert" is dropped: what comes back is the text kept before the last run, not the one in
    // the editor when the repeat was started. The check for material comes after this, so the text
    // returns even though the request is refused.
    EXPECT_EQ(screen->storyText(), u"Es war einmal.\n\n\n"_s);
    EXPECT_EQ(lastSnack(), u"Gib zuerst Plot, Notizen oder Stichpunkte ein."_s);
    EXPECT_EQ(ai.streams.size(), 3u);

    // The plot is empty here too, yet the message is about the missing story: when continuing, the
    // story is checked before the material.
    screen->storyDocument()->setPlainText(u"  "_s);
    screen->write(true);
    EXPECT_EQ(lastSnack(), u"Es gibt noch keine Geschichte zum Fortsetzen."_s);
}

// A tool sends the selected text with the story around it and puts the trimmed answer in place of
// the selected range. The new word is selected afterwards, so another tool can be applied to it
// directly.
TEST_F(StoryAssistantTest, SelectionToolsReplaceTheWholeRange)
{
    openBookWith([](Project& p) { p.sourceStory = u"Der Hund bellt."_s; });
    makeScreen();
    screen->setCurrentTab(StoryAssistantScreen::storyTab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->selectionTools()->isVisible());
    // An empty range is a mere cursor position and must not bring up the tools.
    selectStory(4, 4);
    EXPECT_FALSE(screen->selectionTools()->isVisible());

    selectStory(4, 8);
    EXPECT_TRUE(screen->selectionTools()->isVisible());
    ai.answer = u" Welpe "_s;
    screen->transformSelection(StoryAssistantScreen::SelectionTool::simplerWord);
    QCoreApplication::processEvents();
    ASSERT_EQ(ai.rewrites.size(), 1u);
    EXPECT_EQ(ai.rewrites[0].context, u"Der Hund bellt."_s);
    EXPECT_EQ(ai.rewrites[0].text, u"Hund"_s);
    EXPECT_EQ(screen->storyText(), u"Der Welpe bellt."_s);
    EXPECT_EQ(screen->storyEditor()->textCursor().selectedText(), u"Welpe"_s);
    pressSnackAction();
    EXPECT_EQ(screen->storyText(), u"Der Hund bellt."_s);

    // Blanks around the selection: untrimmed to the rewrite, trimmed to the word, replaced whole.
    selectStory(3, 9); // " Hund "
    ai.answer = u"Pudel"_s;
    screen->transformSelection(StoryAssistantScreen::SelectionTool::rephrase);
    QCoreApplication::processEvents();
    EXPECT_EQ(ai.rewrites[1].text, u" Hund "_s);
    EXPECT_EQ(ai.rewrites[1].instruction,
              u"Formuliere den Textabschnitt kindgerecht um, ohne die Handlung zu ändern."_s);
    // The range from 3 to 9 includes the blanks on both sides of "Hund". They are replaced along
    // with the word, so the answer ends up directly between its neighbours.
    EXPECT_EQ(screen->storyText(), u"DerPudelbellt."_s);
    // Undo puts the sentence back, so that positions 3 to 9 mean " Hund " again.
    pressSnackAction();
    selectStory(3, 9);
    screen->transformSelection(StoryAssistantScreen::SelectionTool::simplerWord);
    QCoreApplication::processEvents();
    EXPECT_EQ(ai.rewrites[2].text, u"Hund"_s);

    // An empty answer changes nothing; a failure neither.
    pressSnackAction();
    selectStory(4, 8);
    ai.answer = u"  "_s;
    screen->transformSelection(StoryAssistantScreen::SelectionTool::rhyme);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ai.rewrites.back().playful);
    EXPECT_EQ(screen->storyText(), u"Der Hund bellt."_s);
    // The way through a failure has to release the busy state too, which is why isBusy() is
    // checked at the end.
    ai.failure = u"Kaputt"_s;
    screen->transformSelection(StoryAssistantScreen::SelectionTool::shorten);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->storyText(), u"Der Hund bellt."_s);
    EXPECT_FALSE(screen->isBusy());
}

// A locked book and a read-only session are two separate reasons for the same state, so both go
// through the same checks and show the same status text.
TEST_F(StoryAssistantTest, LockedBookOrReadOnlySessionKeepsStoryAndPlot)
{
    struct Case {
        const char* name;
        bool locked;
        bool sessionEdit;
    };
    for (const Case& c : {Case{"locked book", true, true}, Case{"read-only session", false, false}}) {
        SCOPED_TRACE(c.name);
        openBookWith([](Project& p) {
            p.sourceStory = u"Alt"_s;
            // This stage together with a plot would normally offer the step to the skeleton, so
            // the hidden step button below is due to the missing right to edit.
            p.textStatus = 3; // plot
            p.plot = u"Plan"_s;
        });
        if (c.locked)
            lock();
        sessionCanEdit = c.sessionEdit;
        makeScreen();
        EXPECT_TRUE(screen->storyEditor()->isReadOnly());
        EXPECT_EQ(screen->saveStatusText(), u"Das Buch ist gesperrt."_s);
        EXPECT_FALSE(screen->stepButton()->isVisible());
        EXPECT_FALSE(screen->findChild<QPushButton*>(u"storyAssistantWrite"_s)->isEnabled());
        for (QWidget* chip : screen->chips())
            EXPECT_FALSE(chip->isEnabled());
        // Notes stay usable.
        EXPECT_FALSE(screen->notesEditor()->isReadOnly());
        // Read-only stops only input by the user; the document can still be changed from code. The
        // text therefore does differ now, and autosave and save() have to refuse it themselves.
        screen->storyDocument()->setPlainText(u"Neu"_s);
        EXPECT_FALSE(screen->isAutosavePending());
        screen->save(true);
        drain();
        EXPECT_EQ(stored().sourceStory, u"Alt"_s);
        EXPECT_EQ(screen->saveStatusText(), u"Das Buch ist gesperrt."_s);
        EXPECT_NE(lastSnack(), u"Ursprungsgeschichte gespeichert."_s);
        selectStory(0, 2);
        EXPECT_TRUE(screen->selectionTools()->isHidden());
        // Called directly, past the disabled buttons, to show that the methods check the right to
        // edit on their own.
        screen->runStatusStep();
        screen->write(true);
        EXPECT_TRUE(ai.streams.empty());
        // Destroying the screen normally writes unsaved text, so this is the last way by which
        // "Neu" could reach the repository.
        screen.reset();
        drain();
        EXPECT_EQ(stored().sourceStory, u"Alt"_s);
        // The book may go only after the screen, which holds a plain pointer to it. The next round
        // opens its own book.
        await(book->dispose());
        book.reset();
        sessionCanEdit = true;
    }
}

// Without AI the step button stays visible and is only disabled, whereas a book that can't be
// edited hides it. As on the locked book, the methods themselves refuse to start a stream.
TEST_F(StoryAssistantTest, AiUnavailableTurnsTheButtonsOff)
{
    openBookWith([](Project& p) { p.sourceStory = u"Text"_s; });
    aiOn = false;
    makeScreen();
    screen->notesDocument()->setPlainText(u"Idee"_s);
    EXPECT_TRUE(screen->stepButton()->isVisible());
    EXPECT_FALSE(screen->stepButton()->isEnabled());
    EXPECT_FALSE(screen->findChild<QPushButton*>(u"storyAssistantContinue"_s)->isEnabled());
    screen->runStatusStep();
    screen->write(true);
    EXPECT_TRUE(ai.streams.empty());
}

TEST_F(StoryAssistantTest, WordProgressFollowsTheBook)
{
    openBookWith([](Project& p) {
        QStringList words;
        for (int i = 0; i < 450; ++i)
            words << u"Wort"_s;
        // 450 words joined by single blanks against a maximum of 600 give the fraction 0.75.
        p.sourceStory = words.join(u' ');
        p.minWords = 300;
        p.maxWords = 600;
        p.bookFormat = 0;
    });
    makeScreen();
    const storyassist::WordProgress progress = screen->wordProgress();
    EXPECT_EQ(progress.label, u"450 / 300–600 Wörter"_s);
    // An absent fraction becomes -1 and fails the comparison, where dereferencing the empty
    // optional would be undefined.
    EXPECT_DOUBLE_EQ(progress.fraction.value_or(-1), 0.75);
    EXPECT_EQ(screen->findChild<QLabel*>(u"storyAssistantWords"_s)->text(), u"450 / 300–600 Wörter"_s);
}

// Each save files the story it replaces as a version. Starting from "Erste", three saves leave
// "Erste", "Zweite" and "Es war\neinmal" as versions, while "Dritte" is the current story and not
// in the list.
TEST_F(StoryAssistantTest, VersionsRestoreAndDelete)
{
    openBookWith([](Project& p) { p.sourceStory = u"Erste"_s; });
    makeScreen();
    screen->storyDocument()->setPlainText(u"Zweite"_s);
    screen->save();
    drain();
    screen->storyDocument()->setPlainText(u"Es war\neinmal"_s);
    screen->save();
    drain();
    screen->storyDocument()->setPlainText(u"Dritte"_s);
    screen->save();
    drain();

    screen->showVersions();
    drain();
    QCoreApplication::processEvents();
    auto* dialog = screen->findChild<StoryVersionsDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->versions().size(), 3u);
    EXPECT_EQ(dialog->versions()[0].content, u"Es war\neinmal"_s); // newest first
    const auto words = dialog->findChildren<QLabel*>(u"storyVersionWords"_s);
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0]->text(), u"3 Wörter"_s);

    // Deleting asks; "Abbrechen" keeps the dialog and the version.
    confirmAnswer = false;
    // The list starts with the newest, so index 2 is the oldest version, "Erste".
    dialog->findChildren<QToolButton*>(u"storyVersionDelete"_s)[2]->click();
    EXPECT_EQ(questions.last(), u"Version löschen?"_s);
    EXPECT_TRUE(dialog->isVisible());
    confirmAnswer = true;
    dialog->findChildren<QToolButton*>(u"storyVersionDelete"_s)[2]->click();
    drain();
    EXPECT_EQ(repo.loadStoryVersions(book->project().id).size(), 2u);

    screen->showVersions();
    drain();
    QCoreApplication::processEvents();
    // The first dialog may still be a child of the screen, so the search takes the one that is
    // visible.
    StoryVersionsDialog* again = nullptr;
    for (auto* d : screen->findChildren<StoryVersionsDialog*>())
        if (d->isVisible())
            again = d;
    ASSERT_TRUE(again);
    // Leaves the story tab on purpose; otherwise the check that restoring switches to it would
    // prove nothing.
    screen->setCurrentTab(StoryAssistantScreen::plotTab);
    again->findChildren<QPushButton*>(u"storyVersionRestore"_s)[0]->click();
    EXPECT_EQ(screen->storyText(), u"Es war\neinmal"_s);
    EXPECT_EQ(screen->currentTab(), StoryAssistantScreen::storyTab);
    EXPECT_TRUE(screen->isAutosavePending());
    // Restoring only changes the editor, and the usual autosave does the writing. That write files
    // "Dritte" as the newest version, so the replaced story can be brought back as well.
    timers.advance(2000);
    drain();
    EXPECT_EQ(stored().sourceStory, u"Es war\neinmal"_s);
    EXPECT_EQ(repo.loadStoryVersions(book->project().id).front().content, u"Dritte"_s);
}

TEST_F(StoryAssistantTest, GuideShowsTheSevenSteps)
{
    openBookWith({});
    makeScreen();
    screen->showGuide();
    auto* guide = screen->findChild<StoryGuideDialog*>();
    ASSERT_TRUE(guide);
    const auto steps = guide->findChildren<QLabel*>(u"storyGuideStep"_s);
    ASSERT_EQ(steps.size(), 7);
    // Only the beginning is compared, so the rest of the step's text may be reworded.
    EXPECT_TRUE(steps[0]->text().startsWith(u"Idee: die Idee im Tab „Notizen & Stichpunkte“"_s));
    guide->close();
}

// Takes its pictures one after another from the same screen, so each depends on the size, tab and
// texts left by the lines before it.
TEST_F(StoryAssistantTest, Screenshots)
{
    uicheck::ThemeScope theme;
    openBookWith([](Project& p) {
        p.sourceStory = u"Es war einmal ein kleiner Bär, der im Wald wohnte.\n\nEines Tages suchte er Honig."_s;
        p.plot = u"Ein kleiner Bär sucht Honig und findet Freunde."_s;
        p.textStatus = 4;
        p.minWords = 300;
        p.maxWords = 600;
    });
    makeScreen(1280, 860);
    screen->setCurrentTab(StoryAssistantScreen::storyTab);
    // Selects the four characters from 18 to 21, so that the selection tools appear in the
    // picture.
    selectStory(18, 22);
    saveWidgetShot(*screen, "story_assistant_wide_chat");
    uicheck::expectUiClean(*screen, "story_assistant_wide_chat");
    screen->resize(1280, 860);
    screen->resize(640, 860);
    saveWidgetShot(*screen, "story_assistant_narrow_chat_only");
    screen->resize(1280, 860);
    screen->showGuide();
    QCoreApplication::processEvents();
    // A plain check instead of an ASSERT: without the dialog only this picture is left out, and
    // the ones after it are still taken.
    if (auto* guide = screen->findChild<StoryGuideDialog*>())
        saveWidgetShot(*guide, "story_assistant_guide");
    // Replacing and saving the story files the first text as a version, which gives the versions
    // dialog an entry to show.
    screen->storyDocument()->setPlainText(u"Zweite Fassung"_s);
    screen->save();
    drain();
    screen->showVersions();
    drain();
    QCoreApplication::processEvents();
    if (auto* versions = screen->findChild<StoryVersionsDialog*>())
        saveWidgetShot(*versions, "story_assistant_versions");
}
