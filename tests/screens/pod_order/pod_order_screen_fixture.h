/*
 * Sets up what a print order screen needs to run in a test and lets single preview steps be
 * replaced. The fixture's constructor fills the imprint and the default backend answers;
 * useService then creates the service holder, and openScreen passes it with the settings and
 * address lookup to a new screen. Calls that change the book or the holder belong before
 * openScreen, because the screen works on the objects that exist at that moment. scriptedPreview
 * needs the open screen, as it swaps the preview parts inside its state.
 */
#pragma once

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/pod_provider_fakes.h"
#include "providers/settings_provider.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/loopback_http.h"
#include "support/test_gate.h"

#include <QApplication>
#include <functional>
#include <memory>

/// The order's preview parts with pieces a test scripts: each one set
/// replaces the order's own, each one left empty (or emptied) is the order's.
class ScriptedPreviewParts : public PodPreviewParts {
public:
    using PodPreviewParts::PodPreviewParts;

    // Checked again at each call, so a test can set or clear a function while the screen is open.
    std::function<std::optional<QString>(QWidget*, const QString& title, const QString& suggested,
                                         const QString& filter)>
        saveFileBy;
    std::function<void(QWidget*, PdfPreviewParams)> openPreviewBy;
    std::function<void(QWidget*, PodWrapCoverPreview*)> showWrapCoverBy;
    std::function<QFuture<QByteArray>(const QByteArray&)> flattenBy;
    std::function<QFuture<QByteArray>(const PodInteriorLayout&)> buildInteriorBy;
    std::function<QFuture<QByteArray>(double bleedMm)> buildWrapCoverBy;
    std::function<QFuture<bool>(QWidget*, const QString& title, const QString& message, const QString& confirm)>
        confirmBy;

    std::optional<QString> saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                    const QString& filter) override
    {
        return saveFileBy ? saveFileBy(parent, title, suggested, filter)
                          : PodPreviewParts::saveFile(parent, title, suggested, filter);
    }
    void openPreview(QWidget* context, PdfPreviewParams params) override
    {
        // The parameters are moved into whichever branch runs, so a scripted function receives
        // them whole, just as the order's own preview would.
        if (openPreviewBy)
            openPreviewBy(context, std::move(params));
        else
            PodPreviewParts::openPreview(context, std::move(params));
    }
    void showWrapCover(QWidget* context, PodWrapCoverPreview* view) override
    {
        if (showWrapCoverBy)
            showWrapCoverBy(context, view);
        else
            PodPreviewParts::showWrapCover(context, view);
    }
    QFuture<QByteArray> flatten(const QByteArray& pdf) override
    {
        return flattenBy ? flattenBy(pdf) : PodPreviewParts::flatten(pdf);
    }
    QFuture<QByteArray> buildInterior(const PodInteriorLayout& layout) override
    {
        return buildInteriorBy ? buildInteriorBy(layout) : PodPreviewParts::buildInterior(layout);
    }
    QFuture<QByteArray> buildWrapCover(double bleedMm) override
    {
        return buildWrapCoverBy ? buildWrapCoverBy(bleedMm) : PodPreviewParts::buildWrapCover(bleedMm);
    }
    QFuture<bool> confirm(QWidget* parent, const QString& title, const QString& message,
                          const QString& confirm) override
    {
        return confirmBy ? confirmBy(parent, title, message, confirm)
                         : PodPreviewParts::confirm(parent, title, message, confirm);
    }
};

