/*
 * Runs a BookAssetsView over a book opened by the shared fixture and checks both what the view
 * shows and what ends up in the book's tray. A test usually fills the tray with notes, pictures
 * and documents, builds the view with makeView and then acts through its calls, buttons or tiles.
 * Questions to the user go through ScriptedDialogs, which answers from fields of the fixture and
 * records there what was asked, so answers are set before an action and records read after it.
 * Futures are awaited before the asserts, and some tests also drain and process events so that
 * late updates reach the widgets. The names of the opener and snack texts are compared literally,
 * in German.
 */
#include "screens/book_tray/book_assets_view.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_cache.h"
#include "widgets/image_drop_zone.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// The picture is 64 by 48 and so wider than high. The test of the edited copy depends on that:
// after a quarter turn it expects the width to be below the height, which a square picture could
// not show.
QByteArray trayTestImage(const char* format, QColor color = Qt::blue)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name whose suffix could decide the format, so the format is passed on.
    // The Qt in use must be able to write it; for "TIFF" that takes an image plugin, and without
    // one the failure shows up here.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

/// The tray view over a real book state, with answered questions.
class BookAssetsViewTest : public BookEditorFixture {
protected:
    BookAssetsViewTest() : prefs(timers)
    {
        prefs.load(QString());
        // The timer source is set for SnackHost as a whole and not for one host. It therefore has
        // to be taken back in the destructor, before the fixture's timers are gone.
        SnackHost::setTimerSource(&timers);
    }
    ~BookAssetsViewTest() override
    {
        // The view goes first, while the book, the prefs and the timer source it was working with
        // are all still in place.
        view.reset();
        SnackHost::setTimerSource(nullptr);
    }
    void SetUp() override
    {
        // The tray is reached through book, so the book has to be open before the assets can be
        // loaded. Awaiting the load means that a test adds its items to a list that is already
        // complete.
        openBook();
        await(book->tray().ensureAssetsLoaded());
    }

    /// The file chooser, the viewer and the editor are scripted; with
    /// `realQuestions` the TIFF question, the confirmations and the note, group
    /// and details dialogs are the view's own, else they answer at once from
    /// the fixture (the details from `askDetails` when it is set).
    class ScriptedDialogs : public BookTrayDialogs {
    public:
        // Only a reference to the fixture is kept, so the fixture must outlive the view that
        // shares these dialogs. The destructor sees to that by resetting the view.
        ScriptedDialogs(BookAssetsViewTest& fixture, bool realQuestions)
            : BookTrayDialogs(&fixture.prefs), f(fixture), real(realQuestions)
        {
        }
        // The texts passed in are ignored and the same path is returned for pictures and
        // documents, so a test sets pickedFile anew before each import.
        QString pickFile(QWidget*, const QString&, const QString&) override { return f.pickedFile; }
        // Nothing is opened. The options are kept with their callbacks, so that a test can call
        // onEdit itself, as the viewer would.
        void openViewer(QWidget*, const QString& file, ImageViewerOptions options) override
        {
            f.viewerFile = file;
            f.viewerOptions = std::move(options);
        }
        void openImageEditor(QWidget*, ImageEditOptions options) override { f.editorOptions = std::move(options); }
        QFuture<std::optional<bool>> askConvertTiff(QWidget* parent, int count) override
        {
            // Only the scripted branch records the question. With real questions tiffQuestions
            // stays empty, and the same holds for the records of the other questions below.
            if (real)
                return BookTrayDialogs::askConvertTiff(parent, count);
            f.tiffQuestions << count;
            return QtFuture::makeReadyFuture(std::optional<bool>(f.convertAnswer));
        }
        // The scripted answer is a yes every time, so a bulk deletion runs through. Of the
        // question only the title is kept, which is where the number of items shows up.
        QFuture<std::optional<bool>> confirm(QWidget* parent, const QString& message, const QString& title,
                                             const ConfirmOptions& options) override
        {
            if (real)
                return BookTrayDialogs::confirm(parent, message, title, options);
            f.confirmations << title;
            return QtFuture::makeReadyFuture(std::optional<bool>(true));
        }
        QFuture<std::optional<QString>> askGroup(QWidget* parent, int count) override
        {
            if (real)
                return BookTrayDialogs::askGroup(parent, count);
            f.groupCounts << count;
            return QtFuture::makeReadyFuture(f.groupAnswer);
        }
        // The scripted answer holds no edit, so the note stays as it is; the recorded title is the
        // proof that the dialog was asked for.
        QFuture<std::optional<TrayNoteEdit>> askNote(QWidget* parent, const QString& title,
                                                     const BookAsset& item) override
        {
            if (real)
                return BookTrayDialogs::askNote(parent, title, item);
            f.noteDialogs << title;
            return QtFuture::makeReadyFuture(std::optional<TrayNoteEdit>());
        }
        QFuture<std::optional<TrayItemDetails>> askDetails(QWidget* parent, const BookAsset& item,
                                                           const QStringList& groups) override
        {
            // Without a scripted askDetails the view's own dialog opens even when the other
            // questions are scripted. The callback runs to its end before the future is made, so
            // it may keep its dialog on the stack.
            if (real || !f.askDetails)
                return BookTrayDialogs::askDetails(parent, item, groups);
            return QtFuture::makeReadyFuture(f.askDetails(parent, item, groups));
        }

