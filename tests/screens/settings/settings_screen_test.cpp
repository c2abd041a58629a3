/*
 * Drives the settings screen through its widgets and checks which sections appear, how it adapts
 * to its width, what a review session locks and how the API key is loaded, saved, removed and
 * tested. Each test takes deps from the fixture, may swap single entries, and opens a real screen
 * with them. Effects are read back from the in-memory store, the provider, the snack bar and the
 * requests recorded by a loopback server. Key reads and connection tests finish through the event
 * loop, so tests wait for them before checking.
 */
#include "screens/settings/settings_screen.h"

#include "screens/settings/settings_cloud_card.h"
#include "screens/settings/settings_imprint_card.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/settings_screen_fixture.h"
#include "services/openai/openai_client.h"
#include "services/openai/openai_key_provider.h"
#include "services/cloud/managed_key_service.h"
#include "support/loopback_http.h"
#include "support/test_gate.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// A backend-issued key that a signed-in account falls back to.
class IssuedKey final : public ManagedKeyService {
public:
    // Empty means no issued key. It is read on every call, so a test can change it after the
    // client was built.
    std::optional<QString> key;
    QFuture<std::optional<QString>> activeKey() override { return QtFuture::makeReadyFuture(key); }
    bool hasActiveKey() const override { return key.has_value(); }
    void invalidate() override {}
};

// Gives an empty string both when there is no host and when no message is showing, so an empty
// result means "nothing shown".
QString shownSnack(QWidget* context)
{
    SnackHost* host = SnackHost::of(context);
    return host && host->current() ? host->current()->message() : QString();
}

// The object name is what lets a test find the card again with `findChild`.
QWidget* labelCard(const QString& name, QWidget* parent)
{
    auto* w = new QLabel(name, parent);
    w->setObjectName(name);
    return w;
}

/// Every other area as a labelled card, every link offered; the author
/// manager counts its openings.
class LabelledAreas : public SettingsAreas {
public:
    // Keeps a reference to the counter, which must outlive the areas object and the screen that
    // shares it.
    explicit LabelledAreas(int& authorOpened) : m_authorOpened(authorOpened) {}

    QWidget* makeImprintCard(QWidget* parent) override { return labelCard(u"imprintCard"_s, parent); }
    QWidget* makeCloudCard(QWidget* parent) override { return labelCard(u"cloudCard"_s, parent); }
    QWidget* makeStorageCard(QWidget* parent) override { return labelCard(u"storageCard"_s, parent); }
    bool offers(Link) const override { return true; }
    void showAuthorManager(QWidget*) override { ++m_authorOpened; }
    QWidget* makePodSettings(QWidget* parent) override { return labelCard(u"podPage"_s, parent); }
    void showIsbnAdmin(QWidget*) override {}

private:
    int& m_authorOpened;
};

/// The labelled areas with the real imprint and cloud cards over the fixture.
class RealCardAreas final : public LabelledAreas {
public:
    RealCardAreas(int& authorOpened, SettingsScreenFixture& f) : LabelledAreas(authorOpened), m_f(f) {}

    QWidget* makeImprintCard(QWidget* parent) override
    {
        ImprintCardDeps imprint;
        imprint.settings = m_f.provider.get();
        imprint.service = m_f.service.get();
        imprint.prefs = &m_f.prefs;
        return new ImprintCard(std::move(imprint), parent);
    }
    QWidget* makeCloudCard(QWidget* parent) override
    {
        // Dereferences the cloud holder, so `makeCloud()` or `signIn()` has to come before the
        // screen is built.
        return new CloudAccountCard(*m_f.cloud, *m_f.provider, m_f.prefs, parent);
    }

private:
    SettingsScreenFixture& m_f;
};

class SettingsScreenTest : public ::testing::Test {
protected:
    // `f`, `server` and `issued` are declared before `client` because its construction and its key
    // provider use them. The lambda captures the service that exists now, so a test in this class
    // must not call `f.restart()` and then use the client. `issuedAllowed` is read through `this`,
    // which lets a test switch the issued key on later.
    SettingsScreenTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), f.timers)
    {
        SettingsService* service = f.service.get();
        client.setApiKeyProvider(makeOpenAiKeyProvider([service] { return service->getApiKey(); }, &issued,
                                                       [this] { return issuedAllowed; }));
    }

    // Without `allCards` the areas stay unset, as for a program that supplies none of the other
    // cards or links.
    SettingsScreenDeps deps(bool allCards = true)
    {
        SettingsScreenDeps d = f.screenDeps();
        d.openAi = &client;
        if (allCards)
            d.areas = std::make_shared<LabelledAreas>(authorOpened);
        return d;
    }

    // Shows the screen and runs the event loop once so that the layout settles. It does not wait
    // for the stored key; tests of the key section wait for `isLoaded()` themselves.
    std::unique_ptr<SettingsScreen> open(SettingsScreenDeps d, int width = 900)
    {
        auto screen = std::make_unique<SettingsScreen>(std::move(d));
        screen->resize(width, 840);
        screen->show();
        QApplication::processEvents();
        return screen;
    }

    SettingsScreenFixture f;
    LoopbackHttpServer server;
    IssuedKey issued;
    bool issuedAllowed = false;
    OpenAiClient client;
    int authorOpened = 0;
};

} // namespace