/// A book of three scenes, the settings store, a print-service holder over
/// the fake backend and the address directories as loopback servers, for
/// the print order screen.
class PodOrderScreenFixture : public BookEditorFixture {
protected:
    // Everything here is registered before a holder or screen exists, so a test can still replace
    // an answer before it calls useService.
    PodOrderScreenFixture() : prefs(timers)
    {
        ImprintInfo imprint;
        imprint.authorName = QStringLiteral("Ida Imprint");
        imprint.email = QStringLiteral("ida@example.org");
        settingsProvider.setImprint(imprint);
        // The three services report themselves configured and in sandbox mode, with no margin
        // fields; a test that needs a margin supplies its own status.
        for (const char* kind : {"lulu_status", "expresta_status", "peecho_status"})
            backend->procedures[QString::fromLatin1(kind)] = [](const Json&) {
                return Json::parse(R"({"configured": true, "sandbox": true})");
            };
        backend->procedures[QStringLiteral("pod_active_services")] = [](const Json&) {
            return Json::parse(R"({"lulu": true, "expresta": true, "epubli": true, "peecho": true})");
        };
        // The directories answer with an empty list, so lookups stay on the loopback servers and
        // suggest nothing.
        const auto empty = [](const RecordedHttpRequest&, QTcpSocket* socket) {
            LoopbackHttpServer::answer(socket, 200, "[]");
        };
        streets.setHandler(empty);
        geocoder.setHandler(empty);
        postcodes.setHandler(empty);
    }
    // The screen was given a plain pointer to the holder, so it goes first and the holder is
    // disposed afterwards. A test that never called useService has no holder to dispose.
    ~PodOrderScreenFixture() override
    {
        screen.reset();
        if (pod)
            pod->dispose();
    }

    /// The print-service holder with `kind` active (none: nothing chosen).
    void useService(PodProviderKind kind)
    {
        // Replaces any earlier holder, whose pointer an already open screen would still have, so
        // this belongs before openScreen. The save is awaited, so the service is active when the
        // method returns.
        pod = std::make_unique<PodProvider>(settings, backend, timers);
        PodConfig config;
        config.kind = kind;
        config.sandbox = true;
        podWait(pod->save(config));
    }

    // Hands out plain pointers to the fixture's members, which therefore have to outlive the
    // screen; pod is null until useService has run.
    PodOrderScreenServices services()
    {
        PodOrderScreenServices s;
        s.pod = pod.get();
        s.settings = &settings;
        s.settingsProvider = &settingsProvider;
        s.prefs = &prefs;
        // A factory rather than a finished service: each call builds a new lookup and reads the
        // loopback addresses at that moment.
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
        // Needs an open book. On a second call the new screen is built before the assignment
        // destroys the old one.
        screen = std::make_unique<PodOrderScreen>(*book, services(), quantity, std::move(reprintOf));
        // A fixed size keeps layout and screenshots comparable between runs.
        screen->resize(860, 1500);
        screen->show();
        // An EXPECT because the fatal ASSERT form needs a function returning void, and this one
        // returns the screen.
        EXPECT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        return *screen;
    }
    // Valid only after openScreen, as it goes straight through the screen pointer.
    PodOrderState& state() { return screen->state(); }
    /// The open screen's preview parts, made scriptable on first use.
    ScriptedPreviewParts& scriptedPreview()
    {
        // A second call finds the parts installed by the first and returns them, so functions set
        // earlier stay in place.
        if (auto* scripted = dynamic_cast<ScriptedPreviewParts*>(&state().previewParts()))
            return *scripted;
        auto parts = std::make_unique<ScriptedPreviewParts>(state());
        // Taken before the move, which leaves parts empty; the object itself stays where it is and
        // now belongs to the state.
        ScriptedPreviewParts& out = *parts;
        state().setPreviewParts(std::move(parts));
        return out;
    }

    /// Stores the book's product-code column.
    void setPodSku(const QString& text)
    {
        // Changes a copy of the stored project and writes it back; the open book does not see
        // this, which is why it is reopened below.
        Project p = repo.loadProject(book->project().id).value();
        p.podSku = text;
        repo.updateProject(p);
        const QString id = p.id;
        // The old book is disposed, and that is awaited, before it is dropped and the same id is
        // opened again, so the new one loads the stored code. A screen must not be open on the old
        // book at this point.
        await(book->dispose());
        book.reset();
        open(id);
    }

    // The declaration order counts: settings takes the store, and settingsProvider takes settings,
    // so each must exist before the next.
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    SettingsProvider settingsProvider{settings};
    LayoutPrefs prefs;
    std::shared_ptr<PodFakeBackend> backend = std::make_shared<PodFakeBackend>();
    LoopbackHttpServer streets;
    LoopbackHttpServer geocoder;
    LoopbackHttpServer postcodes;
    // Declared before the screen so that it is destroyed after it.
    std::unique_ptr<PodProvider> pod;
    std::unique_ptr<PodOrderScreen> screen;
};
