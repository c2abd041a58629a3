/*
 * Checks the reference pictures of a subject: the card and its gallery, the lightbox, deleting and
 * archiving, and the requests that draw new pictures. The fixture opens a book with one character
 * and passes scripted answers through SubjectViewContext, so each dialog is answered by the flags
 * of the test. A request runs from card or lightbox through the prompt dialog to the image
 * generator and back into the book. The tests then compare the stored references, the generator's
 * call log and the snack bar, after settling the queued work.
 */
#include "screens/subject_manager/reference_gallery.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/subject_manager/reference_lightbox.h"
#include "screens/subject_manager/reference_requests.h"
#include "screens/subject_manager/regenerate_offer.h"
#include "screens/subject_manager/subject_cards.h"
#include "screens/subject_manager/subject_lists.h"
#include "providers/book_editor/book_tray_controller.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_ai_access.h"
#include "support/fake_image_generator.h"
#include "support/stalling_image_api.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"
#include "widgets/image_drop_zone.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TEST(SubjectUsageText, ListsUpToEightNumbersElseTheCount)
{
    const AppLocalizations& l = uiTexts(qApp);
    // Eight scenes are still listed one by one; with the ninth the text switches to the bare
    // count, which keeps the line short on a card.
    const struct {
        QList<int> scenes;
        QString text;
    } cases[] = {
        {{}, QStringLiteral("In keiner Szene verwendet")},
        {{2, 5, 9}, QStringLiteral("In Szene 2, 5, 9")},
        {{1, 2, 3, 4, 5, 6, 7, 8}, QStringLiteral("In Szene 1, 2, 3, 4, 5, 6, 7, 8")},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, QStringLiteral("In 9 Szenen")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(subjectUsageText(c.scenes, l), c.text);
}

TEST(ReferenceOrder, TheDroppedIdTakesItsNewPosition)
{
    const QStringList ids{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The target is the position in the finished list: a leaves index 0 and ends at index 2,
    // giving b, c, a. Index 3 is past the end of three ids and -1 before the start, so those calls
    // return the order unchanged.
    EXPECT_EQ(reorderedReferenceIds(ids, 0, 2), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(reorderedReferenceIds(ids, 2, 0), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(reorderedReferenceIds(ids, 0, 3), ids);
    EXPECT_EQ(reorderedReferenceIds(ids, -1, 1), ids);
}

TEST(RegenerateOffer, TheQuestionTakesTheEndingsOfOneAndMany)
{
    // The number decides the endings: 1 takes "verbundenes Szenenbild", 3 takes "verbundenen
    // Szenenbilder". The rest of the sentence is the same for both.
    EXPECT_EQ(regenerateOfferQuestion(QStringLiteral("Mia"), 1),
              QStringLiteral("Das Referenzbild von „Mia\" hat sich geändert. Sollen die 1 damit verbundenes Szenenbild "
                             "neu berechnet werden, um die Konsistenz zu bewahren? Das verursacht KI-Kosten und kann "
                             "einige Minuten dauern."));
    EXPECT_EQ(regenerateOfferQuestion(QStringLiteral("Mia"), 3),
              QStringLiteral("Das Referenzbild von „Mia\" hat sich geändert. Sollen die 3 damit verbundenen "
                             "Szenenbilder neu berechnet werden, um die Konsistenz zu bewahren? Das verursacht "
                             "KI-Kosten und kann einige Minuten dauern."));
}

/// A book with the character Mia and a window to show the views in.
class SubjectRefsTest : public BookEditorFixture {
protected:
    /// Counts the prompt dialogs and answers them as the test's flags say.
    class ScriptedPrompt : public SubjectViewDialogs {
    public:
        // Holds the fixture by reference and reads its flags at the moment of the question, so a
        // test can still change them after context() was called.
        explicit ScriptedPrompt(SubjectRefsTest& test) : m_test(test) {}
        QFuture<std::optional<QString>> confirmPrompt(QWidget*, const QString& prompt, const QString& title,
                                                      PromptDialogOptions options) override
        {
            ++m_test.promptDialogs;
            m_test.lastTitle = title;
            // The tick is reported before the answer, as in a real dialog where the box is set
            // before confirming. The callback can be empty, and calling an empty std::function
            // would throw.
            if (m_test.tickTurnaround && options.onTurnaroundChanged)
                options.onTurnaroundChanged(true);
            // An empty optional means cancelled. Otherwise the prompt goes back unchanged, so the
            // generator receives exactly the text that was offered.
            if (m_test.cancelPrompt)
                return QtFuture::makeReadyFuture(std::optional<QString>());
            return QtFuture::makeReadyFuture(std::optional<QString>(prompt));
        }

    private:
        SubjectRefsTest& m_test;
    };

    // Mia, the generator and the prompt builder are in place before open(), because the book is
    // opened with them.
    void SetUp() override
    {
        bookId = createBook();
        mia = repo.insertCharacter(bookId, CharacterDraft{"Mia", "ein Mädchen mit Zopf", false});
        imageGenerator = &images;
        promptBuilder = &prompts;
        open(bookId);
        window = new QWidget;
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override
    {
        // Deletes the cards and lightboxes inside the window while the members they point to, such
        // as prefs and access, still exist. A test that has already deleted the window sets the
        // pointer to null, which delete accepts.
        delete window;
        QCoreApplication::processEvents();
    }
    FakeAiAccess access{true, false};
    // Each call makes a new prompt object, but all of them count into the same fixture members, so
    // promptDialogs covers the whole test.
    SubjectViewContext context()
    {
        SubjectViewContext c;
        c.book = book.get();
        c.prefs = &prefs;
        c.hooks.access = &access;
        c.hooks.dialogs = std::make_shared<ScriptedPrompt>(*this);
        // deleteAnswer is read when the dialog asks, not when the context is built.
        c.hooks.askDelete = [this](DeleteReferenceDialog& d) { d.answerWith(deleteAnswer); };
        // Logs the question and declines, so the offer is seen but no scene is drawn again.
        c.hooks.askRegenerate = [this](RegenerateOfferDialog& d) {
            offers << d.question();
            d.reject();
        };
        return c;
    }
    QString pngFile(const QString& name, QColor colour = Qt::red)
    {
        const QString p = temp.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        // The file is flushed and closed when f goes out of scope, before the caller gets to use
        // the path.
        f.write(FakeImageGenerator::png(16, 16, colour));
        return p;
    }
    void addRefs(int n)
    {
        // The width grows with i, so the pictures differ in content and not only in id.
        for (int i = 0; i < n; ++i)
            await(book->references().addReferenceFromBytes(QStringLiteral("character"), mia.id, FakeImageGenerator::png(8 + i, 8)));
        drain();
    }
    std::vector<ReferenceImage> refs() { return await(book->references().activeReferenceImages(mia.id)).result(); }
    // An image step can lead to a save, and the save to a redraw, each queued by the one before.
    // Several rounds of events and drained work let such a chain run out.
    void settleAll()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            drain();
        }
    }
    QString snackText()
    {
        const SnackBarView* found = nullptr;
        // Keeps the last match, as earlier snack bars may still be children of the window.
        for (const SnackBarView* v : window->findChildren<SnackBarView*>())
            found = v;
        return found ? found->message() : QString();
    }
    SubjectCardInputs inputs()
    {
        SubjectCardInputs in;
        in.kind = QStringLiteral("character");
        in.id = mia.id;
        in.title = mia.name;
        in.description = mia.description;
        in.generationAvailable = true;
        // These numbers only feed the usage text of the card; they do not link Mia to scenes in
        // the book.
        in.usedIn = {1, 3};
        in.badge = QStringLiteral("Hauptfigur");
        return in;
    }

    FakeImageGenerator images;
    PromptBuilder prompts;
    LayoutPrefs prefs;
    QString bookId;
    Character mia;
    QWidget* window = nullptr;
    int promptDialogs = 0;
    QString lastTitle;
    bool tickTurnaround = false;
    bool cancelPrompt = false;
    DeleteReferenceAnswer deleteAnswer = DeleteReferenceAnswer::deleteOnly;
    QStringList offers;
};

TEST_F(SubjectRefsTest, ADropAddsTheFirstImageFileAndNoDocument)
{
    auto* card = new SubjectCard(context(), inputs(), window);
    card->handleDrop({temp.filePath(QStringLiteral("notiz.txt"))});
    settleAll();
    EXPECT_TRUE(refs().empty());
    // Of three pictures in one drop only one is stored. As the first reference of the subject it
    // also becomes the main picture.
    card->handleDrop({pngFile("a.png", Qt::red), pngFile("b.png", Qt::green), pngFile("c.png", Qt::blue)});
    settleAll();
    ASSERT_EQ(refs().size(), 1u);
    settleAll();
    ASSERT_EQ(card->gallery()->thumbs().size(), 1);
    EXPECT_TRUE(card->gallery()->thumbs()[0]->isPrimary());
}

TEST_F(SubjectRefsTest, ALockedBookTakesNoReferenceFromTheCard)
{
    lock();
    auto* card = new SubjectCard(context(), inputs(), window);
    EXPECT_FALSE(card->pasteButton()->isEnabled());
    EXPECT_FALSE(card->generateButton()->isEnabled());
    EXPECT_FALSE(card->gallery()->addTile()->isEnabled());
    EXPECT_FALSE(card->dropZone()->options().acceptsImages());
    // Calls the handler directly, past the drop zone that is already switched off, so the lock
    // must hold here as well.
    card->handleDrop({pngFile("a.png")});
    settleAll();
    EXPECT_TRUE(refs().empty());
}

TEST_F(SubjectRefsTest, DraggingTheFirstBehindTheThirdStoresTheNewOrder)
{
    addRefs(3);
    const std::vector<ReferenceImage> before = refs();
    ReferenceGallery gallery(context(), QStringLiteral("character"), mia.id, window);
    settleAll();
    ASSERT_EQ(gallery.thumbs().size(), 3);
    // With the order A, B, C, moving 0 to 2 gives B, C, A. The checks compare ids in the store and
    // then in the gallery, since both have to follow.
    await(gallery.moveReference(0, 2));
    settleAll();
    const std::vector<ReferenceImage> after = refs();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].id, before[1].id);
    EXPECT_EQ(after[1].id, before[2].id);
    EXPECT_EQ(after[2].id, before[0].id);
    EXPECT_EQ(gallery.thumbs().at(2)->reference().id, before[0].id);
}

TEST_F(SubjectRefsTest, AFurtherEntryWithTheKeyOfAnOwnValueNeverRuns)
{
    SubjectCardInputs in = inputs();
    int edits = 0, extra = 0, turnaround = 0;
    // The first extra entry reuses the key of the card's own edit entry; the second has a key the
    // card does not handle itself.
    in.extraEntries = {{QStringLiteral("edit"), QStringLiteral("x")},
                       {QStringLiteral("turnaround"), QStringLiteral("Turnaround-Blatt erzeugen")}};
    SubjectCard card(context(), in, window);
    QObject::connect(&card, &SubjectCard::editRequested, [&] { ++edits; });
    QObject::connect(&card, &SubjectCard::entryChosen, [&](const QString& key) {
        ++(key == QLatin1String("turnaround") ? turnaround : extra);
    });
    // The card's own meaning wins: edit raises editRequested once and entryChosen not at all,
    // although the menu lists the key twice. The turnaround key is passed on through entryChosen.
    card.runMenuValue(QStringLiteral("edit"));
    card.runMenuValue(QStringLiteral("turnaround"));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(turnaround, 1);
    EXPECT_EQ(card.menuValues(), (QStringList{"edit", "duplicate", "edit", "turnaround", "delete"}));
}

TEST_F(SubjectRefsTest, LightboxClampsTheStartAndTakesTheFirstAsMainWithoutAPrimary)
{
    addRefs(3);
    std::vector<ReferenceImage> list = refs();
    // Clears the flag only in this copy; the stored references keep their main picture. The
    // lightbox works on the list it is given.
    for (ReferenceImage& r : list)
        r.isPrimary = false;
    // Start index 7 is beyond three pictures and is clamped to the last index, 2.
    auto* box = showReferenceLightbox(window, context(), QStringLiteral("character"), list, 7);
    EXPECT_EQ(box->index(), 2);
    EXPECT_EQ(box->counterText(), QStringLiteral("Bild 3 / 3"));
    EXPECT_TRUE(box->nextButton()->isHidden());
    EXPECT_FALSE(box->previousButton()->isHidden());
    // Moving past the end stays on the last picture and does not wrap round to the first.
    box->move(+1);
    EXPECT_EQ(box->index(), 2);
    box->move(-2);
    // No picture is flagged, so the first one counts as the main picture. The button to make it so
    // is off because there is nothing to change.
    EXPECT_EQ(box->counterText(), QStringLiteral("Bild 1 / 3 · Hauptbild"));
    EXPECT_TRUE(box->previousButton()->isHidden());
    EXPECT_FALSE(box->primaryButton()->isEnabled());
    box->closeBox();
}

TEST_F(SubjectRefsTest, LightboxEditAppendsTheResultAndShowsIt)
{
    addRefs(4);
    auto* box = showReferenceLightbox(window, context(), QStringLiteral("character"), refs(), 1);
    // An instruction of spaces counts as empty, so applyEdit() ends before the prompt dialog and
    // costs no image call.
    box->instructionBar()->setText(QStringLiteral("   "));
    await(box->applyEdit());
    EXPECT_EQ(promptDialogs, 0);
    box->instructionBar()->setText(QStringLiteral("rote Mütze"));
    await(box->applyEdit());
    settleAll();
    EXPECT_EQ(promptDialogs, 1);
    EXPECT_EQ(lastTitle, QStringLiteral("Referenzbild bearbeiten"));
    // The result is added behind the four existing pictures and shown at once: the index jumps
    // from 1 to 4.
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(box->index(), 4);
    // "Bild 5 / 5" is ten characters long, so the cut removes a possible suffix such as the main
    // picture mark.
    EXPECT_EQ(box->counterText().left(10), QStringLiteral("Bild 5 / 5"));
    EXPECT_TRUE(box->instructionBar()->text().isEmpty());
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("edit"));
    box->closeBox();
}