TEST_F(SettingsScreenTest, SectionsComeInTheirOrder)
{
    // A ready backend is enough for the cloud and ISBN sections; nobody is signed in here.
    f.makeCloud(true);
    auto screen = open(deps());
    EXPECT_EQ(screen->sectionOrder(), (QStringList{u"imprint"_s, u"authors"_s, u"pod"_s, u"cloud"_s, u"openai"_s,
                                                   u"fun"_s, u"features"_s, u"isbn"_s, u"storage"_s}));
}

TEST_F(SettingsScreenTest, WithoutBackendNoCloudCardAndNoIsbnLink)
{
    // The areas still offer every link, so the backend state alone takes `cloud` and `isbn` out:
    // nine sections become seven in the same order.
    f.makeCloud(false);
    auto screen = open(deps());
    EXPECT_EQ(screen->sectionOrder(), (QStringList{u"imprint"_s, u"authors"_s, u"pod"_s, u"openai"_s, u"fun"_s,
                                                   u"features"_s, u"storage"_s}));
}

TEST_F(SettingsScreenTest, LinksWithoutOpenerAreLeftOut)
{
    // The backend is ready, so the missing cloud card comes from the unset areas and not from the
    // cloud state. The three sections left are the ones the screen builds without them.
    f.makeCloud(true);
    auto screen = open(deps(false));
    EXPECT_EQ(screen->sectionOrder(), (QStringList{u"openai"_s, u"fun"_s, u"features"_s}));
}

TEST_F(SettingsScreenTest, LinkCardsOpenTheirScreens)
{
    auto screen = open(deps());
    auto cards = screen->findChildren<SettingsLinkCard*>();
    ASSERT_FALSE(cards.isEmpty());
    // The first link card found is the author manager's, which the counter confirms.
    QTest::mouseClick(cards.first(), Qt::LeftButton);
    EXPECT_EQ(authorOpened, 1);
    // The pod settings open as a page inside the screen, and the back button has to take that page
    // away again at once.
    screen->openPodSettings();
    ASSERT_TRUE(screen->pushedPage());
    EXPECT_TRUE(screen->pushedPage()->findChild<QLabel*>(u"podPage"_s));
    screen->pushedPage()->findChild<QToolButton*>(u"settingsPageBack"_s)->click();
    EXPECT_FALSE(screen->pushedPage());
}

TEST_F(SettingsScreenTest, NarrowWindowsMoveSectionsCloserAndDescriptionsBehindIcons)
{
    auto screen = open(deps(), 900);
    EXPECT_EQ(screen->sectionGap(), 20);
    // The same row pointer is checked before and after the resize, so the row must switch its
    // layout in place; rebuilding the rows on a resize would leave this pointer dangling.
    SettingSwitch* quick = screen->imageOptions()->switchRow(u"Schnell-Modus"_s);
    ASSERT_TRUE(quick);
    EXPECT_FALSE(quick->isCompact());
    screen->resize(560, 840);
    QApplication::processEvents();
    EXPECT_EQ(screen->sectionGap(), 8);
    EXPECT_TRUE(quick->isCompact());
    // A title that belongs to another group gives null. This one sits in the fun options, as the
    // next check shows.
    EXPECT_TRUE(screen->featureOptions()->switchRow(u"Akku sparen"_s) == nullptr);
    EXPECT_TRUE(screen->funOptions()->switchRow(u"Akku sparen"_s)->isCompact());
}

