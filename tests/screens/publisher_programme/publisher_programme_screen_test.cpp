/*
 * Checks the publisher programme from the store to the painted page: the screen with its book
 * tiles, the page preview, the picture part that an open book adds, and the preview box that can
 * be dragged taller. Books are written to the repository and reach the screen through the shelf
 * list; edits made on the screen are read back from the repository. The shelf loads
 * asynchronously, so a test pumps events after its writes before it trusts the list. One group
 * ties the screen to an open book editor, whose own copy of the book has to stay in step with what
 * the screen writes.
 */
#include "screens/publisher_programme/publisher_page_preview.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/publisher_programme/publisher_programme_screen.h"
#include "screens/publisher_programme/programme_picture_section.h"

#include "data/app_database.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_asset_fixture.h"
#include "services/settings/layout_prefs.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/project_list_provider.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace programmescreentest {

// The screen without an open editor. The deps carry no layout preferences here, and a test that
// wants the switch for a book has to pass the title and the callback itself.
class PublisherProgrammeTest : public ::testing::Test {
protected:
    // Waits for the first load, so that a later reload() is not mixed up with it. A failed ASSERT
    // here makes gtest skip the test body, but TearDown still runs; the shelf exists by then
    // because it is made before the wait.
    void SetUp() override
    {
        shelf = std::make_unique<ProjectListProvider>(repository);
        ASSERT_TRUE(pumpUntil([&] { return !shelf->loading(); }));
    }
    void TearDown() override { shelf->dispose(); }
    // Hands out plain pointers to members of the fixture, so a screen built from them has to go
    // before the fixture does. The tests keep the screen as a local variable for that.
    PublisherProgrammeDeps deps()
    {
        PublisherProgrammeDeps d;
        d.shelf = shelf.get();
        d.repository = &repository;
        d.executor = &executor;
        return d;
    }
    // Writes in two steps because NewProject takes just title and author; the other fields are set
    // on the returned project and stored by an update. The fixed year is a field no test edits, so
    // it shows whether a partial edit damages its neighbours. The shelf learns nothing of this
    // write until reload().
    Project book(const QString& title, const QString& author, bool listed = false)
    {
        Project p = repository.createProject(NewProject{title, author});
        p.listedInPublisher = listed;
        p.publisherYear = QStringLiteral("2024");
        return repository.updateProject(p);
    }
    // The count is the number of stored books, listed or not: the preview test waits for 7
    // although one of them is unlisted. A failed ASSERT in here leaves this helper, not the
    // calling test.
    void reload(size_t count)
    {
        pumpUntilFinished(shelf->refresh());
        ASSERT_TRUE(pumpUntil([&] { return shelf->projects().size() == count; }));
    }

    TestTempDir dir;
    // Has to stand before the repository, which is built from *db. Members are destroyed in
    // reverse order, so the shelf goes first and the database outlives those that read from it.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    DriftProjectRepository repository{*db, dir.path()};
    RepositoryExecutor executor;
    std::unique_ptr<ProjectListProvider> shelf;
};

TEST_F(PublisherProgrammeTest, AFormatThenCheckboxEditKeepsBothFields)
{
    const Project b = book(QString(), QString(), true);
    reload(1);
    PublisherProgrammeScreen screen(deps(), {});
    EXPECT_FALSE(screen.showSwitch());
    // The expected 595 is 40 less than the 635 offered, so the page does not get the whole width
    // of the area.
    EXPECT_DOUBLE_EQ(screen.preview()->layoutFor(QSizeF(635, 882)).page.width(), 595);
    QWidget* tile = screen.tileOf(b.id);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("—"));
    EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("author"))->text(), QStringLiteral("Ohne Autor"));

    // Both writes leave before the shelf list has caught up with either.
    QFuture<void> format = screen.setFormat(b.id, QStringLiteral("Sachbuch"));
    // Started without waiting for the format write. If this edit stored a project taken from the
    // shelf's old copy, it would put the empty format label back over "Sachbuch"; the checks below
    // would then find one of the two fields lost.
    QFuture<void> listed = screen.setListed(b.id, false);
    pumpUntilFinished(format);
    pumpUntilFinished(listed);
    const Project stored = *repository.loadProject(b.id);
    EXPECT_EQ(stored.publisherFormatLabel, QStringLiteral("Sachbuch"));
    EXPECT_FALSE(stored.listedInPublisher);
    EXPECT_EQ(stored.publisherYear, QStringLiteral("2024"));
    // Uses the tile pointer fetched before the edits, so the test also relies on the tile being
    // updated in place and not replaced by a new one.
    EXPECT_TRUE(tile->findChild<QWidget*>(QStringLiteral("details"))->isHidden());

    // A label set on one book turns up among the choices for all books, but not before the shelf
    // has brought the stored project back to the screen.
    reload(1);
    ASSERT_TRUE(pumpUntil([&] { return screen.formatEntries().contains(QStringLiteral("Sachbuch")); }));
}

