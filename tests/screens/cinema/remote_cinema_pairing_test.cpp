/*
 * Runs the cinema screen and the phone remote against each other through a loopback broker, from
 * the pairing code to the closing of the channel. The cinema sends through hostClient and the
 * phone through a client of its own, so commands and states really cross the broker. The pairing
 * text travels as a QR image that is decoded again. After that press() clicks a tile, waits for
 * the command and the answering state, and the test compares the phone's display with the cinema's
 * session.
 */
#include "cinema_screen_fixture.h"

#include "screens/cinema/remote_pairing_sheet.h"
#include "screens/remote_control/remote_control_screen.h"
#include "services/remote/qr_code_reader.h"
#include "services/remote/realtime_client.h"
#include "support/loopback_realtime.h"
#include "support/test_gate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

/// A presentation and a phone remote on two connections to one broker, as
/// on two devices; the remote pairs with the text of the pairing QR code.
class RemoteCinemaTest : public CinemaScreenTest {
protected:
    // The screen is inherited, so left alone it would be destroyed after this class's broker,
    // client and pairing text, although its remote link still refers to them. Resetting both
    // screens here ends them while those members exist.
    ~RemoteCinemaTest() override
    {
        phone.reset();
        screen.reset();
    }

    // Each call makes a separate connection, driven by the fixture's manual timers. If no endpoint
    // can be formed, the client gets an empty URL.
    std::shared_ptr<RealtimeClient> brokerClient()
    {
        RealtimeClient::Options options;
        options.timers = &timers;
        return std::make_shared<RealtimeClient>(
            RealtimeClient::endpointFor(CloudConfig{broker.baseUrl(), QStringLiteral("k")}).value_or(QUrl()),
            options);
    }

    /// What the remote's card should show for the cinema as it is now.
    RemoteState cinemaAsSeen() const { return screen->remoteState(); }

    /// Clicks the remote's tile and waits until the remote shows the cinema's new state.
    void press(RemoteAction action)
    {
        // An ASSERT in this helper leaves only the helper, not the calling test. The failure is
        // recorded and the test goes on to its next line.
        QToolButton* tile = phone->tileFor(action);
        ASSERT_NE(tile, nullptr);
        // Counted before the click, because both frames may arrive during the wait and a later
        // count would already include them.
        const int before = int(broker.framesOf("broadcast").size());
        tile->click();
        // The command and the cinema's answer.
        ASSERT_TRUE(spinEventsUntil([&] { return int(broker.framesOf("broadcast").size()) >= before + 2; }));
        // A frame seen by the broker need not have been handled by the phone yet, so the state
        // itself is awaited too.
        ASSERT_TRUE(spinEventsUntil([&] { return phone->lastState() == cinemaAsSeen(); }));
    }

    // The broker must stay above hostClient: brokerClient() reads its address while hostClient is
    // being initialised, and members are initialised in the order of declaration.
    LoopbackRealtimeBroker broker;
    std::shared_ptr<RealtimeClient> hostClient = brokerClient();
    std::unique_ptr<RemoteControlScreen> phone;
    QString pairingText;
};

} // namespace

