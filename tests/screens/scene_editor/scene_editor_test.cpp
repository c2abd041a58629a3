/*
 * Drives the scene editor's widgets with simulated keys and clicks, then compares what they show
 * with the book and with the stored scenes. The fixture owns the layout preferences, the
 * visibility switches, the cloud session and one editor body, which env() and makeBody() wire to
 * the book opened by the base fixture. A test usually opens a book, builds a body, acts on it and
 * pumps events before it looks. Edits are held by the book first and reach the storage later, so
 * checks of stored scenes come after settle() or drain(). The word count test at the end needs no
 * widget at all.
 */
#include "screens/scene_editor/scene_editor_screen.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "screens/scene_editor/scene_subjects_card.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/settings/layout_prefs.h"
#include "services/spellcheck/spell_check_service.h"
#include "support/fake_scene_editor_host.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "theme/app_theme.h"
#include "widgets/key_handlers.h"
#include "widgets/status_views.h"
#include "widgets/resizable_views.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

/// Types into a field the way a user does (key events through the application).
void typeInto(QWidget* field, const QString& text)
{
    // With this focus reason a line edit does not select its content, as it would after Tab, so
    // the keys insert at the caret and replace nothing. A plain text edit that was just filled has
    // its caret at the start; tests that want to append must move it to the end first.
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(field, text);
}

// Ctrl is the default modifier, so press(text, Qt::Key_Left) means Ctrl+Left. Other combinations
// must be passed in full, for example Ctrl together with Shift.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
{
    QTest::keyClick(target, key, mods);
}

} // namespace

// Holds one editor body at a time together with the services it points to. A test that needs a
// different environment starts from env(), changes the copy and fills body itself.
class SceneEditorTest : public BookEditorFixture {
protected:
    SceneEditorTest() : visibility(prefs) {}
    ~SceneEditorTest() override
    {
        // The body goes while the preferences, the providers and the base fixture's book are still
        // alive, since it works on them by pointer and reference. Events it left in the queue are
        // then delivered before those objects are destroyed too.
        body.reset();
        QCoreApplication::processEvents();
    }

    // Returns a fresh value on each call, so a test can change its copy without touching later
    // bodies. The pointers lead to members of the fixture, therefore no editor built from it may
    // outlive the test.
    SceneEditorEnv env()
    {
        SceneEditorEnv e;
        e.prefs = &prefs;
        e.visibility = &visibility;
        e.cloud = &cloud;
        // Most tests need no dictionary; reading one under the sanitizers is slow.
        e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
        return e;
    }
    // Replaces the previous body, so a reference returned by an earlier call dangles after the
    // next one. The new body is constructed before the assignment destroys the old one. Showing,
    // activating and pumping events gives it its real size and lets it take the keyboard focus
    // before the test acts.
    SceneEditorBody& makeBody(int index = 0, int width = 1200, int height = 800, SceneEditorOpening opening = {})
    {
        body = std::make_unique<SceneEditorBody>(*book, sceneId(index), env(), opening);
        body->resize(width, height);
        body->show();
        QApplication::setActiveWindow(body.get());
        QCoreApplication::processEvents();
        return *body;
    }
    // Changes the role for bodies that already exist as well as for later ones; the event round
    // lets them react. Signing out is done directly with cloud.setSignedIn(std::nullopt).
    void signIn(UserRole role)
    {
        UserProfile profile;
        profile.role = role;
        cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
        QCoreApplication::processEvents();
    }
    // Needs a body, so call makeBody() or fill body first. It looks the pane up anew each time and
    // therefore follows a replaced body.
    SceneTextPane& pane() { return *body->textPane(); }

    // Must stay declared before visibility, which is constructed from it; members are initialised
    // in the order of their declaration.
    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility;
    CloudProvider cloud;
    std::unique_ptr<SceneEditorBody> body;
};

TEST_F(SceneEditorTest, NeighbourKeysMoveAlongTheListAndStopAtBothEnds)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    // The same field is refilled on every move, which is why this pointer stays usable while the
    // scene changes.
    QPlainTextEdit* text = pane().textEdit();
    text->setFocus();
    press(text, Qt::Key_Left);
    EXPECT_EQ(b.sceneId(), sceneId(0)) << "no wrap-around at the start";
    press(text, Qt::Key_Right);
    EXPECT_EQ(b.sceneId(), sceneId(1));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Text B"));
    // The keys act from the title as well, where Ctrl+Right would otherwise be the field's own
    // jump to the next word.
    press(pane().titleEdit(), Qt::Key_Right);
    EXPECT_EQ(b.sceneId(), sceneId(2));
    press(text, Qt::Key_Right);
    EXPECT_EQ(b.sceneId(), sceneId(2)) << "no wrap-around at the end";
    // Shift held is not the binding.
    press(text, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(b.sceneId(), sceneId(2));
    b.prevButton()->click();
    EXPECT_EQ(b.sceneId(), sceneId(1));
    // The pill counts from one: index 1 of three scenes reads as 2 of 3.
    EXPECT_EQ(b.positionPill()->text(), QStringLiteral("Szene 2 von 3  ▾"));
}

TEST_F(SceneEditorTest, EmbeddedMovesAreReportedAndAHiddenSceneIsANeighbour)
{
    openBook();
    // Hidden before the body is made, so the step from scene 0 would land on scene 2 if hidden
    // scenes were skipped.
    await(book->sceneList().setSceneHidden(sceneId(1), true));
    SceneEditorBody& b = makeBody(0);
    QStringList asked;
    // In this mode a move only emits sceneSelected and the shown scene stays. Whoever embeds the
    // editor has to answer with showScene(), as the test does further down.
    b.setSceneMoves(SceneEditorBody::SceneMoves::reported);
    QObject::connect(&b, &SceneEditorBody::sceneSelected, [&asked](const QString& id) { asked << id; });
    press(pane().textEdit(), Qt::Key_Right);
    EXPECT_EQ(asked, QStringList{sceneId(1)});
    EXPECT_EQ(b.sceneId(), sceneId(0)) << "the book editor decides";
    b.showScene(sceneId(1));
    EXPECT_EQ(pane().titleEdit()->text(), QStringLiteral("B"));
}

