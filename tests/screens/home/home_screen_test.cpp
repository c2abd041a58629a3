/*
 * Exercises the home shelf from the outside: tests click, type, resize or call the screen's
 * operations, then compare what it shows with what the repository and the layout store hold.
 * Database work runs in the background, so tests wait for `operationFinished`, a page or a changed
 * list before they check. Delays such as the search pause pass only when a test advances the
 * manual clock. Books added after the start need a reload, because they go past the list holder.
 * The last tests take pictures of the shelf and its dialogs and check how covers are looked up.
 */
#include "home_fixture.h"
#include "widgets/navigation/route_registration.h"

#include "screens/home/home_widgets.h"
#include "data/repository_fixture.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/fade_in_image.h"

#include <QComboBox>
#include <QPromise>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScrollArea>

namespace {

/// The texts a card shows (its title among them).
QStringList titlesOf(const QWidget* card)
{
    // Searches at every depth and takes hidden labels too.
    QStringList out;
    for (const QLabel* label : card->findChildren<QLabel*>())
        out << label->text();
    return out;
}

} // namespace

TEST_F(HomeFixture, StoredTileSizeIsReadRoundedAndNarrowWindowsUseSmallTiles)
{
    addBook(QStringLiteral("Ein Buch"));
    // 1.6 rounds up to 2, while -3 and 7 are pulled to the ends of the range 0 to 2.
    const std::pair<double, int> cases[] = {{1.6, 2}, {-3, 0}, {7, 2}};
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        prefs.setFraction(QStringLiteral("home.tileSize"), stored);
        start();
        EXPECT_EQ(home->storedTileSize(), expected);
        EXPECT_EQ(home->effectiveTileSize(), expected);
        // At 500 pixels the shelf counts as narrow and uses size 0, whatever size is stored.
        home->resize(500, 800);
        QCoreApplication::processEvents();
        EXPECT_TRUE(home->isNarrow());
        EXPECT_EQ(home->effectiveTileSize(), 0);
        EXPECT_TRUE(home->toolbar()->isNarrow());
        // Widening brings the stored size back.
        home->resize(1100, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(home->effectiveTileSize(), expected);
        EXPECT_FALSE(home->toolbar()->isNarrow());
        // `start()` replaces the list holder before the screen, so the old screen has to go first
        // or it would point at a deleted holder.
        home.reset();
        projects->dispose();
        projects.reset();
    }
}

TEST_F(HomeFixture, ChoicesAreStoredStringsAtOnceAndTheTileSizeAfter400Ms)
{
    addBook(QStringLiteral("Ein Buch"));
    start();
    // The three choices take different routes: a chip, the group box and a direct call. Index 2 of
    // the group box is "status", as the check below shows.
    home->toolbar()->statusChip(QStringLiteral("done"))->click();
    home->toolbar()->groupChoice()->setCurrentIndex(2);
    home->setSort(QStringLiteral("title"));
    // What another start would read: the strings are on disk at once.
    auto stored = [&] {
        // A second store that reads the same folder sees only what is on disk, not what `prefs`
        // still holds in memory.
        auto fresh = std::make_unique<LayoutPrefs>(timers);
        fresh->load(temp.path());
        return fresh;
    };
    EXPECT_EQ(stored()->string(QStringLiteral("home.statusFilter")), QStringLiteral("done"));
    EXPECT_EQ(stored()->string(QStringLiteral("home.group")), QStringLiteral("status"));
    EXPECT_EQ(stored()->string(QStringLiteral("home.sort")), QStringLiteral("title"));

    home->toolbar()->tileButton(2)->click();
    EXPECT_EQ(home->storedTileSize(), 2);
    // -1 is the fallback for a missing key, so getting it back means the size has not been written
    // yet.
    EXPECT_DOUBLE_EQ(stored()->fraction(QStringLiteral("home.tileSize"), -1), -1);
    // 399 ms is one short of the delay; the single millisecond after it makes 400 and triggers the
    // write.
    timers.advance(399);
    EXPECT_DOUBLE_EQ(stored()->fraction(QStringLiteral("home.tileSize"), -1), -1);
    timers.advance(1);
    EXPECT_DOUBLE_EQ(stored()->fraction(QStringLiteral("home.tileSize"), -1), 2);
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("home.tileSize"), 1), 2);
}