    private:
        BookAssetsViewTest& f;
        bool real;
    };

    // Items and prefs that the view should find at its start must be set before this call. The
    // view is not shown here: tests that click on tiles call show() themselves, while isVisibleTo
    // also works on a view that is not on screen.
    void makeView(bool realQuestions = false)
    {
        BookAssetsEnv env;
        env.prefs = &prefs;
        env.dialogs = std::make_shared<ScriptedDialogs>(*this, realQuestions);
        view = std::make_unique<BookAssetsView>(*book, env);
        view->resize(900, 700);
    }

    // Picked files get a folder of their own below the temporary one. A second call with the same
    // name overwrites the first file. The QFile closes when the function returns, so the bytes are
    // on disk before anyone opens the path.
    QString sourceFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(temp.filePath(QStringLiteral("picked")));
        const QString path = temp.filePath(QStringLiteral("picked/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    BookAsset addNote(const QString& title, const QString& note)
    {
        await(book->tray().addAssetNote(note, title));
        // A new item is expected at the front of the tray, so front() is the one just added. What
        // is returned is a copy and does not follow later changes; current() reads the item again
        // by its id.
        return book->tray().assets().front();
    }
    BookAsset addImage(const QString& title, const QString& group = {})
    {
        await(book->tray().addAssetImageFromBytes(trayTestImage("PNG"), group, title));
        return book->tray().assets().front();
    }
    BookAsset addDocument(const QString& name)
    {
        await(book->tray().addAssetDocument(sourceFile(name, "%PDF-1.4\n")));
        return book->tray().assets().front();
    }
    // An empty result stands for both cases, no snack host for the view and a host that shows
    // nothing at the moment.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(view.get());
        return host && host->current() ? host->current()->message() : QString();
    }
    QStringList visibleIds() const
    {
        QStringList out;
        for (const BookAsset& a : view->visibleItems())
            out << a.id;
        return out;
    }
    // Looks the item up in the tray each time, so it shows the state after an edit, unlike the
    // copies the add helpers return. An unknown id fails the test but still hands back a default
    // item, so the caller carries on.
    BookAsset current(const QString& id) const
    {
        for (const BookAsset& a : book->tray().assets())
            if (a.id == id)
                return a;
        ADD_FAILURE() << "no tray item " << id.toStdString();
        return {};
    }

    // Declared before the view, because members are destroyed in reverse order and the view uses
    // the prefs through a pointer.
    LayoutPrefs prefs;
    std::unique_ptr<BookAssetsView> view;
    QList<int> tiffQuestions;
    // With false the scripted answer keeps TIFF pictures as they are.
    bool convertAnswer = true;
    QStringList confirmations;
    QString pickedFile;
    QList<int> groupCounts;
    // Holds no value until a test sets one, so a test that wants a group assigned must fill it
    // before calling setGroupOfSelection.
    std::optional<QString> groupAnswer;
    QStringList noteDialogs;
    // Optional script for the details dialog. It gets the parent, the item and the offered group
    // names and returns the edited details.
    std::function<std::optional<TrayItemDetails>(QWidget*, const BookAsset&, const QStringList&)> askDetails;
    QString viewerFile;
    ImageViewerOptions viewerOptions;
    std::optional<ImageEditOptions> editorOptions;
};

TEST_F(BookAssetsViewTest, SearchIsLowerCasedButNotTrimmedAndFilterIsStoredAtOnce)
{
    const BookAsset owl = addNote(QStringLiteral("Eule"), QString());
    const BookAsset idea = addNote(QStringLiteral("Idee"), QStringLiteral("Rasko trifft eine Eule"));
    const BookAsset wood = addImage(QStringLiteral("Wald"));
    const BookAsset letter = addDocument(QStringLiteral("Brief.pdf"));
    makeView();
    struct Case {
        QString filter;
        QString search;
        QStringList ids;
        QString state;
    };
    // The ids stand newest first, the reverse of the order in which the items were added. A search
    // made only of blanks counts as no search, although blanks next to a word do count. "EULE"
    // finds owl by its title and idea by its note text, so both fields are searched without regard
    // to case.
    const std::vector<Case> cases = {
        {QStringLiteral("all"), QString(), {letter.id, wood.id, idea.id, owl.id}, QStringLiteral("grid")},
        {QStringLiteral("all"), QStringLiteral("   "), {letter.id, wood.id, idea.id, owl.id}, QStringLiteral("grid")},
        {QStringLiteral("note"), QStringLiteral("  "), {idea.id, owl.id}, QStringLiteral("grid")},
        {QStringLiteral("all"), QStringLiteral("EULE"), {idea.id, owl.id}, QStringLiteral("grid")},
        // The leading space stays: only "… eine Eule" has it before the word.
        {QStringLiteral("all"), QStringLiteral(" eule"), {idea.id}, QStringLiteral("grid")},
        {QStringLiteral("all"), QStringLiteral("brief"), {letter.id}, QStringLiteral("grid")},
        {QStringLiteral("image"), QStringLiteral("brief"), {}, QStringLiteral("nothing")},
        {QStringLiteral("document"), QString(), {letter.id}, QStringLiteral("grid")},
        // A value none of the chips has shows nothing.
        {QStringLiteral("video"), QString(), {}, QStringLiteral("nothing")},
    };
    for (const Case& c : cases) {
        view->setFilter(c.filter);
        view->searchField()->setText(c.search);
        EXPECT_EQ(visibleIds(), c.ids) << c.filter.toStdString() << " / '" << c.search.toStdString() << "'";
        EXPECT_EQ(view->shownState(), c.state) << c.filter.toStdString();
        // Nothing is drained or awaited between setFilter and this check, so a write that was put
        // off to a timer would fail here.
        EXPECT_EQ(prefs.string(QStringLiteral("assets.filter")), c.filter);
    }
    view->setFilter(QStringLiteral("all"));
    view->searchField()->clear();
    // Each heading carries the number of its items. In this tray the order by kind and the order
    // by age give the same ids: letter, wood, then the two notes with the newer one first.
    EXPECT_EQ(view->groupHeadings(), (QStringList{QStringLiteral("Dokumente  ·  1"), QStringLiteral("Bilder  ·  1"),
                                                  QStringLiteral("Notizen  ·  2")}));
    EXPECT_EQ(view->tileIds(), (QStringList{letter.id, wood.id, idea.id, owl.id}));
}

TEST_F(BookAssetsViewTest, StoredViewStateIsReadAndUnknownValuesFallBack)
{
    addNote(QStringLiteral("A"), QString());
    // Both values are stored before the view is built, since it is the start of the view that is
    // tested. The unknown size gives 275, the medium width. The unknown filter matches no item, so
    // the state is "nothing" although the tray holds a note.
    prefs.setString(QStringLiteral("assets.size"), QStringLiteral("riesig"));
    prefs.setString(QStringLiteral("assets.filter"), QStringLiteral("videos"));
    makeView();
    EXPECT_EQ(view->tileSize(), 275);
    EXPECT_EQ(view->shownState(), QStringLiteral("nothing"));
    // Medium comes last on purpose of the check: the view already starts at 275, so only after
    // large does the step back to 275 show that the key has an effect.
    const std::pair<const char*, int> sizes[] = {{"small", 188}, {"large", 375}, {"medium", 275}};
    for (const auto& [key, width] : sizes) {
        view->setSizeKey(QString::fromLatin1(key));
        EXPECT_EQ(view->tileSize(), width);
        EXPECT_EQ(prefs.string(QStringLiteral("assets.size")), QString::fromLatin1(key));
    }
}

TEST_F(BookAssetsViewTest, SelectionSurvivesFilteringAndBulkActionsTouchOnlyVisibleItems)
{
    const BookAsset a = addNote(QStringLiteral("A"), QStringLiteral("eins"));
    const BookAsset b = addNote(QStringLiteral("B"), QStringLiteral("zwei"));
    const BookAsset picture = addImage(QStringLiteral("Bild"), QStringLiteral("Alt"));
    makeView();
    view->show();
    // The tiles need their final size before the click points are worked out from their width and
    // height.
    QApplication::processEvents();

    // A click selects.
    for (const QString& id : {a.id, b.id, picture.id}) {
        TrayTile* tile = view->tile(id);
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 3));
    }
    EXPECT_EQ(view->selection().size(), 3);
    EXPECT_TRUE(view->tile(a.id)->isSelected());

    // The filter hides the picture but leaves it selected. The bar therefore still counts 3, while
    // only the 2 notes are visible and open to bulk actions. The button reads "Alle" because the
    // selection is not the same as the visible items.
    view->setFilter(QStringLiteral("note"));
    EXPECT_TRUE(view->selectionBar()->isVisibleTo(view.get()));
    EXPECT_EQ(view->selectionCount()->text(), QStringLiteral("3 ausgewählt"));
    EXPECT_EQ(view->selectAllButton()->text(), QStringLiteral("Alle"));
    EXPECT_EQ(view->selectedVisibleItems().size(), 2u);

    // The blanks around the answer must not end up in the group name. The question is asked for 2
    // items, and the hidden picture keeps its group "Alt".
    groupAnswer = QStringLiteral("  Wald  ");
    await(view->setGroupOfSelection());
    EXPECT_EQ(groupCounts, QList<int>{2});
    EXPECT_EQ(current(a.id).group, QStringLiteral("Wald"));
    EXPECT_EQ(current(b.id).group, QStringLiteral("Wald"));
    EXPECT_EQ(current(picture.id).group, QStringLiteral("Alt"));
    // The whole selection is dropped after the action, including the hidden picture that the
    // action did not touch.
    EXPECT_TRUE(view->selection().isEmpty());
    EXPECT_FALSE(view->selectionBar()->isVisibleTo(view.get()));

    // "Alle" replaces a selection that holds a hidden item by the visible ones.
    view->setFilter(QStringLiteral("all"));
    // The picture is selected while it is visible and then hidden by the filter, which gives a
    // selection with no visible item in it.
    view->toggleSelect(picture.id);
    view->setFilter(QStringLiteral("note"));
    view->selectAllButton()->click();
    EXPECT_EQ(view->selection(), (QSet<QString>{a.id, b.id}));
    EXPECT_EQ(view->selectAllButton()->text(), QStringLiteral("Keine"));

    // Deleting: only the visible selected items go.
    view->toggleSelect(b.id);
    view->setFilter(QStringLiteral("all"));
    view->toggleSelect(picture.id);
    view->setFilter(QStringLiteral("note"));
    await(view->deleteSelection());
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("1 Einträge löschen?")});
    // The size is an ASSERT because the next lines index the list. What remains still stands
    // newest first: the picture, then b.
    ASSERT_EQ(book->tray().assets().size(), 2u);
    EXPECT_EQ(book->tray().assets()[0].id, picture.id);
    EXPECT_EQ(book->tray().assets()[1].id, b.id);
}

