// The program's start, measured from outside as a user sees it: from the
// start of the process (exec, the dynamic linker, static set-up) to the
// first painted splash and to the shown shelf, on an empty database, with
// the splash's minimum showing time left out. The anchor is the smallest Qt
// widget program, timed the same way in the same run: its time to its first
// painted window. Printed: the times, the program's own part (its time less
// the anchor's), the ratio to the anchor, and the shared objects loaded when
// the first window paints (libmpv and its decoders must not be among them,
// nor the libraries loaded on first use).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>

namespace {

struct StartupRun {
    double splashMs = 0;
    double shelfMs = 0;
    int libraries = 0;
    int media = 0;
    int deferred = 0;
};

qint64 startupNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

StartupRun runProgram(const QString& program)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = startupNowNs();
    child.start(program, {});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
    }
    StartupRun run;
    std::map<QString, qint64> marks;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            marks[QString::fromLatin1(parts[0])] = parts[1].toLongLong();
    }
    auto msTo = [&](const char* mark) {
        const auto it = marks.find(QString::fromLatin1(mark));
        return it == marks.end() ? 0.0 : double(it->second - started) / 1e6;
    };
    run.splashMs = msTo("splash");
    run.shelfMs = msTo("shelf");
    run.libraries = int(marks[QStringLiteral("libs")]);
    run.media = int(marks[QStringLiteral("media")]);
    run.deferred = int(marks[QStringLiteral("deferred")]);
    return run;
}

double g_helloMs = 0;

void BM_HelloWindowToFirstPaint(benchmark::State& state)
{
    double sum = 0;
    int n = 0;
    StartupRun last;
    for (auto _ : state) {
        last = runProgram(QStringLiteral(BILVARO_HELLO_WINDOW));
        state.SetIterationTime(last.splashMs / 1000.0);
        sum += last.splashMs;
        ++n;
    }
    g_helloMs = sum / n;
    state.counters["libs"] = last.libraries;
}

void BM_BilvaroToSplashAndShelf(benchmark::State& state)
{
    double splash = 0;
    double shelf = 0;
    int n = 0;
    StartupRun last;
    for (auto _ : state) {
        last = runProgram(QStringLiteral(BILVARO_STARTUP_PROBE));
        state.SetIterationTime(last.splashMs / 1000.0);
        splash += last.splashMs;
        shelf += last.shelfMs;
        ++n;
    }
    splash /= n;
    shelf /= n;
    state.counters["splash_ms"] = splash;
    state.counters["shelf_ms"] = shelf;
    state.counters["own_to_splash_ms"] = splash - g_helloMs;
    state.counters["own_to_shelf_ms"] = shelf - g_helloMs;
    if (g_helloMs > 0) {
        state.counters["x_hello_splash"] = splash / g_helloMs;
        state.counters["x_hello_shelf"] = shelf / g_helloMs;
    }
    state.counters["libs"] = last.libraries;
    state.counters["libmpv_or_decoders"] = last.media;
    state.counters["deferred_libs"] = last.deferred;
}

} // namespace

BENCHMARK(BM_HelloWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BilvaroToSplashAndShelf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
