/*
 * Tests the page stack, first through replaceTop on a RouteHost of its own, then through the
 * PageStack that the navigator hands out, which is the root view's RouteHost. Each pushed page
 * sits in a RouteFrame. A replaced frame lives until its deferred deletion is delivered, so the
 * tests send those events themselves.
 */
#include "app/app_context.h"
#include "app/root_view.h"
#include "providers/cloud_provider.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// The last frame is the top route; a host without routes gives null.
QWidget* topContent(const RouteHost& host)
{
    const QList<RouteFrame*> frames = host.frames();
    return frames.isEmpty() ? nullptr : frames.back()->content();
}

TEST(RouteHostReplaceTop, TheTopRouteTakesTheNewPageAndTheOldOneGoes)
{
    RouteHost host;
    host.push(new QLabel(QStringLiteral("Regal")));
    auto* first = new QLabel(QStringLiteral("Szene 1"));
    host.push(first);
    // Taken before the swap, since currentWidget is another frame afterwards. The QPointer turns
    // null when the frame is deleted, so the test can tell a waiting frame from a deleted one.
    QPointer<QWidget> oldFrame = host.currentWidget();
    auto* second = new QLabel(QStringLiteral("Szene 2"));
    host.replaceTop(second);
    EXPECT_EQ(host.count(), 2);
    EXPECT_EQ(topContent(host), second);
    EXPECT_EQ(host.currentWidget(), host.frames().back());
    // The old page may still be running the call that asked for the swap.
    EXPECT_FALSE(oldFrame.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldFrame.isNull());
    host.pop();
    EXPECT_EQ(host.count(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(topContent(host))->text(), QStringLiteral("Regal"));
}

TEST(RouteHostReplaceTop, TheHomeStaysAndAProofreadingSessionKeepsItsBanner)
{
    RouteHost host;
    // Set while the host is still empty, so the frames made later have to take the banner over
    // from the host.
    host.setProofreading(true);
    auto* home = new QLabel(QStringLiteral("Regal"));
    host.push(home);
    auto* page = new QLabel(QStringLiteral("Szene"));
    // The home is the only route and must not be lost, so the count goes from 1 to 2 here, whereas
    // a swap would leave it as it is.
    host.replaceTop(page);
    ASSERT_EQ(host.count(), 2) << "with only the home the page is pushed";
    EXPECT_EQ(host.frames().front()->content(), home);
    EXPECT_EQ(topContent(host), page);
    EXPECT_TRUE(host.frames().back()->showsProofreadingBanner());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(RouteHostReplaceTop, TheAppsPageOpenersPushReplaceAndClose)
{
    AppContext context;
    RootView root(context);
    PageStack* o = context.navigator.pages();
    ASSERT_EQ(o, root.routes());
    RouteHost* routes = root.routes();
    auto* first = new QLabel(QStringLiteral("Szene 1"));
    o->pushPage(first);
    ASSERT_EQ(routes->count(), 2);
    auto* second = new QLabel(QStringLiteral("Szene 2"));
    // The first page is on top, so it is swapped in place and the count stays at 2.
    o->replacePage(first, second);
    EXPECT_EQ(routes->count(), 2);
    EXPECT_EQ(topContent(*routes), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A page that is no longer shown is not replaced: the new one goes on top.
    auto* third = new QLabel(QStringLiteral("Szene 3"));
    auto* stray = new QLabel(QStringLiteral("weg"));
    // stray was never pushed, so nothing is taken away and the count goes from 2 to 3.
    o->replacePage(stray, third);
    EXPECT_EQ(routes->count(), 3);
    EXPECT_EQ(topContent(*routes), third);
    // The stack never took this label over, so the test has to delete it.
    delete stray;
    // Closed from the top down, 3 to 2 to 1, which leaves just the shelf.
    o->closePage(third);
    o->closePage(second);
    EXPECT_EQ(routes->count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