TEST_F(PublisherProgrammeTest, MovingABookWritesTheOrdersAndTheSwitchCallsBack)
{
    for (int i = 0; i < 5; ++i)
        book(QStringLiteral("T%1").arg(i), QStringLiteral("A"), true);
    reload(5);
    // Empty until the callback runs, so "not called" can be told from "called with false".
    std::optional<bool> switched;
    PublisherProgrammeArgs args;
    // The blanks around the title are deliberate: the switch text below has to come out without
    // them.
    args.bookTitle = QStringLiteral("  Mein Buch ");
    args.onShowOnThisBook = [&](bool on) { switched = on; };
    PublisherProgrammeScreen screen(deps(), args);
    ASSERT_TRUE(screen.showSwitch());
    EXPECT_EQ(screen.showSwitch()->text(), QStringLiteral("In Mein Buch anzeigen"));
    screen.showSwitch()->click();
    EXPECT_EQ(switched, true);

    const QString last = screen.books().back().id;
    // Takes the last of five books (index 4) to the front (index 0); the other four each move down
    // by one.
    pumpUntilFinished(screen.moveBook(4, 0));
    // A shelf reload that started between the writes may show an interim
    // order for a moment; the last one shows the new order.
    EXPECT_TRUE(pumpUntil([&] { return screen.books().front().id == last; }));
    // The whole list is renumbered without gaps, not just the moved book: after the move the
    // stored order of each book equals its index, 0 to 4.
    for (size_t i = 0; i < screen.books().size(); ++i)
        EXPECT_EQ(repository.loadProject(screen.books()[i].id)->publisherOrder, qint64(i));
}

TEST_F(PublisherProgrammeTest, PreviewListsOnlyListedBooksAndPaintsThePage)
{
    uicheck::ThemeScope look;
    // Book 0 has no author and book 3 is not listed, so 6 of the 7 books should appear on the
    // page.
    for (int i = 0; i < 7; ++i)
        book(QStringLiteral("Buch %1").arg(i), i == 0 ? QString() : QStringLiteral("Autorin"), i != 3);
    reload(7);
    PublisherPagePreview preview;
    std::vector<Project> books;
    for (const ProjectSummary& s : shelf->projects())
        books.push_back(s.project);
    preview.setBooks(books);
    // The aspect is width divided by height, here 210 / 297, about 0.707, so the page is upright.
    preview.setPage(210.0 / 297.0, 595);
    EXPECT_EQ(preview.entries().size(), 6);
    EXPECT_EQ(preview.heading(), QStringLiteral("Weitere Bilderbücher und Geschichten aus der Brimbel"));
    const auto layout = preview.layoutFor(QSizeF(500, 600));
    EXPECT_EQ(layout.columns, 2);
    // Six entries over two columns put three on the left.
    EXPECT_EQ(layout.leftCount, 3);
    QImage image(500, 600, QImage::Format_ARGB32);
    // Starts transparent, so a white pixel found later can come from the painting alone.
    image.fill(Qt::transparent);
    {
        // Lives in its own block: the painter has to end before the pixels are read from the
        // image.
        QPainter painter(&image);
        preview.paintPage(painter, QSizeF(500, 600));
    }
    // The page is white in the middle of the box.
    EXPECT_EQ(image.pixelColor(250, int(layout.box.bottom()) - 5), QColor(Qt::white));
    preview.resize(500, 600);
    saveWidgetShot(preview, "publisher_programme_preview");
    uicheck::expectUiClean(preview, "publisher_programme_preview");
}