TEST_F(SubjectRefsTest, DeletingTheLastOfThreeShowsTheNewLastAndTheOnlyOneCloses)
{
    addRefs(3);
    // A QPointer turns null when the lightbox is deleted, so it can be tested after the box has
    // closed.
    QPointer<ReferenceLightbox> box = showReferenceLightbox(window, context(), QStringLiteral("character"), refs(), 2);
    await(box->deleteShown());
    settleAll();
    EXPECT_EQ(refs().size(), 2u);
    // The shown index 2 no longer exists with two pictures left, so the view falls back to the new
    // last one.
    EXPECT_EQ(box->counterText().left(10), QStringLiteral("Bild 2 / 2"));
    EXPECT_EQ(snackText(), QStringLiteral("Referenzbild gelöscht."));
    box->closeBox();
    settleAll();

    // The lightbox gets one picture although the store holds two. Deleting it empties the box's
    // own list, which closes it, and one reference remains in the book.
    std::vector<ReferenceImage> one{refs().front()};
    QPointer<ReferenceLightbox> single = showReferenceLightbox(window, context(), QStringLiteral("character"), one, 0);
    await(single->deleteShown());
    settleAll();
    // The box may already be deleted or still be closing; the pointer is tested first because
    // isClosing() needs a living object.
    EXPECT_TRUE(!single || single->isClosing());
    EXPECT_EQ(refs().size(), 1u);
}