TEST_F(BookAssetsViewTest, DoubleClickOpensTheItem)
{
    const BookAsset note = addNote(QStringLiteral("A"), QStringLiteral("eins"));
    makeView();
    view->show();
    QApplication::processEvents();
    TrayTile* tile = view->tile(note.id);
    ASSERT_NE(tile, nullptr);
    QTest::mouseDClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() / 3));
    // The whole list is compared, so a double click that opened the dialog twice would fail as
    // well.
    EXPECT_EQ(noteDialogs, QStringList{QStringLiteral("Notiz bearbeiten")});
}

TEST_F(BookAssetsViewTest, OneTiffQuestionForADropAndTheLastDroppedComesFirst)
{
    makeView();
    // The TIFF pictures are to be kept, so that the stored suffixes below can tell the dropped
    // files apart.
    convertAnswer = false;
    const QString first = sourceFile(QStringLiteral("a.tif"), trayTestImage("TIFF"));
    const QString second = sourceFile(QStringLiteral("b.png"), trayTestImage("PNG"));
    const QString third = sourceFile(QStringLiteral("c.TIFF"), trayTestImage("TIFF"));
    const QString doc1 = sourceFile(QStringLiteral("x.pdf"), "%PDF-1.4\n");
    const QString doc2 = sourceFile(QStringLiteral("y.txt"), "Liste\n");
    // Six files are dropped and five items expected: three pictures and two documents, with the
    // zip left out. Pictures and documents are mixed to show that the order among the pictures
    // holds regardless of what lies between them.
    view->dropZone()->handleDrop({first, doc1, second, third, doc2, sourceFile(QStringLiteral("z.zip"), "PK")});
    ASSERT_TRUE(pumpUntil([&] { return book->tray().assets().size() == 5u; }));
    // The wait ends as soon as there are five items. Draining lets the remaining work finish, so
    // that a sixth item would still show up in the tile count below.
    drain();
    QApplication::processEvents();
    // One entry means one question for the whole drop, and its 2 counts a.tif and c.TIFF, so the
    // case of the suffix does not matter.
    EXPECT_EQ(tiffQuestions, QList<int>{2});
    QStringList images;
    QStringList documents;
    for (const BookAsset& a : book->tray().assets()) {
        if (a.kind == QLatin1String("image"))
            images << QFileInfo(*a.imageFile).suffix();
        else
            documents << a.docName.value_or(QString());
    }
    // Kept as TIFF, in drop order, the last one first.
    EXPECT_EQ(images, (QStringList{QStringLiteral("tiff"), QStringLiteral("png"), QStringLiteral("tif")}));
    // For the documents only number and names are checked, not their order.
    EXPECT_EQ(documents.size(), 2);
    EXPECT_TRUE(documents.contains(QStringLiteral("x.pdf")) && documents.contains(QStringLiteral("y.txt")));
    const QString newest = book->tray().assets().front().id;
    EXPECT_EQ(view->tileIds().size(), 5);
    ASSERT_NE(view->tile(newest), nullptr);
    // The newest item is the picture from c.TIFF. Its stored file ends in "tiff", while the
    // preview kind reads "tif" for it.
    EXPECT_EQ(view->tile(newest)->previewKind(), QStringLiteral("tif"));

    // A PNG alone asks nothing.
    tiffQuestions.clear();
    await(view->addImages({second}));
    EXPECT_TRUE(tiffQuestions.isEmpty());
}

