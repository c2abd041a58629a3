/*
 * Drives a whole RootView over a bare AppContext. The shelf is the home at the bottom of the route
 * stack and book pages go on top of it, while the sign-in state in context.cloud decides about the
 * proofreading banner and the role entry of the menu. The tests act through the home's methods and
 * real buttons and then read the stack from routes(). Wizard and role chooser are found as child
 * widgets once they are open.
 */
#include "app/app_context.h"
#include "app/root_view.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/presentation_gate/presentation_gate_screen.h"
#include "screens/proofread/lektorat_banner.h"
#include "screens/wizard/new_book_wizard.h"
#include "widgets/modal_screen.h"

#include "support/test_gate.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(RootViewHome, TheShelfIsTheHomeAndBookPagesGoOnTopOfIt)
{
    AppContext context;
    RootView root(context);
    ASSERT_NE(root.home(), nullptr);
    // The test sets neither of the two; they must exist once the root view is built.
    ASSERT_NE(context.cloud, nullptr);
    ASSERT_NE(context.pod, nullptr);
    EXPECT_EQ(root.routes()->count(), 1);

    ProjectSummary entry;
    entry.project = Project::withDefaults();
    entry.project.id = QStringLiteral("b1");
    root.home()->openEditor(entry);
    ASSERT_EQ(root.routes()->count(), 2);
    auto* page = root.routes()->findChild<BookEditorScreen*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bookId(), QStringLiteral("b1"));
    page->backButton()->click();
    EXPECT_EQ(root.routes()->count(), 1);
    // No event loop runs in this test, so objects left to deleteLater would stay until the end if
    // their deletion were not sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RootViewHome, AProofreadingSessionShowsItsBannerOnEveryRoute)
{
    AppContext context;
    RootView root(context);
    // The frames are fetched once and the same one is asked before, during and after the session,
    // so the banner must follow the sign-in on a route that is already open.
    const auto frames = root.routes()->frames();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_FALSE(frames.first()->showsProofreadingBanner());
    UserProfile profile;
    profile.role = UserRole::lektorat;
    context.cloud->setSignedIn(AuthUser{QStringLiteral("u"), {}}, profile);
    EXPECT_TRUE(frames.first()->showsProofreadingBanner());
    context.cloud->setSignedIn(std::nullopt);
    EXPECT_FALSE(frames.first()->showsProofreadingBanner());
}

TEST(RootViewHome, TheShelfOpensTheWizardAndThenTheBookItMade)
{
    AppContext context;
    RootView root(context);
    root.resize(1000, 900);
    root.show();
    bool wizardShown = false;
    // The wizard runs modally; once it is up, close it as if it had made book "b7".
    QTimer::singleShot(0, &root, [&] {
        auto* wizard = root.findChild<NewBookWizardScreen*>();
        ASSERT_NE(wizard, nullptr);
        // The wizard is only the content; the modal screen around it is what can be finished with
        // a result.
        ModalScreen* modal = ModalScreen::of(wizard);
        ASSERT_NE(modal, nullptr);
        wizardShown = true;
        // The result is the id of the new book. No step of the wizard runs, so the editor page
        // must come from this id alone.
        modal->finish(QStringLiteral("b7"));
    });
    // The wizard opens and the call returns at once; the event loop runs it.
    root.home()->openWizard();
    // Waits for the page as well as the wizard, because the editor is pushed only after the modal
    // screen has finished.
    EXPECT_TRUE(spinEventsUntil([&] { return wizardShown && root.routes()->count() == 2; }));
    EXPECT_TRUE(wizardShown);
    ASSERT_EQ(root.routes()->count(), 2);
    auto* page = root.routes()->findChild<BookEditorScreen*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bookId(), QStringLiteral("b7"));
    page->backButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RootViewHome, AnAdministratorSwitchesRolesFromTheMenuAndTheBannerFollows)
{
    AppContext context;
    RootView root(context);
    root.resize(1200, 800);
    root.show();
    EXPECT_FALSE(root.home()->menuValues(false).contains(QStringLiteral("role")));
    UserProfile profile;
    profile.role = UserRole::autor;
    context.cloud->setSignedIn(AuthUser{QStringLiteral("u"), {}}, profile);
    EXPECT_FALSE(root.home()->menuValues(false).contains(QStringLiteral("role"))) << "only for administrators";
    // The same user signs in again with another role, so the menu has to follow the current
    // profile and not the first one it saw.
    profile.role = UserRole::admin;
    context.cloud->setSignedIn(AuthUser{QStringLiteral("u"), {}}, profile);
    for (bool compact : {false, true})
        EXPECT_TRUE(root.home()->menuValues(compact).contains(QStringLiteral("role")));
    // The gate settles the signed-in session's role first.
    QCoreApplication::processEvents();

    // A page over the shelf, then the switch to proofreading: every route shows the bar.
    ProjectSummary entry;
    entry.project = Project::withDefaults();
    entry.project.id = QStringLiteral("b1");
    // Pushed before the switch, so the loops over the frames check the shelf and a page above it.
    root.home()->openEditor(entry);
    root.home()->runMenuValue(QStringLiteral("role"));
    auto* chooser = root.window()->findChild<PresentationGateScreen*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->closable());
    EXPECT_TRUE(chooser->isVisible());
    chooser->select(UserRole::lektorat);
    EXPECT_TRUE(context.cloud->isLektoratSession());
    QCoreApplication::processEvents();
    for (RouteFrame* frame : root.routes()->frames())
        EXPECT_TRUE(frame->showsProofreadingBanner());
    // Only direct children count, so the bar must belong to the route's own frame and not to
    // something inside the page.
    auto* bar = root.routes()->currentWidget()->findChild<LektoratBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // A visible widget can still be laid out with no height, which isVisible would not show.
    EXPECT_GT(bar->height(), 0);
    // Still an administrator's profile: the entry stays while the session is a proofreader's.
    EXPECT_TRUE(root.home()->menuValues(false).contains(QStringLiteral("role")));

    // Clears away the first chooser if it still awaits deletion. Otherwise findChild below could
    // return it in place of the newly opened one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root.home()->runMenuValue(QStringLiteral("role"));
    chooser = root.window()->findChild<PresentationGateScreen*>();
    ASSERT_NE(chooser, nullptr);
    // The way back: both frames must drop the banner although the same administrator stays signed
    // in.
    chooser->select(UserRole::autor);
    QCoreApplication::processEvents();
    for (RouteFrame* frame : root.routes()->frames())
        EXPECT_FALSE(frame->showsProofreadingBanner());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
