#pragma once

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/pod_provider_fakes.h"
#include "providers/settings_provider.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/loopback_http.h"
#include "support/test_gate.h"

#include <QApplication>
#include <memory>

/// A book of three scenes, the settings store, a print-service holder over
/// the fake backend and the address directories as loopback servers, for
/// the print order screen.
class PodOrderScreenFixture : public BookEditorFixture {
protected:
    PodOrderScreenFixture() : prefs(timers)
    {
        ImprintInfo imprint;
        imprint.authorName = QStringLiteral("Ida Imprint");
        imprint.email = QStringLiteral("ida@example.org");
        settingsProvider.setImprint(imprint);
        for (const char* kind : {"lulu_status", "expresta_status", "peecho_status"})
            backend->procedures[QString::fromLatin1(kind)] = [](const Json&) {
                return Json::parse(R"({"configured": true, "sandbox": true})");
            };
        backend->procedures[QStringLiteral("pod_active_services")] = [](const Json&) {
            return Json::parse(R"({"lulu": true, "expresta": true, "epubli": true, "peecho": true})");
        };
        const auto empty = [](const RecordedHttpRequest&, QTcpSocket* socket) {
            LoopbackHttpServer::answer(socket, 200, "[]");
        };
        streets.setHandler(empty);
        geocoder.setHandler(empty);
        postcodes.setHandler(empty);
    }
    ~PodOrderScreenFixture() override
    {
        screen.reset();
        if (pod)
            pod->dispose();
    }

    /// The print-service holder with `kind` active (none: nothing chosen).
    void useService(PodProviderKind kind)
    {
        pod = std::make_unique<PodProvider>(settings, backend, timers);
        PodConfig config;
        config.kind = kind;
        config.sandbox = true;
        podWait(pod->save(config));
    }

    PodOrderScreenServices services()
    {
        PodOrderScreenServices s;
        s.pod = pod.get();
        s.settings = &settings;
        s.settingsProvider = &settingsProvider;
        s.prefs = &prefs;
        s.makeAddressLookup = [this] {
            AddressLookupConfig c;
            c.streetDirectoryBaseUrl = streets.baseUrl();
            c.geocoderBaseUrl = geocoder.baseUrl();
            c.postcodeDirectoryBaseUrl = postcodes.baseUrl();
            c.websiteHost = QStringLiteral("books.example");
            return std::make_unique<AddressLookupService>(&timers, c);
        };
        return s;
    }

    /// Opens the screen for the open book; waits until the form memory was applied.
    PodOrderScreen& openScreen(std::optional<int> quantity = {}, std::optional<PodOrderRecord> reprintOf = {})
    {
        screen = std::make_unique<PodOrderScreen>(*book, services(), quantity, std::move(reprintOf));
        screen->resize(860, 1500);
        screen->show();
        EXPECT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        return *screen;
    }
    PodOrderState& state() { return screen->state(); }

    /// Stores the book's product-code column.
    void setPodSku(const QString& text)
    {
        Project p = repo.loadProject(book->project().id).value();
        p.podSku = text;
        repo.updateProject(p);
        const QString id = p.id;
        await(book->dispose());
        book.reset();
        open(id);
    }

    InMemorySecureStore store;
    SettingsService settings{*db, store};
    SettingsProvider settingsProvider{settings};
    LayoutPrefs prefs;
    std::shared_ptr<PodFakeBackend> backend = std::make_shared<PodFakeBackend>();
    LoopbackHttpServer streets;
    LoopbackHttpServer geocoder;
    LoopbackHttpServer postcodes;
    std::unique_ptr<PodProvider> pod;
    std::unique_ptr<PodOrderScreen> screen;
};
