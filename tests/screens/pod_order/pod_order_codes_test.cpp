/*
 * Checks that the product codes of three print services are stored side by side in one book and
 * that each comes back when its service is chosen again. A loopback backend answers the services'
 * requests, and compose() drives the real modal configurator from inside the event loop. Codes
 * travel from the configurator or the test into the state's `skuCtrl`, from there into the book's
 * `podSku` map and on to the repository. The screen must be restored before a code is touched,
 * which both tests wait for.
 */
#include "print_catalogue_backend.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/settings_provider.h"
#include "screens/pod_order/expresta_product_builder_model.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/pod_order/sku_builder.h"
#include "services/pod/peecho_pod_service.h"
#include "services/settings/layout_prefs.h"
#include "support/test_gate.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

class PodOrderCodesTest : public BookEditorFixture {
protected:
    PodOrderCodesTest() : prefs(timers)
    {
        // Scripted before any service is chosen, so that Lulu and Peecho report themselves as
        // configured.
        for (const char* status : {"lulu_status", "peecho_status"})
            print.backend.setRpc(QString::fromLatin1(status), [](const QString&, const Json&) {
                return LoopbackReply::json(Json{{"configured", true}});
            });
    }
    ~PodOrderCodesTest() override
    {
        // The screen was given a pointer to the print service, so it goes first.
        screen.reset();
        print.pod->dispose();
    }

    void use(PodProviderKind kind)
    {
        // Starts from the current configuration, so saving changes the kind and keeps the other
        // settings.
        PodConfig config = print.pod->config();
        config.kind = kind;
        pumpUntilFinished(print.pod->save(config));
    }

    /// Composes the active service's code; `drive` works the configurator once it is shown.
    template <class Dialog>
    void compose(const std::function<void(Dialog&)>& drive)
    {
        bool driven = false;
        // Queued before composeSku() is called, because that call finishes only when its modal
        // dialog closes. The queued function runs while the wait below spins the event loop, and
        // its references stay valid because compose() does not return before then.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                Dialog* dialog = nullptr;
                // A failed ASSERT leaves just this lambda; `driven` then stays false and the check
                // after the wait reports it.
                ASSERT_TRUE(spinEventsUntil([&] {
                    dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
                    return dialog != nullptr;
                }));
                drive(*dialog);
                driven = true;
                // Closes a dialog that `drive` left open, since the wait for composeSku() could
                // not end otherwise.
                if (dialog->isVisible() && QApplication::activeModalWidget() == dialog)
                    dialog->reject();
            },
            Qt::QueuedConnection);
        pumpUntilFinished(screen->state().productCodes().composeSku(screen->state().activeKind(), screen.get()));
        EXPECT_TRUE(driven);
        drain();
    }

    // Members are destroyed in reverse order, so the backend outlives the settings provider and
    // the screen built on it.
    PrintCatalogueBackend print;
    SettingsProvider settingsProvider{print.settings};
    LayoutPrefs prefs;
    std::unique_ptr<PodOrderScreen> screen;
};

} // namespace

TEST_F(PodOrderCodesTest, TheThreeServicesCodesAreKeptInTheOrderTheyCame)
{
    openBook();
    use(PodProviderKind::lulu);
    PodOrderScreenServices services;
    services.pod = print.pod.get();
    services.settings = &print.settings;
    services.settingsProvider = &settingsProvider;
    services.prefs = &prefs;
    screen = std::make_unique<PodOrderScreen>(*book, services, std::nullopt, std::nullopt);
    screen->resize(860, 1200);
    screen->show();
    ASSERT_TRUE(spinEventsUntil([&] { return screen->state().isRestored(); }));
    PodOrderState& s = screen->state();

    // Lulu: the builder starts from the book's default product and returns it dotted.
    compose<LuluSkuBuilderDialog>([](LuluSkuBuilderDialog& d) { d.applyButton()->click(); });
    const QString lulu = s.productCodes().skuCtrl;
    // Five dots separate six parts.
    EXPECT_EQ(lulu.count(u'.'), 5) << lulu.toStdString();
    EXPECT_EQ(PodSkuMap::decode(book->project().podSku).keys(), QStringList{u"lulu"_s});

    // The Peecho and Expresta codes as their configurators return them.
    pumpUntilFinished(s.productCodes().switchProvider(PodProviderKind::peecho));
    PeechoOffering chosen;
    chosen.offeringId = 102;
    chosen.name = u"Hardcover quadratisch"_s;
    chosen.sub = u"HC"_s;
    chosen.width = 210;
    chosen.height = 210;
    // Set directly, without the configurator, so saveSkuToBook() has to be called to bring the
    // code into the book.
    s.update([&] { s.productCodes().skuCtrl = chosen.toCode(); });
    pumpUntilFinished(s.productCodes().saveSkuToBook());
    EXPECT_EQ(screen->skuDisplay()->text(), u"102");
    EXPECT_EQ(screen->skuDescription()->text(), u"Gewählt: Hardcover quadratisch · 21 × 21 cm");

    pumpUntilFinished(s.productCodes().switchProvider(PodProviderKind::expresta));
    const QString expresta =
        uR"({"product_type_id":2,"content_paper_id":11,"cover_paper_id":13,"size_id":20,"binding_id":31})"_s;
    s.update([&] { s.productCodes().skuCtrl = expresta; });
    pumpUntilFinished(s.productCodes().saveSkuToBook());
    drain();
    EXPECT_EQ(screen->skuDisplay()->text(), exprestaShortCode(s.productCodes().skuCtrl).value_or(u"?"_s));

    // Decoded from the repository and not from the open book, which proves that the codes were
    // really saved.
    const PodSkuMap stored = PodSkuMap::decode(repo.loadProject(book->project().id)->podSku);
    // The order is that of insertion; sorted keys would put `expresta` first.
    EXPECT_EQ(stored.keys(), (QStringList{u"lulu"_s, u"peecho"_s, u"expresta"_s}));
    EXPECT_EQ(stored.value(u"lulu"_s), lulu);
    EXPECT_EQ(stored.value(u"peecho"_s), chosen.toCode());
    EXPECT_EQ(stored.value(u"expresta"_s), expresta);

    // Back to Lulu: its code comes back from the book.
    pumpUntilFinished(s.productCodes().switchProvider(PodProviderKind::lulu));
    EXPECT_EQ(s.productCodes().skuCtrl, lulu);
}

TEST_F(PodOrderCodesTest, ACancelledConfiguratorChangesNothing)
{
    openBook();
    use(PodProviderKind::lulu);
    PodOrderScreenServices services;
    services.pod = print.pod.get();
    services.settings = &print.settings;
    services.prefs = &prefs;
    screen = std::make_unique<PodOrderScreen>(*book, services, std::nullopt, std::nullopt);
    screen->show();
    ASSERT_TRUE(spinEventsUntil([&] { return screen->state().isRestored(); }));
    // Counted after the restore, so that writes made while opening do not matter.
    const int writes = repo.projectWrites.load();
    compose<LuluSkuBuilderDialog>([](LuluSkuBuilderDialog& d) { d.cancelButton()->click(); });
    EXPECT_EQ(screen->state().productCodes().skuCtrl, u"");
    EXPECT_EQ(book->project().podSku, u"");
    // An unchanged counter also rules out a save that writes the same empty code again.
    EXPECT_EQ(repo.projectWrites.load(), writes);
}
