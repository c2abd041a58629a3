/*
 * Checks the phone remote for the cinema and the pairing that leads to it. A broker in the test
 * process links a host service and a phone screen, each with its own client, so commands travel
 * from a tile to the host and states travel back to the card. Both ends join the channel named
 * after the host's code, and the tests wait for the broker's count of joined clients (one for the
 * host, two with the phone) before they send. The scanner runs with a fake camera whose frames the
 * test supplies, and further tests cover the pairing sheet and the entry in the home menu.
 */
#include "screens/remote_control/remote_control_screen.h"
#include "widgets/navigation/route_registration.h"

#include "data/app_database.h"
#include "providers/settings_provider.h"
#include "screens/cinema/remote_pairing_sheet.h"
#include "screens/home/home_screen.h"
#include "screens/remote_control/remote_scan_screen.h"
#include "services/remote/qr_code_reader.h"
#include "services/remote/realtime_client.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/loopback_realtime.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

/// The broker, a host service on its own connection and a phone remote
/// screen on another, as on two devices.
class RemoteScreenFixture : public ::testing::Test {
protected:
    // Makes a new connection with each call, so host and phone do not share one. If no endpoint
    // can be formed, the client gets an empty address; the later wait for the join would then
    // fail.
    std::shared_ptr<RealtimeClient> makeClient()
    {
        RealtimeClient::Options options;
        options.timers = &timers;
        return std::make_shared<RealtimeClient>(
            RealtimeClient::endpointFor(CloudConfig{broker.baseUrl(), QStringLiteral("k")}).value_or(QUrl()),
            options);
    }
    // Fills in a client only if the caller brought none, so a test can pass its own scan function
    // and still get the connection.
    void startScreen(RemoteControlScreenOptions options = {})
    {
        if (!options.client)
            options.client = makeClient();
        screen = std::make_unique<RemoteControlScreen>(std::move(options));
        screen->resize(420, 760);
        screen->show();
        QApplication::processEvents();
    }
    // Has to run before topic() or pushState(), which both read from the host. The wait makes sure
    // the host is listening before a phone joins.
    void startHost()
    {
        host = RemoteControlService::host([this](RemoteAction a) { commands << a; }, makeClient());
        ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 1; }));
    }
    // The channel name as the broker counts it: "cinema-" and the code, with the "realtime:"
    // prefix in front.
    QString topic() const { return QStringLiteral("realtime:cinema-") + host->code(); }
    /// Sends a state from the host and waits until the screen shows it.
    void pushState(const RemoteState& state)
    {
        // The wait compares whole states, so sending one equal to the state already shown would
        // end it at once. The tests send a different state each time.
        host->broadcastState(state);
        ASSERT_TRUE(spinEventsUntil([&] { return screen->lastState() == state; }));
    }
    // Asks whether the widget would show if the screen did, so the answer does not depend on the
    // window itself being visible.
    bool shown(QWidget* w) const { return w->isVisibleTo(screen.get()); }

    // Declared first and so destroyed last. The clients of the host and the screen use the broker
    // and the timers below until they are gone.
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    std::unique_ptr<RemoteControlService> host;
    QList<RemoteAction> commands;
    std::unique_ptr<RemoteControlScreen> screen;
};

/// A camera whose frames the test hands in.
class ScanFakeController : public CameraController {
public:
    // Reports success at once, so the scanner is ready by the time the click that opened it
    // returns.
    void initialize(Done done) override { done(std::nullopt); }
    QWidget* createPreview(QWidget* parent) override { return new QLabel(QStringLiteral("Kamerabild"), parent); }
    void takePicture(Taken taken) override { taken(std::nullopt, QStringLiteral("keine Fotos")); }
    // Counts in the controller and copies the count out, because the controller may be gone when
    // the test looks.
    void close() override
    {
        ++closes;
        if (closesOut)
            *closesOut = closes;
    }
    // Keeps the scanner's handler; calling frames(image) is how a test shows the camera a picture.
    void setFrameHandler(std::function<void(const QImage&)> handler) override { frames = std::move(handler); }

