/*
 * Exercises the front and back cover cards of the book editor against a real book state, an
 * in-memory settings database and a scripted image service. A test sets answer fields on the
 * fixture, opens a book, makes a card and calls its actions. The card then puts its questions to
 * the scripted answers, which read those fields and note what was asked. After the returned future
 * finishes and the event queue is settled, the test compares the stored book, the image calls and
 * the snack text. A card refers to the open book, so the book must be opened before a card is
 * made, and the card dropped before the book is disposed.
 */
#include "screens/book_editor/back_cover_card.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/book_editor/cover_card.h"

#include "data/app_database.h"
#include "providers/book_editor/book_editor_asset_fixture.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_ai_access.h"
#include "support/stalling_image_api.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/action_bar.h"
#include "widgets/asset_image_timeline.h"
#include "widgets/asset_subjects_panel.h"
#include "widgets/fade_in_image.h"
#include "widgets/image_drop_zone.h"
#include "widgets/image_info_badge.h"
#include "widgets/navigation/route_registration.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both access objects live at namespace scope because the environment keeps a bare pointer to one
// of them, which must stay valid for as long as a card may ask.
const FakeAiAccess coverCardTestAccess{true, true};
const FakeAiAccess coverCardNoAccess{false, false};

// One prompt dialog as the card requested it. The options are kept whole so that a test can still
// call the composer or look at the reference choices after the question was answered.
struct CoverPromptAsked {
    QString title;
    QString prompt;
    PromptDialogOptions options;
};