// A review session must not change settings by keyboard either.
TEST_F(SettingsScreenTest, ReviewSessionDisablesEveryControlBelowTheBanner)
{
    // This role is what turns the screen into a review session; the sign-in also creates a cloud
    // holder with a ready backend.
    f.signIn(UserRole::lektorat);
    auto screen = open(deps());
    ASSERT_TRUE(screen->isReviewSession());
    EXPECT_TRUE(screen->banner()->isVisible());
    EXPECT_TRUE(screen->signOutButton()->isVisible());
    EXPECT_TRUE(screen->signOutButton()->isEnabled());
    EXPECT_TRUE(screen->closeButton()->isEnabled());
    SettingSwitch* battery = screen->funOptions()->switchRow(u"Akku sparen"_s);
    ASSERT_TRUE(battery);
    // Tries both ways in, keyboard and mouse. The change is then looked for in three places, the
    // row, the store and the provider, because a switch that only looks unchanged could still have
    // written its value.
    battery->toggle()->setFocus();
    QTest::keyClick(battery->toggle(), Qt::Key_Space);
    QTest::mouseClick(battery->toggle(), Qt::LeftButton);
    EXPECT_FALSE(battery->value());
    EXPECT_FALSE(f.stored(u"battery_saver"_s).has_value());
    EXPECT_FALSE(f.provider->batterySaver());
    // The search goes through all descendants of the body, and in Qt a child of a disabled widget
    // counts as disabled too. The close and sign-out buttons were enabled above, so they must stay
    // outside the body.
    for (QWidget* w : screen->body()->findChildren<QWidget*>())
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(SettingsScreenTest, OutsideAReviewSessionSpaceTogglesTheFocusedSwitch)
{
    // The counterpart of the review test: the same key press on the same switch does store a value
    // for this role, so the refusal there comes from the session and not from a key event that
    // went astray.
    f.signIn(UserRole::autor);
    auto screen = open(deps());
    EXPECT_FALSE(screen->banner()->isVisible());
    EXPECT_FALSE(screen->signOutButton()->isVisible());
    SettingSwitch* battery = screen->funOptions()->switchRow(u"Akku sparen"_s);
    battery->toggle()->setFocus();
    QTest::keyClick(battery->toggle(), Qt::Key_Space);
    EXPECT_EQ(f.stored(u"battery_saver"_s), u"true"_s);
}

TEST_F(SettingsScreenTest, SignOutSignsOutAndCloses)
{
    f.signIn(UserRole::lektorat);
    auto screen = open(deps());
    bool closed = false;
    QObject::connect(screen.get(), &SettingsScreen::closeRequested, [&closed] { closed = true; });
    screen->signOutButton()->click();
    // The close request is awaited instead of checked right after the click, as signing out may
    // finish in a later turn of the event loop. Once it has come, the account must already be
    // signed out.
    ASSERT_TRUE(spinEventsUntil([&] { return closed; }));
    EXPECT_FALSE(f.cloud->isSignedIn());
}

// The key arrives later than the screen: until then nothing may overwrite it.
TEST_F(SettingsScreenTest, KeyButtonsWaitForTheStoredKey)
{
    f.provider->saveApiKey(u"sk-stored"_s);
    // A promise cannot be copied, so the test and the lambda share one. Holding it back keeps the
    // screen in the state before the key has arrived.
    auto held = std::make_shared<QPromise<std::optional<QString>>>();
    held->start();
    SettingsScreenDeps d = deps();
    d.readApiKey = [held] { return held->future(); };
    auto screen = open(std::move(d));
    SettingsKeySection* key = screen->keySection();
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->isLoaded());
    EXPECT_FALSE(key->saveButton()->isEnabled());
    EXPECT_FALSE(key->testButton()->isEnabled());
    EXPECT_FALSE(key->removeButton()->isEnabled());
    // Clicks on disabled buttons are swallowed by the widgets, so `save()` and `test()` are also
    // called directly to show that they refuse by themselves. The field is still empty at this
    // point, and saving an empty field removes the stored key; `sk-stored` would be lost.
    QTest::mouseClick(key->saveButton(), Qt::LeftButton);
    QTest::mouseClick(key->testButton(), Qt::LeftButton);
    key->save();
    key->test();
    EXPECT_EQ(f.stored(u"openai_api_key"_s), u"sk-stored"_s);
    EXPECT_TRUE(server.requests().isEmpty());

    held->addResult(std::optional<QString>(u"sk-stored"_s));
    held->finish();
    // Delivering the result only makes it available; the section picks it up through the event
    // loop.
    ASSERT_TRUE(spinEventsUntil([&] { return key->isLoaded(); }));
    EXPECT_EQ(key->keyField()->text(), u"sk-stored"_s);
    EXPECT_TRUE(key->saveButton()->isEnabled());
    EXPECT_TRUE(key->testButton()->isEnabled());
    EXPECT_TRUE(key->removeButton()->isEnabled());
}