    std::function<void(const QImage&)> frames;
    int closes = 0;
    /// Outlives the controller: the count when it was last closed.
    int* closesOut = nullptr;
};

class ScanFakeLayer : public CameraLayer {
public:
    QList<CameraDescription> cameras() override { return list; }
    // The caller owns the controller. The plain pointer kept in last is good only while the
    // scanner still holds it.
    std::unique_ptr<CameraController> open(const CameraDescription&) override
    {
        auto c = std::make_unique<ScanFakeController>();
        last = c.get();
        return c;
    }
    QList<CameraDescription> list{{"cam0", "Rückkamera"}};
    ScanFakeController* last = nullptr;
};

} // namespace

TEST_F(RemoteScreenFixture, WithoutCloudOnlyTheNoticeShows)
{
    // Built without options, so it has no client to connect with.
    screen = std::make_unique<RemoteControlScreen>();
    EXPECT_EQ(screen->bodyKind(), "unavailable");
    EXPECT_FALSE(shown(screen->disconnectButton()));
}

TEST_F(RemoteScreenFixture, TypedCodesAreNormalisedAndShortOnesRefused)
{
    startScreen();
    struct Case {
        QString typed;
        std::optional<QString> channel;
    };
    // The code is trimmed, put in capitals and freed of the "nuvik-remote:" prefix before its
    // length is judged. "abcd" with 4 characters passes, "ab3" with 3 does not, and "
    // nuvik-remote:xy " is refused because just 2 remain after the prefix.
    const std::vector<Case> cases{
        {"  k7p2qx ", "cinema-K7P2QX"},
        {"nuvik-remote:K7P2QX", "cinema-K7P2QX"},
        {"abcd", "cinema-ABCD"},
        {"ab3", std::nullopt},
        {" nuvik-remote:xy ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Brings the form back after a case that connected; in the first round there is nothing to
        // leave.
        screen->disconnectRemote();
        screen->codeField()->setText(c.typed);
        screen->connectButton()->click();
        if (c.channel) {
            ASSERT_TRUE(screen->isConnected());
            EXPECT_EQ(screen->connection()->channelName(), *c.channel);
            EXPECT_EQ(screen->bodyKind(), "panel");
            EXPECT_EQ(screen->headline()->text(), "Verbunden – warte auf das andere Gerät …");
        } else {
            EXPECT_FALSE(screen->isConnected());
            EXPECT_EQ(screen->bodyKind(), "form");
            SnackBarView* snack = SnackHost::of(screen.get())->current();
            ASSERT_NE(snack, nullptr);
            EXPECT_EQ(snack->message(), "Bitte den angezeigten Code eingeben.");
            EXPECT_EQ(snack->kind(), SnackKind::error);
        }
    }
}

TEST_F(RemoteScreenFixture, CardFollowsTheHostsStates)
{
    startHost();
    startScreen();
    // Given in small letters on purpose: the phone must still land on the host's channel.
    screen->connectWith(host->code().toLower());
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
    EXPECT_FALSE(shown(screen->pageLine()));
    EXPECT_FALSE(shown(screen->progressBar()));

    // Progress runs from 0 to 1000 over the steps between views. Index 2 of 5 gives 2 / 4 = 500
    // and index 4 gives 1000; a single view has no steps and stays at 0. The third value of the
    // state chooses "Auto" or "Pause", and with it set the fourth turns the icon to play_arrow. A
    // note of blanks is dropped, while " Danke! " keeps its blanks.
    struct Case {
        const char* name;
        RemoteState state;
        QString headline;
        std::optional<QString> page;
        int progress;
        std::optional<QString> next;
        std::optional<QString> note;
        QString autoText;
        QString autoIcon;
    };
    const std::vector<Case> cases{
        {"middle of the book", {2, 5, false, false, false, "Seite 2", "Seite 3", "Hier Pause machen"}, "Seite 2",
         "Seite 3 / 5", 500, "Als Nächstes: Seite 3", "📝 Hier Pause machen", "Auto", "slideshow"},
        {"one view", {0, 1, false, true, false, "", "", "   "}, "Verbunden", "Seite 1 / 1", 0, std::nullopt,
         std::nullopt, "Auto", "slideshow"},
        {"no views", {0, 0, true, false, false, "Cover", "Ende", ""}, "Cover", std::nullopt, 0, "Als Nächstes: Ende",
         std::nullopt, "Pause", "pause"},
        {"paused auto-play", {4, 5, true, true, true, "Rückseite", "Ende", " Danke! "}, "Rückseite", "Seite 5 / 5",
         1000, "Als Nächstes: Ende", "📝  Danke! ", "Pause", "play_arrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The states follow each other on one screen, so each has to undo what the last one
        // showed: "no views" must hide the page line that "one view" had put there.
        pushState(c.state);
        EXPECT_EQ(screen->headline()->text(), c.headline);
        EXPECT_EQ(shown(screen->pageLine()), c.page.has_value());
        EXPECT_EQ(shown(screen->progressBar()), c.page.has_value());
        if (c.page) {
            EXPECT_EQ(screen->pageLine()->text(), *c.page);
            EXPECT_EQ(screen->progressBar()->value(), c.progress);
        }
        EXPECT_EQ(shown(screen->nextLine()), c.next.has_value());
        if (c.next)
            EXPECT_EQ(screen->nextLine()->text(), *c.next);
        EXPECT_EQ(shown(screen->noteBox()), c.note.has_value());
        if (c.note)
            EXPECT_EQ(screen->noteBox()->text(), *c.note);
        EXPECT_EQ(screen->autoTile()->text(), c.autoText);
        EXPECT_EQ(screen->autoTileIcon(), c.autoIcon);
    }
}

TEST_F(RemoteScreenFixture, TilesSendTheirCommandsAndTheAutoTileFollowsTheState)
{
    startHost();
    startScreen();
    screen->connectWith(host->code());
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
    // Without any state yet every tile still sends; the auto tile asks for auto-play.
    for (RemoteAction a : {RemoteAction::first, RemoteAction::prev, RemoteAction::next, RemoteAction::toggleAutoplay,
                           RemoteAction::toggleRead, RemoteAction::restart})
        screen->tileFor(a)->click();
    const QList<RemoteAction> expected{RemoteAction::first, RemoteAction::prev, RemoteAction::next,
                                       RemoteAction::toggleAutoplay, RemoteAction::toggleRead,
                                       RemoteAction::restart};
    // Commands arrive over the broker, so the count is awaited first and the order compared
    // afterwards.
    ASSERT_TRUE(spinEventsUntil([&] { return commands.size() == expected.size(); }));
    EXPECT_EQ(commands, expected);

    pushState(RemoteState{1, 3, true, false, false, "Seite 1", "Seite 2", ""});
    // With auto-play on, the same tile stands for togglePause, so a lookup by the old action finds
    // nothing.
    EXPECT_EQ(screen->tileFor(RemoteAction::toggleAutoplay), nullptr);
    screen->autoTile()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return commands.size() == expected.size() + 1; }));
    EXPECT_EQ(commands.last(), RemoteAction::togglePause);
}