TEST_F(SubjectRefsTest, ALockedBookKeepsTheReferenceAndOffersNoDelete)
{
    // The reference has to be added before the lock, since a locked book takes none.
    addRefs(1);
    lock();
    auto* box = showReferenceLightbox(window, context(), QStringLiteral("character"), refs(), 0);
    EXPECT_FALSE(box->deleteButton()->isEnabled());
    // The scripted answer would agree to archive, so the false result comes from the lock and not
    // from a refusal.
    deleteAnswer = DeleteReferenceAnswer::archive;
    EXPECT_FALSE(await(confirmDeleteReference(window, *book, QStringLiteral("character"), refs().front(),
                                              context().hooks.askDelete))
                     .result());
    settleAll();
    EXPECT_EQ(refs().size(), 1u);
    box->closeBox();
}

TEST_F(SubjectRefsTest, ArchivingPutsTheCopyIntoTheTrayBeforeDeleting)
{
    addRefs(1);
    deleteAnswer = DeleteReferenceAnswer::archive;
    // The tray is loaded first, so the size checked later describes the real list with exactly the
    // archived copy.
    await(book->tray().ensureAssetsLoaded());
    EXPECT_TRUE(await(confirmDeleteReference(window, *book, QStringLiteral("character"), refs().front(),
                                             context().hooks.askDelete))
                    .result());
    settleAll();
    EXPECT_TRUE(refs().empty());
    ASSERT_EQ(book->tray().assets().size(), 1u);
    EXPECT_EQ(book->tray().assets().front().title, QStringLiteral("Referenzbild: Mia"));
    EXPECT_EQ(snackText(), QStringLiteral("Referenzbild in die Ablage verschoben."));
}

