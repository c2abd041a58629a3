/*
 * Drives the PDF upload to cloud storage against loopback fakes and checks the link, requests and
 * progress it leaves behind. A file up to kLimit goes through uploadObject() in one request, a
 * larger one in chunks over the tus protocol; on success both end with createSignedUrl(). A
 * refused chunked upload falls back to the single request and sets lastFallbackReason(), while a
 * lost connection is retried after a wait. Waits run on ManualTimerSource, so a test starts the
 * upload, waits until the timer is set and then moves the clock. The closing fixture uses the real
 * HttpBackendClient and downloads the stored files again.
 */
#include "services/pod/pod_models.h"
#include "services/pod/pod_upload_service.h"
#include "services/sync/backend_client.h"
#include "support/loopback_http.h"
#include "support/loopback_tus.h"
#include "support/manual_timers.h"

#include <QPromise>
#include <gtest/gtest.h>

namespace {

// The limit is also the chunk length: a file of 3 * kLimit travels in chunks at 0, kLimit and 2 *
// kLimit. Sizes are written relative to it so that they stay on the boundary if the service
// changes the value.
constexpr qint64 kLimit = SupabasePodUploadService::kSingleRequestLimit;

/// The backend as the upload sees it: a sign-in, the storage calls (kept
/// in memory, failing on demand) and the storage endpoint of a tus fake.
class UploadTestBackend final : public BackendClient {
public:
    // Keeps the size and not the bytes, so single-request tests compare lengths; the content is
    // compared through the tus fake or by download.
    struct StoredCall {
        QString bucket;
        QString path;
        qint64 size = 0;
        StorageUploadOptions options;
    };

    // The user id becomes the first segment of the object path. The token is a separate matter: a
    // session with an empty token still allows the single request but not the chunked upload.
    std::optional<BackendSessionInfo> signedIn = BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("tok-1")};
    QString endpoint;
    QList<std::pair<QByteArray, QByteArray>> headers = {{"apikey", "anon-1"}, {"Authorization", "Bearer tok-1"}};
    QList<StoredCall> uploads;
    QList<std::pair<QString, int>> signs;
    QList<std::pair<QString, QStringList>> removals;
    std::optional<QString> uploadFailure;
    std::optional<QString> signFailure;
    bool removalFails = false;
    // Looked at before uploadFailure, so it wins if both are set.
    bool uploadDropped = false;

    std::optional<BackendSessionInfo> session() const override { return signedIn; }
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override
    {
        // The upload has no need of functions; a call that strays here ends in a failed future.
        return QtFuture::makeExceptionalFuture<FunctionResponse>(
            std::make_exception_ptr(FunctionException(0, nullptr, QStringLiteral("not here"))));
    }
    QFuture<void> uploadObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                               const StorageUploadOptions& options) override
    {
        // Recorded before the failure switches are read, so a failed attempt is counted too.
        uploads.append({bucket, path, bytes.size(), options});
        if (uploadDropped) {
            // As a client that went away ends its calls: cancelled, no failure.
            QPromise<void> promise;
            promise.start();
            // cancel() marks the future without storing an exception, so waiting on it throws
            // nothing. The service has to look for the cancelled state itself to notice that the
            // upload did not happen.
            promise.future().cancel();
            promise.finish();
            return promise.future();
        }
        if (uploadFailure)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(BackendDbException({}, *uploadFailure, 500)));
        return QtFuture::makeReadyFuture();
    }
    QFuture<QString> createSignedUrl(const QString& bucket, const QString& path, int expiresInSeconds) override
    {
        // Bucket and path are joined into one text here, unlike in uploads and removals, where the
        // bucket stands apart.
        signs.append({bucket + QLatin1Char('/') + path, expiresInSeconds});
        if (signFailure)
            return QtFuture::makeExceptionalFuture<QString>(
                std::make_exception_ptr(BackendDbException({}, *signFailure, 400)));
        return QtFuture::makeReadyFuture(QString(QStringLiteral("https://files.test/") + path + QStringLiteral("?token=s")));
    }
    QFuture<void> removeObjects(const QString& bucket, const QStringList& paths) override
    {
        // Recorded even when the removal is set to fail, which lets a test tell a failed request
        // from one that was not sent.
        removals.append({bucket, paths});
        if (removalFails)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(BackendDbException({}, "gone", 500)));
        return QtFuture::makeReadyFuture();
    }
    QString storageEndpoint() const override { return endpoint; }
    QList<std::pair<QByteArray, QByteArray>> storageHeaders() const override { return headers; }
};

