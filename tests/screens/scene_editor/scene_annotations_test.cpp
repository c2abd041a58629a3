/*
 * Checks a reviewer's annotations on a scene, the list of them for the whole book, and the history
 * of a scene's texts. The annotation section sits in the text pane of a scene editor; the tests
 * replace its questions, its AI and its preview through an environment of callbacks, so a click
 * runs through to the book's texts controller without a real dialog. What the section and the
 * dialogs changed is then read from the open book and, after its pending saves have settled, from
 * the store. The dialogs shown without blocking are tested for both ends of their life: closed by
 * an answer, or gone together with their owner.
 */
#include "screens/scene_editor/scene_annotations.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/annotation_list_dialog.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "screens/scene_editor/text_history_dialog.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_scene_editor_host.h"
#include "support/fake_scene_text_ai.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "support/text_preview_answerer.h"
#include "widgets/text_preview_dialog.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTextCursor>
#include <QToolButton>

namespace {

// 42 characters, then the 16-character passage "der kleine Fuchs", then more.
const QString kNotesPage = QStringLiteral("Es war einmal im tiefen, dunklen Wald, wo der kleine Fuchs mit seiner Laterne lief.");

// Lists the buttons that show on a card, in the order findChildren meets them, so the comparisons
// also pin down their sequence. Hidden buttons are left out.
QStringList notesButtonNames(QWidget* card)
{
    QStringList out;
    for (QToolButton* b : card->findChildren<QToolButton*>())
        if (b->isVisibleTo(card))
            out << b->objectName();
    return out;
}

} // namespace

// A scene editor on a book with three scenes, opened at the first. A test opens the book, adds
// what annotations it needs and then calls makeBody(); pane(), section() and button() need the
// body to exist.
class SceneAnnotationsTest : public BookEditorFixture {
protected:
    SceneAnnotationsTest() : visibility(prefs) {}
    // Takes the editor down while the book in the base fixture still exists, then lets events run
    // that its closing may have posted. The base's members outlive this destructor.
    ~SceneAnnotationsTest() override
    {
        body.reset();
        QCoreApplication::processEvents();
    }

    // Scene A carries the long text whose passage the tests select. B and C have short texts that
    // must stay as they are when A is rewritten.
    void openNotesBook()
    {
        open(createBook({{QStringLiteral("A"), kNotesPage, {}},
                         {QStringLiteral("B"), QStringLiteral("Text B"), {}},
                         {QStringLiteral("C"), QStringLiteral("Text C"), {}}}));
    }
    // Signs in a user with the role lektorat unless told otherwise; without that role there is no
    // annotation section. The profile is set before the body is built, so the section is there
    // from the start.
    SceneEditorBody& makeBody(bool reviewer = true)
    {
        if (reviewer) {
            UserProfile profile;
            profile.role = UserRole::lektorat;
            cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
        }
        SceneEditorEnv e;
        e.prefs = &prefs;
        e.visibility = &visibility;
        e.cloud = &cloud;
        // Names a folder without dictionaries, so no spelling data is loaded that later tests
        // would inherit.
        e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
        e.host = notesHost;
        body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
        body->resize(1200, 900);
        body->show();
        QCoreApplication::processEvents();
        // Replaces the environment of the pane once it stands; from here on questions, rewrites
        // and previews go to the callbacks of this fixture.
        pane().setAnnotationsEnv(notesEnv());
        return *body;
    }
    // The callbacks look at answer, revision and previewAnswer when they are called, not now. A
    // test may therefore change these after makeBody() and the next click uses the new value. Each
    // call is also recorded, so a test can check what was asked.
    SceneAnnotationsEnv notesEnv()
    {
        SceneAnnotationsEnv env;
        env.askDraft = [this](QWidget*, const AnnotationDraft& preset, bool editing) -> std::optional<AnnotationDraft> {
            asked << preset.quote;
            askedEditing = editing;
            return answer;
        };
        // env.ai and this pointer share one object, so the function set on it below also reaches
        // the section.
        auto textAi = std::make_shared<FakeSceneTextAi>();
        env.ai = textAi;
        textAi->revise = [this](const QString& instruction, BookLanguage, const QString& text) {
            instructions << instruction;
            revisedTexts << text;
            return revision();
        };
        env.preview = [this](QWidget*, const QString& before, const QString& after, const QString& title) {
            previews << (title + QStringLiteral("|") + before + QStringLiteral("|") + after);
            return previewAnswer;
        };
        env.host = notesHost;
        return env;
    }
    /// A reviewer's rewrite of scene A whose answer `pending` gives later ("Kurz." is accepted).
    QFuture<void> startPendingRewrite(QPromise<QString>& pending)
    {
        // The annotation is added before the body is built, so its card exists when the rewrite is
        // started.
        openNotesBook();
        book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Kürzer"), QString(), -1);
        makeBody();
        // Holds the promise by reference; the caller has to keep it alive until the returned flow
        // has finished.
        revision = [&pending] { return pending.future(); };
        previewAnswer = QStringLiteral("Kurz.");
        return section().applyWithMascot(book->texts().annotationsFor(sceneId(0))[0].id);
    }
    SceneTextPane& pane() { return *body->textPane(); }
    // Valid for a reviewer only: annotations() is null as long as no reviewer has seen the pane.
    SceneAnnotationsSection& section() { return *pane().annotations(); }
    // The first position becomes the anchor and the second the cursor. Equal values leave no
    // selection, which the tests use to clear one.
    void select(int from, int to)
    {
        QTextCursor c = pane().textEdit()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        pane().textEdit()->setTextCursor(c);
    }
    // Gives null both for an unknown card and for a button the card does not have; the locked book
    // test relies on the second.
    QToolButton* button(const QString& annotationId, const char* name)
    {
        QWidget* card = section().cardFor(annotationId);
        return card ? card->findChild<QToolButton*>(QLatin1String(name)) : nullptr;
    }

    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility;
    CloudProvider cloud;
    std::unique_ptr<SceneEditorBody> body;
    // What the replaced dialog returns; nullopt stands for a cancelled one.
    std::optional<AnnotationDraft> answer;
    QStringList asked;
    bool askedEditing = false;
    // Answers at once unless a test puts a pending or a failed future in its place.
    std::function<QFuture<QString>()> revision = [] { return QtFuture::makeReadyFuture(QStringLiteral("Neu.")); };
    QStringList instructions;
    QStringList revisedTexts;
    QStringList previews;
    // The text taken over from the preview; nullopt, the starting value, means the rewrite was
    // discarded.
    std::optional<QString> previewAnswer;
    // The book-wide list the section and the editor open.
    std::shared_ptr<FakeSceneEditorHost> notesHost =
        std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::annotationList});
};