TEST_F(SubjectRefsTest, ATickedSheetFollowsTheReferenceThenTheOffer)
{
    // The offer is about scenes that have a picture and use the subject, so the scene gets a
    // picture here and its link to Mia on the next line.
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), FakeImageGenerator::png(20, 20), QStringLiteral("paste")));
    await(book->sceneList().toggleSceneRef(sceneId(0), QStringLiteral("character"), mia.id));
    settleAll();
    tickTurnaround = true;
    auto* card = new SubjectCard(context(), inputs(), window);
    await(requestCharacterReference(card, context(), *book->subjects().characterById(mia.id)));
    settleAll();
    EXPECT_EQ(lastTitle, QStringLiteral("Referenzbild für Mia"));
    // The first call draws the reference and the second edits it into the sheet. The offer comes
    // once for the whole request and not once per picture.
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("generate"));
    EXPECT_EQ(images.calls()[1].kind, QStringLiteral("edit"));
    EXPECT_EQ(images.calls()[1].size, QStringLiteral("1536x1024"));
    ASSERT_EQ(offers.size(), 1);
    EXPECT_TRUE(offers[0].contains(QStringLiteral("1 damit verbundenes Szenenbild")));
}

TEST_F(SubjectRefsTest, CancelAbortsTheReferenceRequestAndFreesTheSubjectAtOnce)
{
    // The real image service over a stand-in that never answers the first request.
    StallingImageApi api;
    // The book takes its generator when it is opened, so it has to be closed and opened again for
    // the replacement to apply.
    await(book->dispose());
    imageGenerator = &api.images;
    open(bookId);
    auto* card = new SubjectCard(context(), inputs(), window);
    card->show();
    const QString cancel = uiTexts(card).sharedCancel();
    QFuture<void> first = requestCharacterReference(card, context(), *book->subjects().characterById(mia.id));
    // Waits until the request has reached the server, so that the cancel hits a running transfer
    // and not one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return api.server.requests().size() == 1; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(book->references().isGeneratingRef(mia.id));
    ASSERT_EQ(card->generateButton()->toolTip(), cancel) << "the card offers to cancel";
    // While a picture is being drawn, the generate button acts as the cancel button.
    card->generateButton()->click();

    // Free at once, before anything came back.
    EXPECT_FALSE(book->references().isGeneratingRef(mia.id));
    QCoreApplication::processEvents();
    EXPECT_NE(card->generateButton()->toolTip(), cancel);
    // The connection is closed, not left to run into its time-out.
    EXPECT_TRUE(spinUntil([&] { return api.server.closedByClient > 0; }));
    ASSERT_TRUE(spinUntilFinished(first));
    // A cancelled request finishes normally, so callers need no handling for an exception in this
    // case.
    EXPECT_NO_THROW(first.waitForFinished());
    settleAll();
    EXPECT_TRUE(repo.loadReferenceImages(mia.id).empty());
    EXPECT_EQ(snackText(), QString()) << "a cancel is no failure";

    // The next one runs and is stored.
    api.server.stall = false;
    QFuture<void> second = requestCharacterReference(card, context(), *book->subjects().characterById(mia.id));
    ASSERT_TRUE(spinUntilFinished(second));
    settleAll();
    EXPECT_EQ(api.server.requests().size(), 2);
    EXPECT_EQ(refs().size(), 1u);
    // The window and the book are released by hand while the local api, which the book's generator
    // belongs to, still exists. Left to the fixture, that would happen after api is gone. The null
    // pointer tells TearDown() that nothing is left to delete.
    delete window;
    window = nullptr;
    await(book->dispose());
    book.reset();
}