TEST_F(HomeFixture, ToolbarFiltersSortsAndGroupsTheCards)
{
    addBook(QStringLiteral("Zebra"), QStringLiteral("done"));
    addBook(QStringLiteral("äffchen"));
    // A title of only spaces is shown as "Ohne Titel".
    addBook(QStringLiteral("   "));
    start();
    home->setSort(QStringLiteral("title"));
    // "äffchen" comes after "Zebra", so ä is not sorted as an a.
    EXPECT_EQ(home->titles(), (QStringList{"Ohne Titel", "Zebra", "äffchen"}));
    home->setGroup(QStringLiteral("alphabet"));
    // The untitled book is grouped under "#" and not under "O": the heading follows the stored
    // title, not the text shown in its place.
    EXPECT_EQ(home->groupHeadings(), (QStringList{"#", "Z", "Ä"}));
    home->setGroup(QStringLiteral("status"));
    // Three books give two headings, since both books added without a status are drafts.
    EXPECT_EQ(home->groupHeadings(), (QStringList{"Entwurf", "Fertig"}));

    // A search hides the continue card; one of only spaces does not.
    ASSERT_NE(home->continueCard(), nullptr);
    // The capitals still find "Zebra", so the search ignores case. Setting the text changes
    // nothing until the clock passes the search pause.
    home->toolbar()->searchField()->setText(QStringLiteral("ZEB"));
    timers.advance(HomeScreen::searchDebounceMs);
    EXPECT_EQ(home->titles(), QStringList{"Zebra"});
    EXPECT_EQ(home->continueCard(), nullptr);
    home->toolbar()->searchField()->setText(QStringLiteral("   "));
    timers.advance(HomeScreen::searchDebounceMs);
    EXPECT_EQ(home->titles().size(), 3);
    EXPECT_NE(home->continueCard(), nullptr);
    home->toolbar()->searchField()->setText(QStringLiteral("nichts davon"));
    timers.advance(HomeScreen::searchDebounceMs);
    EXPECT_TRUE(home->titles().isEmpty());
}

TEST_F(HomeFixture, TypingFiltersOnceThePauseIsOverAndKeepsTheCardsStillShown)
{
    addBook(QStringLiteral("Mondnacht"));
    addBook(QStringLiteral("Mondfahrt"));
    addBook(QStringLiteral("Zirkus"));
    start();
    home->setSort(QStringLiteral("title"));
    ASSERT_EQ(home->cards().size(), 3);
    // A guarded pointer turns null once its card is deleted, so it can tell a kept card from a
    // rebuilt one.
    QPointer<ProjectCard> kept;
    for (ProjectCard* card : home->cards())
        if (card->findChild<QLabel*>() && titlesOf(card).contains(QStringLiteral("Mondfahrt")))
            kept = card;
    ASSERT_TRUE(kept);
    // Each letter comes 1 ms before the pause would end and starts it anew. In total almost three
    // pauses go by, yet none is completed.
    for (const QString& typed : {QStringLiteral("M"), QStringLiteral("Mo"), QStringLiteral("Mon")}) {
        home->toolbar()->searchField()->setText(typed);
        timers.advance(HomeScreen::searchDebounceMs - 1);
    }
    // Still typing: the shelf has not changed yet.
    EXPECT_EQ(home->titles().size(), 3);
    // This last millisecond completes the pause after "Mon".
    timers.advance(1);
    EXPECT_EQ(home->titles(), (QStringList{"Mondfahrt", "Mondnacht"}));
    // Cards given up with `deleteLater()` are really deleted here; without this step a discarded
    // card would still look alive below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A book that stays on the shelf keeps its card; only the hidden one's card goes.
    EXPECT_TRUE(kept);
    EXPECT_EQ(home->cards().size(), 2);
    EXPECT_TRUE(home->cards().contains(kept.data()));
}

TEST_F(HomeFixture, ALongShelfBuildsOnlyTheCardsNearTheView)
{
    // Padded to two digits, "Buch 00" to "Buch 79", so that title order equals number order.
    // Unpadded, "Buch 10" would come before "Buch 2".
    for (int i = 0; i < 80; ++i)
        addBook(QStringLiteral("Buch %1").arg(i, 2, 10, QLatin1Char('0')));
    start(1100, 700);
    home->setSort(QStringLiteral("title"));
    QCoreApplication::processEvents();
    const QList<ProjectCard*> first = home->cards();
    // `titles()` covers every book on the shelf, while `cards()` lists just the widgets built so
    // far.
    EXPECT_EQ(home->titles().size(), 80);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LT(first.size(), 40) << "cards far below the view were built";
    // Every built card is one of the first rows, in shelf order.
    EXPECT_TRUE(titlesOf(first.front()).contains(QStringLiteral("Buch 00")));
    // The last book's card is there once the shelf is scrolled to it, and it
    // lies inside the view then.
    ProjectCard* last = home->revealCard(home->shelfModel().filteredSorted(projects->projects()).back()->project.id);
    // The last book's id is taken from the shelf model's own sorted list, so the card asked for is
    // the one at the bottom.
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(titlesOf(last).contains(QStringLiteral("Buch 79")));
    QWidget* viewport = home->findChild<QScrollArea*>(QStringLiteral("shelfScroll"))->viewport();
    // Moves the card's rectangle into the viewport's coordinates, where the two can be compared.
    // Overlapping in part is enough.
    const QRect inView(last->mapTo(viewport, QPoint(0, 0)), last->size());
    EXPECT_TRUE(viewport->rect().intersects(inView));
    // Jumping from the top to the end must not leave the cards in between built either.
    EXPECT_LT(home->cards().size(), 40);
}