TEST_F(RemoteScreenFixture, DisconnectKeepsTheCodeAndReconnectsToTheSameChannel)
{
    startHost();
    startScreen();
    screen->codeField()->setText(host->code());
    screen->connectButton()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
    pushState(RemoteState{0, 2, false, false, false, "Cover", "Seite 1", ""});
    EXPECT_TRUE(shown(screen->disconnectButton()));
    EXPECT_EQ(screen->disconnectButton()->toolTip(), "Trennen");

    screen->disconnectButton()->click();
    EXPECT_FALSE(screen->isConnected());
    EXPECT_EQ(screen->lastState(), std::nullopt);
    EXPECT_EQ(screen->bodyKind(), "form");
    EXPECT_EQ(screen->codeField()->text(), host->code());
    // The host alone is left on the channel.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 1; }));
    // Sending while disconnected does nothing.
    screen->send(RemoteAction::next);

    // Works without typing, since the code stayed in the field.
    screen->connectButton()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
    screen->tileFor(RemoteAction::next)->click();
    ASSERT_TRUE(spinEventsUntil([&] { return !commands.isEmpty(); }));
    // Exactly one entry: the command sent while disconnected was dropped and not kept for the new
    // connection.
    EXPECT_EQ(commands, QList<RemoteAction>{RemoteAction::next});
    // Leaving the screen leaves the channel.
    screen.reset();
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 1; }));
}

