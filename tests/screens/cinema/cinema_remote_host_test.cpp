/*
 * Runs the presentation's remote control end to end over a loopback broker: the screen hosts a
 * channel, and a second client plays the phone. A command travels from phone to broker to screen,
 * and the resulting RemoteState comes back the same way into the states list. The host and the
 * phone use separate clients but share the manual clock. A test has to open the remote on the
 * screen before it pairs the phone, because the pairing code comes from there.
 */
#include "screens/cinema/cinema_screen.h"

#include "cinema_screen_fixture.h"
#include "services/remote/realtime_client.h"
#include "support/loopback_realtime.h"
#include "support/test_gate.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each call makes a separate client, so host and phone meet at the broker and not inside one
// object. A missing endpoint is reported by the expectation, and value_or then avoids reading an
// empty optional.
std::shared_ptr<RealtimeClient> hostTestClient(const LoopbackRealtimeBroker& broker, ManualTimerSource& timers)
{
    RealtimeClient::Options options;
    options.timers = &timers;
    const auto url = RealtimeClient::endpointFor(CloudConfig{broker.baseUrl(), QStringLiteral("test-key")});
    EXPECT_TRUE(url.has_value());
    return std::make_shared<RealtimeClient>(url.value_or(QUrl()), options);
}

std::vector<SessionScene> screenScenesForRemote()
{
    std::vector<SessionScene> out;
    for (int i = 0; i < 3; ++i)
        out.push_back({QStringLiteral("Text %1").arg(i + 1), QStringLiteral("r%1.png").arg(i), {}});
    return out;
}

// With effects and music off and 30 s per view, the index changes a test sees come from its
// commands and not from a page timer.
CinemaSettings hostSettings()
{
    CinemaSettings s;
    s.autoPlaySeconds = 30;
    s.pageTurnEffect = false;
    s.openingEffect = OpeningEffect::none;
    s.musicOn = false;
    s.kenBurns = false;
    return s;
}

/// A presentation whose remote host runs over the loopback broker, with a
/// phone remote of its own client.
class CinemaRemoteHostTest : public CinemaScreenTest {
protected:
    /// The remote over the test's host client; it logs the pairing codes shown.
    class Link final : public CinemaRemoteLink {
    public:
        explicit Link(CinemaRemoteHostTest& test) : m_test(test) {}
        bool available() const override { return m_test.backend; }
        std::unique_ptr<RemoteControlService> host(RemoteControlService::CommandHandler onCommand) override
        {
            // Counts the channels asked for, which lets a test prove that opening the remote twice
            // hosts once.
            ++m_test.hosted;
            return RemoteControlService::host(std::move(onCommand), m_test.hostClient);
        }
        void showPairing(QWidget*, const QString& code) override { m_test.pairedCodes << code; }

    private:
        CinemaRemoteHostTest& m_test;
    };

    CinemaRemoteHostTest()
    {
        hostClient = hostTestClient(broker, timers);
        // show() calls tuneEnv after filling in its defaults and before it builds the screen, so
        // setting it here gives every screen of this fixture the link.
        tuneEnv = [this](CinemaScreenEnv& env) { env.remote = std::make_shared<Link>(*this); };
    }
    // The screen has to go here and not in the base destructor: its link refers to this object,
    // and by the time the base destructor runs, the members declared below are already destroyed.
    ~CinemaRemoteHostTest() override
    {
        phone.reset();
        screen.reset();
    }

    // Needs an earlier openRemote(), which supplies the code. A failed assertion in here leaves
    // just this helper, not the calling test.
    void pairPhone()
    {
        ASSERT_FALSE(pairedCodes.isEmpty());
        phoneClient = hostTestClient(broker, timers);
        phone = RemoteControlService::remote(pairedCodes.last(),
                                             [this](const RemoteState& state) { states << state; }, phoneClient);
        ASSERT_NE(phone, nullptr);
        const QString topic = QStringLiteral("realtime:cinema-") + pairedCodes.last();
        // Both ends join the same topic, so two join frames mean that the broker has seen host and
        // phone. Sending a command sooner could lose it.
        ASSERT_TRUE(spinEventsUntil([&] { return broker.framesOf(QStringLiteral("phx_join"), topic).size() >= 2; }));
    }
    /// Sends a command and waits for the state that answers it.
    RemoteState command(RemoteAction action)
    {
        // The count is taken before sending, so that an older state which happens to equal the
        // screen's present one is not mistaken for the answer.
        const int before = int(states.size());
        (void)phone->sendAction(action);
        // A command may send several states; the last one is the presentation's state after it.
        EXPECT_TRUE(spinEventsUntil([&] {
            return int(states.size()) > before && screen && states.last() == screen->remoteState();
        }));
        return states.isEmpty() ? RemoteState{} : states.last();
    }