TEST_F(HomeFixture, GridColumnsFollowTheWidth)
{
    for (int i = 0; i < 6; ++i)
        addBook(QStringLiteral("Buch %1").arg(i));
    // Set before the start, so the first column count belongs to the middle size.
    prefs.setFraction(QStringLiteral("home.tileSize"), 1);
    start(1100);
    const int wide = home->gridColumns();
    EXPECT_GE(wide, 4);
    // Larger tiles leave room for fewer columns at the same width.
    home->setTileSize(2);
    QCoreApplication::processEvents();
    EXPECT_LT(home->gridColumns(), wide);
    home->resize(420, 800);
    QCoreApplication::processEvents();
    // Size 2 is stored by now, but the narrow window falls back to size 0, which still fits two
    // columns.
    EXPECT_GE(home->gridColumns(), 2);
    EXPECT_EQ(home->effectiveTileSize(), 0);
}

TEST_F(HomeFixture, DeletingTheSelectionSkipsALockedBook)
{
    const Project a = addBook(QStringLiteral("A"));
    const Project locked = addBook(QStringLiteral("Gesperrt"), QStringLiteral("draft"), true);
    const Project c = addBook(QStringLiteral("C"));
    start();
    QList<ProjectCard*> cards = home->cards();
    ASSERT_EQ(cards.size(), 3);
    // A long press starts the selection with the pressed card in it, hence the "1" in the title.
    cards[0]->longPress();
    EXPECT_TRUE(home->selectionMode());
    EXPECT_EQ(home->selectionTitle()->text(), QStringLiteral("1 ausgewählt"));
    EXPECT_FALSE(home->floatingButtonsShown());
    EXPECT_EQ(home->continueCard(), nullptr);
    EXPECT_EQ(home->autoOpenRow(), nullptr);
    for (ProjectCard* card : home->cards()) {
        // In selection mode a tap toggles a card, so tapping the one already chosen would drop it
        // again.
        if (!card->isSelected())
            card->tap();
    }
    // A locked book can be selected; it is left out only when the deletion runs.
    EXPECT_EQ(home->selectedIds().size(), 3);

    confirmAnswer = false;
    home->deleteSelected();
    // The question counts all three selected books, the locked one included.
    EXPECT_EQ(confirmTitles, QStringList{"3 Bücher löschen?"});
    // After a "no" the books and the selection are both unchanged, so the same selection is used
    // again below.
    EXPECT_EQ(repo.loadProjectSummaries().size(), 3u);
    EXPECT_TRUE(home->selectionMode());

    confirmAnswer = true;
    bool finished = false;
    // The deletion runs in the background, so this signal marks the moment when the result can be
    // read.
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->deleteSelected();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const auto left = repo.loadProjectSummaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].project.id, locked.id);
    EXPECT_FALSE(home->selectionMode());
    Q_UNUSED(a);
    Q_UNUSED(c);
}

TEST_F(HomeFixture, AFailedDeletionStopsTheRunAndKeepsTheSelection)
{
    const Project a = addBook(QStringLiteral("A"));
    const Project b = addBook(QStringLiteral("B"));
    const Project c = addBook(QStringLiteral("C"));
    start();
    // Selected in the order A, B, C. The result shows that A was deleted, B failed and C was not
    // tried.
    for (const Project& p : {a, b, c})
        home->toggleSelect(p.id);
    // Has to be set before the run starts, because the worker reads it without a lock.
    repo.failDeleteOf = b.id;
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->deleteSelected();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    QStringList left;
    for (const ProjectSummary& s : repo.loadProjectSummaries())
        left << s.project.title;
    // Sorted so that the check does not depend on the order in which the repository returns the
    // books.
    left.sort();
    EXPECT_EQ(left, (QStringList{"B", "C"}));
    EXPECT_TRUE(home->selectionMode());
    // All three ids stay selected, even that of A, which is already gone.
    EXPECT_EQ(home->selectedIds().size(), 3);
}

TEST_F(HomeFixture, DeselectingTheOnlyBookLeavesSelectionMode)
{
    addBook(QStringLiteral("A"));
    start();
    home->cards().first()->longPress();
    ASSERT_TRUE(home->selectionMode());
    // In selection mode the tap removes the card from the selection instead of opening the book.
    home->cards().first()->tap();
    EXPECT_FALSE(home->selectionMode());
    EXPECT_TRUE(home->floatingButtonsShown());
}