TEST_F(SceneEditorTest, SwitchingScenesKeepsThePendingTextAndEmptiesTheHistories)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    QPlainTextEdit* text = pane().textEdit();
    text->moveCursor(QTextCursor::End);
    typeInto(text, QStringLiteral(" neu"));
    typeInto(pane().ideaEdit(), QStringLiteral("Fuchs"));
    // Proves there was something to undo; without it the later checks for an empty history would
    // pass even if nothing had been recorded.
    EXPECT_TRUE(text->document()->isUndoAvailable());
    b.showScene(sceneId(1));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Text B"));
    // An undo step left over from scene A would put A's text into scene B, so the history has to
    // be emptied together with the refill.
    EXPECT_FALSE(text->document()->isUndoAvailable());
    EXPECT_FALSE(pane().ideaEdit()->document()->isUndoAvailable());
    // The edits have not been saved at this point. Their return shows that the book holds the
    // pending text, not just the field that was refilled.
    b.showScene(sceneId(0));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Text A neu"));
    EXPECT_EQ(pane().ideaEdit()->toPlainText(), QStringLiteral("Fuchs"));
    EXPECT_FALSE(text->document()->isUndoAvailable());
    settle();
    EXPECT_EQ(stored(sceneId(0)).sceneText, QStringLiteral("Text A neu"));
    EXPECT_EQ(stored(sceneId(0)).illustrationIdea, QStringLiteral("Fuchs"));
    // Filling the fields for B wrote nothing back.
    const std::vector<QString> writes = repo.writes();
    // The list holds one scene id per write, so a count of zero means that scene B was not saved
    // at all.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), sceneId(1)), 0);
}

TEST_F(SceneEditorTest, UndoKeysActOnThePageTextWhereverTheFocusIs)
{
    openBook();
    makeBody(0);
    QPlainTextEdit* text = pane().textEdit();
    // The title needs no such step: setting a line edit's text leaves its caret at the end, so the
    // x typed below gives "Ax".
    text->moveCursor(QTextCursor::End);
    typeInto(text, QStringLiteral("!"));
    typeInto(pane().titleEdit(), QStringLiteral("x"));
    typeInto(pane().ideaEdit(), QStringLiteral("Idee"));
    ASSERT_EQ(text->toPlainText(), QStringLiteral("Text A!"));

    struct Case {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString expected;
    };
    // The cases build on each other and must keep their order. The text swings between "Text A!"
    // and "Text A" as each undo is followed by a redo, and it ends on "Text A!", which is the
    // value expected in the storage afterwards. The undo before the last redo also proves that
    // both key forms, Ctrl+Y and Ctrl+Shift+Z, bring the mark back.
    const Case cases[] = {
        {pane().titleEdit(), Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Text A")},
        {pane().ideaEdit(), Qt::Key_Y, Qt::ControlModifier, QStringLiteral("Text A!")},
        {pane().ideaEdit(), Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Text A")},
        {pane().titleEdit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("Text A!")},
        {text, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Text A")},
        {text, Qt::Key_Y, Qt::ControlModifier, QStringLiteral("Text A!")},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        press(c.focus, c.key, c.mods);
        EXPECT_EQ(text->toPlainText(), c.expected) << c.focus->objectName().toStdString() << " key " << c.key;
    }
    // Both fields were edited after the page text. If a key had reached their own undo, the most
    // recent typing would have vanished here.
    EXPECT_EQ(pane().titleEdit()->text(), QStringLiteral("Ax")) << "the title keeps its text";
    EXPECT_EQ(pane().ideaEdit()->toPlainText(), QStringLiteral("Idee")) << "the idea keeps its text";
    settle();
    EXPECT_EQ(stored(sceneId(0)).sceneText, QStringLiteral("Text A!")) << "undo and redo are edits";
}

TEST_F(SceneEditorTest, TheInnerSaveKeyWinsOverTheBookEditorsBinding)
{
    openBook();
    QWidget outer;
    auto* listSide = new QLineEdit(&outer);
    auto* inner = new SceneEditorBody(*book, sceneId(0), env(), {}, &outer);
    inner->setGeometry(0, 40, 1200, 760);
    listSide->setGeometry(0, 0, 200, 30);
    // A QShortcut covers its whole window by default, so it would also fire for keys pressed
    // inside the embedded editor unless the editor takes them first.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &outer);
    auto* notes = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &outer);
    QSignalSpy outerSave(save, &QShortcut::activated);
    // When two shortcuts of a window match the same keys, Qt fires neither as activated and
    // reports the clash through this signal. Watching activated alone would miss that case.
    QSignalSpy outerAmbiguous(save, &QShortcut::activatedAmbiguously);
    QSignalSpy outerNotes(notes, &QShortcut::activated);
    outer.resize(1200, 800);
    outer.show();
    QApplication::setActiveWindow(&outer);
    QCoreApplication::processEvents();

    QPlainTextEdit* idea = inner->textPane()->ideaEdit();
    idea->setFocus();
    press(idea, Qt::Key_S);
    EXPECT_TRUE(book->saving().isSaving()) << "the editor's Ctrl+S saved";
    EXPECT_EQ(outerSave.count(), 0);
    EXPECT_EQ(outerAmbiguous.count(), 0);
    // Without an opener the editor leaves Ctrl+L to the page around it.
    press(idea, Qt::Key_L);
    EXPECT_EQ(outerNotes.count(), 1);
    // The environment is handed over at construction, so a host can only be added by building a
    // second editor. The first one goes before that, leaving a single editor to answer the keys.
    delete inner;
    SceneEditorEnv e = env();
    // This host offers the annotation list and nothing else, which gives the editor an opener for
    // Ctrl+L. It is shared with the environment so that the test can read its counters later.
    auto notesHost = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::annotationList});
    e.host = notesHost;
    inner = new SceneEditorBody(*book, sceneId(0), e, {}, &outer);
    inner->setGeometry(0, 40, 1200, 760);
    // A child added to a window that is already visible stays hidden until it is shown itself, and
    // a hidden widget cannot take the focus.
    inner->show();
    // The focus is on a button this time, so the binding is shown to work outside the text fields
    // too.
    inner->doneToggle()->setFocus();
    press(inner->doneToggle(), Qt::Key_L);
    EXPECT_EQ(notesHost->opened.count(QStringLiteral("annotationList")), 1);
    // Still one from the earlier press: the editor now handled the key, and the outer shortcut did
    // not fire a second time.
    EXPECT_EQ(outerNotes.count(), 1);
    // Focus outside the editor: the book editor's binding acts.
    listSide->setFocus();
    press(listSide, Qt::Key_S);
    EXPECT_EQ(outerSave.count(), 1);
    // The save started above is still running. It is brought to its end while the widgets and the
    // book exist.
    timers.advance(BookEditorProvider::kMinSavingMs);
    drain();
}