    LoopbackRealtimeBroker broker;
    std::shared_ptr<RealtimeClient> hostClient;
    std::shared_ptr<RealtimeClient> phoneClient;
    std::unique_ptr<RemoteControlService> phone;
    QList<RemoteState> states;
    QStringList pairedCodes;
    bool backend = true;
    int hosted = 0;
};

} // namespace

TEST_F(CinemaRemoteHostTest, NothingIsHostedBeforePairingAndWithoutBackend)
{
    makeBook(screenScenesForRemote(), hostSettings());
    // Must be set before show(), since the screen may ask for availability while it is being
    // built.
    backend = false;
    CinemaScreen& s = show();
    EXPECT_EQ(s.remote(), nullptr);
    s.openRemote();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Die Fernsteuerung benötigt eine eingerichtete Cloud-Verbindung.")});
    EXPECT_EQ(hosted, 0);
    EXPECT_TRUE(pairedCodes.isEmpty());
    EXPECT_EQ(broker.connectionCount(), 0) << "no channel before the pairing sheet";
}

TEST_F(CinemaRemoteHostTest, PhoneDrivesThePresentationAndGetsEveryState)
{
    makeBook(screenScenesForRemote(), hostSettings());
    // The note is written to the repository, so the book has to be opened again before the
    // presentation can pick it up.
    Scene first = book->bookScenes().at(0);
    first.presenterNote = QStringLiteral("Erst zeigen, dann fragen");
    repo.updateScene(first);
    open(book->project().id);
    CinemaOpenOptions options;
    options.startAtCover = true;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    s.openRemote();
    ASSERT_NE(s.remote(), nullptr);
    ASSERT_EQ(pairedCodes.size(), 1);
    EXPECT_EQ(pairedCodes.first().size(), 6);
    EXPECT_EQ(tooltip(QStringLiteral("cinemaRemote")), QStringLiteral("Fernsteuerung (Smartphone)"));
    s.openRemote();
    EXPECT_EQ(hosted, 1) << "the same channel and code until the presentation closes";
    EXPECT_EQ(pairedCodes.last(), pairedCodes.first());
    pairPhone();

    // "first" keeps auto-play; "next" is a user move and ends it.
    RemoteState state = command(RemoteAction::first);
    EXPECT_EQ(state.index, 0);
    EXPECT_TRUE(state.autoPlay);
    state = command(RemoteAction::next);
    EXPECT_EQ(s.session().index(), 1);
    EXPECT_EQ(state.index, 1);
    EXPECT_EQ(state.count, qint64(s.session().views().size()));
    EXPECT_FALSE(state.autoPlay);
    EXPECT_EQ(state.label, QStringLiteral("Seite 1"));
    EXPECT_EQ(state.nextLabel, QStringLiteral("Seite 2"));
    EXPECT_EQ(state.note, QStringLiteral("Erst zeigen, dann fragen"));

    // Without narration "toggleRead" changes nothing but still answers.
    state = command(RemoteAction::toggleRead);
    EXPECT_FALSE(state.reading);
    EXPECT_EQ(state.index, 1);

    state = command(RemoteAction::togglePause);
    EXPECT_TRUE(state.paused);
    EXPECT_TRUE(s.session().paused());
    state = command(RemoteAction::toggleAutoplay);
    EXPECT_TRUE(state.autoPlay);

    // At the last view the next label is "Ende".
    s.session().userMoveTo(int(s.session().views().size()) - 1, 0);
    ASSERT_TRUE(spinEventsUntil([&] { return !states.isEmpty() && states.last().nextLabel == QStringLiteral("Ende"); }));
    state = command(RemoteAction::restart);
    EXPECT_EQ(state.index, 0);
    EXPECT_FALSE(state.autoPlay);

    // Closing removes the channel; a late command is ignored.
    const QString topic = QStringLiteral("realtime:cinema-") + pairedCodes.first();
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_EQ(s.remote(), nullptr);
    EXPECT_TRUE(spinEventsUntil([&] { return !broker.framesOf(QStringLiteral("phx_leave"), topic).isEmpty(); }));
    // Calls the handler directly, as a command already under way would. The index was 0 after the
    // restart and has to stay there.
    s.onRemoteCommand(RemoteAction::next);
    EXPECT_EQ(s.session().index(), 0);
}