TEST_F(BookAssetsViewTest, EscapeOnTheTiffQuestionConverts)
{
    {
        TrayTiffQuestion question(2);
        EXPECT_EQ(question.windowTitle(), QStringLiteral("TIF-Bilder umwandeln?"));
        question.show();
        QTest::keyClick(&question, Qt::Key_Escape);
        // Escape rejects the dialog and still means converting. Code that uses the question must
        // therefore read convert() and not the dialog result. Only the button for keeping the
        // files turns convert() to false.
        EXPECT_TRUE(question.convert());
        EXPECT_EQ(question.result(), QDialog::Rejected);
    }
    {
        TrayTiffQuestion question(1);
        EXPECT_EQ(question.windowTitle(), QStringLiteral("TIF-Bild umwandeln?"));
        question.show();
        question.keepButton()->click();
        EXPECT_FALSE(question.convert());
    }
}

TEST_F(BookAssetsViewTest, TheNoteDialogOpensWithoutWaitingAndCancelAddsNothing)
{
    makeView(true);
    view->show();
    // The call must come back with the dialog open, because the test itself goes on to fill in and
    // close that dialog.
    QFuture<void> cancelled = view->addNote();
    auto* dialog = view->findChild<TrayNoteDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(cancelled.isFinished()) << "the call returns while the dialog is open";
    dialog->titleField()->setText(QStringLiteral("Verworfen"));
    dialog->reject();
    await(cancelled);
    EXPECT_TRUE(book->tray().assets().empty());

    // A closed dialog is removed by a deferred delete, which a plain processEvents call may leave
    // in the queue, so the event is sent explicitly. Otherwise the next findChild could return the
    // old dialog instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(view->findChild<TrayNoteDialog*>(), nullptr) << "a closed dialog goes";
    QFuture<void> added = view->addNote();
    // The pointer is fetched again because the first dialog no longer exists.
    dialog = view->findChild<TrayNoteDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->titleField()->setText(QStringLiteral("Eule"));
    dialog->accept();
    await(added);
    ASSERT_EQ(book->tray().assets().size(), 1u);
    EXPECT_EQ(book->tray().assets().front().title, QStringLiteral("Eule"));

    // The view going while its dialog is open takes the dialog along; nothing is added.
    view->addNote();
    ASSERT_NE(view->findChild<TrayNoteDialog*>(), nullptr);
    view.reset();
    // A few rounds of the event loop give anything still queued by the open question the chance to
    // run. The tray must still hold just the one note added before.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(book->tray().assets().size(), 1u);
}

