/*
 * Checks that installPodOrderOpener registers the order route for a context with settings and
 * leaves it out for a bare one. The first test stores a form, opens the route over a plain window
 * and reads the quantity from the screen that appears. Closing that screen must call the route's
 * callback, which ends the test's wait.
 */
#include "app/pod_order_openers.h"

#include "app/app_context.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/pod_provider_fakes.h"
#include "providers/settings_provider.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/test_gate.h"

#include <QApplication>
#include <QToolButton>

using namespace Qt::StringLiterals;

// The store belongs to the fixture, so it outlives the context in the test body, whose
// SettingsService is built on it.
class PodOrderOpenerTest : public BookEditorFixture {
protected:
    InMemorySecureStore store;
};

TEST_F(PodOrderOpenerTest, TheBookEntryOpensTheScreenWithTheRememberedForm)
{
    openBook();
    AppContext context;
    context.settings = std::make_unique<SettingsService>(*db, store);
    context.settingsProvider = std::make_unique<SettingsProvider>(*context.settings);
    context.prefs = std::make_unique<LayoutPrefs>(timers);
    auto backend = std::make_shared<PodFakeBackend>();
    backend->procedures[u"lulu_status"_s] = [](const Json&) { return Json::parse(R"({"configured": true})"); };
    context.pod = std::make_unique<PodProvider>(*context.settings, backend, timers);
    PodConfig config;
    config.kind = PodProviderKind::lulu;
    // Waits for the save to end, so the route meets a provider that already has its configuration.
    podWait(context.pod->save(config));
    QMap<QString, Json> form;
    // The quantity is kept as a JSON string, not as a number, and must arrive as the text 6 in the
    // form.
    form.insert(u"quantity"_s, Json("6"));
    context.settings->setPodOrderForm(form);

    installPodOrderOpener(context);
    ASSERT_TRUE(context.navigator.offers<OrderPrintedBookRoute>());

    QWidget window;
    window.resize(1100, 950);
    window.show();
    QString shownQuantity;
    // Queued, so it runs from the event loop after the route has been opened below. It waits for
    // isRestored and not just for the screen, because the quantity could otherwise be read before
    // the stored form is in place. Then it closes the screen.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            PodOrderScreen* shown = nullptr;
            ASSERT_TRUE(spinEventsUntil([&] {
                shown = window.findChild<PodOrderScreen*>();
                return shown && shown->state().isRestored();
            }));
            shownQuantity = shown->state().qtyCtrl;
            shown->closeButton()->click();
        },
        Qt::QueuedConnection);
    bool finished = false;
    // The last field is the callback that reports the end of the order screen; without it the wait
    // below would run out.
    context.navigator.open(&window, OrderPrintedBookRoute{book.get(), {}, {}, [&finished] { finished = true; }});
    ASSERT_TRUE(spinEventsUntil([&] { return finished; }));
    EXPECT_EQ(shownQuantity, u"6");
    context.pod->dispose();
}

TEST_F(PodOrderOpenerTest, WithoutSettingsTheEntryStaysHidden)
{
    AppContext context;
    installPodOrderOpener(context);
    EXPECT_FALSE(context.navigator.offers<OrderPrintedBookRoute>());
}