TEST_F(SubjectRefsTest, AFailedRequestRetriesTheSamePromptWithoutTheDialog)
{
    // Scripts a failure for the first call; the repeated call then succeeds and stores a picture.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("kaputt")));
    auto* card = new SubjectCard(context(), inputs(), window);
    await(requestCharacterReference(card, context(), *book->subjects().characterById(mia.id)));
    settleAll();
    ASSERT_EQ(images.calls().size(), 1u);
    const SnackBarView* snack = nullptr;
    for (const SnackBarView* v : window->findChildren<SnackBarView*>())
        snack = v;
    ASSERT_TRUE(snack);
    ASSERT_TRUE(snack->actionButton());
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Wiederholen"));
    snack->actionButton()->click();
    settleAll();
    settleAll();
    ASSERT_EQ(images.calls().size(), 2u);
    // The retry sends the text that was already confirmed, so the dialog count stays at 1 while
    // the generator has been called twice.
    EXPECT_EQ(images.calls()[1].prompt, images.calls()[0].prompt);
    EXPECT_EQ(promptDialogs, 1);
    EXPECT_EQ(refs().size(), 1u);
}

TEST_F(SubjectRefsTest, TheListsCardsDrawReferencesAndOfferTheSheetOnceAMainImageExists)
{
    SubjectListEnv env;
    env.prefs = &prefs;
    env.hooks = context().hooks;
    auto* list = new SubjectList(*book, QStringLiteral("character"), env, window);
    list->resize(800, 600);
    list->show();
    SubjectCard* card = list->card(mia.id);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->gallery(), nullptr) << "the list shows the full card with its gallery";
    EXPECT_FALSE(card->menuValues().contains(QStringLiteral("turnaround"))) << "no main image yet";
    EXPECT_TRUE(card->generateButton()->isEnabled());
    card->generateButton()->click();
    settleAll();
    settleAll();
    EXPECT_EQ(promptDialogs, 1);
    ASSERT_EQ(refs().size(), 1u);
    // The card is looked up again after each change, because the list may have replaced it and the
    // old pointer would then be invalid.
    card = list->card(mia.id);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->gallery()->thumbs().size(), 1);
    // The turnaround entry is new: the sheet is made by editing the main picture, which exists
    // only since the generation above.
    EXPECT_EQ(card->menuValues(), (QStringList{QStringLiteral("edit"), QStringLiteral("duplicate"),
                                               QStringLiteral("protagonist"), QStringLiteral("turnaround"),
                                               QStringLiteral("delete")}));
    card->runMenuValue(QStringLiteral("turnaround"));
    settleAll();
    settleAll();
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].kind, QStringLiteral("edit")) << "the sheet is drawn from the main image";

    lock();
    settleAll();
    card = list->card(mia.id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->pasteButton()->isEnabled());
    EXPECT_FALSE(card->generateButton()->isEnabled());
    EXPECT_FALSE(card->gallery()->addTile()->isEnabled());
    EXPECT_FALSE(card->gallery()->thumbs()[0]->starButton()->isEnabled());
}