TEST_F(SceneEditorTest, TheInnerKeysWinOverAnApplicationWideHandlerOfThePageAround)
{
    openBook();
    // The page around binds its keys in an application filter made first.
    int outerSaves = 0;
    // Claims exactly Ctrl+S on key press and lets everything else pass, so a count above zero can
    // only come from that key. It is registered before the editor is built, which is the order the
    // editor has to win against.
    KeyHandlerRegistration outer([&outerSaves](QKeyEvent& e) {
        if (e.type() != QEvent::KeyPress || e.key() != Qt::Key_S || e.modifiers() != Qt::ControlModifier)
            return false;
        ++outerSaves;
        return true;
    });
    QWidget page;
    // A second focus target next to the editor; it shows afterwards that the outer handler does
    // work once the focus has left the editor.
    auto* beside = new QLineEdit(&page);
    auto* inner = new SceneEditorBody(*book, sceneId(0), env(), {}, &page);
    beside->setGeometry(0, 0, 200, 30);
    inner->setGeometry(0, 40, 1200, 760);
    page.resize(1200, 800);
    page.show();
    QApplication::setActiveWindow(&page);
    QCoreApplication::processEvents();
    QLineEdit* title = inner->textPane()->titleEdit();
    title->setFocus();
    press(title, Qt::Key_S);
    EXPECT_EQ(outerSaves, 0);
    EXPECT_TRUE(book->saving().isSaving());
    beside->setFocus();
    press(beside, Qt::Key_S);
    EXPECT_EQ(outerSaves, 1);
    timers.advance(BookEditorProvider::kMinSavingMs);
    drain();
}

TEST_F(SceneEditorTest, ReviewerModeShowsOnlyTheTextSide)
{
    openBook();
    signIn(UserRole::lektorat);
    // With these four switches off a normal session would show nothing but a message. The
    // reviewer's view has to ignore them and show the text side.
    visibility.setShowText(false);
    visibility.setShowSubjects(false);
    visibility.setShowIllustration(false);
    visibility.setShowIterations(false);
    // Gives the scene an extra, so there would be something for the strip to list if reviewer mode
    // did not suppress it.
    await(book->pageSettings().setSceneSound(sceneId(0), SceneSound::chime));
    // A width of 500 is in the range where other sessions get the phone bar, which makes its
    // absence below meaningful.
    SceneEditorBody& b = makeBody(0, 500, 800);
    EXPECT_EQ(pane().cardTitle(), QStringLiteral("Szenentext & Lektorat"));
    EXPECT_TRUE(b.showsTextSide());
    EXPECT_FALSE(b.showsImageSide());
    EXPECT_TRUE(pane().isVisibleTo(&b));
    EXPECT_FALSE(pane().titleEdit()->isVisibleTo(&b));
    EXPECT_FALSE(pane().ideaCard()->isVisibleTo(&b));
    // The strip and the phone bar are made on demand, so a null pointer counts as not shown.
    EXPECT_TRUE(!b.extrasStrip() || !b.extrasStrip()->isVisibleTo(&b));
    EXPECT_TRUE(!b.phoneBar() || !b.phoneBar()->isVisibleTo(&b));
    EXPECT_FALSE(pane().textEdit()->isReadOnly()) << "reviewers still write in the page text";
    // Signing out brings the visibility switches back into force for the body that is already
    // open. They are still off, hence the message in place of the panes.
    cloud.setSignedIn(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane().cardTitle(), QStringLiteral("Text der Szene"));
    EXPECT_EQ(b.messageText(),
              QStringLiteral("Alle Bereiche sind ausgeblendet. Über das Layout-Menü (oben rechts) wieder einblenden."));
}

TEST_F(SceneEditorTest, ALockedBookAndAReadOnlySessionTurnEveryControlOff)
{
    openBook();
    struct Case {
        const char* name;
        bool locked;
        std::optional<UserRole> role;
        bool banner;
    };
    for (const Case& c : {Case{"locked", true, std::nullopt, true}, Case{"read-only", false, UserRole::nurLesen, false}}) {
        SCOPED_TRACE(c.name);
        // Sets the lock in both rounds, so the second one also removes what the first one left
        // behind.
        await(book->saving().setLocked(c.locked));
        if (c.role)
            signIn(*c.role);
        else
            cloud.setSignedIn(std::nullopt);
        // The middle scene has a neighbour on either side. Only there can both navigation buttons
        // be expected to stay enabled.
        SceneEditorBody& b = makeBody(1, 1200, 800);
        // The banner belongs to the lock stored with the book. A read-only session blocks the same
        // controls but shows no banner.
        EXPECT_EQ(pane().lockBanner()->isVisibleTo(&b), c.banner);
        if (c.banner)
            EXPECT_TRUE(pane().lockBanner()->text().startsWith(QStringLiteral("🔒  Dieses Buch ist schreibgeschützt.")))
                << pane().lockBanner()->text().toStdString();
        for (QWidget* w : QList<QWidget*>{pane().titleEdit(), pane().letteringEdit()})
            EXPECT_TRUE(static_cast<QLineEdit*>(w)->isReadOnly());
        EXPECT_TRUE(pane().textEdit()->isReadOnly());
        EXPECT_TRUE(pane().ideaEdit()->isReadOnly());
        EXPECT_FALSE(pane().pageTypeBox()->isEnabled());
        EXPECT_FALSE(pane().containsTextBox()->isEnabled());
        EXPECT_FALSE(pane().textUndoButton()->isVisibleTo(&b));
        EXPECT_FALSE(pane().ideaUndoButton()->isVisibleTo(&b));
        EXPECT_FALSE(b.doneToggle()->isEnabled());
        EXPECT_FALSE(b.hideToggle()->isEnabled());
        EXPECT_TRUE(b.prevButton()->isEnabled());
        EXPECT_TRUE(b.nextButton()->isEnabled());
        // The keys still navigate; undo does not touch a read-only page.
        pane().textEdit()->setFocus();
        // Sent as a real key press, because the editor handles undo by key wherever the focus is
        // and a hidden undo button alone would not stop it.
        press(pane().textEdit(), Qt::Key_Z);
        EXPECT_EQ(pane().textEdit()->toPlainText(), QStringLiteral("Text B"));
        press(pane().textEdit(), Qt::Key_Right);
        EXPECT_EQ(b.sceneId(), sceneId(2));
        // click() does nothing on a disabled button. The move above made scene 2 the current one,
        // so that is the scene whose flag is checked.
        b.doneToggle()->click();
        drain();
        EXPECT_FALSE(book->sceneById(sceneId(2))->reviewed);
    }
    EXPECT_FALSE(book->saving().isLocked()) << "a read-only session leaves the stored lock alone";
}