TEST_F(SceneAnnotationsTest, AddingKeepsTheStartOnlyForAPassageThatStandsThere)
{
    openNotesBook();
    makeBody();
    ASSERT_TRUE(section().isVisibleTo(body.get()));
    EXPECT_EQ(section().headerLabel()->text(), QStringLiteral("Anmerkungen (0 offen / 0)"));
    EXPECT_TRUE(section().emptyLabel()->isVisibleTo(&section()));

    // The passage has 16 characters and starts at 42, so it ends at 58.
    select(42, 58);
    answer = AnnotationDraft{ProofCategory::style, QStringLiteral("der kleine Fuchs"), QStringLiteral("  Name?  ")};
    section().addFromSelection();
    // A selection that begins with a blank: the quote is trimmed, so it has no anchor.
    select(41, 58);
    // The selection starts one character early, at 41. Trimming the quote moves its beginning to
    // 42, so the selection's start no longer fits the quote and -1 is stored instead.
    answer = AnnotationDraft{ProofCategory::spelling, QStringLiteral(" der kleine Fuchs"), QStringLiteral("Leerzeichen")};
    section().addFromSelection();
    // No selection, and a blank note.
    select(3, 3);
    answer = AnnotationDraft{ProofCategory::other, QString(), QStringLiteral("ohne Stelle")};
    section().addFromSelection();
    // The dialog is asked a fourth time, but a note of blanks adds no annotation: four questions,
    // three entries.
    answer = AnnotationDraft{ProofCategory::other, QString(), QStringLiteral("   ")};
    section().addFromSelection();

    EXPECT_EQ(asked, (QStringList{"der kleine Fuchs", "der kleine Fuchs", "", ""}));
    const QList<SceneAnnotation> list = book->texts().annotationsFor(sceneId(0));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].start, 42);
    EXPECT_EQ(list[0].quote, "der kleine Fuchs");
    EXPECT_EQ(list[0].note, "Name?");
    EXPECT_EQ(list[0].category, ProofCategory::style);
    EXPECT_EQ(list[1].start, -1);
    EXPECT_EQ(list[1].quote, "der kleine Fuchs");
    EXPECT_EQ(list[2].start, -1);
    EXPECT_TRUE(list[2].quote.isEmpty());
    EXPECT_EQ(section().headerLabel()->text(), QStringLiteral("Anmerkungen (3 offen / 3)"));
    EXPECT_EQ(section().cardCount(), 3);

    // A tap jumps to the remembered passage; one without a start does nothing.
    select(0, 0);
    // The cursor was reset just before, so a selection seen now could come from the jump alone.
    section().jumpToAnnotation(list[1].id);
    EXPECT_FALSE(pane().textEdit()->textCursor().hasSelection());
    section().jumpToAnnotation(list[0].id);
    EXPECT_EQ(pane().textEdit()->textCursor().selectedText(), "der kleine Fuchs");
    // The section does not build the list itself here; it asks the host, which counts the opening.
    section().listButton()->click();
    EXPECT_EQ(notesHost->opened.count(QStringLiteral("annotationList")), 1);
}

