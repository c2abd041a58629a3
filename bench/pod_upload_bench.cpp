// A 200 MB print file through the chunked upload against a tus server on
// 127.0.0.1. The server runs in a child process (this program started with
// "--tus-server"), so that the memory figure is the uploader's alone: the
// peak resident memory beyond the file's own buffer while it goes up.
#include "services/pod/pod_upload_service.h"
#include "services/sync/backend_client.h"
#include "support/bench_support.h"

#include "../tests/support/loopback_http.h"
#include "../tests/support/loopback_tus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

// Measures duration and extra memory of a chunked upload, with this program playing both ends. The
// parent starts itself as a child server, reads the port the child prints and stores the endpoint
// before any benchmark runs; the stub backend then passes it to the upload service. The child's
// standard input controls its lifetime: closing that pipe ends its event loop.
constexpr qint64 kUploadBenchBytes = 200LL * 1000 * 1000;

QString g_uploadBenchEndpoint;

/// The sign-in and storage the upload needs; the chunks go to the child.
class UploadBenchBackend final : public BackendClient {
public:
    std::optional<BackendSessionInfo> session() const override
    {
        return BackendSessionInfo{QStringLiteral("bench-user"), QStringLiteral("bench-token")};
    }
    // The failure travels inside the future instead of being thrown here, so a caller meets it
    // when it takes the result.
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override
    {
        return QtFuture::makeExceptionalFuture<FunctionResponse>(
            std::make_exception_ptr(FunctionException(0, nullptr, QStringLiteral("none"))));
    }
    QFuture<QString> createSignedUrl(const QString&, const QString& path, int) override
    {
        return QtFuture::makeReadyFuture(QString(QStringLiteral("https://files.test/") + path));
    }
    QString storageEndpoint() const override { return g_uploadBenchEndpoint; }
    QList<std::pair<QByteArray, QByteArray>> storageHeaders() const override { return {{"apikey", "bench"}}; }
};

void BM_PodUpload200MB(benchmark::State& state)
{
    QByteArray pdf(kUploadBenchBytes, Qt::Uninitialized);
    // Writing every byte also makes the uninitialised buffer resident before the baseline is read;
    // otherwise its pages could count as upload memory. The i / 8191 term shifts the pattern,
    // which would otherwise repeat every 256 bytes.
    for (qint64 i = 0; i < pdf.size(); ++i)
        pdf[i] = char((i * 31 + i / 8191) & 0xff);
    SupabasePodUploadService service(std::make_shared<UploadBenchBackend>());
    double peakBeyondMiB = 0;
    double totalSeconds = 0;
    for (auto _ : state) {
        // Resetting first makes the next reading the current level, buffer included. With 230 MiB
        // before and a peak of 246 MiB, the upload accounts for 16 MiB.
        resetPeakRss();
        const double before = peakRssMegabytes();
        QElapsedTimer clock;
        clock.start();
        QFuture<QString> future = service.uploadPdf(
            pdf, [] { return false; }, QStringLiteral("interior.pdf"), {}, QStringLiteral("bench-book"));
        // Keeps this thread's event loop turning while waiting; a blocking wait would stall work
        // that depends on its events.
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        totalSeconds += double(clock.nsecsElapsed()) / 1e9;
        // The future has already finished, so this does not wait. It rethrows a stored exception,
        // which marks the benchmark as failed.
        try {
            future.waitForFinished();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        peakBeyondMiB = std::max(peakBeyondMiB, peakRssMegabytes() - before);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kUploadBenchBytes);
    state.counters["seconds_per_upload"] = totalSeconds / double(state.iterations());
    state.counters["peak_rss_beyond_buffer_MiB"] = peakBeyondMiB;
}
BENCHMARK(BM_PodUpload200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The child: a tus server that keeps only hashes, until its input closes.
int runUploadBenchServer(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LoopbackHttpServer server;
    server.setRecordBodies(false);
    LoopbackTus tus;
    tus.setKeepBytes(false);
    tus.attach(server);
    // The parent reads this first line as the port. Standard output is a pipe here and so
    // buffered; without the flush the parent would wait until its timeout.
    std::printf("%d\n", server.baseUrl().port());
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        // Zero means the parent closed the pipe or ended, negative means an error; both stop the
        // server. Bytes that do arrive are discarded.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the application object below, since the child creates its own and a process
    // may have only one.
    if (argc > 1 && QByteArray(argv[1]) == "--tus-server")
        return runUploadBenchServer(argc, argv);
    QCoreApplication app(argc, argv);
    QProcess child;
    // Only the child's error output is forwarded; its standard output stays readable for the port.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--tus-server")});
    if (!child.waitForStarted() || !child.waitForReadyRead(30'000)) {
        std::fprintf(stderr, "tus server did not start\n");
        return 1;
    }
    const int port = child.readLine().trimmed().toInt();
    g_uploadBenchEndpoint = QStringLiteral("http://127.0.0.1:%1/storage/v1").arg(port);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Gives the child end of input, which makes it quit; the wait allows it ten seconds.
    child.closeWriteChannel();
    child.waitForFinished(10'000);
    return 0;
}