TEST_F(BookAssetsViewTest, AsScenesWithANoteAndADocumentMakesOneScene)
{
    const BookAsset note = addNote(QStringLiteral("Idee"), QStringLiteral("Rasko trifft eine Eule"));
    const BookAsset doc = addDocument(QStringLiteral("Brief.pdf"));
    makeView();
    // The opened book already has scenes, so the test compares with the number before instead of a
    // fixed one.
    const size_t scenesBefore = book->scenes().size();
    view->toggleSelect(note.id);
    view->toggleSelect(doc.id);
    EXPECT_TRUE(view->button(QStringLiteral("Als Szenen"))->isVisibleTo(view.get()));
    // Two items are selected but only the note yields a scene; the document is passed over. The
    // scene takes the text of the note, not its title, and the message counts scenes rather than
    // selected items.
    await(view->createScenesFromSelection());
    drain();
    QApplication::processEvents();
    ASSERT_EQ(book->scenes().size(), scenesBefore + 1);
    EXPECT_EQ(book->scenes().back().sceneText, QStringLiteral("Rasko trifft eine Eule"));
    EXPECT_EQ(snackText(), QStringLiteral("1 Szene(n) aus Ablage angelegt."));
    EXPECT_TRUE(view->selection().isEmpty());

    // A document alone offers no scenes.
    view->toggleSelect(doc.id);
    EXPECT_FALSE(view->button(QStringLiteral("Als Szenen"))->isVisibleTo(view.get()));
}