TEST_F(SubjectRefsTest, OfferStoresTheTickedBoxWhateverTheAnswer)
{
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), FakeImageGenerator::png(20, 20), QStringLiteral("paste")));
    await(book->sceneList().toggleSceneRef(sceneId(0), QStringLiteral("character"), mia.id));
    settleAll();
    int asked = 0;
    // Ticks the box and still declines, which separates storing the setting from accepting the
    // offer.
    const auto ask = [&asked](RegenerateOfferDialog& d) {
        ++asked;
        d.setDontShowAgain(true);
        d.reject();
    };
    await(offerRegenerateScenesForSubject(window, *book, &prefs, QStringLiteral("character"), mia.name, mia.id, ask));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(prefs.flag(QLatin1String(kRegenOfferDisabledKey), false));
    // The stored flag ends this second call before the question, so the counter stays at 1.
    await(offerRegenerateScenesForSubject(window, *book, &prefs, QStringLiteral("character"), mia.name, mia.id, ask));
    EXPECT_EQ(asked, 1);
}

TEST_F(SubjectRefsTest, CardWithGalleryShot)
{
    uicheck::ThemeScope look;
    addRefs(3);
    window->resize(700, 320);
    auto* card = new SubjectCard(context(), inputs(), window);
    // A width of 660 is enough for the wide layout checked below.
    card->setGeometry(10, 10, 660, 290);
    card->show();
    settleAll();
    // Waits for the thumbnails in the cache; the event pass after it lets the widgets take them
    // over before the shot.
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(card->gallery()->thumbs().size(), 3);
    EXPECT_TRUE(card->isWide());
    EXPECT_EQ(card->usageLabel()->text(), QStringLiteral("In Szene 1, 3"));
    saveWidgetShot(*window, "subject_card_gallery");
    uicheck::expectUiClean(*window, "subject_card_gallery");
}