TEST_F(SceneEditorTest, AChangeMadeElsewhereReachesTheFieldsWithoutWritingBack)
{
    openBook();
    makeBody(0);
    QPlainTextEdit* text = pane().textEdit();
    QTextCursor c = text->textCursor();
    // Position 5 lies inside "Text A" but beyond the end of "Tx A", which has four characters.
    // This forces the caret to be corrected after the replacement.
    c.setPosition(5);
    text->setTextCursor(c);
    // Three replacements, one in the text of each scene, although only scene 0 is on screen.
    EXPECT_EQ(await(book->texts().replaceInAllTexts(QStringLiteral("Text"), QStringLiteral("Tx"), true)).result(), 3);
    drain();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Tx A"));
    EXPECT_EQ(text->textCursor().position(), 4) << "the caret is clamped to the shorter text";
    // Typing after the outside change shows that the field continues from the new text: the "!"
    // lands behind "Tx A" and the old words do not return.
    typeInto(text, QStringLiteral("!"));
    settle();
    EXPECT_EQ(stored(sceneId(0)).sceneText, QStringLiteral("Tx A!"));
    await(book->texts().undoLastTextEdit());
    drain();
    // Compared with the book and not with a fixed string: what matters is that the field follows
    // whatever the undo produced.
    EXPECT_EQ(text->toPlainText(), book->sceneById(sceneId(0))->sceneText);
}

TEST_F(SceneEditorTest, AChangeOfFormatsAloneWritesNoStaleTextBack)
{
    openBook();
    makeBody(0);
    // Both fields run through the same steps, since each has its own path for writing to the book.
    for (QPlainTextEdit* field : {pane().textEdit(), pane().ideaEdit()}) {
        const bool isText = field == pane().textEdit();
        // An edit made elsewhere, before the field has been told of it.
        if (isText)
            book->texts().updateSceneText(sceneId(0), QStringLiteral("Neu"));
        else
            book->texts().updateIllustrationIdea(sceneId(0), QStringLiteral("Neu"));
        // Marks arriving (spelling, grammar) change only the formats.
        QTextCursor all(field->document());
        // Qt reports a change of formats through the same signals as a change of text. The field
        // still holds its old content here, so writing it to the book on such a signal would
        // overwrite "Neu".
        all.select(QTextCursor::Document);
        QTextCharFormat marked;
        marked.setFontUnderline(true);
        all.mergeCharFormat(marked);
        drain();
        const Scene scene = *book->sceneById(sceneId(0));
        EXPECT_EQ(isText ? scene.sceneText : scene.illustrationIdea, QStringLiteral("Neu")) << (isText ? "text" : "idea");
    }
}

TEST_F(SceneEditorTest, ARenameThatWasNotToldShowsWhenTheFieldGetsTheFocus)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    QLineEdit* title = pane().titleEdit();
    title->end(false);
    // This unsaved edit is what creates the situation: with it pending, the rename below reaches
    // the book but is not announced to the field.
    typeInto(title, QStringLiteral("1"));
    // Renamed from the list while the scene has unsaved edits: no notification.
    b.setFocus();
    book->texts().updateSceneTitle(sceneId(0), QStringLiteral("Neu"));
    QCoreApplication::processEvents();
    title->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(title->text(), QStringLiteral("Neu"));
    title->end(false);
    // The focus is already there, so the key is sent directly. The stored result "Neu!" shows that
    // typing continues from the refreshed title and not from "A1".
    QTest::keyClicks(title, QStringLiteral("!"));
    settle();
    EXPECT_EQ(stored(sceneId(0)).title, QStringLiteral("Neu!"));
}