TEST_F(SceneAnnotationsTest, TheOwnDialogAddsOnlyOnceAcceptedAndCancelAddsNothing)
{
    openNotesBook();
    makeBody();
    SceneAnnotationsEnv env = notesEnv();
    // Without this callback the section opens its own dialog, which is what this test is about.
    env.askDraft = nullptr;
    section().setEnv(env);
    // A dialog that was closed can still be a child until it is deleted, so an invisible one
    // counts as none.
    const auto opened = [&] {
        AnnotationDialog* d = section().findChild<AnnotationDialog*>();
        return d && d->isVisible() ? d : nullptr;
    };
    select(42, 58);
    section().addFromSelection();
    AnnotationDialog* cancelled = opened();
    ASSERT_NE(cancelled, nullptr) << "the dialog is open once the call returned";
    cancelled->noteField()->setPlainText(QStringLiteral("Name?"));
    cancelled->reject();
    QCoreApplication::processEvents();
    EXPECT_TRUE(book->texts().annotationsFor(sceneId(0)).isEmpty()) << "Abbrechen adds nothing";
    // Removes the cancelled dialog for good. Otherwise findChild could return it instead of the
    // next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The selection made before the first dialog is still there; cancelling did not disturb it.
    section().addFromSelection();
    AnnotationDialog* accepted = opened();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->quoteField()->toPlainText(), QStringLiteral("der kleine Fuchs"));
    accepted->noteField()->setPlainText(QStringLiteral("Name?"));
    accepted->accept();
    QCoreApplication::processEvents();
    const QList<SceneAnnotation> list = book->texts().annotationsFor(sceneId(0));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].note, QStringLiteral("Name?"));
    EXPECT_EQ(list[0].start, 42);
}

TEST_F(SceneAnnotationsTest, OnlyAReviewerSeesTheSection)
{
    openNotesBook();
    // Nobody is signed in yet, so the pane has its history button but no section.
    makeBody(false);
    EXPECT_EQ(pane().annotations(), nullptr) << "the section is made when a reviewer first sees it";
    EXPECT_TRUE(pane().textHistoryButton()->isVisibleTo(body.get()));
    UserProfile profile;
    profile.role = UserRole::lektorat;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
    QCoreApplication::processEvents();
    ASSERT_NE(pane().annotations(), nullptr);
    EXPECT_TRUE(section().isVisibleTo(body.get()));
    // In its place: above the tools the editor appends to the text card.
    const QLayout* card = section().parentWidget()->layout();
    int tools = 0;
    // Looks at the direct children alone, since indexOf finds just widgets the layout itself
    // manages. The two kinds are recognised by class name.
    for (QWidget* w : section().parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->inherits("SceneNarrationSlot") || w->inherits("SceneRevisionRow")) {
            ++tools;
            EXPECT_LT(card->indexOf(&section()), card->indexOf(w)) << w->metaObject()->className();
        }
    // Without this the test would pass even if the loop had found no tool to compare with.
    EXPECT_GT(tools, 0);
}

TEST_F(SceneAnnotationsTest, StatusEditAndDeleteRewriteTheListAndAnEmptyOneIsStoredAsNull)
{
    openNotesBook();
    // One annotation with a passage and one without, both open, so the header starts from two open
    // ones.
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("eins"), QStringLiteral("der kleine Fuchs"), 42);
    book->texts().addAnnotation(sceneId(0), ProofCategory::other, QStringLiteral("zwei"), QString(), -1);
    makeBody();
    const QString first = book->texts().annotationsFor(sceneId(0))[0].id;
    const QString second = book->texts().annotationsFor(sceneId(0))[1].id;
    EXPECT_EQ(notesButtonNames(section().cardFor(first)),
              (QStringList{"annotationEdit", "annotationDelete", "annotationApply", "annotationDone",
                           "annotationDiscard"}));

    // Each click looks its button up again by the annotation's id, so the test does not depend on
    // a card surviving a change of status.
    button(first, "annotationDone")->click();
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::done);
    EXPECT_EQ(notesButtonNames(section().cardFor(first)),
              (QStringList{"annotationEdit", "annotationDelete", "annotationReopen"}));
    EXPECT_TRUE(section().cardFor(first)->findChild<QLabel*>(QStringLiteral("annotationNoteLabel"))->font().strikeOut());
    EXPECT_EQ(section().headerLabel()->text(), QStringLiteral("Anmerkungen (1 offen / 2)"));
    button(second, "annotationDiscard")->click();
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[1].status, AnnotationStatus::discarded);
    button(second, "annotationReopen")->click();
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[1].status, AnnotationStatus::open);

    // The quote in this answer is there to be ignored: an edit takes over category and note, while
    // quote, start and status stay as they were.
    answer = AnnotationDraft{ProofCategory::consistency, QStringLiteral("egal"), QStringLiteral("  neu  ")};
    button(first, "annotationEdit")->click();
    EXPECT_TRUE(askedEditing);
    const SceneAnnotation edited = book->texts().annotationsFor(sceneId(0))[0];
    EXPECT_EQ(edited.note, "neu");
    EXPECT_EQ(edited.category, ProofCategory::consistency);
    EXPECT_EQ(edited.quote, "der kleine Fuchs") << "the quote cannot be changed";
    EXPECT_EQ(edited.start, 42);
    EXPECT_EQ(edited.status, AnnotationStatus::done);
    // Carries another category too; with a blank note the whole edit is dropped, not just the
    // note.
    answer = AnnotationDraft{ProofCategory::spelling, QString(), QStringLiteral(" ")};
    button(first, "annotationEdit")->click();
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].note, "neu") << "a blank note changes nothing";

    button(first, "annotationDelete")->click();
    button(second, "annotationDelete")->click();
    EXPECT_TRUE(book->texts().annotationsFor(sceneId(0)).isEmpty());
    // Lets the saves finish, because the next line reads the store and not the open book.
    settle();
    // After the last deletion the field is null and not an empty list in text form.
    EXPECT_EQ(stored(sceneId(0)).editorNotes, std::nullopt);
}