TEST_F(HomeFixture, AutoOpenOpensTheNewestBookOnlyOnce)
{
    addBook(QStringLiteral("Alt"));
    timers.advance(10);
    const Project newest = addBook(QStringLiteral("Neu"));
    // Set before the start, so the option is already on when the first list arrives.
    prefs.setFlag(QStringLiteral("home.autoOpenLast"), true);
    start();
    ASSERT_TRUE(waitUntil([&] { return !pages.empty(); }));
    EXPECT_EQ(pages.size(), 1u);
    // The newest book is taken to be the first one the repository lists.
    EXPECT_EQ(pages[0]->bookId(), repo.loadProjectSummaries().front().project.id);
    EXPECT_FALSE(pages[0]->startsCinema());
    // A new list and switching the option again open nothing more.
    reload();
    home->setAutoOpenLast(false);
    home->setAutoOpenLast(true);
    // Proving that nothing opens needs some event rounds, in which a late or queued opening would
    // show itself.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(pages.size(), 1u);
    Q_UNUSED(newest);
}

TEST_F(HomeFixture, SwitchingAutoOpenOnOpensTheNewestBookAtOnce)
{
    addBook(QStringLiteral("Buch"));
    start();
    // The option is off by default, so starting the screen opened nothing.
    EXPECT_TRUE(pages.empty());
    ASSERT_NE(home->autoOpenRow(), nullptr);
    home->setAutoOpenLast(true);
    ASSERT_TRUE(waitUntil([&] { return !pages.empty(); }));
    EXPECT_TRUE(prefs.flag(QStringLiteral("home.autoOpenLast"), false));
    // Reads the file itself: the choice must be on disk, not just in memory.
    EXPECT_TRUE(layoutFile().contains(QStringLiteral("home.autoOpenLast")));
}

TEST_F(HomeFixture, AReadOnlySessionRefusesEveryEdit)
{
    const Project book = addBook(QStringLiteral("Buch"));
    signInAs(UserRole::nurLesen);
    start();
    EXPECT_FALSE(home->floatingButtonsShown());
    const QString refusal = QStringLiteral("Schreibgeschützte Sitzung – Bearbeiten ist gesperrt.");
    // Every dialog gets an answer that would carry its operation through, so an operation that is
    // not refused would leave a trace in the counters or the database.
    sheetAnswer = QStringLiteral("blank");
    blankAnswer = QStringLiteral("Neu");
    pickAnswer = QStringLiteral("/tmp/x.zip");
    demoAnswer = 0;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"newBook", [&] { home->newBook(); }},
        {"openWizard", [&] { home->openWizard(); }},
        {"createBlankBook", [&] { home->createBlankBook(); }},
        {"createDemoProject", [&] { home->createDemoProject(); }},
        {"importBook", [&] { home->importBook(); }},
        {"deleteSelected", [&] {
             // With a book selected the deletion has something to do, so the refusal cannot come
             // from an empty selection.
             home->toggleSelect(book.id);
             home->deleteSelected();
         }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        // Clears the previous refusal; otherwise an operation that says nothing would pass on the
        // old text.
        if (SnackHost* host = SnackHost::of(home.get()))
            host->hideCurrent();
        run();
        EXPECT_EQ(snackText(), refusal);
    }
    // The counters only go up, so a sum of 0 means that none of these dialogs was asked.
    EXPECT_EQ(sheetCalls + blankCalls + demoCalls + pickCalls, 0);
    EXPECT_TRUE(confirmTitles.isEmpty());
    EXPECT_TRUE(wizardCalls.empty());
    EXPECT_EQ(repo.loadProjectSummaries().size(), 1u);
}

TEST_F(HomeFixture, TheEmptyShelfsNewBookButtonIsRefusedInAReadOnlySession)
{
    // The profile may edit but the session may not, and it is the session's role that decides.
    signInAs(UserRole::autor, UserRole::kinomodus);
    start();
    ASSERT_EQ(home->bodyKind(), QStringLiteral("empty"));
    auto buttons = home->emptyActions()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // The middle one of the three buttons asks for the wizard.
    buttons[1]->click();
    EXPECT_TRUE(wizardCalls.empty());
    EXPECT_EQ(snackText(), QStringLiteral("Schreibgeschützte Sitzung – Bearbeiten ist gesperrt."));

    // The role changes while the screen is open, and the next click must already follow it.
    cloud.setSessionRole(UserRole::autor);
    // Looked up again, because the old pointers may be stale if the buttons were rebuilt.
    buttons = home->emptyActions()->findChildren<QPushButton*>();
    buttons[1]->click();
    EXPECT_EQ(wizardCalls.size(), 1u);
    // No id means that the wizard starts a new book instead of continuing one.
    EXPECT_FALSE(wizardCalls[0].has_value());
}