TEST_F(SceneEditorTest, SubjectsCardListsGroupsTogglesLinksAndStacksAvatars)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    SceneSubjectsCard& card = *b.subjectsCard();
    EXPECT_EQ(card.emptyText()->text(),
              QStringLiteral("Lege zuerst Figuren, Orte oder Gegenstände an, um sie einer Szene zuzuordnen."));
    EXPECT_TRUE(card.groupLabels().isEmpty());
    EXPECT_EQ(card.avatars(), nullptr);
    int asked = 0;
    // Stands in for the question dialog, which would block the test. It counts the questions and
    // answers yes at once, through the callback the card passes in.
    card.confirm = [&asked](QWidget*, const QString&, const QString&, const std::function<void(bool)>& answered) {
        ++asked;
        answered(true);
    };
    card.clearSubjects();
    EXPECT_EQ(asked, 0) << "no links, no question";

    for (const char* name : {"Rasko", "Mila", "Oma", "Opa"})
        await(book->subjects().addCharacter(CharacterDraft{QString::fromUtf8(name), {}}));
    drain();
    // A group label appears only when its group has members, so places and objects are still
    // absent.
    EXPECT_EQ(card.groupLabels(), QStringList{QStringLiteral("Figuren")});
    await(book->subjects().addEntity(EntityKind::place, {}, QStringLiteral("Wald")));
    await(book->subjects().addEntity(EntityKind::place, {}, QStringLiteral("See")));
    await(book->subjects().addEntity(EntityKind::element, {}, QStringLiteral("Laterne")));
    drain();
    EXPECT_EQ(card.groupLabels(), (QStringList{QStringLiteral("Figuren"), QStringLiteral("Orte"),
                                               QStringLiteral("Gegenstände")}));
    // Four characters, two places and one object, in the order of the groups. Indexes 0 to 3 are
    // therefore characters, 4 and 5 the places and 6 the lantern; the clicks below rely on this.
    ASSERT_EQ(card.chips().size(), 7);
    EXPECT_EQ(card.chips().at(4)->text(), QStringLiteral("Wald"));

    // The place first, then a character: the character's avatar still comes first.
    card.chips().at(4)->click();
    drain();
    // The chips are fetched again after each drain(), because the card may have made new ones and
    // a kept pointer could be stale.
    card.chips().at(0)->click();
    drain();
    EXPECT_TRUE(book->sceneList().sceneIncludes(sceneId(0), QStringLiteral("place"), book->places().at(0).id));
    EXPECT_TRUE(card.chips().at(0)->isChecked());
    ASSERT_NE(card.avatars(), nullptr);
    // The first avatar takes 30 pixels and each further one adds 19, as they overlap. Two links
    // give 49.
    EXPECT_EQ(card.avatars()->width(), 30 + 19);
    for (int i : {1, 2, 3, 5, 6}) {
        card.chips().at(i)->click();
        drain();
    }
    ASSERT_NE(card.avatars(), nullptr);
    // All seven subjects are linked now, but only five avatars are drawn and a sixth circle
    // carries the "+2": 30 + 5 * 19 = 125. Five avatars without that circle need 30 + 4 * 19 =
    // 106, which is the value rowWidth(5) returns below.
    EXPECT_EQ(card.avatars()->width(), 125);
    EXPECT_EQ(card.avatars()->moreText(), QStringLiteral("+2"));
    EXPECT_EQ(StaggeredAvatars::rowWidth(5), 106);
    EXPECT_EQ(StaggeredAvatars::rowWidth(0), 0);

    // A second click on a linked chip removes the link again.
    card.chips().at(6)->click();
    drain();
    EXPECT_FALSE(book->sceneList().sceneIncludes(sceneId(0), QStringLiteral("element"), book->elements().at(0).id));

    lock();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.chips().at(0)->isEnabled());
    EXPECT_FALSE(card.clearButton()->isEnabled());
    // Clearing must be allowed again before it is called; the lock was only needed to see the
    // controls switched off.
    await(book->saving().setLocked(false));
    card.clearSubjects();
    drain();
    // The single question comes from this second call. The first one had no links to remove and
    // asked nothing.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(book->sceneList().sceneHasRefs(sceneId(0)));
    // With the last link gone the row of avatars is gone as well, not merely empty.
    EXPECT_EQ(card.avatars(), nullptr);
}