TEST(RemotePairingSheetTest, QrCodeReadsAsThePairingTextAndTheCodeIsGoldAndSelectable)
{
    uicheck::ThemeScope look;
    RemotePairingSheet sheet(QStringLiteral("K7P2QX"));
    EXPECT_EQ(sheet.titleLabel()->text(), "Fernsteuerung (Smartphone)");
    EXPECT_EQ(sheet.codeLabel()->text(), "K7P2QX");
    EXPECT_TRUE(sheet.codeLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(sheet.codeLabel()->palette().color(QPalette::WindowText), QColor(0xFF, 0xD7, 0x00));
    EXPECT_EQ(sheet.codeLabel()->font().pixelSize(), 34);

    const QImage qr = sheet.qrImage();
    ASSERT_FALSE(qr.isNull());
    const qreal dpr = qr.devicePixelRatio();
    // The image is measured in device pixels, so its width is divided by the pixel ratio before it
    // is compared with 204.
    EXPECT_NEAR(qr.width() / dpr, 204, 1);
    // The white margin: a dark sheet around it would otherwise swallow the quiet zone.
    for (int i = 0; i < int(12 * dpr); ++i) {
        // Walks 12 logical pixels inwards from the left edge at half height, and the next line
        // does the same from the top edge at half width.
        EXPECT_EQ(qr.pixelColor(i, qr.height() / 2), QColor(Qt::white));
        EXPECT_EQ(qr.pixelColor(qr.width() / 2, i), QColor(Qt::white));
    }
    // Reads the code back from the very image on the sheet, so size, margin and text are tested
    // together.
    EXPECT_EQ(readQrCodeTexts(qr), QStringList{"nuvik-remote:K7P2QX"});
    saveWidgetShot(sheet, "remote_pairing_sheet");
    uicheck::expectUiClean(sheet, "remote_pairing_sheet");
}

TEST_F(RemoteScreenFixture, ScannedPairingCodeConnects)
{
    startHost();
    ScanFakeLayer layer;
    RemoteControlScreenOptions options;
    // Uses the real scan function and swaps just the camera, so scanner, reader and callback take
    // part in the test.
    options.scan = [&](QWidget* parent, std::function<void(std::optional<QString>)> done) {
        scanRemoteCode(parent, layer, std::move(done));
    };
    startScreen(std::move(options));
    const QImage pairing = remotePairingQrImage(remoteQrText(host->code()));
    // The scanner opens and the click returns at once.
    screen->scanButton()->click();
    // The scanner is modal but does not block, so the test can find it here and go on feeding it
    // frames.
    auto* scan = qobject_cast<RemoteScanScreen*>(QApplication::activeModalWidget());
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(layer.last, nullptr);
    ASSERT_TRUE(layer.last->frames);
    // A frame without a code changes nothing.
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    layer.last->frames(blank);
    EXPECT_TRUE(scan->isVisible());
    // The code on a photographed frame: smaller and off-centre in a larger picture.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(90, 80, 70));
    QPainter painter(&frame);
    painter.drawImage(QRect(300, 120, 204, 204), pairing);
    // Ends the painting before the frame is handed on; the scanner must not read an image that is
    // still being drawn to.
    painter.end();
    layer.last->frames(frame);
    EXPECT_EQ(screen->codeField()->text(), host->code());
    ASSERT_TRUE(screen->isConnected());
    EXPECT_EQ(screen->connection()->channelName(), "cinema-" + host->code());
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
}

TEST(RemoteScanScreenTest, WithoutCameraTheScreenSaysSo)
{
    ScanFakeLayer layer;
    // An empty list stands for a device without a camera.
    layer.list.clear();
    RemoteScanScreen screen(layer);
    EXPECT_EQ(screen.message(), "Keine Kamera gefunden. Gib den Code stattdessen von Hand ein.");
}

TEST(RemoteHomeEntry, OfferedWhileTheSettingIsOn)
{
    auto db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService service(*db, store);
    SettingsProvider settings(service);
    HomeDeps deps;
    deps.settings = &settings;
    // The program registers the remote's route; the entry leads there.
    registerRoute<RemoteControlRoute>(deps.bookEditor.navigator, [](QWidget*) {});
    settings.setUseRemoteControl(true);
    {
        // Kept in a block so this home screen is gone before the setting changes. The one below is
        // built anew, so the test covers the menu as it is at opening.
        HomeScreen home(deps, {});
        const QStringList menu = home.menuValues(false);
        // Also fails if both entries are missing: indexOf then gives -1 on the left and 0 on the
        // right.
        EXPECT_EQ(menu.indexOf("remote"), menu.indexOf("import") + 1);
        EXPECT_EQ(home.menuValues(true).indexOf("remote"), home.menuValues(true).indexOf("import") + 1);
    }
    settings.setUseRemoteControl(false);
    HomeScreen home(deps, {});
    EXPECT_FALSE(home.menuValues(false).contains("remote"));
}

TEST_F(RemoteScreenFixture, Screenshots)
{
    uicheck::ThemeScope look;
    startHost();
    startScreen();
    // Typed for the picture alone; the connection below uses the host's own code.
    screen->codeField()->setText(QStringLiteral("K7P2QX"));
    saveWidgetShot(*screen, "remote_control_form");
    uicheck::expectUiClean(*screen, "remote_control_form");
    screen->connectWith(host->code());
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic()) == 2; }));
    saveWidgetShot(*screen, "remote_control_waiting");
    uicheck::expectUiClean(*screen, "remote_control_waiting");
    // A double page and a long note, so the picture shows whether the card copes with text over
    // several lines.
    pushState(RemoteState{3, 12, true, false, true, "Seiten 4–5", "Seiten 6–7",
                          "Hier kurz innehalten und die Kinder raten lassen, wer hinter dem Baum steckt."});
    saveWidgetShot(*screen, "remote_control_panel");
    uicheck::expectUiClean(*screen, "remote_control_panel");
}

TEST(RemoteScanScreenTest, BackLeavesWithoutACodeAndTheCameraIsClosed)
{
    ScanFakeLayer layer;
    // Starts at -1, which a count of closings cannot be, so a controller that was never closed
    // shows up.
    int closes = -1;
    // The outer optional tells whether the callback ran, the inner one is its answer; an inner
    // nullopt means the user left without a code.
    std::optional<std::optional<QString>> answer;
    scanRemoteCode(nullptr, layer, [&](std::optional<QString> text) { answer = text; });
    auto* scan = qobject_cast<RemoteScanScreen*>(QApplication::activeModalWidget());
    ASSERT_NE(scan, nullptr);
    auto* back = scan->findChild<QToolButton*>(QStringLiteral("remoteScanBack"));
    ASSERT_NE(back, nullptr);
    layer.last->closesOut = &closes;
    back->click();
    // Deletions asked for with deleteLater do not happen by themselves in a test without a running
    // event loop, so they are delivered here before the count is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(closes, 1);
}