TEST_F(BookAssetsViewTest, TheDateEditKeepsHourAndMinute)
{
    await(book->tray().addAssetNote(QStringLiteral("n"), QStringLiteral("A")));
    // The creation time gets seconds on purpose, 14:37:22, so that the check below can tell what
    // the day picker keeps. The blanks around the group name must be gone when the groups are
    // offered.
    await(book->tray().updateAssetDetails(book->tray().assets().front(),
                                   {.group = QStringLiteral(" Wald "),
                                    .createdAt = DateTime::local(2023, 6, 10, 14, 37, 22)}));
    const BookAsset note = book->tray().assets().front();
    await(book->tray().addAssetNote(QStringLiteral("m"), QStringLiteral("B")));
    await(book->tray().updateAssetDetails(book->tray().assets().front(), {.group = QStringLiteral("Eule")}));
    QStringList offered;
    // The dialog is never run. The script types the title, picks the day and takes the details
    // straight from result(), as if the user had confirmed them.
    askDetails = [&](QWidget* parent, const BookAsset& item, const QStringList& groups) {
        offered = groups;
        TrayDetailsDialog dialog(item, groups, parent);
        EXPECT_EQ(dialog.dateLabel()->text(), QStringLiteral("10.06.2023"));
        EXPECT_NE(dialog.groupButton(), nullptr);
        dialog.titleField()->setText(QStringLiteral("  Neu  "));
        dialog.pickDay(QDate(2024, 3, 5));
        EXPECT_EQ(dialog.dateLabel()->text(), QStringLiteral("05.03.2024"));
        return std::optional(dialog.result());
    };
    makeView();
    await(view->runMenu(note.id, QStringLiteral("edit")));
    // The groups of all items in the tray are offered, including the one the edited note already
    // has.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Eule"), QStringLiteral("Wald")}));
    const BookAsset edited = current(note.id);
    EXPECT_EQ(edited.title, QStringLiteral("Neu"));
    EXPECT_EQ(edited.group, QStringLiteral("Wald"));
    // Only the day changes: 10.06.2023 14:37:22 becomes 05.03.2024 14:37, with the seconds
    // dropped. The time is kept as local clock time. One date lies in June and the other in March,
    // so in a zone with summer time a shift by whole days in UTC would be an hour off.
    EXPECT_EQ(edited.createdAt.toLocal(), DateTime::local(2024, 3, 5, 14, 37));
    EXPECT_EQ(booktray::withDay(DateTime::local(2023, 1, 2, 23, 59, 59), QDate(2000, 1, 1)),
              DateTime::local(2000, 1, 1, 23, 59));
}

TEST_F(BookAssetsViewTest, OnlyPlainDocumentNamesOfDocumentKindsGoToTheOpener)
{
    QStringList opened;
    // The opener only records the path, so no program is started. Returning no value stands for
    // success; a text would be the error message.
    book->tray().setDocumentOpener([&](const QString& path) -> std::optional<QString> {
        opened << path;
        return std::nullopt;
    });
    const BookAsset doc = addDocument(QStringLiteral("Brief.pdf"));
    // The folder is taken from a document that was really stored, so the test need not know where
    // the book keeps its files.
    const QString folder = QFileInfo(*book->fileForName(doc.docFile)).absolutePath();
    // Puts a file at a path relative to the document folder and creates the folders on the way,
    // which the names with ".." may need.
    const auto place = [&](const QString& relative, const QByteArray& bytes) {
        const QString path = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Each refused name belongs to a file that exists. The message "Datei nicht gefunden." can
    // then only come from the check of the name and not from a missing file.
    place(QStringLiteral("../../x"), "%PDF-1.4\n");
    place(QStringLiteral("../x.pdf"), "%PDF-1.4\n");
    place(QStringLiteral("doc__x.desktop"), "[Desktop Entry]\nExec=rm -rf ~\n");
    place(QStringLiteral("doc__x.sh"), "echo weg\n");
    place(QStringLiteral("doc__x.exe"), "MZ");
    place(QStringLiteral("doc__y.PDF"), "%PDF-1.4\n");
    struct Case {
        QString docFile;
        bool opens;
    };
    // The rows for doc__y.PDF belong together: the file is the same, but the absolute path is
    // refused and the bare name opens. It also shows that an upper case suffix counts as a
    // document kind.
    const std::vector<Case> cases = {
        {QStringLiteral("../../x"), false},      {QStringLiteral("../x.pdf"), false},
        {QStringLiteral("doc__x.desktop"), false}, {QStringLiteral("doc__x.sh"), false},
        {QStringLiteral("doc__x.exe"), false},   {folder + QStringLiteral("/doc__y.PDF"), false},
        {QStringLiteral("doc__y.PDF"), true},    {*doc.docFile, true},
    };
    for (const Case& c : cases) {
        opened.clear();
        // The changed item is only a copy and never enters the tray; openAssetDocument is handed
        // it directly and has to judge the name it carries.
        const BookAsset asset = doc.copyWith({.docFile = std::optional(c.docFile)});
        const std::optional<QString> message = await(book->tray().openAssetDocument(asset)).result();
        if (c.opens) {
            EXPECT_EQ(message, std::nullopt) << c.docFile.toStdString();
            ASSERT_EQ(opened.size(), 1) << c.docFile.toStdString();
            // File name and folder are compared apart, so the opener must get a full path inside
            // the document folder under exactly the given name.
            EXPECT_EQ(QFileInfo(opened[0]).fileName(), c.docFile);
            EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), folder);
        } else {
            EXPECT_EQ(message, QStringLiteral("Datei nicht gefunden.")) << c.docFile.toStdString();
            EXPECT_TRUE(opened.isEmpty()) << c.docFile.toStdString();
        }
    }
}