/// The dialog of type `D` open over `owner`, if any.
template <class D>
D* shownDialog(QWidget* owner)
{
    // The search covers all descendants. A dialog that was closed but not yet deleted is still a
    // child, so the visibility check is what tells the current one from an earlier one of the same
    // type.
    for (D* d : owner->findChildren<D*>())
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace

/// The cover cards over a real book state with the scripted image service;
/// every dialog is answered by the test.
class CoverCardTest : public BookEditorAssetFixture {
protected:
    /// Every question of the cards, answered from the fixture's fields.
    class ScriptedQuestions final : public CoverCardQuestions, public CoverVariantQuestions {
    public:
        // Runs while the fixture is still being constructed and the answer fields further down do
        // not exist yet, so it may store the reference but must not read through it.
        explicit ScriptedQuestions(CoverCardTest& test) : t(test) {}
        // With no answer set, the offered prompt comes back unchanged, as if the user had
        // confirmed it as it stood. This fake therefore has no way to cancel; a test that sets an
        // answer gets exactly that text back.
        std::optional<QString> prompt(QWidget*, const QString& prompt, const QString& title,
                                      PromptDialogOptions o) override
        {
            // The options are moved out here, so they must not be used after this line. The prompt
            // is copied because the next line may still return it.
            t.asked.push_back({title, prompt, std::move(o)});
            return t.promptAnswer ? t.promptAnswer : std::optional<QString>(prompt);
        }
        // Agrees to every confirmation and keeps the title, which lets a test prove both that a
        // question came up and that none did.
        bool confirm(QWidget*, const QString&, const QString& title, const ConfirmOptions&) override
        {
            t.confirmations << title;
            return true;
        }
        // The count shows whether the file dialog was reached at all, which the returned path
        // alone could not tell.
        QString pickImageFile(QWidget*, const QString&) override
        {
            ++t.filePicks;
            return t.pickedFile;
        }
        QImage readClipboard() override { return t.clipboard; }
        std::optional<int> askVariantCount(QWidget*) override { return t.variantCount; }
        // Notes the candidate files before answering, so they can be checked even when the answer
        // is to pick none.
        std::optional<int> pickCandidate(QWidget*, const QStringList& files) override
        {
            t.offered = files;
            return t.pickIndex;
        }

    private:
        CoverCardTest& t;
    };
    /// The AI text tools with fixed answers, counted.
    class ScriptedTools final : public CoverCardTools {
    public:
        explicit ScriptedTools(CoverCardTest& test) : t(test) {}
        // The future is finished when it is returned, so the flow waits on nothing here and a test
        // sees the suggestion count as soon as the call was made.
        QFuture<QString> suggestCoverPrompt(ColorMode, BookLanguage, const QString&, const QString&, bool) override
        {
            ++t.suggestions;
            return QtFuture::makeReadyFuture(QStringLiteral("Ein Drache über dem Meer"));
        }
        QFuture<QString> suggestBackCoverPrompt(ColorMode, BookLanguage, const QString&, const QString&,
                                                bool) override
        {
            ++t.suggestions;
            return QtFuture::makeReadyFuture(QStringLiteral("Ein ruhiger Wald am Abend"));
        }
        // The spaces around the sentence are deliberate test data. The tests search for the bare
        // sentence inside the prompt and so do not depend on the padding.
        QFuture<QString> summarizeBlurb(BookLanguage, const QString&, const QString&) override
        {
            ++t.blurbs;
            return QtFuture::makeReadyFuture(QStringLiteral("  Ein kleiner Bär sucht den Mond.  "));
        }
        // An empty list means that no issue was found, so this check adds nothing to the flows
        // under test.
        QFuture<QList<AnatomyIssue>> checkAnatomy(const QByteArray&, const QString&) override
        {
            return QtFuture::makeReadyFuture(QList<AnatomyIssue>());
        }

    private:
        CoverCardTest& t;
    };

    // Fills the whole environment before any card exists. A test that needs a different entry
    // changes it before it calls makeCover() or makeBack().
    void SetUp() override
    {
        prefs.load(QString());
        settings.bindManagedAi([] { return std::optional<bool>(true); });
        new AiAccessScope(coverCardTestAccess, &window);
        // The timer source is set on the class and not on one host, so it outlasts this fixture
        // unless TearDown() takes it back.
        SnackHost::setTimerSource(&timers);
        window.resize(900, 900);
        // A child widget counts as visible only when its ancestors are shown, so the window has to
        // be up before the cards are.
        window.show();
        env.prefs = &prefs;
        env.settings = &settings;
        env.access = &coverCardTestAccess;
        env.questions = &questions;
        env.variantQuestions = &questions;
        env.tools = std::make_shared<ScriptedTools>(*this);
        // The result tells the card whether the layout screen wants a picture drawn next. False
        // ends the flow there; the test that needs the other branch registers its own route.
        const auto design = [this](QWidget*, BookEditorProvider&, bool) {
            ++designs;
            return QtFuture::makeReadyFuture(false);
        };
        registerRoute<CoverDesignRoute>(env.navigator, design);
        registerRoute<BackCoverDesignRoute>(env.navigator, design);
        registerRoute<SpineDesignRoute>(env.navigator, [this](QWidget*, BookEditorProvider&) { ++designs; });
    }
    // The cards go first, while the book and the window they refer to still exist. The timer
    // pointer is cleared last because it leads into this fixture, which is about to be destroyed.
    void TearDown() override
    {
        cover.reset();
        back.reset();
        SnackHost::setTimerSource(nullptr);
    }

    /// A book with a current cover and back-cover picture.
    QString bookWithPictures(bool locked)
    {
        // The two pictures are stored first because the change below needs their file names. The
        // lock is set in that same change, after everything that has to be written. The caller
        // gets an id and still has to open the book.
        const QString id = createBook();
        const AssetImageVersion front =
            repo.addAssetImageVersion(id, QStringLiteral("cover"), FakeImageGenerator::png(64, 64, Qt::red), "generate");
        const AssetImageVersion rear =
            repo.addAssetImageVersion(id, QStringLiteral("back"), FakeImageGenerator::png(64, 64, Qt::blue), "generate");
        changeBook(id, [&](Project& p) {
            p.coverImageFile = front.fileName;
            p.backCoverImageFile = rear.fileName;
            p.locked = locked;
        });
        return id;
    }
    // Needs an open book, since it is dereferenced here. The fixture owns the card, and the
    // returned pointer is valid until the next makeCover() or a reset of the member.
    CoverCard* makeCover(bool expand = true)
    {
        cover = std::make_unique<CoverCard>(*book, env, &window);
        cover->resize(760, 420);
        cover->show();
        // The open state is remembered in the preferences, which all cards of one test share. A
        // second card may thus start open, and a toggle without this check would close it.
        if (expand && !cover->card()->isExpanded())
            cover->card()->toggle();
        QApplication::processEvents();
        return cover.get();
    }
    // The counterpart of makeCover() with its own member, so a test can hold one card of each kind
    // at the same time.
    BackCoverCard* makeBack(bool expand = true)
    {
        back = std::make_unique<BackCoverCard>(*book, env, &window);
        back->resize(760, 420);
        back->show();
        if (expand && !back->card()->isExpanded())
            back->card()->toggle();
        QApplication::processEvents();
        return back.get();
    }
    // Drains twice so that work queued during the first round gets its turn too, then lets the
    // widgets handle the events that came of it. Call it before reading stored data or widget
    // state after an action.
    void settle()
    {
        drain();
        drain();
        QApplication::processEvents();
    }
    // Returns an empty string when no snack bar is showing, which is how a test proves that
    // nothing was reported.
    QString snackText()
    {
        SnackBarView* v = SnackHost::of(&window)->current();
        return v ? v->message() : QString();
    }

    // Each of these four is built on the ones above it. Members are constructed in declaration
    // order and destroyed in reverse, so moving one up would hand out a reference to something not
    // yet built.
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settingsService{*settingsDb, store};
    SettingsProvider settings{settingsService};
    LayoutPrefs prefs;
    QWidget window;
    CoverCardEnv env;
    ScriptedQuestions questions{*this};
    // The cards have the window as parent and a unique_ptr as owner. Declared after the window,
    // they are deleted before it and leave its child list in time; the other way round both would
    // delete them.
    std::unique_ptr<CoverCard> cover;
    std::unique_ptr<BackCoverCard> back;

    std::vector<CoverPromptAsked> asked;
    // Unset means that the offered prompt is accepted as it is.
    std::optional<QString> promptAnswer;
    QStringList confirmations;
    // By default three candidates are drawn and index 1, the second, is picked. Clearing either
    // value stands for closing that dialog.
    std::optional<int> variantCount = 3;
    std::optional<int> pickIndex = 1;
    QStringList offered;
    int filePicks = 0;
    QString pickedFile;
    QImage clipboard;
    int suggestions = 0;
    int blurbs = 0;
    int designs = 0;
};

// Starts closed to show that the summary works without a body, then opens, closes and reopens the
// card and compares the body pointer.
TEST_F(CoverCardTest, TheBodyIsBuiltOnlyOnFirstExpandAndTheOpenStateIsRemembered)
{
    openBook();
    CoverCard* card = makeCover(false);
    EXPECT_FALSE(card->card()->isExpanded());
    EXPECT_EQ(card->card()->body(), nullptr);
    EXPECT_EQ(card->timeline(), nullptr);
    EXPECT_EQ(card->preview(), nullptr);
    EXPECT_EQ(card->summaryText(), QStringLiteral("Kein Cover gesetzt"));

    card->card()->toggle();
    QApplication::processEvents();
    ASSERT_NE(card->body(), nullptr);
    ASSERT_NE(card->timeline(), nullptr);
    ASSERT_NE(card->subjectsPanel(), nullptr);
    EXPECT_EQ(card->timeline()->slot(), QStringLiteral("cover"));
    EXPECT_EQ(card->preview()->size(), QSize(132, 132));
    // The fallback passed is false, so true can only come from a value the card has saved.
    EXPECT_TRUE(prefs.flag(QStringLiteral("editor.coverExpanded"), false));
    QWidget* built = card->body();
    card->card()->toggle();
    card->card()->toggle();
    EXPECT_EQ(card->body(), built) << "the body is kept, not made again";

    // The cover card is open again at this point, so the false flag below proves that each side
    // remembers its state under its own key.
    BackCoverCard* rear = makeBack(false);
    EXPECT_EQ(rear->body(), nullptr);
    EXPECT_FALSE(prefs.flag(QStringLiteral("editor.backCoverExpanded"), false));
    rear->card()->toggle();
    ASSERT_NE(rear->timeline(), nullptr);
    EXPECT_EQ(rear->timeline()->slot(), QStringLiteral("back"));
}

// Runs one table against a locked and an unlocked book, then calls the flows directly on a locked
// one, where no greyed-out button stands in the way.
TEST_F(CoverCardTest, ALockedBookDisablesEveryActionThatMakesImportsOrEditsAPicture)
{
    struct Case {
        bool locked;
        const char* key;
        bool enabled;
    };
    // Eleven rows describe the locked book and nine the open one. Copy and saveAs appear only
    // among the locked rows, because the point there is that they survive the lock.
    const Case cases[] = {
        {true, "generate", false}, {true, "fromStory", false}, {true, "edit", false},   {true, "layout", false},
        {true, "spine", false},    {true, "variants", false},  {true, "pick", false},   {true, "paste", false},
        {true, "anatomy", false},  {true, "copy", true},       {true, "saveAs", true},  {false, "generate", true},
        {false, "fromStory", true}, {false, "edit", true},     {false, "layout", true}, {false, "spine", true},
        {false, "variants", true}, {false, "pick", true},      {false, "paste", true},  {false, "anatomy", true},
    };
    for (const bool locked : {true, false}) {
        // The order matters: the cards refer to the book, so they go before it is disposed, and
        // disposal is awaited before the object is dropped. No book is open on the first pass,
        // hence the null check.
        cover.reset();
        back.reset();
        if (book)
            await(book->dispose());
        book.reset();
        open(bookWithPictures(locked));
        CoverCard* card = makeCover();
        BackCoverCard* rear = makeBack();
        for (const Case& c : cases) {
            if (c.locked != locked)
                continue;
            const std::optional<CoverCardAction> a = card->action(QString::fromLatin1(c.key));
            ASSERT_TRUE(a) << c.key;
            EXPECT_EQ(a->enabled, c.enabled) << c.key << (locked ? " locked" : " open");
            // Spine and variants are looked up on the cover card alone; the other seven keys that
            // change with the lock, and copy and saveAs, are checked on both sides.
            if (QString::fromLatin1(c.key) != QLatin1String("spine") &&
                QString::fromLatin1(c.key) != QLatin1String("variants")) {
                const std::optional<CoverCardAction> b = rear->action(QString::fromLatin1(c.key));
                ASSERT_TRUE(b) << c.key;
                EXPECT_EQ(b->enabled, c.enabled) << "back " << c.key;
            }
        }
        EXPECT_EQ(card->mainButton()->isEnabled(), !locked);
        // Dropping and pasting bring a picture in and follow the lock, while copying takes one out
        // and does not.
        EXPECT_EQ(card->dropZone()->options().acceptsImages(), !locked);
        EXPECT_EQ(card->dropZone()->options().paste, !locked);
        EXPECT_TRUE(card->dropZone()->options().copy) << "copying out stays possible";
        // The overflow menu greys out the same entries.
        for (QAction* entry : card->actionBar()->overflowMenu()->actions())
            if (entry->text() == QStringLiteral("Datei wählen") || entry->text() == QStringLiteral("Varianten"))
                EXPECT_EQ(entry->isEnabled(), !locked) << entry->text().toStdString();
    }

    // Nothing runs behind a disabled action on a locked book either.
    cover.reset();
    back.reset();
    await(book->dispose());
    book.reset();
    open(bookWithPictures(true));
    CoverCard* card = makeCover();
    // A real, readable image, so an import that slipped past the lock would have something to
    // store and would show up below.
    pickedFile = writeFile(QStringLiteral("neu.png"), FakeImageGenerator::png(32, 32, Qt::green));
    const std::optional<QString> before = book->project().coverImageFile;
    card->trigger(QStringLiteral("pick"));
    // These calls skip the action's enabled state, so each flow has to turn the locked book away
    // by itself.
    await(card->pickFile());
    await(card->generate());
    await(card->variants());
    card->dropZone()->handleDrop({pickedFile});
    settle();
    // Together these four cover every way through: no file dialog, no prompt question, no image
    // request and no changed cover.
    EXPECT_EQ(filePicks, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(images.calls().empty());
    EXPECT_EQ(book->project().coverImageFile, before);
}

// Follows the full path: prompt question, count, one image request per candidate, the grid, then
// storing the picked picture together with its prompt.
TEST_F(CoverCardTest, VariantsAreGeneratedOneByOneAndThePickedOneBecomesTheCover)
{
    openBook();
    CoverCard* card = makeCover();
    promptAnswer = QStringLiteral("Ein Drache über dem Meer");
    variantCount = 3;
    pickIndex = 1;
    await(card->variants());
    settle();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Cover-Varianten"));
    EXPECT_EQ(asked[0].options.confirmLabel, QStringLiteral("Weiter"));
    EXPECT_EQ(asked[0].options.excludedReferences, nullptr) << "no reference choices for candidates";
    ASSERT_EQ(images.calls().size(), 3u);
    // Checked with contains because the text sent may hold more than what the user typed.
    for (const FakeImageGenerator::Call& call : images.calls())
        EXPECT_TRUE(call.prompt.contains(QStringLiteral("Ein Drache über dem Meer"))) << call.prompt.toStdString();
    ASSERT_EQ(offered.size(), 3);
    const Project stored = storedBook();
    ASSERT_TRUE(stored.coverImageFile);
    EXPECT_EQ(stored.coverPrompt, QStringLiteral("Ein Drache über dem Meer"));
    EXPECT_EQ(card->summaryText(), QStringLiteral("Cover gesetzt"));
}

// The pictures are drawn before the grid opens, so cancelling there still costs three requests,
// but neither the cover nor the prompt is stored.
TEST_F(CoverCardTest, CancellingTheCandidateGridLeavesTheCoverUnchanged)
{
    open(bookWithPictures(false));
    const std::optional<QString> before = storedBook().coverImageFile;
    CoverCard* card = makeCover();
    promptAnswer = QStringLiteral("Ein Schloss");
    pickIndex = std::nullopt;
    await(card->variants());
    settle();
    EXPECT_EQ(images.calls().size(), 3u);
    EXPECT_EQ(offered.size(), 3);
    EXPECT_EQ(storedBook().coverImageFile, before);
    EXPECT_EQ(storedBook().coverPrompt, QString());

    // Closing "Wie viele Varianten?" draws nothing.
    variantCount = std::nullopt;
    // The total is still three from the first run, so this second run sent no request.
    await(card->variants());
    EXPECT_EQ(images.calls().size(), 3u);
}

TEST_F(CoverCardTest, TheOwnCountAndCandidateDialogsAnswerOnceTheyClose)
{
    open(bookWithPictures(false));
    const std::optional<QString> before = storedBook().coverImageFile;
    // Without scripted variant questions the card falls back to its own two dialogs, which the
    // test then works by hand. This has to be set before the card is made.
    env.variantQuestions = nullptr;
    CoverCard* card = makeCover();
    promptAnswer = QStringLiteral("Ein Schloss");

    // Escape on "Wie viele Varianten?" draws nothing.
    QFuture<void> escaped = card->variants();
    // The dialog does not block: variants() returns with the question open, and the future stays
    // unfinished until the dialog is answered or closed.
    auto* count = shownDialog<CoverVariantCountDialog>(card);
    ASSERT_NE(count, nullptr) << "the count question is open once the call returned";
    EXPECT_FALSE(escaped.isFinished());
    count->reject();
    await(escaped);
    settle();
    EXPECT_EQ(images.calls().size(), 0u);

    QFuture<void> run = card->variants();
    count = shownDialog<CoverVariantCountDialog>(card);
    ASSERT_NE(count, nullptr);
    // The first button stands for two pictures, which the request and tile counts below confirm.
    count->countButtons()[0]->click();
    CoverCandidateDialog* grid = nullptr;
    // The predicate also stores the dialog it finds. The loop has to run meanwhile, as the grid
    // appears only after both pictures are drawn.
    ASSERT_TRUE(pumpUntil([&] { return (grid = shownDialog<CoverCandidateDialog>(card)) != nullptr; }));
    EXPECT_EQ(images.calls().size(), 2u);
    ASSERT_EQ(grid->tiles().size(), 2);
    EXPECT_EQ(storedBook().coverImageFile, before) << "nothing changes before the pick";
    static_cast<QPushButton*>(grid->tiles()[1])->click();
    await(run);
    settle();
    EXPECT_NE(storedBook().coverImageFile, before);
    EXPECT_EQ(storedBook().coverPrompt, QStringLiteral("Ein Schloss"));
}

// Uses the dialog by itself, without a card or an open book, to pin down its layout and its
// result.
TEST_F(CoverCardTest, TheCandidateGridShowsTwoColumnsAndATapPicks)
{
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << writeFile(QStringLiteral("kandidat%1.png").arg(i), FakeImageGenerator::png(40, 40, Qt::yellow));
    CoverCandidateDialog dialog(files, &window);
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(dialog.tiles().size(), 3);
    EXPECT_EQ(dialog.width(), 560);
    // Three files in two columns: tiles 0 and 1 share a row, with 1 to the right, and tile 2
    // starts the next row below tile 0.
    EXPECT_EQ(dialog.tiles()[0]->y(), dialog.tiles()[1]->y());
    EXPECT_GT(dialog.tiles()[1]->x(), dialog.tiles()[0]->x());
    EXPECT_GT(dialog.tiles()[2]->y(), dialog.tiles()[0]->y());
    EXPECT_EQ(dialog.tiles()[2]->property("candidateFile").toString(), files[2]);
    static_cast<QPushButton*>(dialog.tiles()[2])->click();
    EXPECT_EQ(dialog.picked(), 2);

    // Leaving through the cancel button yields an empty optional, which is distinct from index 0.
    CoverCandidateDialog cancelled(files, &window);
    cancelled.cancelButton()->click();
    EXPECT_FALSE(cancelled.picked());
}

// The blurb is made up for this one run: it has to reach the dialog, its composer and the image
// request, but neither the stored book nor the one in memory.
TEST_F(CoverCardTest, TheStoryBlurbShapesTheBackPromptButIsNeverStored)
{
    const QString id = createBook();
    // These four settings together call for a blurb: the text belongs in the picture, the layout
    // has a cell for it, and neither a summary nor a back text exists that could fill it.
    changeBook(id, [](Project& p) {
        p.backCoverTextInImage = true;
        p.backCoverBlurbCell = 4;
        p.summary.clear();
        p.backCoverText.clear();
    });
    open(id);
    BackCoverCard* rear = makeBack();
    await(rear->fromStory());
    settle();

    EXPECT_EQ(blurbs, 1);
    EXPECT_EQ(suggestions, 1);
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0], QStringLiteral("Rückseite aus der Geschichte erzeugen?"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Rückseite aus Geschichte"));
    // The suggested scene comes first and the instruction about the text follows it, so the start
    // of the prompt shows both parts in order.
    EXPECT_TRUE(asked[0].prompt.startsWith(QStringLiteral("Ein ruhiger Wald am Abend Es sind explizit Texte")))
        << asked[0].prompt.toStdString();
    EXPECT_TRUE(asked[0].prompt.contains(QStringLiteral("Ein kleiner Bär sucht den Mond.")));
    // The composer of that dialog keeps the blurb as well.
    EXPECT_TRUE(asked[0].options.composer->compose(PromptChoices{}).contains(QStringLiteral("Ein kleiner Bär")));
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_TRUE(images.calls()[0].prompt.contains(QStringLiteral("Ein kleiner Bär sucht den Mond.")));

    const Project stored = storedBook();
    EXPECT_TRUE(stored.backCoverImageFile);
    EXPECT_EQ(stored.summary, QString());
    EXPECT_EQ(stored.backCoverText, QString());
    EXPECT_EQ(book->project().summary, QString());
    EXPECT_EQ(rear->summaryText(), QStringLiteral("Bild gesetzt · Kein Text"));
    // The plain prompt dialog afterwards composes without it.
    EXPECT_FALSE(rear->compose(PromptChoices{}).contains(QStringLiteral("Ein kleiner Bär")));
}

// Differs from the test before in the cell, where -1 means that the layout places no blurb. The
// scene is still suggested, but the summarizing call is left out.
TEST_F(CoverCardTest, NoBlurbIsAskedForWhenTheLayoutDoesNotPlaceOne)
{
    const QString id = createBook();
    changeBook(id, [](Project& p) {
        p.backCoverTextInImage = true;
        p.backCoverBlurbCell = -1;
    });
    open(id);
    await(makeBack()->fromStory());
    EXPECT_EQ(blurbs, 0);
    EXPECT_EQ(suggestions, 1);
}

// One scene holds three spaces and the other nothing, and both count as having no text. The flow
// stops before the confirmation, so no text tool is called.
TEST_F(CoverCardTest, AStoryWithoutVisibleTextAnswersWithTheHintOnly)
{
    open(createBook({{QStringLiteral("A"), QStringLiteral("   "), {}}, {QStringLiteral("B"), QString(), {}}}));
    await(makeCover()->fromStory());
    EXPECT_EQ(snackText(), QStringLiteral("Es gibt noch keinen Szenentext, der analysiert werden könnte."));
    EXPECT_TRUE(confirmations.isEmpty());
    EXPECT_EQ(suggestions, 0);
}

// Takes both ways in, a drop on the front and a paste on the back, and checks that each picture
// lands on its own side.
TEST_F(CoverCardTest, ADroppedOrPastedImageBecomesTheSidesPicture)
{
    openBook();
    CoverCard* card = makeCover();
    BackCoverCard* rear = makeBack();
    const QString file = writeFile(QStringLiteral("abgelegt.png"), FakeImageGenerator::png(48, 48, Qt::green));
    card->dropZone()->handleDrop({file});
    ASSERT_TRUE(pumpUntil([&] { return bool(book->covers().coverImage()); }));
    settle();
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    EXPECT_TRUE(card->preview()->hasImage());

    // At 30 by 20 this image cannot be confused with the dropped one of 48 by 48, so the size read
    // back from the stored file proves where it came from.
    clipboard = QImage(30, 20, QImage::Format_RGB32);
    clipboard.fill(Qt::magenta);
    // Ctrl+V while the pointer rests on the preview.
    const QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(rear->dropZone()->handleKey(ctrlV));
    ASSERT_TRUE(pumpUntil([&] { return bool(book->covers().backCoverImage()); }));
    settle();
    EXPECT_EQ(QImage(*book->covers().backCoverImage()).size(), QSize(30, 20));
    EXPECT_EQ(snackText(), QStringLiteral("Rückseite aus Zwischenablage eingefügt."));
    EXPECT_FALSE(book->covers().coverImage() == book->covers().backCoverImage());

    // Ctrl+C there copies the cover to the clipboard.
    const QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(card->dropZone()->handleKey(ctrlC));
    EXPECT_EQ(snackText(), QStringLiteral("Cover in Zwischenablage kopiert."));

    // An empty clipboard stores nothing.
    clipboard = QImage();
    // The version count stays at the one from the drop, so the failed paste added no entry.
    await(card->paste());
    EXPECT_EQ(snackText(), QStringLiteral("Kein Bild in der Zwischenablage gefunden."));
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
}

TEST_F(CoverCardTest, TheBackSummaryNamesPictureAndText)
{
    openBook();
    EXPECT_EQ(makeBack(false)->summaryText(), QStringLiteral("Kein Bild · Kein Text"));
    back.reset();
    await(book->dispose());
    book.reset();
    const QString id = bookWithPictures(false);
    changeBook(id, [](Project& p) {
        // Clearing the summary leaves the back text as the sole source for the text half of the
        // line.
        p.summary.clear();
        p.backCoverText = QStringLiteral("Ein Text");
    });
    open(id);
    EXPECT_EQ(makeBack(false)->summaryText(), QStringLiteral("Bild gesetzt · Text gesetzt"));
}

TEST_F(CoverCardTest, WhileACoverIsDrawnTheAiActionsWaitAndCancelIsOffered)
{
    openBook();
    CoverCard* card = makeCover();
    // Holding the answers freezes the job halfway, so the state during drawing can be checked
    // without a race.
    images.setHoldAll(true);
    promptAnswer = QStringLiteral("Ein Leuchtturm");
    QFuture<void> running = card->generate();
    ASSERT_TRUE(pumpUntil([&] { return images.heldCount() == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(card->preview()->isGenerating());
    for (const char* key : {"generate", "fromStory", "variants"})
        EXPECT_FALSE(card->action(QString::fromLatin1(key))->enabled) << key;
    // The cancel action exists only while a picture is being drawn: the lookup finds it here and
    // comes back empty after the release.
    ASSERT_TRUE(card->action(QStringLiteral("cancel")));
    EXPECT_FALSE(card->mainButton()->isEnabled());
    EXPECT_EQ(asked.at(0).title, QStringLiteral("Cover erzeugen"));
    // Must come before the await, because the held request would otherwise keep the future from
    // finishing.
    images.releaseAll();
    await(running);
    settle();
    EXPECT_FALSE(card->preview()->isGenerating());
    EXPECT_FALSE(card->action(QStringLiteral("cancel")));
    EXPECT_TRUE(storedBook().coverImageFile);
}

TEST_F(CoverCardTest, CancelAbortsTheCoverRequestAndFreesTheSideAtOnce)
{
    // The real image service over a stand-in that never answers the first request.
    StallingImageApi api;
    // Set before the book is opened, so that the book's state is built on this service.
    imageGenerator = &api.images;
    openBook();
    CoverCard* card = makeCover();
    promptAnswer = QStringLiteral("Ein Leuchtturm");
    QFuture<void> first = card->generate();
    // This test talks to a server over a connection, so it waits for the request to arrive there
    // before it cancels.
    ASSERT_TRUE(spinUntil([&] { return api.server.requests().size() == 1; }));
    QApplication::processEvents();
    ASSERT_TRUE(card->preview()->isGenerating());
    ASSERT_TRUE(card->action(QStringLiteral("cancel")));
    card->trigger(QStringLiteral("cancel"));

    // Free at once, before anything came back.
    EXPECT_FALSE(book->covers().isGeneratingCover());
    QApplication::processEvents();
    EXPECT_FALSE(card->preview()->isGenerating());
    EXPECT_FALSE(card->action(QStringLiteral("cancel")));
    EXPECT_TRUE(card->action(QStringLiteral("generate"))->enabled);
    // The connection is closed, not left to run into its time-out.
    EXPECT_TRUE(spinUntil([&] { return api.server.closedByClient > 0; }));
    // A cancelled job still completes its future; whoever awaits it is not left hanging.
    ASSERT_TRUE(spinUntilFinished(first));
    settle();
    EXPECT_TRUE(versions(QStringLiteral("cover")).empty());
    EXPECT_FALSE(storedBook().coverImageFile);
    EXPECT_EQ(snackText(), QString()) << "a cancel is no failure";

    // The next job runs and is stored.
    api.server.stall = false;
    QFuture<void> second = card->generate();
    ASSERT_TRUE(spinUntilFinished(second));
    settle();
    // Two in total: the cancelled request and the new one. Just the second left a version behind.
    EXPECT_EQ(api.server.requests().size(), 2);
    EXPECT_EQ(versions(QStringLiteral("cover")).size(), 1u);
    EXPECT_TRUE(storedBook().coverImageFile);
    // The service is a local of this test and is destroyed before TearDown() runs, so the card and
    // the book that use it have to be gone by then.
    cover.reset();
    await(book->dispose());
    book.reset();
}

// The flag asks for a fresh prompt. Without it the stored text is used, trimmed at both ends; with
// it the prompt is composed from the stored choices. The card does not have to be expanded for
// this.
TEST_F(CoverCardTest, AStoredCoverPromptStartsTheDialogUnlessFresh)
{
    const QString id = createBook();
    changeBook(id, [](Project& p) { p.coverPrompt = QStringLiteral("  Gespeicherter Prompt  "); });
    open(id);
    CoverCard* card = makeCover(false);
    EXPECT_EQ(card->initialPrompt(false), QStringLiteral("Gespeicherter Prompt"));
    EXPECT_NE(card->initialPrompt(true), QStringLiteral("Gespeicherter Prompt"));
    EXPECT_EQ(card->initialPrompt(true), card->compose(card->storedChoices()));
}

TEST_F(CoverCardTest, ScreenshotOfBothCardsExpanded)
{
    uicheck::ThemeScope look;
    open(bookWithPictures(false));
    // The cards are children of this local host and are deleted with it, so the fixture's own card
    // members stay empty here.
    QWidget host;
    host.resize(760, 900);
    auto* column = new QVBoxLayout(&host);
    auto* front = new CoverCard(*book, env, &host);
    auto* rear = new BackCoverCard(*book, env, &host);
    column->addWidget(front);
    column->addWidget(rear);
    column->addStretch(1);
    front->card()->toggle();
    rear->card()->toggle();
    host.show();
    // Versions and preview picture arrive later than the widgets, so both are waited for;
    // otherwise the shot could show cards that are still loading.
    pumpUntil([&] { return front->timeline()->versions() && rear->timeline()->versions(); });
    settle();
    pumpUntil([&] { return !front->preview()->image()->image().isNull(); });
    ScenePrintDpiBadge* badge = front->preview()->dpiBadge();
    ASSERT_FALSE(badge->isHidden());
    // QRect::right() is the left edge plus the width minus 1. With a preview of 132 pixels and a
    // margin of 4, the badge has to end at 132 - 1 - 4 = 127, and the same holds for the bottom.
    EXPECT_EQ(badge->geometry().right(), front->preview()->width() - 1 - 4);
    EXPECT_EQ(badge->geometry().bottom(), front->preview()->height() - 1 - 4);
    saveWidgetShot(host, "cover_cards");
    uicheck::expectUiClean(host, "cover_cards");
}

TEST_F(CoverCardTest, LayoutAskingForAPictureStartsFromAFreshlyComposedPrompt)
{
    const QString id = createBook();
    changeBook(id, [](Project& p) { p.coverPrompt = QStringLiteral("Alter Prompt"); });
    open(id);
    bool allowed = false;
    // Takes the place of the route from SetUp() and answers true, so the card goes on to the
    // prompt question once the layout screen closes.
    registerRoute<CoverDesignRoute>(env.navigator, [&allowed](QWidget*, BookEditorProvider&, bool allowGenerate) {
        allowed = allowGenerate;
        return QtFuture::makeReadyFuture(true);
    });
    promptAnswer = QStringLiteral("");
    CoverCard* card = makeCover();
    await(card->openLayout());
    EXPECT_TRUE(allowed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Cover erzeugen"));
    EXPECT_NE(asked[0].prompt, QStringLiteral("Alter Prompt"));
    // The same text that initialPrompt(true) gives, so the stored prompt is passed over on this
    // path.
    EXPECT_EQ(asked[0].prompt, card->compose(card->storedChoices()));
    EXPECT_TRUE(images.calls().empty()) << "a blank prompt draws nothing";
}

// The back card checks the access before it asks anything, so neither flow gets as far as a prompt
// or a suggestion. The cover card, under the same environment, still opens its question.
TEST_F(CoverCardTest, TheBackFlowsAskForAiAccessFirstTheCoverFlowsDoNot)
{
    openBook();
    // Nobody signed in and no own key: the buttons stay enabled, pressing explains.
    env.access = &coverCardNoAccess;
    promptAnswer = QStringLiteral("");
    await(makeBack()->generate());
    await(back->fromStory());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(suggestions, 0);
    EXPECT_TRUE(back->action(QStringLiteral("generate"))->enabled);

    await(makeCover()->generate());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Cover erzeugen"));
}
