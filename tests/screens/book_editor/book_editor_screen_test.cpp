#include "screens/book_editor/book_editor_screen.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/open_book_registry.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include "support/test_gate.h"

#include <gtest/gtest.h>

class BookPageTest : public ::testing::Test {
protected:
    BookPageTest() : db(AppDatabase::inMemory()), repo(*db, temp.filePath(QStringLiteral("images"))) {}
    ~BookPageTest() override { pumpUntilFinished(executor.run([] {})); }

    BookEditorDeps deps()
    {
        BookEditorDeps d;
        d.repository = &repo;
        d.executor = &executor;
        d.openBooks = &registry;
        d.timers = &timers;
        return d;
    }
    static void waitLoaded(BookEditorScreen& page)
    {
        for (int i = 0; i < 10000 && page.isLoading(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
    }

    TestTempDir temp;
    ManualTimerSource timers;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    DriftProjectRepository repo;
    OpenBookRegistry registry;
};

TEST_F(BookPageTest, OpensTheBookAndShowsTitleAndSceneCount)
{
    NewProject args;
    args.title = QStringLiteral("Rasko am See");
    args.drafts = {{QString(), QStringLiteral("Eins"), {}}, {QString(), QStringLiteral("Zwei"), {}}};
    const Project book = repo.createProject(args);
    {
        // Hold the repository worker so the load cannot end before the first look.
        TestGate gate;
        QFuture<void> held = executor.run([&gate] { gate.pass(); });
        BookEditorScreen page(deps(), book.id, true, false);
        EXPECT_TRUE(page.isLoading());
        EXPECT_EQ(page.statusText(), QStringLiteral("Buch wird geöffnet …"));
        gate.open();
        held.waitForFinished();
        waitLoaded(page);
        ASSERT_NE(page.book(), nullptr) << page.statusText().toStdString();
        EXPECT_EQ(page.titleText(), QStringLiteral("Rasko am See"));
        EXPECT_EQ(page.statusText(), QStringLiteral("2 Szenen"));
        EXPECT_TRUE(page.startsCinema());
        EXPECT_EQ(registry.openBooks().size(), 1u);
        QSignalSpy closing(&page, &BookEditorScreen::closeRequested);
        page.backButton()->click();
        EXPECT_EQ(closing.count(), 1);
    }
    // The page's end closes the book.
    pumpUntilFinished(executor.run([] {}));
    EXPECT_TRUE(registry.openBooks().empty());
}

TEST_F(BookPageTest, AMissingBookShowsWhyItDidNotOpen)
{
    BookEditorScreen page(deps(), QStringLiteral("fehlt"), false, false);
    waitLoaded(page);
    EXPECT_EQ(page.book(), nullptr);
    EXPECT_TRUE(page.statusText().startsWith(QStringLiteral("Buch konnte nicht geladen werden: ")))
        << page.statusText().toStdString();
    EXPECT_TRUE(registry.openBooks().empty());
}