QByteArray patterned(qint64 size)
{
    // The buffer may start uninitialised because the loop writes each byte.
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 4099) & 0xff);
    return out;
}

/// What one upload call ended with.
struct UploadEnd {
    QString url;
    /// The PodException's message, "cancelled", or empty on success.
    QString failure;
};

// Works for QFuture<QString> and QFuture<void> alike, since waitForFinished() rethrows the stored
// exception for both. Other exception types pass through and fail the test. An empty text also
// comes back for a future that was cancelled without an exception.
template <class T>
QString failureText(QFuture<T>& future)
{
    try {
        future.waitForFinished();
    } catch (const PodException& e) {
        return e.message();
    } catch (const Cancelled& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Wires the service to the fakes: the tus fake answers on the loopback server, the backend double
// points to that server, and the timers stand still until a test advances them. cancel and
// onProgress may be changed while an upload runs.
class PodUploadTest : public ::testing::Test {
protected:
    PodUploadTest()
    {
        tus.attach(server);
        // The service appends its own path to this one; the creation request arrives at
        // /storage/v1/upload/resumable.
        backend->endpoint = server.baseUrl().toString() + QStringLiteral("/storage/v1");
    }

    QFuture<QString> start(const QByteArray& bytes, const QString& name = QStringLiteral("interior.pdf"),
                           const QString& projectId = QStringLiteral("book-1"))
    {
        // The cancel callback reads the member when it is asked, not when the upload starts, so a
        // test can set the flag midway. Both callbacks hold this, so the fixture must outlive the
        // run.
        return service.uploadPdf(
            bytes, [this] { return cancel; }, name,
            [this](qint64 sent, qint64 total) {
                // Stored before the hook runs, so the report at which a test cancels is in the
                // list as well.
                progress.append({sent, total});
                if (onProgress)
                    onProgress(sent);
            },
            projectId);
    }
    UploadEnd finish(QFuture<QString> future)
    {
        // Spins the event loop first; the blocking wait in failureText() then meets a finished
        // future.
        EXPECT_TRUE(spinUntilFinished(future));
        UploadEnd end;
        end.failure = failureText(future);
        // result() may not be called on a future without a result, which a plain cancellation
        // would leave; url then stays empty.
        if (end.failure.isEmpty() && future.resultCount() > 0)
            end.url = future.result();
        return end;
    }
    UploadEnd upload(const QByteArray& bytes) { return finish(start(bytes)); }
    /// Runs the event loop until the next waiting timer is due in `ms`.
    bool waitingFor(qint64 ms)
    {
        // The match is exact, so waiting for 2000 also checks the length of the wait: a timer due
        // in 1999 would not do.
        return spinUntil([&] { return timers.nextDueIn() == ms; });
    }

    LoopbackHttpServer server;
    LoopbackTus tus;
    ManualTimerSource timers;
    std::shared_ptr<UploadTestBackend> backend = std::make_shared<UploadTestBackend>();
    // Holds a plain pointer to the timers, so they are declared before it and outlive it.
    SupabasePodUploadService service{backend, {}, &timers};
    bool cancel = false;
    std::function<void(qint64)> onProgress;
    QList<std::pair<qint64, qint64>> progress;
};

using Progress = QList<std::pair<qint64, qint64>>;

struct SizeCase {
    qint64 size;
    bool chunked;
    // Empty for a file that goes in one request, because the tus fake then sees no chunk.
    QList<qint64> chunkOffsets;
    // A chunked upload reports 0 first and then each confirmed offset; a single request reports
    // once, with the full size.
    Progress progress;
};

class PodUploadSizeTest : public PodUploadTest, public ::testing::WithParamInterface<SizeCase> {};

// Both routes must end in the same link, so the link and its signing are checked alike for both,
// and the rest shows that just one of the routes was taken.
TEST_P(PodUploadSizeTest, takesOneRequestUpToTheLimitAndChunksAbove)
{
    const SizeCase& c = GetParam();
    const QByteArray bytes = patterned(c.size);
    const UploadEnd end = upload(bytes);

    ASSERT_EQ(end.failure, QString());
    EXPECT_EQ(end.url, QStringLiteral("https://files.test/user-1/__pod/book-1/interior.pdf?token=s"));
    EXPECT_EQ(tus.chunkOffsets(), c.chunkOffsets);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(backend->uploads.size(), c.chunked ? 0 : 1);
    EXPECT_EQ(tus.count("POST"), c.chunked ? 1 : 0);
    if (c.chunked) {
        ASSERT_EQ(tus.uploads().size(), 1);
        EXPECT_EQ(tus.uploads()[0].bytes, bytes);
    } else {
        EXPECT_EQ(backend->uploads[0].bucket, QStringLiteral("book-images"));
        EXPECT_EQ(backend->uploads[0].path, QStringLiteral("user-1/__pod/book-1/interior.pdf"));
        EXPECT_EQ(backend->uploads[0].size, c.size);
        EXPECT_EQ(backend->uploads[0].options.cacheControl, QStringLiteral("3600"));
        EXPECT_TRUE(backend->uploads[0].options.upsert);
        EXPECT_EQ(backend->uploads[0].options.contentType, QStringLiteral("application/pdf"));
    }
    ASSERT_EQ(backend->signs.size(), 1);
    // The link is asked for with a life of 604,800 seconds, which is 7 × 24 × 3600, or seven days.
    EXPECT_EQ(backend->signs[0], std::make_pair(QStringLiteral("book-images/user-1/__pod/book-1/interior.pdf"), 604'800));
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
}

// The cases sit on the edges. An empty file still makes one request and reports 0 of 0; kLimit
// bytes still fit one request; one byte more gives a second chunk of a single byte; and 3 *
// kLimit, an exact multiple, ends after three chunks without an empty fourth.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PodUploadSizeTest,
    ::testing::Values(SizeCase{0, false, {}, {{0, 0}}}, SizeCase{kLimit, false, {}, {{kLimit, kLimit}}},
                      SizeCase{kLimit + 1, true, {0, kLimit}, {{0, kLimit + 1}, {kLimit, kLimit + 1}, {kLimit + 1, kLimit + 1}}},
                      SizeCase{3 * kLimit, true, {0, kLimit, 2 * kLimit},
                               {{0, 3 * kLimit}, {kLimit, 3 * kLimit}, {2 * kLimit, 3 * kLimit}, {3 * kLimit, 3 * kLimit}}}));

TEST_F(PodUploadTest, sendsTheProtocolHeadersAndMetadata)
{
    ASSERT_EQ(upload(patterned(kLimit + 10)).failure, QString());

    // One creation request and two chunks are expected, at 0 and at kLimit, which fixes the
    // indexes used below.
    ASSERT_GE(tus.requests().size(), 3);
    const RecordedHttpRequest& create = tus.requests()[0];
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(create.path, "/storage/v1/upload/resumable");
    EXPECT_EQ(create.headers.value("upload-length"), QByteArray::number(kLimit + 10));
    // tus metadata is a comma-separated list of pairs, each a plain key and a Base64 value, so the
    // comparison also fixes the order of the keys.
    EXPECT_EQ(create.headers.value("upload-metadata"),
              "bucketName Ym9vay1pbWFnZXM=,objectName dXNlci0xL19fcG9kL2Jvb2stMS9pbnRlcmlvci5wZGY=,"
              "contentType YXBwbGljYXRpb24vcGRm,cacheControl MzYwMA==");
    // The creation request has to carry these headers just as the chunks do.
    for (const RecordedHttpRequest& r : tus.requests()) {
        EXPECT_EQ(r.headers.value("authorization"), "Bearer tok-1") << r.method.constData();
        EXPECT_EQ(r.headers.value("apikey"), "anon-1");
        EXPECT_EQ(r.headers.value("tus-resumable"), "1.0.0");
        EXPECT_EQ(r.headers.value("x-upsert"), "true");
    }
    const RecordedHttpRequest& second = tus.requests()[2];
    EXPECT_EQ(second.method, "PATCH");
    EXPECT_EQ(second.path, "/storage/v1/upload/resumable/0");
    EXPECT_EQ(second.headers.value("content-type"), "application/offset+octet-stream");
    EXPECT_EQ(second.headers.value("upload-offset"), QByteArray::number(kLimit));
    // The second chunk holds what is left: kLimit + 10 bytes less the first kLimit.
    EXPECT_EQ(second.headers.value("content-length"), "10");
}

TEST_F(PodUploadTest, leavesOutAnEmptyApiKey)
{
    // Storage headers come from the backend, so an empty list must lead to no apikey header at all
    // rather than one with an empty value.
    backend->headers.clear();
    ASSERT_EQ(upload(patterned(kLimit + 1)).failure, QString());
    ASSERT_FALSE(tus.requests().isEmpty());
    EXPECT_FALSE(tus.requests()[0].headers.contains("apikey"));
}

TEST_F(PodUploadTest, goesOnFromASmallerConfirmedOffset)
{
    // The fake confirms 1000 bytes of the first chunk. The service has to trust that number and
    // not the length it sent: the next chunk starts at 1000 and takes the remaining kLimit − 995
    // bytes, which fit in one chunk.
    tus.queueChunkFaults({{LoopbackTus::ChunkFault::Kind::partial, 0, {}, 1000}});
    const QByteArray bytes = patterned(kLimit + 5);
    ASSERT_EQ(upload(bytes).failure, QString());

    EXPECT_EQ(tus.chunkOffsets(), (QList<qint64>{0, 1000}));
    EXPECT_EQ(progress.value(1), std::make_pair(qint64(1000), kLimit + 5));
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
}

TEST_F(PodUploadTest, resolvesABarePathLocationAgainstTheEndpoint)
{
    // A Location without scheme and host is allowed in HTTP, so it must not lead to the fallback.
    tus.setLocation(LoopbackTus::Location::barePath);
    const QByteArray bytes = patterned(kLimit + 3);
    ASSERT_EQ(upload(bytes).failure, QString());
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
    EXPECT_EQ(backend->uploads.size(), 0);
}

TEST_F(PodUploadTest, threeConflictsInARowAreAnsweredFromTheServerOffset)
{
    // A default ChunkFault is answered as an offset conflict with status 409. After each of the
    // three the service asks the offset by HEAD, and the fourth try passes.
    tus.queueChunkFaults({{}, {}, {}});
    const QByteArray bytes = patterned(kLimit + 1);
    ASSERT_EQ(upload(bytes).failure, QString());

    EXPECT_EQ(tus.count("HEAD"), 3);
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
    EXPECT_EQ(backend->uploads.size(), 0);
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
    EXPECT_EQ(timers.pending(), 0) << "a conflict is retried without a wait";
}

TEST_F(PodUploadTest, anAcceptedChunkStartsTheCountOfFailuresAnew)
{
    // Two conflicts at each of two positions: never four in a row.
    const LoopbackTus::ChunkFault pass{LoopbackTus::ChunkFault::Kind::pass};
    // Four conflicts in all would reach the limit if the count ran on. The accepted chunk between
    // the pairs resets it, so each offset is seen three times: two refusals and one success.
    tus.queueChunkFaults({{}, {}, pass, {}, {}});
    const QByteArray bytes = patterned(kLimit + 11);
    ASSERT_EQ(upload(bytes).failure, QString());

    EXPECT_EQ(tus.chunkOffsets(), (QList<qint64>{0, 0, 0, kLimit, kLimit, kLimit}));
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
}

TEST_F(PodUploadTest, aFourthConflictFallsBackToOneRequestAndNamesTheReason)
{
    // The fourth conflict in a row is one too many: the whole file is sent again through
    // uploadObject(), and the call still succeeds.
    tus.queueChunkFaults({{}, {}, {}, {}});
    const UploadEnd end = upload(patterned(kLimit + 1));

    ASSERT_EQ(end.failure, QString());
    EXPECT_EQ(backend->uploads.size(), 1);
    EXPECT_EQ(service.lastFallbackReason(),
              std::optional(QStringLiteral("Upload-Teil abgelehnt (HTTP 409, Offset-Konflikt): offset mismatch")));
    // The fallback keeps reporting to the same callback, and the last report covers the whole file
    // although no chunk was accepted.
    EXPECT_EQ(progress.first(), std::make_pair(qint64(0), kLimit + 1));
    EXPECT_EQ(progress.last(), std::make_pair(kLimit + 1, kLimit + 1));

    // The next upload that needs no fallback clears the reason.
    ASSERT_EQ(upload(patterned(10)).failure, QString());
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
}

struct RefusalCase {
    // Becomes the suffix of the test name, where GoogleTest allows letters and digits but no
    // spaces.
    const char* label;
    // Runs before the upload starts and sets up one refusal, either in the tus fake or in the
    // backend.
    std::function<void(LoopbackTus&, UploadTestBackend&)> arrange;
    QString reason;
};

class PodUploadRefusalTest : public PodUploadTest, public ::testing::WithParamInterface<RefusalCase> {};

// Whatever step of the chunked route is refused, creation, address, chunk or token, the caller
// gets a link and the reason stays readable in the service.
TEST_P(PodUploadRefusalTest, sendsTheFileInOneRequestInstead)
{
    GetParam().arrange(tus, *backend);
    const UploadEnd end = upload(patterned(kLimit + 1));

    ASSERT_EQ(end.failure, QString());
    EXPECT_FALSE(end.url.isEmpty());
    ASSERT_EQ(backend->uploads.size(), 1);
    EXPECT_EQ(backend->uploads[0].size, kLimit + 1);
    EXPECT_EQ(service.lastFallbackReason(), std::optional(GetParam().reason));
}

// An upload address must use the host and the port of the endpoint; a different port alone is
// enough to refuse it. In the token case the user id is present but the token is empty: the object
// path can still be built, so the single request remains possible.
INSTANTIATE_TEST_SUITE_P(
    Refusals, PodUploadRefusalTest,
    ::testing::Values(
        RefusalCase{"creation", [](LoopbackTus& t, UploadTestBackend&) { t.setCreationStatus(403); },
                    QStringLiteral("Resumable-Upload konnte nicht gestartet werden (HTTP 403).")},
        RefusalCase{"location", [](LoopbackTus& t, UploadTestBackend&) { t.setLocation(LoopbackTus::Location::missing); },
                    QStringLiteral("Upload-URL fehlt.")},
        RefusalCase{"foreignLocation",
                    [](LoopbackTus& t, UploadTestBackend&) { t.setLocation(LoopbackTus::Location::foreignHttp); },
                    QStringLiteral("Upload-URL ungültig (nur https).")},
        RefusalCase{"otherHost",
                    [](LoopbackTus& t, UploadTestBackend&) { t.setLocation(LoopbackTus::Location::otherHost); },
                    QStringLiteral("Die Upload-Adresse zeigt auf einen anderen Server als die Cloud – "
                                   "der Upload wurde abgebrochen.")},
        RefusalCase{"otherPort",
                    [](LoopbackTus& t, UploadTestBackend&) { t.setLocation(LoopbackTus::Location::otherPort); },
                    QStringLiteral("Die Upload-Adresse zeigt auf einen anderen Server als die Cloud – "
                                   "der Upload wurde abgebrochen.")},
        RefusalCase{"chunk",
                    [](LoopbackTus& t, UploadTestBackend&) {
                        // A status such as 500 leads to the fallback at once, without the retries
                        // that a conflict gets, and the body of the answer ends up in the reason.
                        t.queueChunkFaults({{LoopbackTus::ChunkFault::Kind::status, 500, "boom", 0}});
                    },
                    QStringLiteral("Upload-Teil abgelehnt (HTTP 500): boom")},
        RefusalCase{"token",
                    [](LoopbackTus&, UploadTestBackend& b) { b.signedIn = BackendSessionInfo{"user-1", {}}; },
                    QStringLiteral("Nicht angemeldet.")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PodUploadTest, aLostConnectionWaitsAsksTheOffsetAndResumes)
{
    tus.dropChunksUntilHead(1);
    const QByteArray bytes = patterned(2 * kLimit + 7);
    // Started without finish(), because the upload cannot end before the test has moved the clock.
    QFuture<QString> future = start(bytes);

    ASSERT_TRUE(waitingFor(2000));
    timers.advance(1999);
    // Gives a request that was sent too early the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(tus.count("HEAD"), 0);
    timers.advance(1);
    const UploadEnd end = finish(future);

    ASSERT_EQ(end.failure, QString());
    EXPECT_EQ(tus.count("HEAD"), 1);
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
    EXPECT_EQ(backend->uploads.size(), 0);
}

// Four attempts have three waits between them, growing by two seconds: 2000, 4000 and 6000 ms. A
// lost connection differs from a refusal here: there is no single request afterwards, no link and
// no fallback reason, just the failure.
TEST_F(PodUploadTest, fourLostConnectionsAtOnePositionEndTheUploadWithoutFallback)
{
    tus.dropAllChunks();
    QFuture<QString> future = start(patterned(kLimit + 1));

    for (const qint64 wait : {2000, 4000, 6000}) {
        ASSERT_TRUE(waitingFor(wait)) << wait;
        timers.advance(wait);
    }
    const UploadEnd end = finish(future);

    // The text after the bracket is left out of the comparison.
    EXPECT_TRUE(end.failure.startsWith(QStringLiteral("PDF-Upload fehlgeschlagen: Verbindung zum Speicher verloren (")))
        << end.failure.toStdString();
    EXPECT_EQ(tus.count("HEAD"), 3);
    EXPECT_EQ(backend->uploads.size(), 0);
    EXPECT_EQ(backend->signs.size(), 0);
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
}

TEST_F(PodUploadTest, aFailingOffsetQueryRetriesFromTheOffsetItHad)
{
    tus.dropChunksUntilHead(1);
    // The query after the wait is lost too. The service then sends from the offset it already had,
    // and finish() needs no further advance, so the lost query adds no second wait.
    tus.dropHeads(1);
    const QByteArray bytes = patterned(kLimit + 9);
    QFuture<QString> future = start(bytes);
    ASSERT_TRUE(waitingFor(2000));
    timers.advance(2000);
    const UploadEnd end = finish(future);

    ASSERT_EQ(end.failure, QString());
    EXPECT_EQ(tus.chunkOffsets().last(), kLimit);
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
}

TEST_F(PodUploadTest, aStalledChunkTripsTheTimeOutAndCountsAsALostConnection)
{
    tus.queueChunkFaults({{LoopbackTus::ChunkFault::Kind::stall, 0, {}, 0}});
    const QByteArray bytes = patterned(kLimit + 2);
    QFuture<QString> future = start(bytes);
    // Makes sure that the chunk has reached the fake before the clock moves.
    ASSERT_TRUE(spinUntil([&] { return tus.stalledSocket() != nullptr; }));
    ASSERT_TRUE(waitingFor(60'000));

    timers.advance(59'999);
    // One millisecond before the limit of 60 seconds the upload must still be waiting on its first
    // PATCH.
    QCoreApplication::processEvents();
    EXPECT_FALSE(future.isFinished());
    EXPECT_EQ(tus.count("PATCH"), 1);
    // The last millisecond ends the stalled request, and the usual wait of 2000 ms after a lost
    // connection follows.
    timers.advance(1);
    ASSERT_TRUE(waitingFor(2000)) << "the stall counts as a lost connection";
    timers.advance(2000);
    const UploadEnd end = finish(future);

    ASSERT_EQ(end.failure, QString());
    EXPECT_EQ(tus.count("HEAD"), 1);
    EXPECT_EQ(tus.uploads()[0].bytes, bytes);
}

struct CancelCase {
    /// The confirmed byte count at which the user cancels.
    qint64 at;
    // PATCH requests that have gone out by then: none when cancelled at the opening report of 0,
    // one at kLimit, two at 2 * kLimit.
    int chunks;
};

class PodUploadCancelTest : public PodUploadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PodUploadCancelTest, stopsBeforeTheNextChunk)
{
    // The flag is set inside a progress report, between two chunks, so the service must ask for it
    // again before it sends the next one.
    onProgress = [this](qint64 sent) {
        if (sent == GetParam().at)
            cancel = true;
    };
    const UploadEnd end = upload(patterned(3 * kLimit));

    EXPECT_EQ(end.failure, QStringLiteral("Upload abgebrochen"));
    EXPECT_EQ(tus.count("PATCH"), GetParam().chunks);
    // A cancellation must not be taken for a refusal, which would send the whole file in one
    // request.
    EXPECT_EQ(backend->uploads.size(), 0);
    EXPECT_EQ(backend->signs.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, PodUploadCancelTest,
                         ::testing::Values(CancelCase{0, 0}, CancelCase{kLimit, 1}, CancelCase{2 * kLimit, 2}));

TEST_F(PodUploadTest, aChunkInFlightWhenCancelledStillCompletes)
{
    // The user cancels while the first chunk travels: it lands, nothing after it.
    server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
        // Set before the fake answers, so the chunk is still under way when the flag changes.
        if (request.method == "PATCH")
            cancel = true;
        tus.handle(request, socket);
    });
    const UploadEnd end = upload(patterned(2 * kLimit));

    EXPECT_EQ(end.failure, QStringLiteral("Upload abgebrochen"));
    EXPECT_EQ(tus.count("PATCH"), 1);
    // The fake holds the complete first chunk, so the request was not broken off.
    EXPECT_EQ(tus.uploads()[0].offset, kLimit);
}

// The object path begins with the user id, so without a session neither route has a target and the
// call fails before any request.
TEST_F(PodUploadTest, refusesWithoutASignedInUser)
{
    backend->signedIn.reset();
    const UploadEnd end = upload(patterned(kLimit + 1));
    EXPECT_EQ(end.failure, QStringLiteral("Nicht angemeldet – bitte zuerst in der Cloud anmelden."));
    EXPECT_TRUE(tus.requests().isEmpty());
    EXPECT_TRUE(backend->uploads.isEmpty());
}

// Project id and file name become segments of the object path. A slash, a backslash, ".." or an
// empty project id would change the folder that the path leads to.
TEST_F(PodUploadTest, refusesUnsafeNamesBeforeAnyRequest)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("../other"), QStringLiteral("interior.pdf")},
        {QStringLiteral("a/b"), QStringLiteral("interior.pdf")},
        {QString(), QStringLiteral("interior.pdf")},
        {QStringLiteral("book-1"), QStringLiteral("../cover.pdf")},
        {QStringLiteral("book-1"), QStringLiteral("sub\\cover.pdf")},
        {QStringLiteral("book-1"), QStringLiteral("..")},
    };
    for (const auto& [projectId, name] : cases) {
        const UploadEnd end = finish(start(patterned(kLimit + 1), name, projectId));
        EXPECT_TRUE(end.failure.startsWith(QStringLiteral("PDF-Upload fehlgeschlagen: ")))
            << projectId.toStdString() << " " << name.toStdString();
    }
    // Checked once after the loop, so it covers all six cases together.
    EXPECT_TRUE(tus.requests().isEmpty());
    EXPECT_TRUE(backend->uploads.isEmpty());
    EXPECT_TRUE(backend->signs.isEmpty());
}

TEST_F(PodUploadTest, wrapsAFailingStorageCall)
{
    backend->uploadFailure = QStringLiteral("Bucket voll");
    EXPECT_EQ(upload(patterned(100)).failure, QStringLiteral("PDF-Upload fehlgeschlagen: Bucket voll"));
    // Cleared before the next switch is set, so that one step fails at a time.
    backend->uploadFailure.reset();
    // The file has been stored by now, but without a link the upload still counts as failed.
    backend->signFailure = QStringLiteral("Objekt fehlt");
    EXPECT_EQ(upload(patterned(100)).failure, QStringLiteral("PDF-Upload fehlgeschlagen: Objekt fehlt"));
    backend->signFailure.reset();
    // A cancelled call carries no message of its own, so the service supplies the text.
    backend->uploadDropped = true;
    EXPECT_EQ(upload(patterned(100)).failure, QStringLiteral("PDF-Upload fehlgeschlagen: Anfrage abgebrochen"));
}

TEST_F(PodUploadTest, removesTheNamedFilesInOneRequestAndNeverFails)
{
    QFuture<void> done = service.remove(QStringLiteral("book-1"), {QStringLiteral("interior.pdf"), QStringLiteral("cover.pdf")});
    ASSERT_TRUE(spinUntilFinished(done));
    ASSERT_EQ(backend->removals.size(), 1);
    EXPECT_EQ(backend->removals[0].first, QStringLiteral("book-images"));
    EXPECT_EQ(backend->removals[0].second, (QStringList{QStringLiteral("user-1/__pod/book-1/interior.pdf"),
                                                        QStringLiteral("user-1/__pod/book-1/cover.pdf")}));

    // The caller's future must finish normally even when storage refuses the removal.
    backend->removalFails = true;
    done = service.remove(QStringLiteral("book-1"), {QStringLiteral("cover.pdf")});
    ASSERT_TRUE(spinUntilFinished(done));
    EXPECT_EQ(failureText(done), QString());

    backend->signedIn.reset();
    done = service.remove(QStringLiteral("book-1"), {QStringLiteral("cover.pdf")});
    ASSERT_TRUE(spinUntilFinished(done));
    // Still two: without a user no path can be built, and the future finishes without a third
    // request.
    EXPECT_EQ(backend->removals.size(), 2);
}

TEST(UnavailablePodUploadServiceTest, refusesUploadsAndRemovesNothing)
{
    UnavailablePodUploadService service;
    // Both callbacks are empty here, which the call has to accept.
    QFuture<QString> future = service.uploadPdf(patterned(10), {}, QStringLiteral("interior.pdf"), {}, QStringLiteral("b"));
    ASSERT_TRUE(spinUntilFinished(future));
    EXPECT_EQ(failureText(future),
              QStringLiteral("Zum Drucken müssen die PDFs in die Cloud hochgeladen werden. Bitte richte die "
                             "Cloud-Synchronisierung ein und melde dich an."));
    QFuture<void> removed = service.remove(QStringLiteral("b"), {QStringLiteral("cover.pdf")});
    EXPECT_TRUE(spinUntilFinished(removed));
    EXPECT_EQ(service.lastFallbackReason(), std::nullopt);
}

TEST(PodUploadServiceFactoryTest, makesTheStandByWithoutABackend)
{
    // The smart pointer that the factory returns lives until the end of the full expression, so
    // the raw pointer is still valid while it is compared.
    EXPECT_NE(dynamic_cast<UnavailablePodUploadService*>(makePodUploadService(nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<SupabasePodUploadService*>(makePodUploadService(std::make_shared<UploadTestBackend>()).get()),
              nullptr);
}

} // namespace

#include "support/loopback_backend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

/// The upload over the real backend client against the loopback backend,
/// with the tus fake mounted on it: what goes up comes back from the link.
class PodUploadBackendTest : public ::testing::Test {
protected:
    PodUploadBackendTest()
    {
        // The tus fake is given the backend's address because the service refuses an upload
        // address on another host or port and would fall back to one request.
        tus.setBaseUrl(fake.baseUrl());
        fake.mount([this](const RecordedHttpRequest& request, QTcpSocket* socket) { return tus.handle(request, socket); });
        // A finished tus upload lands in the fake, not in the object store. This copies it there
        // under the names from its metadata; without it the signed link would have nothing to
        // deliver.
        tus.onComplete([this](const LoopbackTus::Upload& upload) {
            fake.putObject(QString::fromUtf8(upload.metadata.value("bucketName")),
                           QString::fromUtf8(upload.metadata.value("objectName")), upload.bytes,
                           upload.metadata.value("contentType"));
        });
        userId = fake.addUser(QStringLiteral("autorin@example.org"), QStringLiteral("geheim-123"));
        // The client shares this session object, so the sign-in reaches it although the client was
        // built earlier.
        session->set(fake.signIn(userId));
    }

    QByteArray download(const QString& url)
    {
        QNetworkRequest request{QUrl(url)};
        // The fake asks every caller for the publishable key.
        request.setRawHeader("apikey", fake.anonKey().toUtf8());
        request.setRawHeader("Authorization", "Bearer " + fake.anonKey().toUtf8());
        std::unique_ptr<QNetworkReply> reply(http.get(request));
        // Network errors are not looked at here: an error answer has other bytes, and the
        // comparison in the test then fails.
        spinUntil([&] { return reply->isFinished(); });
        return reply->readAll();
    }

    LoopbackBackend fake;
    LoopbackTus tus;
    QString userId;
    std::shared_ptr<BackendSession> session = std::make_shared<BackendSession>();
    std::shared_ptr<HttpBackendClient> client = std::make_shared<HttpBackendClient>(fake.config(), session);
    ManualTimerSource timers;
    SupabasePodUploadService service{client, {}, &timers};
    QNetworkAccessManager http;
};

TEST_F(PodUploadBackendTest, aChunkedAndASingleUploadComeBackFromTheirSignedLinks)
{
    // Two full chunks and a rest of 321 bytes make three PATCH requests; the cover stays below the
    // limit.
    const QByteArray interior = patterned(2 * kLimit + 321);
    const QByteArray cover = patterned(50'000);
    QFuture<QString> first = service.uploadPdf(interior, {}, QStringLiteral("interior.pdf"), {}, QStringLiteral("book-7"));
    ASSERT_TRUE(spinUntilFinished(first));
    ASSERT_EQ(failureText(first), QString());
    QFuture<QString> second = service.uploadPdf(cover, {}, QStringLiteral("cover.pdf"), {}, QStringLiteral("book-7"));
    ASSERT_TRUE(spinUntilFinished(second));
    ASSERT_EQ(failureText(second), QString());

    // Counted after both uploads, so it also shows that the cover added no chunk.
    EXPECT_EQ(tus.count("PATCH"), 3);
    EXPECT_EQ(tus.requests()[0].headers.value("apikey"), fake.anonKey().toUtf8());
    EXPECT_EQ(download(first.result()), interior);
    EXPECT_EQ(download(second.result()), cover);
    const auto stored = fake.object(QStringLiteral("book-images"), userId + QStringLiteral("/__pod/book-7/cover.pdf"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->contentType, "application/pdf");

    QFuture<void> removed = service.remove(QStringLiteral("book-7"), {QStringLiteral("interior.pdf"), QStringLiteral("cover.pdf")});
    ASSERT_TRUE(spinUntilFinished(removed));
    // The whole bucket is listed, so the removal must cover the chunked file and the single one.
    EXPECT_TRUE(fake.objectPaths(QStringLiteral("book-images")).isEmpty());
}

} // namespace