TEST_F(SceneEditorTest, LayoutFollowsWindowAndPaneWidths)
{
    openBook();
    struct Case {
        int width, height;
        bool header, phoneBar, sideBySide;
    };
    // The widths sit on both sides of the limits: the phone bar ends between 599 and 600, the
    // header starts between 999 and 1000. At 700 the height decides, as 700 by 500 splits into two
    // columns and 700 by 1000 stacks. At 999 the panes stand side by side even though the window
    // is taller than wide.
    const Case cases[] = {
        {599, 900, false, true, false},   {600, 900, false, false, false}, {700, 1000, false, false, false},
        {700, 500, false, false, true},   {900, 700, false, false, true},  {999, 1200, false, false, true},
        {1000, 700, true, false, true},   {1400, 900, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SceneEditorBody& b = makeBody(1, c.width, c.height);
        EXPECT_EQ(b.navHeader()->isVisibleTo(&b), c.header);
        // The pointer is tested first because the bar may not exist; the comparison then treats a
        // missing bar like a hidden one.
        EXPECT_EQ(b.phoneBar() && b.phoneBar()->isVisibleTo(&b), c.phoneBar);
        if (!c.phoneBar)
            EXPECT_EQ(b.phoneBar(), nullptr) << "the phone bar is made when a narrow window first needs it";
        EXPECT_EQ(b.isSideBySide(), c.sideBySide);
    }
    // A narrow card shortens its title.
    SceneEditorBody& slim = makeBody(1, 330, 800);
    EXPECT_EQ(slim.subjectsCard()->titleText(), QStringLiteral("Im Bild"));
    // The text pane measures its own width.
    SceneEditorBody& b = makeBody(1, 599, 900);
    EXPECT_EQ(b.subjectsCard()->titleText(), QStringLiteral("Im Bild enthalten"));
    EXPECT_TRUE(pane().isNarrow());
    EXPECT_FALSE(pane().wordCountLabel()->isVisibleTo(&b));
    EXPECT_FALSE(pane().textUndoButton()->isVisibleTo(&b));
    SceneEditorBody& wide = makeBody(1, 1400, 900);
    EXPECT_FALSE(pane().isNarrow());
    EXPECT_TRUE(pane().wordCountLabel()->isVisibleTo(&wide));
    EXPECT_TRUE(pane().ideaEdit()->isVisibleTo(&wide));
    EXPECT_TRUE(pane().textEdit()->isVisibleTo(&wide));
    // Flipper off keeps the toggles and the layout menu.
    visibility.setShowSceneFlipper(false);
    EXPECT_FALSE(wide.prevButton()->isVisibleTo(&wide));
    EXPECT_TRUE(wide.doneToggle()->isVisibleTo(&wide));
    EXPECT_TRUE(wide.layoutMenuButton()->isVisibleTo(&wide));
    // All cards of the image side off: only the text side, stacked.
    visibility.setShowSubjects(false);
    visibility.setShowIllustration(false);
    visibility.setShowIterations(false);
    EXPECT_FALSE(wide.isSideBySide());
    EXPECT_TRUE(pane().isVisibleTo(&wide));
    EXPECT_FALSE(wide.subjectsCard()->isVisibleTo(&wide));
    // A stored split share beyond the bound is shown at the bound.
    visibility.setShowSubjects(true);
    visibility.setShowIllustration(true);
    visibility.setShowIterations(true);
    // Stored before the body is made, because this checks how a new body treats a share it finds
    // in the preferences.
    prefs.setFraction(QStringLiteral("split.sceneEditor"), 0.9);
    SceneEditorBody& split = makeBody(1, 1400, 900);
    // The split view is asked for its share next, so a missing one has to stop the test here.
    ASSERT_NE(split.split(), nullptr);
    EXPECT_DOUBLE_EQ(split.split()->fraction(), 0.7);
}

TEST_F(SceneEditorTest, TheTextCardFitsANarrowPaneAndItsFieldIsNotCut)
{
    uicheck::ThemeScope look;
    openBook();
    // Side by side in a narrow window the pane is slimmer than a row of the
    // AI chips: the chips wrap, so the card is measured at the pane's width.
    for (const QSize size : {QSize(820, 700), QSize(1000, 700), QSize(1400, 900)}) {
        SCOPED_TRACE(size.width());
        SceneEditorBody& b = makeBody(1, size.width(), size.height());
        ASSERT_TRUE(b.isSideBySide());
        // Layout requests are posted events and one pass can cause another, for example when
        // wrapped chips change the height of their card. Several rounds let the sizes settle
        // before they are measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QWidget* text = pane().textEdit();
        QWidget* field = text->parentWidget();
        // Climbs from the field up to the pane, leaving the pane itself out. A widget that needs
        // more width than it was given would be cut off at that level, and the trace names its
        // class.
        for (QWidget* w = field; w && w != &pane(); w = w->parentWidget())
            EXPECT_LE(w->minimumSizeHint().width(), w->width()) << w->metaObject()->className();
        EXPECT_GE(field->height(), text->height() + 16) << "the page text and its grab bar are not cut by the field";
    }
}

TEST_F(SceneEditorTest, TabReachesTheHeaderThenTheImageSideThenTheTextPane)
{
    openBook();
    // Side by side and stacked; embedded as in the book editor, whose layout
    // menu is made again before the editor is shown.
    for (const int width : {1400, 599}) {
        SCOPED_TRACE(width);
        // Built by hand because the mode has to be set before the first show, which makeBody()
        // would already have done.
        body = std::make_unique<SceneEditorBody>(*book, sceneId(1), env(), SceneEditorOpening{});
        body->setSceneMoves(SceneEditorBody::SceneMoves::reported);
        body->resize(width, 900);
        body->show();
        QCoreApplication::processEvents();
        QList<QWidget*> stops;
        // The focus chain is a ring through the widgets of the window, including those that Tab
        // skips. The walk ends when it returns to the body, and only widgets with the Tab bit in
        // their policy are kept.
        for (QWidget* w = body->nextInFocusChain(); w != body.get(); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                stops << w;
        // Gives the first and last Tab stop that lies inside one of the roots, or -1 for both if
        // there is none. A root does not count as its own descendant.
        const auto span = [&](const QList<QWidget*>& roots) {
            int first = -1;
            int last = -1;
            for (int i = 0; i < stops.size(); ++i)
                for (QWidget* root : roots)
                    if (root->isAncestorOf(stops[i])) {
                        first = first < 0 ? i : first;
                        last = i;
                    }
            return std::make_pair(first, last);
        };
        const auto image = span(QList<QWidget*>{body->imagePane(), body->subjectsCard()});
        const auto text = span(QList<QWidget*>{body->textPane()});
        // Without these two checks a side that has no stops would yield -1 and could pass the
        // comparison below unnoticed.
        ASSERT_GE(image.first, 0);
        ASSERT_GE(text.first, 0);
        EXPECT_LT(stops.indexOf(body->layoutMenuButton()), image.first);
        EXPECT_LT(stops.indexOf(body->positionPill()), image.first);
        // Chips the cards make again later join at the end, so only where each side starts is fixed.
        EXPECT_LT(image.first, text.first);
        EXPECT_LT(stops.indexOf(pane().titleEdit()), stops.indexOf(pane().textEdit()));
    }
}

TEST_F(SceneEditorTest, LetteringIsWrittenTrimmedAndKeptWhenUnticked)
{
    // A single scene with neither text nor idea, so the button for drawing starts out disabled.
    open(createBook({{QStringLiteral("A"), QString(), {}}}));
    SceneEditorEnv e = env();
    QStringList drawn;
    e.generateImage = [&drawn](QWidget*, const QString& id) { drawn << id; };
    body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
    body->resize(560, 900);
    body->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(body->generateButton()->isEnabled()) << "nothing to draw from";
    typeInto(pane().ideaEdit(), QStringLiteral("Fuchs"));
    // Checked straight after typing, with no events pumped and nothing saved: the button follows
    // the field's content immediately.
    EXPECT_TRUE(body->generateButton()->isEnabled());
    body->generateButton()->click();
    EXPECT_EQ(drawn, QStringList{sceneId(0)});

    EXPECT_FALSE(pane().letteringEdit()->isVisibleTo(body.get()));
    pane().containsTextBox()->click();
    drain();
    EXPECT_TRUE(pane().letteringEdit()->isVisibleTo(body.get()));
    typeInto(pane().letteringEdit(), QStringLiteral(" Hallo "));
    drain();
    // The stored lettering is trimmed, but the trimmed form must not come back into the field. A
    // user typing a space between two words would otherwise lose it at once.
    EXPECT_EQ(pane().letteringEdit()->text(), QStringLiteral(" Hallo ")) << "the field keeps what is typed";
    pane().containsTextBox()->click();
    drain();
    const Scene s = stored(sceneId(0));
    // Unticking clears the flag and hides the field but leaves the lettering in place, so ticking
    // the box again would not start from nothing.
    EXPECT_FALSE(s.containsText);
    EXPECT_EQ(s.textContent, QStringLiteral("Hallo"));
    EXPECT_FALSE(pane().letteringEdit()->isVisibleTo(body.get()));
}

TEST_F(SceneEditorTest, ExtrasStripListsTheScenesExtrasInOrder)
{
    openBook();
    // The blank page is set before the sound, yet the strip lists the sound first. The order is
    // fixed by the strip and does not depend on when an extra was added.
    await(book->pageSettings().toggleSceneBlankAfter(sceneId(0)));
    await(book->pageSettings().setSceneSound(sceneId(0), SceneSound::chime));
    SceneEditorBody& b = makeBody(1);
    EXPECT_EQ(b.extrasStrip(), nullptr) << "made when a scene first has extras";
    b.showScene(sceneId(0));
    EXPECT_EQ(b.extrasLabels(), (QStringList{QStringLiteral("Soundeffekt"), QStringLiteral("Leerseite")}));
    // Under the divider, above the panes.
    const QLayout* column = b.layout();
    // The offset of two covers the divider, which sits between the header and the strip.
    EXPECT_EQ(column->indexOf(b.extrasStrip()), column->indexOf(b.navHeader()) + 2);
    b.showScene(sceneId(1));
    EXPECT_TRUE(b.extrasLabels().isEmpty());
    // Once made, the strip is kept and only hidden, so it can be used here without a null check.
    EXPECT_FALSE(b.extrasStrip()->isVisibleTo(&b));
}

TEST_F(SceneEditorTest, AMissingSceneShowsThatItWasDeleted)
{
    openBook();
    SceneEditorBody& b = makeBody(2);
    // The scene is deleted while the editor shows it; the editor has to notice this on its own,
    // without a call to showScene().
    await(book->sceneList().deleteScene(sceneId(2)));
    drain();
    EXPECT_EQ(b.messageText(), QStringLiteral("Szene wurde gelöscht."));
    EXPECT_FALSE(b.navHeader()->isVisibleTo(&b));
    // The shown id is no longer in the scene list, so the step has no position to start from.
    b.goToNeighbor(-1);
    EXPECT_EQ(b.sceneId(), b.sceneId());
    // The id still finds no scene, so the editor did not jump to one of the remaining scenes.
    EXPECT_FALSE(book->sceneById(b.sceneId()));
}

TEST_F(SceneEditorTest, OpeningSelectsTheFirstQuoteOrPlacesTheCaret)
{
    open(createBook({{QStringLiteral("A"), QStringLiteral("Der Mond und der Mond"), {}}}));
    struct Case {
        std::optional<int> offset;
        QString quote;
        int anchor, position;
    };
    // The spaces around the quote are ignored and the first match wins: "Mond" covers 4 to 8,
    // while the second one starts at 17. A quote that is not found falls back to the offset, here
    // 3. An offset of 99 lies beyond the 21 characters and puts the caret at the start, not at the
    // end.
    const Case cases[] = {
        {std::nullopt, QStringLiteral(" Mond "), 4, 8},
        {3, QStringLiteral("fehlt"), 3, 3},
        {99, QString(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quote.toStdString());
        makeBody(0, 1200, 800, SceneEditorOpening{c.offset, c.quote, 0});
        QCoreApplication::processEvents();
        const QTextCursor cursor = pane().textEdit()->textCursor();
        EXPECT_EQ(cursor.anchor(), c.anchor);
        EXPECT_EQ(cursor.position(), c.position);
    }
}

TEST_F(SceneEditorTest, OwnPageTitlesMovesAndFlushesWhenItCloses)
{
    openBook();
    auto page = std::make_unique<SceneEditorScreen>(*book, sceneId(1), env());
    page->resize(800, 900);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->titleText(), QStringLiteral("Szene 2"));
    SceneEditorScreen* next = nullptr;
    // The page does not change its scene itself. It emits a finished page for the neighbour, and
    // the receiver has to show it and take ownership.
    QObject::connect(page.get(), &SceneEditorScreen::replaceRequested,
                     [&next](SceneEditorScreen* p) { next = p; });
    SceneTextPane* text = page->body()->textPane();
    text->textEdit()->moveCursor(QTextCursor::End);
    typeInto(text->textEdit(), QStringLiteral("?"));
    press(text->textEdit(), Qt::Key_Right);
    ASSERT_NE(next, nullptr);
    // The test is the receiver here, so it owns the new page from now on.
    std::unique_ptr<SceneEditorScreen> owned(next);
    EXPECT_EQ(next->sceneId(), sceneId(2));
    EXPECT_EQ(next->titleText(), QStringLiteral("Szene 3"));
    // Destroying a page that has handed over does not save, as the editing goes on in the next
    // page. The pending "?" stays with the book.
    page.reset();
    drain();
    EXPECT_EQ(stored(sceneId(1)).sceneText, QStringLiteral("Text B")) << "a replaced page leaves it to the timer";
    // The caret was not moved and still stands at the start of the freshly filled field, hence
    // "!Text C" below.
    typeInto(next->body()->textPane()->textEdit(), QStringLiteral("!"));
    // This page was not replaced, so destroying it counts as closing. That writes the edit left
    // over from scene 1 along with its own.
    owned.reset();
    drain();
    EXPECT_EQ(stored(sceneId(2)).sceneText, QStringLiteral("!Text C")) << "closing writes at once";
    EXPECT_EQ(stored(sceneId(1)).sceneText, QStringLiteral("Text B?"));
}

TEST_F(SceneEditorTest, OwnPageCarriesTheStackedScrollAndShowsTheSavingCover)
{
    // Two scenes with 200 lines each give both pages enough height to scroll, so an offset taken
    // from the first is also valid in the second.
    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("Zeile %1\n").arg(i);
    open(createBook({{QStringLiteral("A"), longText, {}}, {QStringLiteral("B"), longText, {}}}));
    prefs.setFraction(QStringLiteral("field.sceneText"), 600);
    SceneEditorScreen page(*book, sceneId(0), env());
    page.resize(560, 700);
    page.show();
    QCoreApplication::processEvents();
    SceneEditorBody* b = page.body();
    // The offset exists only while the panes are stacked in one scroll area, which a width of 560
    // ensures.
    ASSERT_FALSE(b->isSideBySide());
    auto* scroll = b->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar clamps its value to its range. With less than 150 to scroll, the comparison at
    // the end would fail for the wrong reason.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 150);
    scroll->verticalScrollBar()->setValue(150);
    SceneEditorScreen* next = nullptr;
    QObject::connect(&page, &SceneEditorScreen::replaceRequested, [&next](SceneEditorScreen* p) { next = p; });
    b->goToNeighbor(1);
    ASSERT_NE(next, nullptr);
    std::unique_ptr<SceneEditorScreen> owned(next);
    next->resize(560, 700);
    next->show();
    // The new page can take the offset only once its layout gives the scroll bar a range, and that
    // needs more than one round of events.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(next->body()->stackedScrollOffset(), 150);

    next->body()->textPane()->textEdit()->setFocus();
    press(next->body()->textPane()->textEdit(), Qt::Key_S);
    EXPECT_TRUE(next->busyOverlay()->isBusy());
    // The cover stays up while the book is saving. The test moves its own clock past the minimum
    // duration, so no real time is spent waiting.
    timers.advance(BookEditorProvider::kMinSavingMs);
    drain();
    EXPECT_FALSE(next->busyOverlay()->isBusy());
}

TEST_F(SceneEditorTest, ScreenshotsAtThreeWidths)
{
    {
        uicheck::ThemeScope theme;
        openBook();
        SceneEditorBody& b = makeBody(0, 1280, 800);
        uicheck::expectUiClean(b, "scene_editor");
        // Destroys the body inside the block, so that it does not outlive the theme it was drawn
        // with.
        body.reset();
    }
    // Fills the subjects card and the extras strip, so the pictures show these parts with content.
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("Rasko"), {}}));
    await(book->subjects().addEntity(EntityKind::place, {}, QStringLiteral("Wunderwald")));
    await(book->sceneList().toggleSceneRef(sceneId(0), QStringLiteral("character"), book->characters().at(0).id));
    await(book->pageSettings().setSceneSound(sceneId(0), SceneSound::chime));
    drain();
    for (const auto& [w, name] : {std::pair{599, "scene_editor_599"}, std::pair{1009, "scene_editor_1009"},
                                  std::pair{1400, "scene_editor_1400"}}) {
        SceneEditorBody& b = makeBody(0, w, 860);
        saveWidgetShot(b, name);
    }
    // Combines both restrictions in one picture: the lock banner and the reviewer's view of the
    // text side.
    lock();
    signIn(UserRole::lektorat);
    // In the program's own colours, put back afterwards for the other tests.
    const QPalette palette = QApplication::palette();
    const QFont font = QApplication::font();
    applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, std::nullopt));
    saveWidgetShot(makeBody(0, 1009, 700), "scene_editor_locked_reviewer_1009");
    // The body goes before the theme is removed, so it is not restyled on the way out.
    body.reset();
    clearAppTheme(*qApp);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