// --- With an open book: its page picture part, its prompt and its place -----------

class ProgrammeOpenBookTest : public BookEditorAssetFixture {
protected:
    // The timers belong to the base fixture and are therefore ready before prefs is built on them.
    ProgrammeOpenBookTest() : prefs(timers) {}

    // Stores the book under test and four listed ones by another author, which makes the 5 that
    // the shelf is waited for. The title is changed before open(), because the editor works on the
    // project it loaded when it was opened.
    void SetUp() override
    {
        bookId = createBook();
        changeBook(bookId, [](Project& p) { p.title = QStringLiteral("Rasko"); });
        for (const char* title : {"Anton", "Berta", "Cäsar", "Dora"}) {
            Project other = repo.createProject(NewProject{QString::fromUtf8(title), QStringLiteral("Mia Muster")});
            other.listedInPublisher = true;
            repo.updateProject(other);
        }
        open(bookId);
        shelf = std::make_unique<ProjectListProvider>(repo);
        ASSERT_TRUE(pumpUntil([&] { return !shelf->loading() && shelf->projects().size() == 5; }));
    }
    // The screen goes first, as it holds plain pointers to the shelf, the preferences and the
    // editor.
    void TearDown() override
    {
        screen.reset();
        shelf->dispose();
    }
    // Builds the screen the way an open book would: title and editor come from the book, and the
    // switch writes through the editor instead of the repository. The page is square (aspect 1).
    void makeScreen(bool showOnThisBook)
    {
        PublisherProgrammeDeps deps;
        deps.shelf = shelf.get();
        deps.repository = &repo;
        deps.executor = &executor;
        deps.prefs = &prefs;
        PublisherProgrammeArgs args;
        args.pageAspect = 1;
        args.editor = book.get();
        args.bookTitle = book->project().title;
        args.showOnThisBook = showOnThisBook;
        // Copies the pointer to the editor open at this moment, so makeScreen() has to come after
        // the last open() of a test.
        BookEditorProvider* editor = book.get();
        args.onShowOnThisBook = [editor](bool on) {
            // Sets one field and leaves the rest of the update empty, so the switch does not touch
            // the book's other details.
            BookDetailsUpdate update;
            update.showPublisherPage = on;
            editor->details().updateBookDetails(update);
        };
        screen = std::make_unique<PublisherProgrammeScreen>(deps, args);
        screen->resize(760, 820);
        screen->show();
        QCoreApplication::processEvents();
    }
    // Gives the open book a background. The fake's answer has to be scripted before the generation
    // is asked for, and it is plain green so that a test can recognise it in the painted page. The
    // drain lets the change reach the picture part.
    void addPageImage()
    {
        await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::publisher, FakeImageGenerator::png(40, 60)));
        images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(60, 80, Qt::green)));
        ASSERT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::publisher)).result());
        drain();
        QCoreApplication::processEvents();
    }
    // Sends the focus event directly, so the test does not depend on the window really having the
    // focus. sendEvent delivers at once and takes no ownership, hence the event on the stack.
    static void leave(QWidget* field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(field, &out);
    }

    QString bookId;
    LayoutPrefs prefs;
    std::unique_ptr<ProjectListProvider> shelf;
    std::unique_ptr<PublisherProgrammeScreen> screen;
};