TEST_F(HomeFixture, AKinomodusSessionOpensEveryBookInTheCinema)
{
    addBook(QStringLiteral("Buch"));
    // The session's role wins here too, although the profile is an admin's.
    signInAs(UserRole::admin, UserRole::kinomodus);
    start();
    home->cards().first()->tap();
    ASSERT_NE(home->continueCard(), nullptr);
    // The second way into the same book; both the card and the continue card must lead to the
    // cinema.
    home->continueCard()->openButton()->click();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0]->startsCinema());
    EXPECT_TRUE(pages[1]->startsCinema());

    cloud.setSessionRole(UserRole::autor);
    home->cards().first()->tap();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_FALSE(pages[2]->startsCinema());
    // The present button starts the cinema even for an author, whose plain tap has just opened the
    // normal page.
    home->cards().first()->presentButton()->click();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_TRUE(pages[3]->startsCinema());
}

TEST_F(HomeFixture, FloatingButtonsHideWhileTheEmptyShelfsOwnButtonsShow)
{
    start();
    EXPECT_EQ(home->bodyKind(), QStringLiteral("empty"));
    // Polled, so the test does not depend on whether the buttons hide at once or a little later.
    ASSERT_TRUE(waitUntil([&] { return !home->floatingButtonsShown(); }));
    addBook(QStringLiteral("Buch"));
    // The shelf learns of the added book only through this reload.
    reload();
    EXPECT_EQ(home->bodyKind(), QStringLiteral("shelf"));
    ASSERT_TRUE(waitUntil([&] { return home->floatingButtonsShown(); }));
}

TEST_F(HomeFixture, ALoadErrorShowsOnlyWhileTheListIsEmpty)
{
    // Set before the start, because the first load happens there.
    repo.failLoads = true;
    start();
    ASSERT_EQ(home->bodyKind(), QStringLiteral("error"));
    auto* detail = home->findChild<QLabel*>(QStringLiteral("loadErrorText"));
    ASSERT_NE(detail, nullptr);
    // The error's own text must reach the panel, not just a general message.
    EXPECT_TRUE(detail->text().contains(QStringLiteral("Datenbank kaputt"))) << detail->text().toStdString();

    // "Erneut versuchen" reloads; a list read later replaces the panel.
    repo.failLoads = false;
    addBook(QStringLiteral("Buch"));
    QPushButton* retry = nullptr;
    for (QPushButton* b : home->findChildren<QPushButton*>()) {
        // Only a visible button counts, so one on a hidden panel is not clicked by mistake.
        if (b->text().contains(QStringLiteral("Erneut versuchen")) && b->isVisible())
            retry = b;
    }
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The click starts a load in the background, so the shelf appears some time later.
    ASSERT_TRUE(waitUntil([&] { return home->bodyKind() == QLatin1String("shelf"); }));

    // With books on the shelf a failing reload keeps them and shows no error.
    repo.failLoads = true;
    reload();
    EXPECT_EQ(home->bodyKind(), QStringLiteral("shelf"));
    EXPECT_EQ(home->titles(), QStringList{"Buch"});
}

TEST_F(HomeFixture, ImportingAFileThatIsNoArchiveShowsTheReason)
{
    addBook(QStringLiteral("Buch"));
    start();
    pickAnswer = QStringLiteral("/tmp/kein-archiv.zip");
    // The scripted picker writes these bytes under the name "kein-archiv.zip" in the test folder,
    // so the import reads a real file that is no ZIP.
    fileBytes = QByteArray("das ist kein ZIP");
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->runMenuValue(QStringLiteral("import"));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Import fehlgeschlagen: "))) << snackText().toStdString();
    // Longer than the bare prefix, so a reason follows it.
    EXPECT_GT(snackText().size(), QStringLiteral("Import fehlgeschlagen: ").size());
    EXPECT_EQ(repo.loadProjectSummaries().size(), 1u);
    EXPECT_TRUE(pages.empty());

    // Nothing picked: nothing happens.
    pickAnswer.reset();
    finished = false;
    home->importBook();
    EXPECT_FALSE(finished);
}

TEST_F(HomeFixture, AnImportedArchiveIsAnnouncedAndOpened)
{
    start();
    pickAnswer = QStringLiteral("/tmp/mond.zip");
    // A small archive: a book with a title and one scene, plus a text file beside it.
    fileBytes = makeZip({{"book.json", R"({"version":1,"project":{"title":"Mond"},"scenes":[{"sceneText":"Eins"}]})"},
                         {"buch.txt", "Mond\n"}});
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->importBook();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(snackText(), QStringLiteral("„Mond\" importiert."));
    const auto books = repo.loadProjectSummaries();
    ASSERT_EQ(books.size(), 1u);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->bookId(), books[0].project.id);
    // Closing the book page refreshes the shelf, which shows the new book.
    delete pages[0].data();
    ASSERT_TRUE(waitUntil([&] { return home->titles() == QStringList{"Mond"}; }));
}