TEST_F(SceneEditorTest, UnknownWordsOfThePageGetAWavyLine)
{
    // The dictionary is a file of the system and may be absent. The test is then skipped, not
    // failed.
    if (!QFileInfo::exists(SpellCheckService::defaultDictionaryDir() + QStringLiteral("/de_DE.dic")))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    openBook();
    SceneEditorEnv e = env();
    // Removes the empty folder that env() sets, so the service reads the installed dictionary.
    e.spellDictionaryDir.reset();
    body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
    // Connected before any events are pumped. If the dictionary were ready early, a later spy
    // would miss the signal and the wait below would run out.
    QSignalSpy ready(pane().spellChecker(), &SpellCheckService::ready);
    body->resize(1200, 800);
    body->show();
    QPlainTextEdit* text = pane().textEdit();
    text->setPlainText(QStringLiteral("Der Hnud bellt"));
    // The dictionary is read on a worker; the marks follow when it is there.
    ASSERT_TRUE(pumpUntil([&ready] { return ready.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane().spellChecker()->language(), QStringLiteral("de-DE"));
    QList<std::pair<int, int>> wavy;
    // The marks are looked for in the formats of the block's layout, which lie on top of the text
    // and are not part of the document's own content.
    for (const QTextLayout::FormatRange& r : text->document()->firstBlock().layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            wavy.push_back({r.start, r.length});
    // "Hnud" starts at position 4 and is four characters long. The two correct words beside it get
    // no mark.
    EXPECT_EQ(wavy, (QList<std::pair<int, int>>{{4, 4}}));
}

TEST_F(SceneEditorTest, WordCountsAgainstTheTarget)
{
    struct Case {
        QString text;
        std::optional<qint64> min, max;
        QString expected;
        bool tooShort, tooLong;
    };
    const QString five = QStringLiteral("eins zwei drei vier fünf");
    QString many;
    // Each round adds a word and a space. The space left at the end must not count as a 131st
    // word.
    for (int i = 0; i < 130; ++i)
        many += QStringLiteral("w ");
    // A missing lower bound is shown as 0 and a missing upper one as ∞. Five words against a
    // minimum of 20 are too short, 130 against a maximum of 120 too long. An empty page with a
    // target is not reported as too short: the remark starts with the first word. Blanks, tabs and
    // line breaks alone make no word.
    const Case cases[] = {
        {QStringLiteral("  \n \t "), std::nullopt, std::nullopt, QStringLiteral("0 Wörter"), false, false},
        {QStringLiteral("Hallo"), std::nullopt, std::nullopt, QStringLiteral("1 Wort"), false, false},
        {five, 20, std::nullopt, QStringLiteral("5 Wörter · Ziel 20–∞ (recht kurz)"), true, false},
        {many, std::nullopt, 120, QStringLiteral("130 Wörter · Ziel 0–120 (zu lang für die Seite)"), false, true},
        {QString(), 20, 120, QStringLiteral("0 Wörter · Ziel 20–120"), false, false},
    };
    for (const Case& c : cases) {
        const PageWordCount count = PageWordCount::of(c.text, c.min, c.max);
        EXPECT_EQ(count.text, c.expected);
        EXPECT_EQ(count.tooShort, c.tooShort) << c.expected.toStdString();
        EXPECT_EQ(count.tooLong, c.tooLong) << c.expected.toStdString();
    }
}
