// A whole sync run on the loopback backend: 50 books of 30 scenes, each
// scene with its own 200 KB picture (1,500 files). The first run of device A
// pushes everything, the first run of device B pulls everything, and a run
// without any change shows what is left of a run when nothing moved.
// Counters: backend requests of the run and the peak resident memory.
// The loopback backend answers in the same process and thread, so the times
// include its own work (the row store and the file store in memory).

#include "services/sync/sync_devices.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kBooks = 50;
constexpr int kScenes = 30;
constexpr int kFileBytes = 200 * 1024;

struct SyncBenchWorld : SyncTwoDevices {
    SyncBenchWorld()
    {
        // The request log keeps no bodies: 300 MB of uploads would count as the client's memory.
        backend.http().setKeepBodies(false);
        QByteArray picture(kFileBytes, '\0');
        for (int i = 0; i < kFileBytes; ++i)
            picture[i] = char((i * 131) & 0xff);
        for (int book = 0; book < kBooks; ++book) {
            NewProject args;
            args.title = QStringLiteral("Buch %1").arg(book + 1);
            const Project p = a.repo->createProject(args);
            for (int s = 0; s < kScenes; ++s) {
                Scene scene = a.repo->insertSceneAt(p.id, s, QStringLiteral("Idee %1").arg(s),
                                                    QStringLiteral("Text der Szene %1.").arg(s).repeated(20));
                picture[0] = char(book);
                picture[1] = char(s);
                scene.imageFile = a.repo->saveImageBytes(p.id, QStringLiteral("szene_%1").arg(s), picture);
                a.repo->updateScene(scene);
            }
        }
    }
};

SyncBenchWorld& syncBenchWorld()
{
    static SyncBenchWorld* world = new SyncBenchWorld();
    return *world;
}

void runMeasured(benchmark::State& state, SyncDevice& device)
{
    LoopbackBackend& backend = syncBenchWorld().backend;
    const qsizetype before = backend.requests().size();
    resetPeakRss();
    SyncResult result;
    for (auto _ : state)
        result = runSyncOn(device);
    // Per run: a benchmark may repeat the run.
    state.counters["requests"] = double(backend.requests().size() - before) / double(state.iterations());
    state.counters["peak_rss_mb"] = peakRssMegabytes();
    state.counters["pushed"] = double(result.pushed);
    state.counters["pulled"] = double(result.pulled);
}

void BM_FirstSyncPushes(benchmark::State& state) { runMeasured(state, syncBenchWorld().a); }
BENCHMARK(BM_FirstSyncPushes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstSyncPulls(benchmark::State& state) { runMeasured(state, syncBenchWorld().b); }
BENCHMARK(BM_FirstSyncPulls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoChangeSync(benchmark::State& state)
{
    // One more run of A reads back its own pushes once; after that nothing changes.
    static const bool settled = [] {
        runSyncOn(syncBenchWorld().a);
        runSyncOn(syncBenchWorld().b);
        return true;
    }();
    (void)settled;
    const qsizetype before = syncBenchWorld().backend.requests().size();
    runMeasured(state, syncBenchWorld().a);
    // Which requests a run without changes still makes, once per run.
    const QList<RecordedHttpRequest>& all = syncBenchWorld().backend.requests();
    const qsizetype perRun = (all.size() - before) / std::max<qsizetype>(1, qsizetype(state.iterations()));
    for (qsizetype i = all.size() - perRun; i < all.size(); ++i)
        std::fprintf(stderr, "no-change request: %s %s\n", all[i].method.constData(), all[i].path.left(120).constData());
}
BENCHMARK(BM_NoChangeSync)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
