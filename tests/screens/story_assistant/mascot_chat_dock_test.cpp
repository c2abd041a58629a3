/*
 * Checks the mascot chat from the exact prompt text up to the dock widget, with answers streamed
 * by a loopback server. A question goes from the field or a quick chip into a prompt, the reply
 * grows in a bubble, and the buttons on that bubble bring it into the story or onto the clipboard.
 * The dock and the tests share the story, plot and notes documents as well as one busy flag, which
 * is raised while an answer is running. A reply must be scripted before the question is asked.
 */
#include "screens/story_assistant/mascot_chat_dock.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"

#include "l10n/app_localizations_de.h"
#include "screens/story_assistant/mascot_chat_prompts.h"
#include "screens/story_assistant/story_plot_fixture.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Both languages share this beginning, which stays German even for an English book. The trailing
// space matters, because the sentence about the answer language is attached directly.
const QString kMascotSystemStart = QStringLiteral(
    "Du bist der Pummelwicht, ein hilfsbereiter Kinderbuch-Coach. Der Autor entwickelt eine Kinderbuchgeschichte "
    "und stellt dir Fragen dazu. Antworte kurz, konkret und ermutigend. ");

} // namespace

// The prompts are compared character by character, so a change of wording or of a line break fails
// here and has to be made on purpose.
TEST(MascotChatPrompts, GoldenPrompts)
{
    EXPECT_EQ(mascotChatSystemPrompt(BookLanguage::de), QString(kMascotSystemStart + "Antworte ausschließlich auf Deutsch."));
    EXPECT_EQ(mascotChatSystemPrompt(BookLanguage::en), QString(kMascotSystemStart + "Respond exclusively in English."));

    // Parts are trimmed, and a part that is blank after trimming loses its label too: " Schnee "
    // becomes "Notizen: Schnee", while a note of "\n" adds nothing. With the context off, filled
    // parts are left out altogether. The question is introduced by a line break of its own in all
    // rows.
    const struct {
        const char* what;
        bool context;
        QString plot, notes, story;
        QString expected;
    } cases[] = {
        {"context off", false, "Plot", "Notiz", "Story", "\nFrage des Autors: Wie heißt er?\n"},
        {"all context", true, "  Ein Dackel verirrt sich. \n", " Schnee ", "\nEs war einmal …\n\n",
         "Plot: Ein Dackel verirrt sich.\nNotizen: Schnee\nBisherige Geschichte:\nEs war einmal …\n"
         "\nFrage des Autors: Wie heißt er?\n"},
        {"only the story", true, " ", "", "Es war einmal.",
         "Bisherige Geschichte:\nEs war einmal.\n\nFrage des Autors: Wie heißt er?\n"},
        {"nothing to add", true, "", "\n", "", "\nFrage des Autors: Wie heißt er?\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mascotChatUserPrompt("Wie heißt er?", c.context, c.plot, c.notes, c.story), c.expected) << c.what;

    const QList<MascotQuickQuestion> quick = mascotQuickQuestions(AppLocalizationsDe());
    ASSERT_EQ(quick.size(), 5);
    EXPECT_EQ(quick[0].label, "Anfang finden");
    EXPECT_EQ(quick[0].question, "Wie könnte die Geschichte spannend anfangen?");
    EXPECT_EQ(quick[4].label, "Titelideen");
    EXPECT_EQ(quick[4].question, "Schlage fünf Titelideen für dieses Kinderbuch vor.");
}

/// The host's flag as a plain bool of the test.
class TestRequestLock final : public AiRequestLock {
public:
    // The lock keeps a reference, so the bool has to outlive it. The fixture sees to that by
    // deleting the dock before its own members go away.
    explicit TestRequestLock(bool& busy) : m_busy(busy) {}
    bool isBusy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }

private:
    bool& m_busy;
};

class MascotChatDockTest : public StoryAssistantPartsFixture {
protected:
    MascotChatDockTest()
    {
        openBook();
        editor = new QPlainTextEdit(host.get());
        // Editor and dock work on the same document: the dock changes the text, and the caret the
        // tests look at belongs to this editor.
        editor->setDocument(&story);
        MascotChatLinks links;
        links.story = &story;
        links.plot = &plot;
        links.notes = &notes;
        links.storyEditor = editor;
        // Tests can read this flag to see whether an answer is running, or set it themselves to
        // act as another busy part of the screen.
        links.busy = std::make_shared<TestRequestLock>(screenBusy);
        dock = new MascotChatDock(*book, tools, settings, &cloud, timers, links, host.get());
        QObject::connect(dock, &MascotChatDock::storyTabRequested, [this] { ++storyTabShown; });
        dock->resize(360, 600);
        dock->move(400, 0);
        host->show();
        pump();
    }
    ~MascotChatDockTest() override
    {
        // The dock goes first, while the documents, the server and the flag it uses still exist.
        // The editor is then given a document of its own, so that it no longer depends on the
        // story when its parent deletes it.
        delete dock;
        editor->setDocument(nullptr);
    }

    /// Asks and waits until the answer has ended.
    void askAndWait(const QString& question)
    {
        dock->questionField()->setText(question);
        QTest::keyClick(dock->questionField(), Qt::Key_Return);
        // The flag falls after a failed answer as well, so this wait serves both cases. A failing
        // ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(spinUntil([this] { return !screenBusy; }));
        pump();
    }

    MascotChatDock* dock = nullptr;
    QPlainTextEdit* editor = nullptr;
    bool screenBusy = false;
    int storyTabShown = 0;
};

TEST_F(MascotChatDockTest, AnswerStreamsIntoTheHistoryWithContext)
{
    plot.setPlainText("Ein Dackel verirrt sich.");
    story.setPlainText("Es war einmal Bruno.");
    notes.setPlainText("lustig");
    streamAnswer({"Wie wäre ", "es mit ", "Schnee?"});
    EXPECT_EQ(dock->quickChips().size(), 5);
    // The spaces around the question are there to be trimmed: neither the bubble nor the prompt
    // may contain them.
    askAndWait("  Wie geht es weiter?  ");

    EXPECT_TRUE(dock->questionField()->text().isEmpty());
    // A question and its answer are two entries, in that order. The three fragments end up joined
    // in a single answer, not in three.
    ASSERT_EQ(dock->messages().size(), 2);
    EXPECT_FALSE(dock->messages()[0].isAnswer);
    EXPECT_EQ(dock->messages()[0].text, "Wie geht es weiter?");
    EXPECT_TRUE(dock->messages()[1].isAnswer);
    EXPECT_EQ(dock->messages()[1].text, "Wie wäre es mit Schnee?");
    EXPECT_EQ(dock->bubbleLabel(1)->text(), "Wie wäre es mit Schnee?");
    // The quick chips are an offer for an empty chat and disappear with the first message.
    EXPECT_TRUE(dock->quickChips().isEmpty());
    ASSERT_NE(dock->bubbleAction(1, 0), nullptr);
    EXPECT_EQ(dock->bubbleAction(1, 0)->text(), "Einfügen");
    EXPECT_EQ(dock->bubbleAction(1, 1)->text(), "An Cursor");
    EXPECT_EQ(dock->bubbleAction(1, 2)->text(), "Kopieren");
    // The second index picks the button: 0 inserts, 1 inserts at the cursor, 2 copies. A
    // question's bubble has none, so null is returned.
    EXPECT_EQ(dock->bubbleAction(0, 0), nullptr);

    ASSERT_EQ(server.requests().size(), 1);
    const auto [system, user] = lastPrompts();
    EXPECT_EQ(system, QString(kMascotSystemStart + "Antworte ausschließlich auf Deutsch."));
    EXPECT_EQ(user, "Plot: Ein Dackel verirrt sich.\nNotizen: lustig\nBisherige Geschichte:\nEs war einmal Bruno.\n"
                    "\nFrage des Autors: Wie geht es weiter?\n");

    // The second question goes alone: the history is never sent.
    dock->contextButton()->click();
    EXPECT_FALSE(dock->includeContext());
    EXPECT_EQ(dock->contextButton()->toolTip(), "Nur die Frage wird gesendet");
    askAndWait("Und dann?");
    EXPECT_EQ(lastPrompts().second, "\nFrage des Autors: Und dann?\n");
    // The earlier messages stay visible in the dock even though the prompt leaves them out.
    EXPECT_EQ(dock->messages().size(), 4);
}

TEST_F(MascotChatDockTest, EnglishBookGetsTheEnglishAnswerLine)
{
    // The dock already exists when the language changes, so it has to look the language up when
    // asking and not keep the one it was built with.
    await(book->details().updateBookDetails([] {
        BookDetailsUpdate u;
        u.language = BookLanguage::en;
        return u;
    }()));
    streamAnswer({"Hi"});
    askAndWait("Name?");
    EXPECT_EQ(lastPrompts().first, QString(kMascotSystemStart + "Respond exclusively in English."));
}

// Three spaces count as no question, both by Enter and by button. The field keeps its text, and no
// empty bubble appears.
TEST_F(MascotChatDockTest, BlankQuestionSendsNothing)
{
    dock->questionField()->setText("   ");
    QTest::keyClick(dock->questionField(), Qt::Key_Return);
    dock->sendButton()->click();
    pump();
    EXPECT_EQ(dock->questionField()->text(), "   ");
    EXPECT_TRUE(dock->messages().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MascotChatDockTest, WithoutAiNeitherEnterNorButtonsSend)
{
    setAi(false);
    pump();
    EXPECT_FALSE(dock->sendButton()->isEnabled());
    for (QToolButton* chip : dock->quickChips())
        EXPECT_FALSE(chip->isEnabled());
    // Enter does not pass through the disabled button, so it needs a guard of its own. The typed
    // question must survive for a later try.
    dock->questionField()->setText("Wie heißt er?");
    QTest::keyClick(dock->questionField(), Qt::Key_Return);
    pump();
    EXPECT_TRUE(dock->messages().isEmpty());
    EXPECT_EQ(dock->questionField()->text(), "Wie heißt er?");
    EXPECT_TRUE(server.requests().isEmpty());

    // Switching the AI back on must reach the existing dock; it is not built anew.
    setAi(true);
    pump();
    EXPECT_TRUE(dock->sendButton()->isEnabled());
}

TEST_F(MascotChatDockTest, QuickChipSendsItsQuestion)
{
    streamAnswer({"Bruno"});
    // The list is fetched before the click, since the chips are gone once the question is in the
    // chat.
    const QList<QToolButton*> chips = dock->quickChips();
    ASSERT_EQ(chips.size(), 5);
    EXPECT_EQ(chips[2]->text(), "Figurennamen");
    chips[2]->click();
    ASSERT_TRUE(spinUntil([this] { return !screenBusy; }));
    ASSERT_EQ(dock->messages().size(), 2);
    EXPECT_EQ(dock->messages()[0].text, "Schlage ein paar passende Namen für die Hauptfigur vor.");
    EXPECT_TRUE(lastPrompts().second.endsWith("Frage des Autors: Schlage ein paar passende Namen für die Hauptfigur vor.\n"));
}

TEST_F(MascotChatDockTest, BusyScreenBlocksAsking)
{
    streamAnswer({"x"});
    askAndWait("Erste?");
    screenBusy = true;
    // A plain bool cannot announce its change, so the dock is told to look again.
    dock->refresh();
    EXPECT_FALSE(dock->sendButton()->isEnabled());
    // Calling the methods directly goes around the disabled button, which shows that they check
    // the flag themselves. The counts stay at those of the first question: two messages, one
    // request.
    dock->askQuick("Zweite?");
    dock->questionField()->setText("Dritte?");
    dock->ask();
    pump();
    EXPECT_EQ(dock->messages().size(), 2);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(MascotChatDockTest, FailureReplacesTheAnswerAndClearsBusy)
{
    // The error text takes the place of the answer in the second bubble, and no snack bar repeats
    // it. The flag must fall as well, or the screen would stay blocked after one failed request.
    server.answerAll(500, R"({"error":{"message":"kaputt"}})");
    askAndWait("Hilfe?");
    ASSERT_EQ(dock->messages().size(), 2);
    const QString answer = dock->messages()[1].text;
    EXPECT_EQ(answer, QString("Fehler: " + OpenAiClient::friendlyMessage(500, QStringLiteral("kaputt"))));
    EXPECT_FALSE(screenBusy);
    EXPECT_TRUE(dock->sendButton()->isEnabled());
    EXPECT_EQ(SnackHost::of(dock)->current(), nullptr);
}

TEST_F(MascotChatDockTest, ClosingDuringAnAnswerStopsIt)
{
    // One event goes out, without an end marker and with the socket left open, so the answer is
    // still running when the dock is deleted.
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket* socket) {
        socket->write(LoopbackHttpServer::head(200, "text/event-stream", std::nullopt) +
                      "data: {\"choices\":[{\"delta\":{\"content\":\"Es \"}}]}\n\n");
        socket->flush();
    });
    dock->questionField()->setText("Lang?");
    dock->ask();
    // value(1) gives an empty message while the answer does not exist yet, where an index would be
    // out of range.
    ASSERT_TRUE(spinUntil([this] { return dock->messages().value(1).text == "Es "; }));
    EXPECT_TRUE(screenBusy);
    delete dock;
    // Deleting null does nothing, so the destructor of the fixture can still run its delete. The
    // pump before the end lets late events arrive; the test passes if none of them touches the
    // deleted dock.
    dock = nullptr;
    pump();
    SUCCEED();
}

// The inserted text is trimmed to "Idee". Appending first drops blank ends of the story and then
// sets one empty line between, except in a blank story. A caretAfter of -1 stands for the end of
// the text.
TEST_F(MascotChatDockTest, InsertionRules)
{
    const struct {
        const char* what;
        QString story;
        bool atCursor;
        int caret; // -1: the caret was never placed in the story
        int selectionEnd;
        QString expected;
        int caretAfter;
    } cases[] = {
        {"append after line breaks", "Es war einmal.\n\n\n", false, -1, -1, "Es war einmal.\n\nIdee", -1},
        {"append to an empty story", " \n", false, -1, -1, "Idee", -1},
        {"at cursor without a caret appends", "Anfang", true, -1, -1, "Anfang\n\nIdee", -1},
        {"at the caret", "Anfang Ende", true, 7, 7, "Anfang IdeeEnde", 11},
        {"over the selection", "Anfang Mitte Ende", true, 7, 12, "Anfang Idee Ende", 11},
        {"append ignores the caret", "Anfang Ende", false, 3, 3, "Anfang Ende\n\nIdee", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dock per row forgets whether the caret was ever placed, which the third row
        // depends on. Its signal has to be connected again, as the old connection went with the
        // old dock.
        delete dock;
        MascotChatLinks links;
        links.story = &story;
        links.storyEditor = editor;
        story.setPlainText(c.story);
        editor->clearFocus();
        dock = new MascotChatDock(*book, tools, settings, nullptr, timers, links, host.get());
        QObject::connect(dock, &MascotChatDock::storyTabRequested, [this] { ++storyTabShown; });
        if (c.caret >= 0) {
            // Focus and a click make the caret count as placed by the user. The exact position is
            // set afterwards, because the click leaves it wherever it happened to hit.
            editor->setFocus();
            QTest::mouseClick(editor->viewport(), Qt::LeftButton);
            QTextCursor cursor(&story);
            cursor.setPosition(c.caret);
            cursor.setPosition(c.selectionEnd, QTextCursor::KeepAnchor);
            editor->setTextCursor(cursor);
        }
        storyTabShown = 0;
        dock->insertIntoStory("  Idee \n", c.atCursor);
        EXPECT_EQ(story.toPlainText(), c.expected);
        EXPECT_EQ(editor->textCursor().position(), c.caretAfter < 0 ? c.expected.size() : c.caretAfter);
        EXPECT_EQ(storyTabShown, 1);
    }
    // Blank text is no insertion: the dock must not even ask for the story tab to be shown.
    storyTabShown = 0;
    dock->insertIntoStory(" \n ", false);
    EXPECT_EQ(storyTabShown, 0);
}

TEST_F(MascotChatDockTest, CopyKeepsTheAnswerExactly)
{
    streamAnswer({"  Bruno", " und Lotte \n"});
    askAndWait("Namen?");
    // Clearing first rules out that old clipboard content makes the check pass. Copying keeps the
    // outer spaces and the line break, unlike inserting, which trims them.
    QApplication::clipboard()->clear();
    dock->bubbleAction(1, 2)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "  Bruno und Lotte \n");
    ASSERT_NE(SnackHost::of(dock)->current(), nullptr);
    EXPECT_EQ(SnackHost::of(dock)->current()->message(), "Kopiert.");
}

TEST_F(MascotChatDockTest, LockedBookKeepsChattingButInsertsNothing)
{
    streamAnswer({"Schnee"});
    story.setPlainText("Es war einmal.");
    lock();
    pump();
    askAndWait("Wetter?");
    ASSERT_EQ(dock->messages().size(), 2);
    EXPECT_FALSE(dock->bubbleAction(1, 0)->isEnabled());
    EXPECT_FALSE(dock->bubbleAction(1, 1)->isEnabled());
    EXPECT_TRUE(dock->bubbleAction(1, 2)->isEnabled());
    // The direct call shows that the method itself refuses a locked book, not just its disabled
    // button. Copying changes nothing in the book and stays allowed.
    dock->insertIntoStory("Schnee", false);
    EXPECT_EQ(story.toPlainText(), "Es war einmal.");

    await(book->saving().setLocked(false));
    pump();
    EXPECT_TRUE(dock->bubbleAction(1, 0)->isEnabled());
    // A read-only session blocks insertion as well, even though the book has just been unlocked.
    // The click on the disabled button then has no effect.
    readOnlySession();
    pump();
    EXPECT_FALSE(dock->bubbleAction(1, 0)->isEnabled());
    dock->bubbleAction(1, 0)->click();
    EXPECT_EQ(story.toPlainText(), "Es war einmal.");
}

TEST_F(MascotChatDockTest, FullScreenShowsTheBackButton)
{
    // isVisibleTo asks about the button within the dock, so the result does not depend on whether
    // the window itself is on screen.
    EXPECT_FALSE(dock->backButton()->isVisibleTo(dock));
    dock->setFullScreen(true);
    EXPECT_TRUE(dock->backButton()->isVisibleTo(dock));
    EXPECT_EQ(dock->backButton()->toolTip(), "Zurück");
    int back = 0;
    QObject::connect(dock, &MascotChatDock::backRequested, [&back] { ++back; });
    dock->backButton()->click();
    EXPECT_EQ(back, 1);
    EXPECT_EQ(dock->contextButton()->toolTip(), "Geschichte & Notizen werden einbezogen");
}

TEST_F(MascotChatDockTest, Screenshot)
{
    // Held until the end of the test, so that both pictures, before and after the answer, are
    // taken and checked in the same look.
    uicheck::ThemeScope look;
    streamAnswer({"Wie wäre es, wenn Bruno im Schnee eine Spur findet, die zu einem warmen Fuchsbau führt?"});
    saveWidgetShot(*dock, "mascot_chat_empty");
    uicheck::expectUiClean(*dock, "mascot_chat_empty");
    askAndWait("Wie könnte es als Nächstes weitergehen?");
    saveWidgetShot(*dock, "mascot_chat_answer");
    uicheck::expectUiClean(*dock, "mascot_chat_answer");
}