TEST_F(SceneAnnotationsTest, ALockedBookKeepsAnnotationsButOffersNoRewrite)
{
    openNotesBook();
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("eins"), QString(), -1);
    // Locks before the editor is built, so the cards are made without the button for a rewrite.
    lock();
    makeBody();
    const QString id = book->texts().annotationsFor(sceneId(0))[0].id;
    EXPECT_EQ(button(id, "annotationApply"), nullptr);
    button(id, "annotationDone")->click();
    answer = AnnotationDraft{ProofCategory::other, QString(), QStringLiteral("gesperrt")};
    section().addFromSelection();
    // The one from before the lock and the new one: the lock stops changes to the page text, not
    // to the notes about it.
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0)).size(), 2);
    settle();
    // Decodes what was really stored, so the status set under the lock is known to have been
    // saved.
    EXPECT_EQ(SceneAnnotation::decode(stored(sceneId(0)).editorNotes).size(), 2);
    EXPECT_EQ(SceneAnnotation::decode(stored(sceneId(0)).editorNotes)[0].status, AnnotationStatus::done);
}

TEST_F(SceneAnnotationsTest, AnAcceptedRewriteReplacesTheTextAndResolvesWithoutAVersion)
{
    openNotesBook();
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Kürzer"), QStringLiteral("der kleine Fuchs"),
                        42);
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Netter"), QString(), -1);
    makeBody();
    const QString quoted = book->texts().annotationsFor(sceneId(0))[0].id;
    const QString plain = book->texts().annotationsFor(sceneId(0))[1].id;

    // Discarded: nothing changes.
    pumpUntilFinished(section().applyWithMascot(plain));
    // An annotation without a passage is sent with its note alone; the one further down names the
    // quoted passage as well.
    EXPECT_EQ(instructions, QStringList{"Setze diese Lektoratsanmerkung um: Netter"});
    EXPECT_EQ(previews, QStringList{"Anmerkung umsetzen|" + kNotesPage + "|Neu."});
    // previewAnswer is still nullopt, so the suggestion was discarded: annotation and page text
    // stay as they were.
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[1].status, AnnotationStatus::open);
    EXPECT_EQ(pane().textEdit()->toPlainText(), kNotesPage);

    previewAnswer = QStringLiteral("Der Fuchs lief.");
    button(quoted, "annotationApply")->click();
    // A click returns no future to wait for, so the test waits for the status, which tells that
    // the flow is through.
    pumpUntil([&] { return book->texts().annotationsFor(sceneId(0))[0].status == AnnotationStatus::done; });
    EXPECT_EQ(instructions.last(), "Setze diese Lektoratsanmerkung zur Textstelle „der kleine Fuchs\" um: Kürzer");
    EXPECT_EQ(pane().textEdit()->toPlainText(), "Der Fuchs lief.");
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, "Der Fuchs lief.");
    // An accepted rewrite leaves no entry in the text history.
    EXPECT_TRUE(pumpUntilFinished(book->texts().loadSceneTextVersions(sceneId(0), "text")).result().empty());
}

TEST_F(SceneAnnotationsTest, TheRewriteIsShownInTheSharedPreviewDialog)
{
    openNotesBook();
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Kürzer"), QString(), -1);
    makeBody();
    SceneAnnotationsEnv env = notesEnv();
    // With no callback for the preview the section falls back to the dialog it shares with others,
    // which the answerer below serves.
    env.preview = {};
    section().setEnv(env);
    // Declared before the answerer, which writes to it by reference.
    std::optional<TextPreviewRequest> shown;
    TextPreviewAnswerer author([&shown](const TextPreviewRequest& request) {
        shown = request;
        return std::optional<QString>(QStringLiteral("Aus dem Dialog."));
    });
    pumpUntilFinished(section().applyWithMascot(book->texts().annotationsFor(sceneId(0))[0].id));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Anmerkung umsetzen");
    EXPECT_EQ(shown->before, kNotesPage);
    EXPECT_EQ(shown->after, "Neu.");
    // The text that came back from the dialog is used, not the "Neu." that the AI had suggested;
    // the user may have edited it there.
    EXPECT_EQ(pane().textEdit()->toPlainText(), "Aus dem Dialog.");
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::done);
}

TEST_F(SceneAnnotationsTest, TheRewriteReachesOnlyTheSceneItWasAskedFor)
{
    QPromise<QString> pending;
    QFuture<void> flow = startPendingRewrite(pending);
    // Switches the pane to scene B while the answer for A is still open.
    body->showScene(sceneId(1));
    // A promise has to be started, given its result and finished; the flow waits for the last of
    // these.
    pending.start();
    pending.addResult(QStringLiteral("Kurz."));
    pending.finish();
    pumpUntilFinished(flow);
    EXPECT_EQ(pane().textEdit()->toPlainText(), "Text B");
    EXPECT_EQ(book->sceneById(sceneId(1))->sceneText, "Text B");
    // The result went to the book's scene A, although the pane was showing B when it arrived.
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, "Kurz.");
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::done);
}