TEST_F(SettingsScreenTest, AFailedKeyReadLeavesTheFieldEmptyAndTheButtonsUsable)
{
    SettingsScreenDeps d = deps();
    // Hands over a future that already holds an exception, as a locked store would.
    d.readApiKey = [] {
        return QtFuture::makeExceptionalFuture<std::optional<QString>>(
            std::make_exception_ptr(SecureStoreException(u"locked"_s)));
    };
    auto screen = open(std::move(d));
    SettingsKeySection* key = screen->keySection();
    // A failed read counts as loaded too. Otherwise the buttons would stay disabled and no new key
    // could be entered.
    ASSERT_TRUE(spinEventsUntil([&] { return key->isLoaded(); }));
    EXPECT_TRUE(key->keyField()->text().isEmpty());
    EXPECT_TRUE(key->saveButton()->isEnabled());
    // The failure is not reported to the user; the empty field is all there is to see.
    EXPECT_TRUE(shownSnack(screen.get()).isEmpty());
}

TEST_F(SettingsScreenTest, SaveTrimsAndRemoveClearsAtOnce)
{
    auto screen = open(deps());
    SettingsKeySection* key = screen->keySection();
    // Nothing is stored yet, so the section loads with an empty field. The wait is still needed
    // because saving is refused before that.
    ASSERT_TRUE(spinEventsUntil([&] { return key->isLoaded(); }));
    EXPECT_EQ(key->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->visibilityAction()->toolTip(), u"Anzeigen"_s);
    key->visibilityAction()->trigger();
    EXPECT_EQ(key->keyField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(key->visibilityAction()->toolTip(), u"Verbergen"_s);

    // The spaces around the key must not reach the store: `"  sk-new  "` is kept as `sk-new`.
    key->keyField()->setText(u"  sk-new  "_s);
    key->saveButton()->click();
    EXPECT_EQ(f.stored(u"openai_api_key"_s), u"sk-new"_s);
    EXPECT_TRUE(f.provider->hasApiKey());
    EXPECT_EQ(shownSnack(key), u"API-Key gespeichert."_s);

    QString fieldWhenRemoved;
    // Reads the field from inside the provider's change signal. If the section removed the key
    // first and cleared the field afterwards, the old text would still be there at that moment.
    QObject::connect(f.provider.get(), &SettingsProvider::changed, key, [&] { fieldWhenRemoved = key->keyField()->text(); });
    key->removeButton()->click();
    EXPECT_TRUE(fieldWhenRemoved.isEmpty());
    EXPECT_FALSE(f.stored(u"openai_api_key"_s).has_value());
    EXPECT_EQ(shownSnack(key), u"API-Key entfernt."_s);

    // Blanks trim to an empty text, and saving that stores no key at all instead of an empty one.
    key->keyField()->setText(u"   "_s);
    key->saveButton()->click();
    EXPECT_FALSE(f.stored(u"openai_api_key"_s).has_value());
}

// Runs a connection test for a good key, a rejected key, no key and an issued key. Every case must
// save the field, send the expected bearer header or no request at all, and show the matching
// message.
TEST_F(SettingsScreenTest, ConnectionTestAgainstLoopbackOpenAi)
{
    struct Case {
        const char* name;
        const char* field;
        std::optional<QString> issuedKey;
        bool signedIn;
        int status;
        const char* bearer;  // nullptr: no request expected
        // Compared as a prefix, so the shown message may go on after it.
        QString message;
    };
    const Case cases[] = {
        {"own key", " sk-own ", std::nullopt, false, 200, "Bearer sk-own",
         u"Verbindung erfolgreich – der API-Key funktioniert."_s},
        {"rejected key", "sk-old", std::nullopt, false, 401, "Bearer sk-old",
         u"Der OpenAI API-Key ist ungültig oder abgelaufen. Bitte in den Einstellungen prüfen."_s},
        {"no key at all", "", std::nullopt, false, 200, nullptr,
         u"Kein OpenAI API-Key hinterlegt. Bitte in den Einstellungen eintragen."_s},
        {"issued key of a signed-in account", "", u"sk-issued"_s, true, 200, "Bearer sk-issued",
         u"Verbindung erfolgreich – der API-Key funktioniert."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stored key that differs from the field shows that testing saves first. If it did not,
        // the first case would send `sk-before` instead of `sk-own`, and the cases with an empty
        // field would send it too.
        f.provider->saveApiKey(u"sk-before"_s);
        issued.key = c.issuedKey;
        // An issued key counts only while this is true; the last case sets both and expects
        // `sk-issued` although the field is empty.
        issuedAllowed = c.signedIn;
        // The server keeps its requests across the cases, so each case counts from here.
        const int before = int(server.requests().size());
        server.answerAll(c.status, c.status == 200 ? QByteArray(R"({"data":[]})")
                                                   : QByteArray(R"({"error":{"message":"bad"}})"));
        auto screen = open(deps());
        SettingsKeySection* key = screen->keySection();
        ASSERT_TRUE(spinEventsUntil([&] { return key->isLoaded(); }));
        key->keyField()->setText(QString::fromLatin1(c.field));
        QString finished;
        // Connected before the click so that the end of the test cannot be missed.
        QObject::connect(key, &SettingsKeySection::testFinished, key, [&finished](const QString& m) { finished = m; });
        key->testButton()->click();
        // Checked before the event loop runs again: only the test button is locked during a test,
        // while saving and removing stay possible.
        EXPECT_TRUE(key->isTesting());
        EXPECT_FALSE(key->testButton()->isEnabled());
        EXPECT_TRUE(key->saveButton()->isEnabled());
        EXPECT_TRUE(key->removeButton()->isEnabled());
        ASSERT_TRUE(spinEventsUntil([&] { return !finished.isEmpty(); }));
        EXPECT_TRUE(finished.startsWith(c.message)) << finished.toStdString();
        EXPECT_EQ(shownSnack(key), finished);
        EXPECT_FALSE(key->isTesting());
        EXPECT_TRUE(key->testButton()->isEnabled());
        // The field was saved first (trimmed; empty removes the stored key).
        const QString trimmed = QString::fromLatin1(c.field).trimmed();
        EXPECT_EQ(f.stored(u"openai_api_key"_s), trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        // With neither an own nor an issued key, the message has to come without any contact with
        // the server.
        if (!c.bearer) {
            EXPECT_EQ(server.requests().size(), before);
            continue;
        }
        // Stops the test when no request arrived, as `last()` on an empty list is not allowed.
        ASSERT_EQ(server.requests().size(), before + 1);
        const RecordedHttpRequest& r = server.requests().last();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, "/v1/models");
        EXPECT_EQ(r.headers.value("authorization"), QByteArray(c.bearer));
    }
}

TEST_F(SettingsScreenTest, ClosingDuringATestShowsNothingAfterwards)
{
    // Leaves the request open, so the connection test is still running when the screen goes away.
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});  // never answers
    auto screen = open(deps());
    SettingsKeySection* key = screen->keySection();
    ASSERT_TRUE(spinEventsUntil([&] { return key->isLoaded(); }));
    key->keyField()->setText(u"sk-x"_s);
    key->testButton()->click();
    // Waits until the request has reached the server; closing earlier would not cover a reply that
    // is still outstanding.
    ASSERT_TRUE(spinEventsUntil([&] { return !server.requests().isEmpty(); }));
    screen.reset();
    // The client runs on the manual timers, so one step past its limit stands in for the real
    // waiting time. The timeout then arrives after the screen is gone.
    f.timers.advance(OpenAiClient::modelsTimeout.count() + 1);
    // Gives callbacks that are still queued the chance to run. There is nothing left to compare;
    // the test passes if none of them touches the destroyed widgets.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    SUCCEED();
}

