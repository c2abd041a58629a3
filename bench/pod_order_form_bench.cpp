// One rebuild of the print order form for a book of 300 scenes: every change
// of the form's state redraws it, and each redraw asks the print geometry,
// the format fit and the preflight card's findings afresh.

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/pod_provider.h"
#include "screens/pod_order/pod_order_form.h"
#include "screens/pod_order/pod_order_state.h"
#include "models/pod_config.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "services/sync/backend_client.h"

#include "../tests/support/event_wait.h"
#include "../tests/support/manual_timers.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures what one state change costs in a print order screen built from a database file, a
// repository, settings and a stub backend. FormBench finishes all asynchronous setup in its
// constructor, so the timed loop holds only the update and a page count query. The parts refer to
// each other by reference or raw pointer, which makes both the order of construction and the order
// of teardown matter.
constexpr int kFormBenchScenes = 300;

/// A backend that reports every print service set up and answers nothing else.
class FormBenchBackend final : public BackendClient {
public:
    std::optional<BackendSessionInfo> session() const override
    {
        return BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("tok")};
    }
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override
    {
        return QtFuture::makeReadyFuture(FunctionResponse{200, Json::object(), {}, {}});
    }
    // Answers are ready futures, so no network wait enters the setup. The suffix is tested first,
    // then the exact name; other calls get an empty object.
    QFuture<Json> rpc(const QString& name, const Json&) override
    {
        if (name.endsWith(QLatin1String("_status")))
            return QtFuture::makeReadyFuture(Json::parse(R"({"configured": true, "sandbox": true})"));
        if (name == QLatin1String("pod_active_services"))
            return QtFuture::makeReadyFuture(
                Json::parse(R"({"lulu": true, "expresta": true, "epubli": true, "peecho": true})"));
        return QtFuture::makeReadyFuture(Json::object());
    }
};

/// A book of 300 scenes, the settings and the print service holder with Lulu
/// active, and the open print order screen.
struct FormBench {
    // Members are destroyed in reverse order, so the folder, declared first, outlives the database
    // and image store that live in it.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    // Shared by the book, the preferences and the print service holder, so it is declared before
    // them. Nothing in this fixture advances it.
    ManualTimerSource timers;
    InMemorySecureStore store;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<LayoutPrefs> prefs;
    std::unique_ptr<PodProvider> pod;
    BookEditorProvider::Ptr book;
    std::unique_ptr<PodOrderScreen> screen;

    FormBench()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Der lange Weg");
        for (int i = 0; i < kFormBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text %1").arg(i + 1), {}});
        const QString id = repo->createProject(args).id;
        // Loading is asynchronous; the result is taken here because the screen below needs a
        // finished book.
        book = pumpUntilFinished(BookEditorProvider::load(*repo, executor, nullptr, nullptr, id, {}, &timers)).result();
        settings = std::make_unique<SettingsService>(*db, store);
        prefs = std::make_unique<LayoutPrefs>(timers);
        pod = std::make_unique<PodProvider>(*settings, std::make_shared<FormBenchBackend>(), timers);
        PodConfig config;
        config.kind = PodProviderKind::lulu;
        config.sandbox = true;
        // The save is waited for, so the Lulu configuration is in place before the screen is built
        // on this holder.
        pumpUntilFinished(pod->save(config));
        // Only raw pointers are passed on. The fixture keeps ownership, so these objects must
        // outlive the screen.
        PodOrderScreenServices services;
        services.pod = pod.get();
        services.settings = settings.get();
        services.prefs = prefs.get();
        screen = std::make_unique<PodOrderScreen>(*book, services, std::nullopt, std::nullopt);
        screen->resize(860, 1500);
        screen->show();
        // The product code is set only once the state reports itself restored, so the measurement
        // starts from a settled form.
        pumpUntil([this] { return screen->state().isRestored(); });
        screen->state().update(
            [this] { screen->state().productCodes().skuCtrl = QStringLiteral("0850X0850FCPREPB080CW444GXX"); });
    }
    ~FormBench()
    {
        // The screen goes first because it uses the book and the services. The holder is disposed
        // while its settings and timers still exist, and the book's asynchronous dispose must
        // finish before its handle is released.
        screen.reset();
        pod->dispose();
        pumpUntilFinished(book->dispose());
        book.reset();
    }
};

void BM_PodOrderFormRebuild300Scenes(benchmark::State& state)
{
    // Built outside the loop and therefore untimed. The library may call this function several
    // times to find an iteration count, and each call makes a new fixture.
    FormBench bench;
    PodOrderState& s = bench.screen->state();
    // The value flips between 2 and 3, so each round is a real change and never writes the text
    // already there.
    for (auto _ : state) {
        // A change of the quantity field, as typing does: the whole form redraws.
        s.update([&] { s.qtyCtrl = s.qtyCtrl == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2"); });
        benchmark::DoNotOptimize(s.geometry().pageCount());
    }
    state.counters["scenes"] = kFormBenchScenes;
}
BENCHMARK(BM_PodOrderFormRebuild300Scenes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