TEST_F(HomeFixture, ABlankBookNeedsATitleAndUsesTheTypewriterFont)
{
    start();
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    // Two ways to give no title: only spaces here, then no answer at all, as when the dialog is
    // cancelled. Both are asked, and neither creates a book.
    blankAnswer = QStringLiteral("   ");
    home->createBlankBook();
    blankAnswer.reset();
    home->createBlankBook();
    EXPECT_EQ(blankCalls, 2);
    EXPECT_TRUE(repo.loadProjectSummaries().empty());

    sheetAnswer = QStringLiteral("assistant");
    // The outer spaces are trimmed before the book is stored as "Mein Buch".
    blankAnswer = QStringLiteral(" Mein Buch ");
    home->newBook();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const auto books = repo.loadProjectSummaries();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].project.title, QStringLiteral("Mein Buch"));
    EXPECT_EQ(books[0].project.fontFamily, QStringLiteral("specialElite"));
    ASSERT_EQ(pages.size(), 1u);
    // The choice "assistant" from the sheet travels through the title question to the opened page.
    EXPECT_TRUE(pages[0]->startsAssistant());
    EXPECT_FALSE(pages[0]->startsCinema());
}

TEST_F(HomeFixture, TheDemoChooserMarksDemosOnTheShelfAndCreatesTheChosenOne)
{
    // Differs from the first demo's title in case and outer spaces, yet must count as the same
    // book.
    addBook(QStringLiteral("  rasko UND die freche ente "));
    start();
    // The answer is an index into `demoStories()`, so 1 picks the second demo, which is not on the
    // shelf yet.
    demoAnswer = 1;
    bool finished = false;
    QObject::connect(home.get(), &HomeScreen::operationFinished, [&] { finished = true; });
    home->createDemoProject();
    // Can be read without waiting, as the chooser is asked before `createDemoProject()` returns.
    ASSERT_EQ(demoChoices.size(), demoStories().size());
    EXPECT_TRUE(demoChoices[0].exists);
    for (int i = 1; i < demoChoices.size(); ++i)
        EXPECT_FALSE(demoChoices[i].exists) << i;
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    const DemoStory& demo = demoStories().at(1);
    std::optional<Project> made;
    for (const ProjectSummary& s : repo.loadProjectSummaries()) {
        if (s.project.title == demo.title)
            made = s.project;
    }
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->setting, demo.setting);
    EXPECT_EQ(made->fontFamily, QStringLiteral("nunito"));
    // Scenes, places and objects are counted one by one, so a demo that is only partly stored
    // fails. The demo's objects are stored as elements.
    EXPECT_EQ(repo.loadScenes(made->id).size(), std::size_t(demo.scenes.size()));
    EXPECT_EQ(repo.loadEntities(made->id, EntityKind::place).size(), std::size_t(demo.places.size()));
    EXPECT_EQ(repo.loadEntities(made->id, EntityKind::element).size(), std::size_t(demo.objects.size()));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->bookId(), made->id);
}

TEST_F(HomeFixture, TheAiStoryWithoutAiShowsTheKeyHint)
{
    start();
    // -1 is no demo's index but the choice of an AI story. The scripted "yes" confirms the
    // question that follows, and only then does the missing key stop it.
    demoAnswer = -1;
    home->createDemoProject();
    EXPECT_EQ(confirmTitles, QStringList{"Noch mehr Rasko?"});
    EXPECT_EQ(snackText(), QStringLiteral("Dafür wird ein OpenAI-Schlüssel benötigt (Einstellungen → KI)."));
}

TEST_F(HomeFixture, TheWelcomeGuideShowsOnTheFirstStartOnly)
{
    // Undoes the flag that the fixture sets for all other tests.
    prefs.setFlag(QStringLiteral("seen.welcome"), false);
    welcomeAnswer = WelcomeAction::blankBook;
    // The guide's choice leads on to the title question, which is cancelled, so one call is
    // counted and no book is made.
    blankAnswer.reset();
    start();
    home->runStartupDialogs();
    EXPECT_EQ(welcomeCalls, QList<bool>{true});
    EXPECT_EQ(blankCalls, 1);
    EXPECT_TRUE(prefs.flag(QStringLiteral("seen.welcome"), false));
    // The old screen must go before `start()` replaces the list holder it points to.
    home.reset();
    start();
    home->runStartupDialogs();
    // Still 1: the first run stored the flag, so the second start skips the guide.
    EXPECT_EQ(welcomeCalls.size(), 1);
    // The guide from the menu has no closing choices and changes nothing.
    home->runMenuValue(QStringLiteral("guide"));
    EXPECT_EQ(welcomeCalls, (QList<bool>{true, false}));
    EXPECT_EQ(blankCalls, 1);
}