TEST_F(SceneAnnotationsTest, ABookLockedDuringTheRewriteKeepsTheAnnotationOpen)
{
    QPromise<QString> pending;
    QFuture<void> flow = startPendingRewrite(pending);
    // The rewrite was allowed when it began, so the lock has to be looked at again once the answer
    // is there.
    lock();
    pending.start();
    pending.addResult(QStringLiteral("Kurz."));
    pending.finish();
    pumpUntilFinished(flow);
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, kNotesPage);
    // Text and status go together: as the text could not be replaced, the annotation must not
    // count as done.
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::open);
}

TEST_F(SceneAnnotationsTest, AFailedOrEmptyRewriteLeavesTextAndAnnotation)
{
    openNotesBook();
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Kürzer"), QString(), -1);
    makeBody();
    const QString id = book->texts().annotationsFor(sceneId(0))[0].id;
    revision = [] {
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(UserError(QStringLiteral("Netzfehler"))));
    };
    // Would be taken over if a preview were shown after the failure; that the text never appears
    // is checked through the empty list of previews.
    previewAnswer = QStringLiteral("nie");
    pumpUntilFinished(section().applyWithMascot(id));
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::open);

    // Blanks and a line break count as no text at all.
    pane().textEdit()->setPlainText(QStringLiteral("   \n "));
    pumpUntilFinished(section().applyWithMascot(id));
    // The one instruction comes from the failed attempt above; the second attempt sent none.
    EXPECT_EQ(instructions.size(), 1) << "no request without page text";
}

// The book-wide list --------------------------------------------------------

class AnnotationListTest : public BookEditorFixture {
protected:
    // Leaves three annotations: an open one in the first scene, and in the third an open and a
    // done one. The expected numbers in the tests below (2 open, 3 in all) come from here.
    void fill()
    {
        openBook();
        book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("eins"), QString(), -1);
        book->texts().addAnnotation(sceneId(2), ProofCategory::spelling, QStringLiteral("drei"), QStringLiteral("Text"), 0);
        book->texts().addAnnotation(sceneId(2), ProofCategory::style, QStringLiteral("vier"), QString(), -1);
        const QString done = book->texts().annotationsFor(sceneId(2))[1].id;
        // The two empty values leave category and note as they are; just the status changes.
        book->texts().updateAnnotation(sceneId(2), done, std::nullopt, std::nullopt, AnnotationStatus::done);
    }
    // One line for each row shown, such as "Szene 3 drei", so order, scene and note are compared
    // at once.
    static QStringList notes(const AnnotationListDialog& d)
    {
        QStringList out;
        for (QWidget* item : d.items())
            out << item->findChild<QLabel*>(QStringLiteral("annotationListScene"))->text() + QStringLiteral(" ")
                    + item->findChild<QLabel*>(QStringLiteral("annotationListNote"))->text();
        return out;
    }
};

TEST_F(AnnotationListTest, OpensOnTheOpenOnesAndFiltersByStatusAndCategory)
{
    fill();
    AnnotationListDialog dialog(*book);
    EXPECT_EQ(notes(dialog), (QStringList{"Szene 1 eins", "Szene 3 drei"}));
    // The last number counts the rows after filtering and is left out when no filter is set, as
    // the summary below shows.
    EXPECT_EQ(dialog.summaryLabel()->text(), QStringLiteral("2 offen · 3 gesamt · 2 gefiltert"));
    EXPECT_TRUE(dialog.statusChips()[1]->isChecked());
    // The first chip lifts the filter by status; the second stands for the open ones and the third
    // for the done ones.
    dialog.statusChips()[0]->click();
    EXPECT_EQ(dialog.summaryLabel()->text(), QStringLiteral("2 offen · 3 gesamt"));
    dialog.setCategoryFilter(ProofCategory::style);
    EXPECT_EQ(notes(dialog), (QStringList{"Szene 1 eins", "Szene 3 vier"}));
    EXPECT_EQ(dialog.categoryBox()->currentText(), catIcon(ProofCategory::style) + "  " + catLabel(ProofCategory::style));
    // Both filters apply together: of the two style annotations, "vier" is the one that is done.
    dialog.statusChips()[2]->click();
    EXPECT_EQ(notes(dialog), QStringList{"Szene 3 vier"});
    EXPECT_TRUE(dialog.items()[0]->findChild<QToolButton*>(QStringLiteral("annotationListReopen")));

    // A new opening starts with "Offen" and all categories again.
    AnnotationListDialog again(*book);
    // The first dialog was left with other filters and still exists; none of them is passed on.
    EXPECT_EQ(again.statusFilter(), AnnotationStatus::open);
    EXPECT_EQ(again.categoryFilter(), std::nullopt);
}