TEST_F(ProgrammeOpenBookTest, ThePicturePartFollowsTheSwitchThePictureModeAndTheBackground)
{
    makeScreen(false);
    ProgrammePictureSection* section = screen->pictureSection();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isHidden());

    screen->showSwitch()->click();
    drain();
    EXPECT_TRUE(book->project().showPublisherPage);
    ASSERT_TRUE(section->isVisibleTo(screen.get()));
    EXPECT_EQ(section->controls()->kind(), SpecialPageKind::publisher);
    // Either state will do: the picture widget may not exist yet, or exist and be hidden.
    EXPECT_TRUE(section->controls()->pageImage() == nullptr || section->controls()->pageImage()->isHidden());
    EXPECT_TRUE(section->controls()->hintLabel()->text().startsWith(QStringLiteral("Die KI erzeugt einen Hintergrund")));
    // Ordinary layout: neither prompt nor preview.
    EXPECT_FALSE(section->promptBlock()->isVisibleTo(section));
    EXPECT_FALSE(section->resizablePreview()->isVisibleTo(section));

    section->controls()->imageModeButton()->click();
    drain();
    QCoreApplication::processEvents();
    ASSERT_TRUE(book->project().publisherUseImage);
    EXPECT_TRUE(section->promptBlock()->isVisibleTo(section));
    EXPECT_EQ(section->promptField()->placeholderText(),
              QStringLiteral("z. B. „warme Pastellfarben, verspielter Rahmen, in der Mitte hell für eine zweispaltige "
                             "Liste\""));
    EXPECT_FALSE(section->resizablePreview()->isVisibleTo(section)); // no background yet

    addPageImage();
    ProgrammeResizablePreview* resizable = section->resizablePreview();
    ASSERT_TRUE(resizable->isVisibleTo(section));
    EXPECT_EQ(resizable->headerText(), QStringLiteral("Vorschau (Bild + echte Einträge)"));
    // The height when nothing has been stored yet.
    EXPECT_DOUBLE_EQ(resizable->boxHeight(), 320);
    // The background shows behind the entries: the green picture fills the page corner.
    PublisherPagePreview* preview = resizable->preview();
    QImage painted(400, 400, QImage::Format_ARGB32);
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        preview->paintPage(painter, QSizeF(400, 400));
    }
    const QRectF box = preview->layoutFor(QSizeF(400, 400)).box;
    // 12 pixels in from the page's top left corner. A bare white page would have red at 255 there,
    // so red below 100 together with strong green proves the picture was drawn.
    const QColor corner = painted.pixelColor(int(box.left()) + 12, int(box.top()) + 12);
    EXPECT_GT(corner.green(), 150);
    EXPECT_LT(corner.red(), 100);
    saveWidgetShot(*screen, "publisher_programme_picture_section");

    screen->showSwitch()->click();
    // Checked without a drain: the part hides during the click and does not wait for the save.
    EXPECT_TRUE(section->isHidden());
}

TEST_F(ProgrammeOpenBookTest, ThePromptIsStoredTrimmedWhenTheFieldIsLeftOrEntered)
{
    // Changes the store behind the editor's back, so the book has to be closed and opened again to
    // see the picture mode.
    changeBook(bookId, [](Project& p) { p.publisherUseImage = true; });
    await(book->dispose());
    open(bookId);
    makeScreen(true);
    QPlainTextEdit* field = screen->pictureSection()->promptField();
    ASSERT_TRUE(field->isVisibleTo(screen.get()));

    field->setPlainText(QStringLiteral("  warme Farben \n"));
    // Leaving the field is what stores the text; both the blanks and the line break at the ends
    // are cut off.
    leave(field);
    drain();
    EXPECT_EQ(repo.loadProject(bookId)->publisherPrompt, QStringLiteral("warme Farben"));
    EXPECT_EQ(book->project().publisherPrompt, QStringLiteral("warme Farben"));

    // Enter completes the entry instead of starting a new line.
    field->setPlainText(QStringLiteral("heller Rand"));
    QTest::keyClick(field, Qt::Key_Return);
    drain();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("heller Rand"));
    EXPECT_EQ(repo.loadProject(bookId)->publisherPrompt, QStringLiteral("heller Rand"));
}