TEST_F(HomeFixture, ALateAnswerNeverReachesAClosedScreen)
{
    start();
    // The title question stays open; its answer comes after the screen went.
    struct HeldBlankTitle : ScriptedDialogs {
        HeldBlankTitle(HomeFixture& fixture, std::shared_ptr<QPromise<std::optional<QString>>> held)
            : ScriptedDialogs(fixture), pending(std::move(held))
        {
        }
        QFuture<std::optional<QString>> blankTitle(QWidget*) override
        {
            // Marks the question as asked but leaves it unanswered; the test checks this mark
            // later.
            pending->start();
            return pending->future();
        }
        std::shared_ptr<QPromise<std::optional<QString>>> pending;
    };
    auto pending = std::make_shared<QPromise<std::optional<QString>>>();
    HomeDeps deps;
    deps.projects = projects.get();
    deps.prefs = &prefs;
    deps.cloud = &cloud;
    deps.timers = &timers;
    // Drops the fixture's screen, so that the one built by hand is the only one that could take
    // the answer.
    home.reset();
    QPointer<HomeScreen> screen;
    {
        auto* raw = new HomeScreen(deps, std::make_unique<HeldBlankTitle>(*this, pending));
        screen = raw;
        raw->createBlankBook();
        // Deleted while the title question is still open.
        delete raw;
    }
    // Shows that the question really was asked; otherwise the test would pass without a late
    // answer.
    ASSERT_TRUE(pending->future().isStarted());
    pending->addResult(QStringLiteral("Zu spät"));
    pending->finish();
    // Gives anything queued by the answer a chance to run before the database is checked.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(repo.loadProjectSummaries().empty());
}

TEST_F(HomeFixture, MenusOfferOnlyScreensThatExist)
{
    start();
    const QStringList wide = home->menuValues(false);
    EXPECT_TRUE(wide.contains(QStringLiteral("import")));
    EXPECT_TRUE(wide.contains(QStringLiteral("appearance")));
    EXPECT_TRUE(wide.contains(QStringLiteral("about")));
    // The guide comes right after the first empty entry: if that is at position 3, the guide is at
    // 4.
    EXPECT_EQ(wide.indexOf(QStringLiteral("guide")), wide.indexOf(QString()) + 1);
    // `start()` sets no host, no print holder and no route for these, so none of the seven may be
    // offered.
    for (const char* absent : {"settings", "account", "authors", "orders", "feedback", "remote", "role"})
        EXPECT_FALSE(wide.contains(QString::fromLatin1(absent))) << absent;
}

TEST_F(HomeFixture, TheAuthorsEntryOpensTheAuthorManagerFromBothMenus)
{
    std::vector<QWidget*> openedOver;
    // The route is registered while the deps are put together, so the screen knows it from the
    // beginning.
    extraDeps = [&](HomeDeps& deps) {
        registerRoute<AuthorManagerRoute>(deps.bookEditor.navigator, [&](QWidget* where) { openedOver.push_back(where); });
    };
    start();
    // Wide: first after the print orders; compact: after "Darstellung", before the settings.
    const QStringList wide = home->menuValues(false);
    // No print holder is set here, so no orders entry stands before it.
    EXPECT_EQ(wide.value(0), QStringLiteral("authors"));
    EXPECT_EQ(wide.value(1), QStringLiteral("import"));
    const QStringList compact = home->menuValues(true);
    EXPECT_EQ(compact.count(QStringLiteral("authors")), 1);
    EXPECT_EQ(compact.indexOf(QStringLiteral("authors")), compact.indexOf(QStringLiteral("appearance")) + 1);
    home->runMenuValue(QStringLiteral("authors"));
    ASSERT_EQ(openedOver.size(), 1u);
    // The handler gets the screen itself as the widget to open over.
    EXPECT_EQ(openedOver[0], home.get());
}

