// A shelf with many books: the author groups it, selects on it with a held
// pointer, searches it, and opens the book at its far end.

#include "journeys/journey_fixture.h"

#include "data/drift_project_repository.h"
#include "providers/project_list_provider.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"

#include <QComboBox>
#include <QLineEdit>

using namespace journey;

TEST_F(JourneyFixture, ALongShelfGroupsSelectsSearchesAndOpensItsLastBook)
{
    App& run = startApp();
    skipWelcome(run);
    HomeScreen* home = run.root()->home();
    ASSERT_NE(home, nullptr);
    static const char* const statuses[] = {"draft", "inProgress", "editing", "done", "published"};
    static const char* const words[] = {"Mond", "Igel", "Zirkus", "Wolke", "Dackel", "Schnee"};
    constexpr int books = 60;
    for (int i = 0; i < books; ++i) {
        NewProject args;
        args.title = QStringLiteral("%1 Nr. %2").arg(QString::fromLatin1(words[i % 6])).arg(i + 1);
        Project book = run.context().repository->createProject(args);
        book.status = QString::fromLatin1(statuses[i % 5]);
        run.context().repository->updateProject(book);
    }
    run.context().projectList->refresh();
    ASSERT_TRUE(waitUntil([&] { return home->titles().size() == books; })) << home->titles().size();
    settle(200);
    // Only the cards near the view are built.
    EXPECT_LT(home->cards().size(), books);
    run.shot(QStringLiteral("20_shelf_many_books"));

    ASSERT_TRUE(chooseInCombo(home->toolbar()->groupChoice(), QStringLiteral("Nach Status")));
    ASSERT_TRUE(waitUntil([&] { return home->groupHeadings().size() == 5; })) << home->groupHeadings().join(u',').toStdString();
    EXPECT_EQ(home->groupHeadings().front(), QStringLiteral("Entwurf"));
    settle(150);
    run.shot(QStringLiteral("21_shelf_grouped_by_status"));

    // A held pointer selects the card; the selection shows on it. The card
    // is made anew for the selection, so the pressed one is not touched again.
    ProjectCard* first = home->cards().value(0);
    ASSERT_NE(first, nullptr);
    const QPoint at(first->width() / 2, first->height() / 3);
    QTest::mousePress(first, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return home->selectionMode(); }, 3000)) << "the held pointer selected nothing";
    // The release lands on the card that now shows the selection: it keeps it.
    ProjectCard* now = home->cards().value(0);
    ASSERT_NE(now, nullptr);
    QTest::mouseRelease(now, Qt::LeftButton, {}, at);
    settle(50);
    ASSERT_EQ(home->selectedIds().size(), 1) << "the release after the held pointer changed the selection";
    settle(150);
    ProjectCard* selected = nullptr;
    for (ProjectCard* c : home->cards())
        if (c->isSelected())
            selected = c;
    ASSERT_NE(selected, nullptr) << "no card shows the selection";
    EXPECT_TRUE(seen(selected));
    EXPECT_TRUE(showsText(run.root(), QStringLiteral("1 ausgewählt")));
    run.shot(QStringLiteral("22_shelf_one_selected"));
    home->exitSelection();
    ASSERT_TRUE(chooseInCombo(home->toolbar()->groupChoice(), QStringLiteral("Keine Gruppierung")));

    // Typing searches once the typing pauses.
    QLineEdit* search = home->toolbar()->searchField();
    search->setFocus();
    typeText(search, QStringLiteral("igel"));
    ASSERT_TRUE(waitUntil([&] { return home->titles().size() == books / 6; })) << home->titles().join(u',').toStdString();
    for (const QString& title : home->titles())
        EXPECT_TRUE(title.startsWith(QStringLiteral("Igel"))) << title.toStdString();
    settle(150);
    run.shot(QStringLiteral("23_shelf_search"));
    search->clear();
    ASSERT_TRUE(waitUntil([&] { return home->titles().size() == books; }));

    // The book at the far end opens from its card once scrolled to.
    const QString lastTitle = home->titles().back();
    const std::vector<const ProjectSummary*> shown = home->shelfModel().filteredSorted(run.context().projectList->projects());
    ProjectCard* last = home->revealCard(shown.back()->project.id);
    ASSERT_NE(last, nullptr);
    settle(150);
    run.shot(QStringLiteral("24_shelf_scrolled_to_the_end"));
    BookEditorScreen* editor = openFromShelf(run, lastTitle);
    ASSERT_NE(editor, nullptr) << "the last book did not open from its card";
    leaveEditor(run, editor);
}