TEST_F(AnnotationListTest, ResolvingTheLastOpenOneKeepsFiltersAndSummary)
{
    fill();
    AnnotationListDialog dialog(*book);
    // Clicks the first row twice. A resolved annotation no longer fits the filter for open ones
    // and drops out, so the next one moves up to index 0.
    for (int i = 0; i < 2; ++i) {
        dialog.items()[0]->findChild<QToolButton*>(QStringLiteral("annotationListDone"))->click();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(dialog.items().isEmpty());
    EXPECT_EQ(dialog.summaryLabel()->text(), QStringLiteral("0 offen · 3 gesamt · 0 gefiltert"));
    // The empty notice is for a book without annotations. Here three exist and the filter hides
    // them.
    EXPECT_FALSE(dialog.emptyLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(book->texts().annotationsFor(sceneId(0))[0].status, AnnotationStatus::done);
}

TEST_F(AnnotationListTest, ATapClosesWithTheSceneAndItsOffset)
{
    fill();
    const QString quoted = book->texts().annotationsFor(sceneId(2))[0].id;
    const QString plain = book->texts().annotationsFor(sceneId(0))[0].id;
    AnnotationListDialog dialog(*book);
    dialog.openItem(sceneId(2), quoted);
    ASSERT_TRUE(dialog.target());
    EXPECT_EQ(dialog.target()->sceneId, sceneId(2));
    // 0 is a real position, the very start of the text, and must not be taken for a missing one.
    EXPECT_EQ(dialog.target()->offset, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    AnnotationListDialog other(*book);
    static_cast<AnnotationTapFrame*>(other.items()[0])->tap();
    ASSERT_TRUE(other.target());
    EXPECT_EQ(other.target()->sceneId, sceneId(0));
    // The annotation was stored with start -1, which is handed on as no offset.
    EXPECT_EQ(other.target()->offset, std::nullopt);
    (void)plain;
}

TEST_F(AnnotationListTest, TheOpenedListHandsOnOnlyATapAndGoesWithItsOwner)
{
    fill();
    const QString quoted = book->texts().annotationsFor(sceneId(2))[0].id;
    QStringList opened;
    // Opens the list and then searches for it below the host, so a result other than null also
    // proves that the host is its parent.
    const auto open = [&](QWidget* host) {
        AnnotationListDialog* shown = showAnnotationListDialog(host, *book);
        QObject::connect(shown, &AnnotationListDialog::sceneChosen,
                         [&](const AnnotationListTarget& t) { opened << t.sceneId; });
        return host->findChild<AnnotationListDialog*>();
    };
    QWidget host;
    host.show();
    AnnotationListDialog* escaped = open(&host);
    ASSERT_NE(escaped, nullptr) << "the list is open once the call returned";
    EXPECT_TRUE(escaped->isVisible());
    escaped->reject();
    drain();
    // The dialog deletes itself later; delivering that now lets the test see that nothing stays
    // behind under the host.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isEmpty()) << "closing without a tap opens nothing";
    EXPECT_EQ(host.findChild<AnnotationListDialog*>(), nullptr);

    open(&host)->openItem(sceneId(2), quoted);
    drain();
    EXPECT_EQ(opened, QStringList{sceneId(2)});

    // On the heap, so the owner can be destroyed while its list is still open.
    auto owner = std::make_unique<QWidget>();
    owner->show();
    ASSERT_NE(open(owner.get()), nullptr);
    owner.reset();
    drain();
    EXPECT_EQ(opened, QStringList{sceneId(2)}) << "a list that went with its owner hands nothing on";
}

TEST_F(AnnotationListTest, ABookWithoutAnnotationsSaysSo)
{
    openBook();
    AnnotationListDialog dialog(*book);
    EXPECT_TRUE(dialog.emptyLabel()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.emptyLabel()->text(), QStringLiteral("Noch keine Anmerkungen im Buch."));
    // With nothing to count, the summary line gives way to the notice.
    EXPECT_FALSE(dialog.summaryLabel()->isVisibleTo(&dialog));
}

TEST_F(AnnotationListTest, TheOwnEditorPageOpensAtTheOffset)
{
    fill();
    SceneEditorOpening opening;
    opening.highlightOffset = 5;
    SceneEditorEnv env;
    // No dictionary: a real one would stay loaded for the tests after this one.
    env.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
    SceneEditorScreen screen(*book, sceneId(2), env, opening);
    screen.resize(1200, 800);
    screen.show();
    QCoreApplication::processEvents();
    // A second round handles events that the first one posted, so the cursor is read after the
    // opening is complete.
    QCoreApplication::processEvents();
    QPlainTextEdit* text = screen.body()->textPane()->textEdit();
    EXPECT_EQ(text->textCursor().position(), 5);
}

// The text history ----------------------------------------------------------

class TextHistoryTest : public BookEditorFixture {
protected:
    // Makes a new history for the first scene and waits until its entries are loaded. A further
    // call replaces the dialog, so the reference from the earlier one must not be used after it.
    TextHistoryDialog& dialog(bool locked = false)
    {
        history = std::make_unique<TextHistoryDialog>(*book, sceneId(0), QStringLiteral("text"), locked, &source);
        QObject::connect(history.get(), &TextHistoryDialog::restoreRequested,
                         [this](const QString& text) { restored << text; });
        pumpUntil([this] { return !history->isLoading(); });
        return *history;
    }
    // Cuts off the time stamp, which changes with each run: a stamp such as "05.03. 14:07" has 12
    // characters.
    static QStringList subtitles(const TextHistoryDialog& d)
    {
        QStringList out;
        for (QWidget* row : d.rows())
            out << row->findChild<QLabel*>(QStringLiteral("textVersionSubtitle"))->text().mid(12);
        return out;
    }

    // The field the dialog saves from.
    QPlainTextEdit source{QStringLiteral("Erste Zeile\nzweite Zeile")};
    QStringList restored;
    // Declared after the source field, so the dialog that points to the field is destroyed first.
    std::unique_ptr<TextHistoryDialog> history;
};

TEST_F(TextHistoryTest, StampAndTitleForms)
{
    // Year and seconds are left out; the 59 seconds do not round the minute up.
    EXPECT_EQ(textVersionStamp(DateTime::local(2025, 3, 5, 14, 7, 59)), "05.03. 14:07");
    // A break of two characters (\r\n) becomes one blank, the same as a single \n.
    EXPECT_EQ(textVersionTitle("  Erste Zeile\nzweite\r\nZeile "), "Erste Zeile zweite Zeile");
    EXPECT_EQ(textVersionTitle(" \n "), "—");
}

TEST_F(TextHistoryTest, SavingByHandAddsAnEntryAndABlankFieldNothing)
{
    openBook();
    TextHistoryDialog& d = dialog();
    EXPECT_TRUE(d.emptyLabel()->isVisibleTo(&d));
    // The dialog reads the field when it saves, so the test can change the text after the dialog
    // was opened.
    source.setPlainText(QStringLiteral("  "));
    pumpUntilFinished(d.saveCurrent());
    EXPECT_TRUE(d.rows().isEmpty());
    source.setPlainText(QStringLiteral("Erste Zeile\nzweite Zeile"));
    pumpUntilFinished(d.saveCurrent());
    ASSERT_EQ(d.rows().size(), 1);
    EXPECT_EQ(d.rows()[0]->findChild<QLabel*>(QStringLiteral("textVersionTitle"))->text(), "Erste Zeile zweite Zeile");
    EXPECT_EQ(subtitles(d), QStringList{" · manuell gespeichert"});
    EXPECT_FALSE(d.emptyLabel()->isVisibleTo(&d));
    // The idea's history lists none of the page text's versions.
    TextHistoryDialog idea(*book, sceneId(0), QStringLiteral("idea"), false, nullptr);
    // Loading is asynchronous; without the wait the list would be empty for the wrong reason.
    pumpUntil([&] { return !idea.isLoading(); });
    EXPECT_TRUE(idea.rows().isEmpty());
}

TEST_F(TextHistoryTest, ThirtyOneSavesKeepTheNewestThirty)
{
    openBook();
    TextHistoryDialog& d = dialog();
    for (int i = 1; i <= 31; ++i) {
        source.setPlainText(QStringLiteral("Fassung %1").arg(i));
        pumpUntilFinished(d.saveCurrent());
    }
    ASSERT_EQ(d.versions().size(), 30u);
    EXPECT_EQ(d.rows().size(), 30);
    // The newest entry stands first. The 31st save pushed out "Fassung 1", so the oldest one left
    // is "Fassung 2".
    EXPECT_EQ(d.versions().front().content, "Fassung 31");
    EXPECT_EQ(d.versions().back().content, "Fassung 2");
}

TEST_F(TextHistoryTest, ALockedBookOffersOnlyDeletion)
{
    openBook();
    // Stored before the lock, so that there is an entry to delete.
    pumpUntilFinished(book->texts().captureSceneTextVersion(sceneId(0), "text", "alt", "vor Änderung durch den Pummelwicht"));
    lock();
    TextHistoryDialog& d = dialog(true);
    EXPECT_EQ(d.saveButton(), nullptr);
    ASSERT_EQ(d.rows().size(), 1);
    EXPECT_EQ(d.rows()[0]->findChild<QToolButton*>(QStringLiteral("textVersionRestore")), nullptr);
    d.rows()[0]->findChild<QToolButton*>(QStringLiteral("textVersionDelete"))->click();
    pumpUntil([&] { return d.rows().isEmpty(); });
    // Asks the repository itself, since an emptied list in the dialog alone would not prove the
    // deletion.
    EXPECT_TRUE(repo.loadSceneTextVersions(sceneId(0), "text").empty());
}

TEST_F(TextHistoryTest, RestoringSavesTheReplacedTextFirst)
{
    openBook();
    pumpUntilFinished(book->texts().captureSceneTextVersion(sceneId(0), "text", "alte Fassung", "manuell gespeichert"));
    SceneTextPane pane(*book, nullptr, temp.filePath(QStringLiteral("no-dictionaries")));
    pane.setScene(sceneId(0));
    pane.sync(false, false, false);
    TextHistoryDialog d(*book, sceneId(0), QStringLiteral("text"), false, pane.textEdit());
    // The dialog just announces the text to restore. The pane is what keeps the old text, replaces
    // it and makes the change undoable.
    QObject::connect(&d, &TextHistoryDialog::restoreRequested,
                     [&pane](const QString& text) { pane.restoreTextVersion(QStringLiteral("text"), text); });
    pumpUntil([&] { return !d.isLoading(); });
    ASSERT_EQ(d.versions().size(), 1u);
    d.restoreVersion(d.versions()[0]);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(pane.textEdit()->toPlainText(), "alte Fassung");
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, "alte Fassung");
    drain();
    const auto versions = pumpUntilFinished(book->texts().loadSceneTextVersions(sceneId(0), "text")).result();
    // The version restored from and the text it replaced.
    ASSERT_EQ(versions.size(), 2u);
    // Collects the contents because the check is about presence, not about the order of two
    // entries saved so close together.
    QStringList contents;
    for (const SceneTextVersion& v : versions)
        contents << v.content;
    EXPECT_TRUE(contents.contains("Text A")) << "the replaced text was kept";
    pane.undoPageText();
    EXPECT_EQ(pane.textEdit()->toPlainText(), "Text A") << "the restore is one undo step";
}

TEST_F(TextHistoryTest, TheOpenedHistoryRestoresIntoTheLivePaneAndGoesWithIt)
{
    openBook();
    pumpUntilFinished(book->texts().captureSceneTextVersion(sceneId(0), "text", "alte Fassung", "manuell gespeichert"));
    auto pane = std::make_unique<SceneTextPane>(*book, nullptr, temp.filePath(QStringLiteral("no-dictionaries")));
    pane->setScene(sceneId(0));
    pane->sync(false, false, false);
    pane->show();
    QStringList restoredHere;
    // Shows the history for the pane and finds it again as the pane's child, then waits until its
    // entries are loaded. It gives null if no such child exists.
    const auto open = [&] {
        TextHistoryDialog* shown = showTextHistory(pane.get(), *book, sceneId(0), QStringLiteral("text"), nullptr);
        QObject::connect(shown, &TextHistoryDialog::restoreRequested,
                         [&](const QString& text) { restoredHere << text; });
        auto* d = pane->findChild<TextHistoryDialog*>();
        if (d)
            pumpUntil([d] { return !d->isLoading(); });
        return d;
    };
    TextHistoryDialog* d = open();
    ASSERT_NE(d, nullptr) << "the history is open once the call returned";
    ASSERT_EQ(d->versions().size(), 1u);
    d->restoreVersion(d->versions()[0]);
    drain();
    // Lets the closed dialog be deleted, so that the next opening cannot find the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(restoredHere, QStringList{QStringLiteral("alte Fassung")});
    EXPECT_EQ(pane->findChild<TextHistoryDialog*>(), nullptr) << "the restore closed the history";

    ASSERT_NE(open(), nullptr);
    // Destroys the pane with its history open. The count below must still be the 1 from the first
    // restore.
    pane.reset();
    drain();
    EXPECT_EQ(restoredHere.size(), 1) << "the pane going closes the history without a restore";
}

// Screenshots ---------------------------------------------------------------

TEST_F(SceneAnnotationsTest, Screenshots)
{
    uicheck::ThemeScope look;
    openNotesBook();
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Der Name sollte früher fallen."),
                        QStringLiteral("der kleine Fuchs"), 42);
    book->texts().addAnnotation(sceneId(0), ProofCategory::spelling, QStringLiteral("Komma nach „Wald“ prüfen."), QString(),
                        -1);
    book->texts().addAnnotation(sceneId(2), ProofCategory::ageAppropriate, QStringLiteral("Für Vierjährige zu lang."),
                        QStringLiteral("Text"), 0);
    // Marks the second annotation as done, so the picture shows an open and a resolved card side
    // by side.
    book->texts().updateAnnotation(sceneId(0), book->texts().annotationsFor(sceneId(0))[1].id, std::nullopt, std::nullopt,
                           AnnotationStatus::done);
    makeBody();
    saveWidgetShot(*body, "scene_annotations_section");
    uicheck::expectUiClean(*body, "scene_annotations_section");
    AnnotationListDialog list(*book);
    // Lifts the filter the list opens with, otherwise the done annotation would be missing from
    // the picture.
    list.setStatusFilter(std::nullopt);
    saveWidgetShot(list, "annotation_list_dialog");
    uicheck::expectUiClean(list, "annotation_list_dialog");
    TextHistoryDialog history(*book, sceneId(0), QStringLiteral("text"), false, nullptr);
    pumpUntilFinished(book->texts().captureSceneTextVersion(sceneId(0), "text", "Es war einmal\nein Fuchs.", "manuell gespeichert"));
    // The version was stored after the dialog had been built, so the dialog has to read its
    // entries again.
    pumpUntilFinished(history.reload());
    saveWidgetShot(history, "text_history_dialog");
    uicheck::expectUiClean(history, "text_history_dialog");
    // Shows the dialog in both of its forms: first for a new annotation with an empty note, then
    // for editing one that already has a note.
    AnnotationDialog add({ProofCategory::spelling, QStringLiteral("der kleine Fuchs"), QString()}, false, &prefs);
    saveWidgetShot(add, "annotation_add_dialog");
    uicheck::expectUiClean(add, "annotation_add_dialog");
    AnnotationDialog edit({ProofCategory::style, QStringLiteral("der kleine Fuchs"), QStringLiteral("Kürzer.")}, true,
                          &prefs);
    saveWidgetShot(edit, "annotation_edit_dialog");
    uicheck::expectUiClean(edit, "annotation_edit_dialog");
}