TEST_F(HomeFixture, ScreenshotsOfTheShelf)
{
    const QString statuses[] = {"draft", "inProgress", "editing", "done", "published", "draft"};
    const QString titles[] = {"Rasko und die freche Ente", "Der Mond hat Schluckauf", "Äpfel für alle",
                              "Zirkus Zappelbein", "Die kleine Wolke Wanda", "Ein sehr langer Titel über einen Dackel, der fliegen lernen wollte"};
    // Gives the books 4 to 9 scenes and locks the fourth, so the pictures show varied cards.
    for (int i = 0; i < 6; ++i)
        addBook(titles[i], statuses[i], i == 3, 4 + i);
    // Created before the screen and kept to the end of the test, so every picture is taken under
    // it.
    uicheck::ThemeScope look;
    start(1180, 860);
    saveWidgetShot(*home, "home_shelf_wide");
    uicheck::expectUiClean(*home, "home_shelf_wide");
    home->resize(460, 860);
    // The new size reaches the layout through events, so they must run before the picture is
    // taken.
    QCoreApplication::processEvents();
    saveWidgetShot(*home, "home_shelf_narrow");
    home->setGroup(QStringLiteral("status"));
    home->resize(1180, 860);
    // Regrouping and resizing together may take more than one round of events to settle.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The group was set by a call, and the toolbar's box must show it as well.
    EXPECT_EQ(home->toolbar()->groupChoice()->currentData().toString(), QStringLiteral("status"));
    saveWidgetShot(*home, "home_shelf_grouped");
    home->cards().first()->longPress();
    saveWidgetShot(*home, "home_shelf_selection");
    uicheck::expectUiClean(*home, "home_shelf_selection");
}

TEST_F(HomeFixture, ScreenshotOfTheEmptyShelf)
{
    uicheck::ThemeScope theme;
    start(1000, 760);
    ASSERT_EQ(home->bodyKind(), QStringLiteral("empty"));
    saveWidgetShot(*home, "home_shelf_empty");
    uicheck::expectUiClean(*home, "home_shelf_empty");
    home->resize(1000, 760);
    QList<DemoChoice> demos;
    // Marks the first demo as already on the shelf, so the picture shows both kinds of entry.
    for (int i = 0; i < demoStories().size(); ++i)
        demos.append({demoStories().at(i).title, demoStories().at(i).summary, i == 0});
    // The dialogs open without blocking, so the test can go on and find the open one as the active
    // modal window.
    const auto opened = [] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); };
    showDemoChooser(home.get(), demos);
    QDialog* chooser = opened();
    ASSERT_NE(chooser, nullptr);
    saveWidgetShot(*chooser, "home_demo_chooser");
    // Closed before the next one opens, so the lookup finds the new dialog and not this one.
    chooser->close();
    showWelcomeDialog(home.get(), true);
    QDialog* welcome = opened();
    ASSERT_NE(welcome, nullptr);
    saveWidgetShot(*welcome, "home_welcome");
    uicheck::expectUiClean(*welcome, "home_welcome");
    welcome->close();
    showNewBookSheet(home.get());
    QDialog* sheet = opened();
    ASSERT_NE(sheet, nullptr);
    saveWidgetShot(*sheet, "home_new_book_sheet");
    uicheck::expectUiClean(*sheet, "home_new_book_sheet");
    sheet->close();
}

TEST_F(HomeFixture, CoversAreResolvedOnceOffTheUiThreadAndAReadCreatesNoFolder)
{
    Project pictured = addBook(QStringLiteral("Mit Bild"));
    // The image is stored first, since its returned file name is what the book has to refer to.
    pictured.coverImageFile = repo.saveImageBytes(pictured.id, QStringLiteral("cover"), QByteArray("png"));
    repo.updateProject(pictured);
    Project missing = addBook(QStringLiteral("Ohne Ordner"));
    // This book names a cover that was not stored, and its folder is removed below, so looking it
    // up must cope with both.
    missing.coverImageFile = QStringLiteral("weg.png");
    repo.updateProject(missing);
    const QString missingFolder = repo.currentImagesRootPath() + QLatin1Char('/') + missing.id;
    QDir(missingFolder).removeRecursively();
    start();
    // One lookup for each of the two books, also for the one whose file is missing.
    ASSERT_TRUE(waitUntil([this] { return repo.resolveCalls.load() >= 2; }));
    // The image widget appears only after the answer from the worker has come back to the screen.
    ASSERT_TRUE(waitUntil([this] { return !home->findChildren<FadeInImageFile*>().isEmpty(); }));
    // Sorting and filtering rebuild the shelf from what was resolved.
    home->setSort(QStringLiteral("title"));
    // The filter hides "Ohne Ordner" and clearing it brings the book back, which would trigger a
    // second lookup if the first result were not kept.
    home->toolbar()->searchField()->setText(QStringLiteral("Mit"));
    timers.advance(HomeScreen::searchDebounceMs);
    home->toolbar()->searchField()->setText(QString());
    timers.advance(HomeScreen::searchDebounceMs);
    // Gives a surplus lookup the chance to run before the calls are counted.
    pumpUntilFinished(executor.run([] {}));
    QCoreApplication::processEvents();
    EXPECT_EQ(repo.resolveCalls.load(), 2);
    EXPECT_FALSE(repo.resolvedOnUi.load());
    // Asking for the missing cover must not create the removed folder again.
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}
