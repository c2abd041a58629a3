// With a cloud account: the book open in the editor takes a page that
// another device of the author rewrote, as soon as a sync run brings it,
// without being opened again.

#include "journeys/journey_fixture.h"

#include "providers/cloud_provider.h"
#include "screens/home/home_screen.h"
#include "screens/remote_control/remote_control_screen.h"
#include "services/sync/remote_values.h"
#include "utils/date_time.h"

#include <QPlainTextEdit>

using namespace journey;

namespace {

/// One manual run of the app's cloud holder, to its end; false when it failed.
bool syncOnce(App& app)
{
    CloudProvider* cloud = app.context().cloud.get();
    if (!waitUntil([cloud] { return !cloud->isBusy(); }, 60000))
        return false;
    const std::optional<QDateTime> before = cloud->lastSyncedAt();
    cloud->syncNow();
    return waitUntil([&] { return !cloud->isBusy() && cloud->lastSyncedAt() != before; }, 60000)
        && cloud->lastSyncError().isEmpty();
}

} // namespace

TEST_F(JourneyFixture, APageRewrittenOnAnotherDeviceShowsInTheOpenEditor)
{
    LoopbackBackend& cloud = signedInAs("autor");
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    ASSERT_TRUE(waitUntil([&] { return app.context().cloud && app.context().cloud->isSignedIn(); }))
        << "the stored sign-in was not restored";
    QPlainTextEdit* text = pageText(editor);
    ASSERT_NE(text, nullptr) << textsIn(editor).toStdString();
    const QString before = text->toPlainText();
    ASSERT_FALSE(before.isEmpty());

    // A run carries the book to the cloud.
    ASSERT_TRUE(syncOnce(app)) << app.context().cloud->lastSyncError().toStdString();
    Json page;
    for (const Json& row : cloud.rows(QStringLiteral("scenes"), cloudUserId))
        if (json::stringOr(row, "scene_text") == before)
            page = row;
    ASSERT_TRUE(page.is_object()) << "the shown page did not reach the cloud";

    // The author's other device rewrites that page an hour later.
    const QString rewritten = QStringLiteral("Am anderen Gerät geschrieben: Rasko findet die Ente am Teich.");
    const std::optional<DateTime> stamped = DateTime::parseIso8601(json::stringOr(page, "updated_at"));
    ASSERT_TRUE(stamped.has_value()) << page.dump();
    page["scene_text"] = rewritten.toStdString();
    page["updated_at"] = remoteTimestamp(stamped->addSeconds(3600));
    page.erase("synced_at");
    cloud.putRows(QStringLiteral("scenes"), cloudUserId, Json::array({page}));

    // The next run pulls it, and the open page shows it.
    ASSERT_TRUE(syncOnce(app)) << app.context().cloud->lastSyncError().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        QPlainTextEdit* now = pageText(editor);
        return now && now->toPlainText() == rewritten;
    }, 10000)) << "the open page still shows: " << pageText(editor)->toPlainText().toStdString();
    app.shot(QStringLiteral("90_pulled_page_text"));
    app.expectCalmPage("after the pulled page");
    expectCleanRun(support.path());
}

TEST_F(JourneyFixture, TheShelfMenuOpensThePhoneRemoteOverTheProgramsRealtimeConnection)
{
    signedInAs("autor");
    App& app = startApp();
    HomeScreen* home = app.root() ? app.root()->home() : nullptr;
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return app.context().realtime != nullptr; })) << "no realtime connection started";
    ASSERT_TRUE(home->menuValues(false).contains(QStringLiteral("remote")))
        << home->menuValues(false).join(u',').toStdString();

    // "Fernsteuerung" opens the code form, not the notice that the remote is unavailable.
    home->runMenuValue(QStringLiteral("remote"));
    RemoteControlScreen* remote = nullptr;
    ASSERT_TRUE(waitFor([&] {
        remote = app.window().findChild<RemoteControlScreen*>();
        return remote && seen(remote);
    })) << "the phone remote did not open";
    EXPECT_EQ(remote->bodyKind(), QStringLiteral("form"));
    EXPECT_EQ(remote->window()->windowTitle(), QStringLiteral("Fernsteuerung"));
    app.shot(QStringLiteral("120_phone_remote"));
    remote->window()->close();
    settle();
}
