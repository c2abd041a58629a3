/*
 * Opens a whole book page over an in-memory database and checks when the header above the scene
 * list shows its two cover cards and which actions they offer. The fixture owns each service the
 * page points to; a test stores a book with makeBook, then hands its id to openShown, which
 * returns the loaded, visible page. From there the tests reach the header through the scene list
 * and change search text, session role or routes to see it react.
 */
#include "screens/book_editor/cover_cards_header.h"
#include "widgets/navigation/route_registration.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/open_book_registry.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/back_cover_card.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/book_editor/cover_card.h"
#include "screens/book_editor/scene_list_view.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

/// The book page over a real book, for where the cover cards stand.
class CoverCardsPageTest : public ::testing::Test {
protected:
    // The repository is built from the database and the temp folder, so both must stay declared
    // above it: members are initialised in declaration order.
    CoverCardsPageTest() : db(AppDatabase::inMemory()), repo(*db, temp.filePath(QStringLiteral("images")))
    {
        prefs.load(QString());
        prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    }
    // Page objects are locals of the test body and gone by now; an empty job is waited for before
    // the executor and database are destroyed.
    ~CoverCardsPageTest() override { pumpUntilFinished(executor.run([] {})); }

    // Scenes get no title and texts counted from 1, so makeBook(2) stores "Text 1" and "Text 2".
    Project makeBook(int scenes)
    {
        NewProject args;
        args.title = QStringLiteral("Rasko am See");
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QString(), QStringLiteral("Text %1").arg(i + 1), {}});
        return repo.createProject(args);
    }
    // Waits for loading to end before showing, so callers can look for child widgets at once. The
    // page keeps pointers into the fixture and must not outlive the test body.
    std::unique_ptr<BookEditorScreen> openShown(const QString& id, int width)
    {
        BookEditorDeps d;
        d.repository = &repo;
        d.executor = &executor;
        d.openBooks = &registry;
        d.timers = &timers;
        d.prefs = &prefs;
        d.cloud = &cloud;
        d.navigator = navigator;
        auto page = std::make_unique<BookEditorScreen>(d, id, false, false);
        pumpUntil([&] { return !page->isLoading(); });
        page->resize(width, 900);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }

    TestTempDir temp;
    ManualTimerSource timers;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    DriftProjectRepository repo;
    OpenBookRegistry registry;
    LayoutPrefs prefs;
    CloudProvider cloud;
    Navigator navigator;
};

TEST_F(CoverCardsPageTest, TheCoverCardsStandInTheListHeaderUnlessFilteredOrReviewing)
{
    const Project book = makeBook(2);
    auto page = openShown(book.id, 1400);
    auto* list = qobject_cast<SceneListView*>(page->view()->sceneList());
    ASSERT_NE(list, nullptr);
    auto* header = list->findChild<CoverCardsHeader*>();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->coverCard(), nullptr);
    ASSERT_NE(header->backCoverCard(), nullptr);
    EXPECT_TRUE(header->isVisible());
    EXPECT_LT(header->coverCard()->y(), header->backCoverCard()->y());
    // Without the design openers the layout actions are not offered.
    EXPECT_FALSE(header->coverCard()->action(QStringLiteral("layout")));
    EXPECT_FALSE(header->coverCard()->action(QStringLiteral("spine")));

    // "Text 1" still matches one of the two scenes, so the header goes because of the filter, not
    // because the list is empty.
    list->setSearchText(QStringLiteral("Text 1"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->isVisible()) << "the header cards go while a search narrows the list";
    list->setSearchText(QString());
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->isVisible());

    // The search is already cleared here, which leaves the role as the reason for hiding.
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}});
    cloud.setSessionRole(UserRole::lektorat);
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->isVisible()) << "a proofreading session sees no cover cards";
}

TEST_F(CoverCardsPageTest, TheCoverDesignOpenerShowsTheLayoutAction)
{
    int opened = 0;
    // Registered before the page is opened. The handler returns a finished future, so the count
    // can be checked right after the trigger.
    registerRoute<CoverDesignRoute>(navigator, [&opened](QWidget*, BookEditorProvider&, bool) {
        ++opened;
        return QtFuture::makeReadyFuture(false);
    });
    const Project book = makeBook(1);
    auto page = openShown(book.id, 1400);
    auto* header = page->view()->sceneList()->findChild<CoverCardsHeader*>();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->coverCard()->action(QStringLiteral("layout")));
    EXPECT_FALSE(header->backCoverCard()->action(QStringLiteral("layout"))) << "the back dialog has no opener yet";
    header->coverCard()->trigger(QStringLiteral("layout"));
    EXPECT_EQ(opened, 1);
}