TEST_F(SettingsScreenTest, ScreenshotsWideAndNarrow)
{
    uicheck::ThemeScope theme;
    // The real cloud card needs a holder, and the stored key lets the key field be shown filled.
    f.makeCloud(true);
    f.provider->saveApiKey(u"sk-test-1234"_s);
    // The two widths lie on either side of the switch to the compact layout that the narrow-window
    // test checks.
    for (const auto& [width, name] : {std::pair{900, "settings_screen_900"}, std::pair{560, "settings_screen_560"}}) {
        SettingsScreenDeps d = deps();
        d.areas = std::make_shared<RealCardAreas>(authorOpened, f);
        auto screen = open(std::move(d), width);
        ASSERT_TRUE(spinEventsUntil([&] { return screen->keySection()->isLoaded(); }));
        saveWidgetShot(*screen, name);
        uicheck::expectUiClean(*screen, name);
        screen->resize(width, screen->height());
        // The whole list, below the visible part too.
        auto* scroll = screen->findChild<QScrollArea*>(u"settingsScroll"_s);
        ASSERT_TRUE(scroll);
        // The full-length picture is written only when a target folder is set. It grabs the widget
        // inside the scroll area, which covers the rows outside the viewport as well.
        const QByteArray dir = qgetenv("BILVARO_SHOT_DIR");
        if (!dir.isEmpty())
            scroll->widget()->grab().save(QString::fromUtf8(dir) + u"/"_s + QString::fromLatin1(name) + u"_full.png"_s);
    }
}