TEST_F(ProgrammeOpenBookTest, MovingTheOpenBookReachesItsEditorSoItsLaterSaveKeepsThePlace)
{
    makeScreen(true);
    const std::vector<Project> before = screen->books();
    ASSERT_EQ(before.size(), 5u);
    // Looks the book up instead of assuming where it stands among the five.
    int from = -1;
    for (int i = 0; i < 5; ++i)
        if (before[size_t(i)].id == bookId)
            from = i;
    ASSERT_GE(from, 0);
    // To the end of the list.
    await(screen->moveBook(from, 4));
    drain();
    EXPECT_EQ(screen->books().back().id, bookId);
    EXPECT_EQ(book->project().publisherOrder, 4);
    // A later save of the editor (any field) does not undo the place.
    BookDetailsUpdate later;
    // If the editor still held the old place, saving this subtitle would write that place back
    // along with it.
    later.subtitle = QStringLiteral("Neu");
    await(book->details().updateBookDetails(later));
    drain();
    const Project stored = *repo.loadProject(bookId);
    EXPECT_EQ(stored.publisherOrder, 4);
    EXPECT_EQ(stored.subtitle, QStringLiteral("Neu"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(repo.loadProject(screen->books()[size_t(i)].id)->publisherOrder, qint64(i)) << i;
}

// --- The resizable preview on its own ------------------------------------------------

class ProgrammeResizablePreviewTest : public ::testing::Test {
protected:
    // Stands before prefs, which is built on it.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
};

TEST_F(ProgrammeResizablePreviewTest, HeightStaysWithinTheWindowLimitsAndIsStoredAfterADrag)
{
    // Worked limits: a window of 1000 allows 600, so 320 dragged by 1000 stops at 600 and by -1000
    // at 120. A window of 150 gives 90, raised to 120; one of 5000 gives 3000, cut to 2000.
    struct Case {
        int windowHeight;
        double stored;
        double dragBy;
        double expected;
    };
    // Limits: 120 .. 60 % of the window, that limit itself within 120 .. 2000.
    const Case cases[] = {
        {1000, 320, 0, 320},   {1000, 320, 1000, 600}, {1000, 320, -1000, 120}, {1000, 5000, 0, 600},
        {150, 320, 0, 120},    {5000, 320, 4000, 2000}, {1000, 300, 50, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.windowHeight << " " << c.stored << " " << c.dragBy);
        // Holds a height here, not a share between 0 and 1, in spite of the setter's name.
        prefs.setFraction(QStringLiteral("publisherMgr.preview.height"), c.stored);
        QWidget window;
        window.resize(700, c.windowHeight);
        // Owned by the window, so it goes at the end of the round, before the next case builds a
        // new one.
        auto* box = new ProgrammeResizablePreview(&prefs, &window);
        // Cases without a drag check just the reading side: a stored 5000 is shown as 600.
        if (c.dragBy != 0) {
            box->dragBy(c.dragBy);
            box->endDrag();
            EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("publisherMgr.preview.height"), 0), c.expected);
        }
        EXPECT_DOUBLE_EQ(box->boxHeight(), c.expected);
    }
}

TEST_F(ProgrammeResizablePreviewTest, TheHeaderOpensAndClosesAndTheStateIsKept)
{
    QWidget window;
    window.resize(700, 900);
    auto* box = new ProgrammeResizablePreview(&prefs, &window);
    EXPECT_TRUE(box->isOpen()); // open by default
    EXPECT_EQ(box->dragBar()->toolTip(), QStringLiteral("Ziehen, um die Vorschau größer oder kleiner zu machen"));
    EXPECT_EQ(box->dragBar()->cursor().shape(), Qt::SizeVerCursor);
    box->header()->click();
    EXPECT_FALSE(box->isOpen());
    // The fallback is the opposite of the expected value, so a missing entry would fail the test.
    EXPECT_FALSE(prefs.flag(QStringLiteral("publisherMgr.preview.open"), true));
    EXPECT_FALSE(box->preview()->isVisibleTo(box));
    const std::pair<int, const char*> counts[] = {{0, "keine Einträge"}, {1, "1 Buch im Programm"},
                                                  {7, "7 Bücher im Programm"}};
    for (const auto& [count, text] : counts) {
        box->setBookCount(count);
        EXPECT_EQ(box->headerText(), QStringLiteral("Vorschau (Bild + echte Einträge) · ") + QString::fromUtf8(text));
    }
    auto* again = new ProgrammeResizablePreview(&prefs, &window);
    // A second box on the same preferences starts closed, which shows that the state comes from
    // the store.
    EXPECT_FALSE(again->isOpen());
    again->toggle();
    EXPECT_TRUE(prefs.flag(QStringLiteral("publisherMgr.preview.open"), false));
    EXPECT_EQ(again->headerText(), QStringLiteral("Vorschau (Bild + echte Einträge)"));
}

} // namespace programmescreentest