TEST_F(RemoteCinemaTest, RemotePairedByTheQrTextDrivesARunningCinema)
{
    CinemaSettings settings;
    settings.autoPlaySeconds = 30;
    settings.pageTurnEffect = false;
    settings.openingEffect = OpeningEffect::none;
    settings.musicOn = false;
    makeBook({{"Es war einmal ein Igel.", "a.png", "n1.wav"},
              {"Er suchte einen Apfel.", "b.png", "n2.wav"},
              {"Am Ende schlief er ein.", "c.png", "n3.wav"}},
             settings);
    Scene first = book->bookScenes().at(0);
    first.presenterNote = QStringLiteral("Kinder fragen, was ein Igel frisst");
    // The note is written straight to the repository, so the book is opened again after it.
    repo.updateScene(first);
    open(book->project().id);
    /// The remote over the host client; the pairing sheet is read as a phone camera reads it.
    class Link final : public CinemaRemoteLink {
    public:
        // The link keeps a reference to the text, not a copy, so the string must outlive every
        // holder of the link.
        Link(std::shared_ptr<RealtimeClient> client, QString& pairingText)
            : m_client(std::move(client)), m_pairingText(pairingText)
        {
        }
        bool available() const override { return true; }
        std::unique_ptr<RemoteControlService> host(RemoteControlService::CommandHandler onCommand) override
        {
            return RemoteControlService::host(std::move(onCommand), m_client);
        }
        void showPairing(QWidget* parent, const QString& code) override
        {
            // The sheet is built but not run as a dialog; its QR image alone is read. If no code
            // is found, value(0) yields an empty string and the prefix check in the test fails.
            RemotePairingSheet sheet(code, parent);
            m_pairingText = readQrCodeTexts(sheet.qrImage()).value(0);
        }

    private:
        std::shared_ptr<RealtimeClient> m_client;
        QString& m_pairingText;
    };
    tuneEnv = [this](CinemaScreenEnv& env) { env.remote = std::make_shared<Link>(hostClient, pairingText); };
    CinemaOpenOptions opening;
    opening.startAtCover = true;
    show(opening);
    screen->openRemote();
    ASSERT_TRUE(pairingText.startsWith(QStringLiteral("nuvik-remote:"))) << pairingText.toStdString();

    RemoteControlScreenOptions options;
    options.client = brokerClient();
    phone = std::make_unique<RemoteControlScreen>(std::move(options));
    phone->codeField()->setText(pairingText);
    phone->connectButton()->click();
    ASSERT_TRUE(phone->isConnected());
    const QString topic = QStringLiteral("realtime:") + phone->connection()->channelName();
    // Two members are the cinema and the phone. Both must have joined before the first press,
    // which counts on a command and on an answer.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 2; }));

    // The first command brings the first state.
    press(RemoteAction::next);
    // The cinema started at the cover, index 0, so one step leads to index 1, shown to people as
    // page 2. That view is the first scene, which is why its note appears on the phone.
    EXPECT_EQ(screen->session().index(), 1);
    EXPECT_EQ(phone->headline()->text(), phone->lastState()->label);
    EXPECT_EQ(phone->pageLine()->text(), QStringLiteral("Seite 2 / %1").arg(screen->session().views().size()));
    EXPECT_EQ(phone->nextLine()->text(), QStringLiteral("Als Nächstes: ") + phone->lastState()->nextLabel);
    EXPECT_EQ(phone->noteBox()->text(), QStringLiteral("📝 Kinder fragen, was ein Igel frisst"));

    press(RemoteAction::toggleAutoplay);
    EXPECT_TRUE(screen->session().autoPlay());
    EXPECT_EQ(phone->autoTile()->text(), QStringLiteral("Pause"));
    press(RemoteAction::togglePause);
    // Pausing leaves autoplay as a mode and halts it, so the same tile changes its icon to the
    // play arrow.
    EXPECT_TRUE(screen->session().paused());
    EXPECT_EQ(phone->autoTileIcon(), QStringLiteral("play_arrow"));
    press(RemoteAction::toggleRead);
    EXPECT_TRUE(screen->session().reading());

    // The cinema's own move reaches the phone too.
    const int before = screen->session().index();
    // Goes through the session directly, without a command from the phone. No answer is due, so
    // the test waits for the new index in place of using press().
    screen->session().go(+1);
    ASSERT_TRUE(spinEventsUntil([&] { return phone->lastState() && phone->lastState()->index == before + 1; }));
    EXPECT_EQ(phone->lastState(), cinemaAsSeen());
    EXPECT_EQ(phone->headline()->text(), cinemaAsSeen().label);

    // Closing the presentation removes the channel.
    screen.reset();
    // The phone stays joined, so the count falls from 2 to 1 and not to 0.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));
}