TEST_F(BookAssetsViewTest, ImportsATiffAndAPdfOpensThePdfAndSavesAnEditedCopy)
{
    QStringList opened;
    book->tray().setDocumentOpener([&](const QString& path) -> std::optional<QString> {
        opened << path;
        return std::nullopt;
    });
    makeView(true);
    view->show();

    // The real TIFF question, closed with Escape: converted.
    QTimer::singleShot(0, [] {
        if (QWidget* question = QApplication::activeModalWidget())
            QTest::keyClick(question, Qt::Key_Escape);
    });
    pickedFile = sourceFile(QStringLiteral("scan.tif"), trayTestImage("TIFF", Qt::darkGreen));
    await(view->addImageFile());
    ASSERT_EQ(book->tray().assets().size(), 1u);
    const BookAsset scan = book->tray().assets().front();
    ASSERT_TRUE(scan.imageFile);
    EXPECT_TRUE(scan.imageFile->endsWith(QStringLiteral(".png")));
    // Suffix and content are checked separately, since a TIFF that was merely renamed would also
    // end in ".png".
    EXPECT_EQ(QImageReader(*book->tray().assetImage(scan)).format(), QByteArray("png"));

    pickedFile = sourceFile(QStringLiteral("Brief.pdf"), "%PDF-1.4\n");
    await(view->addDocument());
    const BookAsset letter = book->tray().assets().front();
    EXPECT_EQ(letter.kind, QStringLiteral("document"));
    await(view->openItem(letter.id));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(*letter.docFile));

    // The title is stored without the blanks, so the viewer gets "Wald", and from it come the base
    // name in the editor and the title of the copy.
    await(book->tray().updateAssetDetails(scan, {.title = QStringLiteral(" Wald "), .group = QStringLiteral("Szene 1")}));
    await(view->openItem(scan.id));
    EXPECT_EQ(viewerFile, *book->tray().assetImage(scan));
    EXPECT_EQ(viewerOptions.title, QStringLiteral("Wald"));
    ASSERT_TRUE(viewerOptions.onEdit);
    // Stands for the edit button of the viewer. It leads to openImageEditor, which fills
    // editorOptions.
    viewerOptions.onEdit();
    ASSERT_TRUE(editorOptions);
    EXPECT_EQ(editorOptions->baseName, QStringLiteral("Wald"));
    // A real editor is built from the recorded options, so saving runs through the callbacks the
    // view supplied and ends in the tray.
    ImageEditScreen editor(*editorOptions);
    // The picture is loaded in the background and has to be there before it can be turned.
    ASSERT_TRUE(pumpUntil([&] { return editor.isLoaded(); }));
    editor.rotate(1);
    await(editor.saveCopy());
    drain();
    QApplication::processEvents();
    // The three items are the scan, the letter and the new copy; the scan itself stays. The copy
    // takes over the group "Szene 1" from its source.
    ASSERT_EQ(book->tray().assets().size(), 3u);
    const BookAsset copy = book->tray().assets().front();
    EXPECT_EQ(copy.title, QStringLiteral("Wald (Kopie)"));
    EXPECT_EQ(copy.group, QStringLiteral("Szene 1"));
    const QImage saved(*book->tray().assetImage(copy));
    // The quarter turn made the landscape picture upright.
    ASSERT_FALSE(saved.isNull());
    EXPECT_LT(saved.width(), saved.height());

    // A saved region takes the given title and gets no group, unlike the full copy. The pixels are
    // left unset, as only title and group are checked.
    await(editorOptions->onSaveRegion(pngBytes(QImage(8, 8, QImage::Format_RGB32)), QStringLiteral("Ausschnitt")));
    EXPECT_EQ(book->tray().assets().front().title, QStringLiteral("Ausschnitt"));
    EXPECT_EQ(book->tray().assets().front().group, QString());
}

// The real delete question opens over the view and the call returns at
// once: "Abbrechen" keeps the item, "Löschen" removes it, and a view gone
// while the question is open deletes nothing.
TEST_F(BookAssetsViewTest, TheRealDeleteQuestionRemovesOnlyOnLoeschen)
{
    makeView(true);
    view->show();
    // The note is added after the view was built, so the menu action also has to work for an item
    // that arrived later.
    const BookAsset note = addNote(QStringLiteral("Idee"), QStringLiteral("Ein Fuchs"));
    // Searches anew on each call, as every deletion opens its own dialog, and copes with a view
    // that has been reset.
    const auto question = [this] { return view ? view->findChild<ConfirmDialog*>() : nullptr; };

    QFuture<void> asked = view->runMenu(note.id, QStringLiteral("delete"));
    EXPECT_FALSE(asked.isFinished()) << "nothing waits for the answer";
    ASSERT_NE(question(), nullptr);
    question()->cancelButton()->click();
    await(asked);
    EXPECT_EQ(book->tray().assets().size(), 1u);

    asked = view->runMenu(note.id, QStringLiteral("delete"));
    ASSERT_NE(question(), nullptr);
    question()->confirmButton()->click();
    await(asked);
    EXPECT_TRUE(book->tray().assets().empty());

    const BookAsset kept = addNote(QStringLiteral("Bleibt"), QStringLiteral("Eine Eule"));
    view->runMenu(kept.id, QStringLiteral("delete"));
    ASSERT_NE(question(), nullptr);
    // The question is a child of the view and goes with it unanswered, which must not count as a
    // yes.
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(book->tray().assets().size(), 1u);
}

TEST_F(BookAssetsViewTest, ALockedBookHidesTheChangingControls)
{
    const BookAsset note = addNote(QStringLiteral("A"), QStringLiteral("eins"));
    const BookAsset picture = addImage(QStringLiteral("Bild"));
    const BookAsset doc = addDocument(QStringLiteral("Brief.pdf"));
    makeView();
    // Taken before locking, to show that the entry is missing later because of the lock and not
    // for some other reason.
    EXPECT_TRUE(view->menuKeys(picture).contains(QStringLiteral("asBackCover")));
    // The lock comes after the view was built, so the view has to follow a change of the book and
    // not just its state at the start.
    lock();
    view->show();
    view->toggleSelect(note.id);
    EXPECT_FALSE(view->button(QStringLiteral("Notiz"))->isVisibleTo(view.get()));
    EXPECT_FALSE(view->button(QStringLiteral("Als Szenen"))->isVisibleTo(view.get()));
    EXPECT_FALSE(view->button(QStringLiteral("Löschen"))->isVisibleTo(view.get()));
    // Selecting still works in a locked book, so the way to clear the selection has to stay.
    EXPECT_TRUE(view->button(QStringLiteral("Auswahl aufheben"))->isVisibleTo(view.get()));
    EXPECT_EQ(view->menuKeys(doc), QStringList{QStringLiteral("open")});
    EXPECT_EQ(view->menuKeys(picture), QStringList{QStringLiteral("copy")});
    // Without any entry left the tile has no menu button at all, as the last check shows.
    // Documents can still be opened and pictures copied, which changes nothing in the book.
    EXPECT_TRUE(view->menuKeys(note).isEmpty());
    EXPECT_EQ(view->tile(note.id)->menuButton(), nullptr);
}

TEST_F(BookAssetsViewTest, APictureBecomesTheBackCoverNotTheSpine)
{
    const BookAsset picture = addImage(QStringLiteral("Bild"));
    makeView();
    EXPECT_EQ(uiTexts(view.get()).trayMenuAsBackCover(), QStringLiteral("Als Rückseite verwenden"));
    await(view->runMenu(picture.id, QStringLiteral("asBackCover")));
    drain();
    QApplication::processEvents();
    EXPECT_EQ(snackText(), QStringLiteral("Als Rückseite übernommen."));
    EXPECT_FALSE(book->project().backCoverImageFile.value_or(QString()).isEmpty());

    // A picture whose file is gone: the file actions do nothing.
    QFile::remove(*book->tray().assetImage(picture));
    SnackHost::of(view.get())->hideCurrent();
    await(view->runMenu(picture.id, QStringLiteral("asCover")));
    EXPECT_TRUE(book->project().coverImageFile.value_or(QString()).isEmpty());
    viewerFile.clear();
    await(view->openItem(picture.id));
    EXPECT_TRUE(viewerFile.isEmpty());
}

TEST_F(BookAssetsViewTest, ScreenshotOfTheGridWithAllThreeKinds)
{
    uicheck::ThemeScope look;
    addNote(QStringLiteral("Idee"), QStringLiteral("Rasko trifft eine sprechende Eule im Wald."));
    addDocument(QStringLiteral("Manuskript Kapitel 1.pdf"));
    await(book->tray().addAssetImageFromBytes(trayTestImage("PNG", QColor(70, 140, 200)), QString(),
                                       QStringLiteral("Waldlichtung")));
    await(book->tray().addAssetImageFromFile(sourceFile(QStringLiteral("scan.tif"), trayTestImage("TIFF")), false));
    makeView();
    view->setSizeKey(QStringLiteral("small"));
    // The last item in the tray is the oldest one, the note "Idee". Selecting it brings a selected
    // tile into the picture.
    view->toggleSelect(book->tray().assets().back().id);
    view->resize(1000, 760);
    view->show();
    QApplication::processEvents();
    // Thumbnails are loaded in the background. Waiting for the cache and then processing events
    // again lets the tiles show them before the shot is taken.
    ImageCache::instance().waitForIdle();
    QApplication::processEvents();
    // Four items give three headings, since the two pictures share one.
    EXPECT_EQ(view->groupHeadings().size(), 3);
    saveWidgetShot(*view, "book_tray_grid");
    uicheck::expectUiClean(*view, "book_tray_grid");
}

} // namespace
