/*
 * Checks how pictures are generated and edited: which route a call takes, what the request
 * contains, how references are prepared and cached, and what a failure leaves behind. The fixture
 * is itself the policy the service asks, so a test switches behaviour by changing a member between
 * two calls. Direct calls run through the real OpenAiClient to a loopback server that records each
 * request, while managed calls end in a counting fake. The differing answer bytes tell which route
 * was taken.
 */
#include "services/cloud/managed_image_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace {

class CountingManagedImages final : public ManagedImageService {
public:
    int generates = 0;
    int edits = 0;
    ManagedImageOutput lastOutput;
    bool isAvailable() const override { return true; }
    QFuture<QByteArray> generate(const QString&, const QString&, const QString&, const ManagedImageOutput& o,
                                 const AbortSignal&) override
    {
        ++generates;
        lastOutput = o;
        return QtFuture::makeReadyFuture(QByteArray("managed"));
    }
    QFuture<QByteArray> edit(const QList<QByteArray>&, const std::optional<QByteArray>&, const QString&,
                             const QString&, const QString&, const ManagedImageOutput& o, const AbortSignal&) override
    {
        ++edits;
        lastOutput = o;
        return QtFuture::makeReadyFuture(QByteArray("managed-edit"));
    }
};

QByteArray imageAnswer(const QByteArray& picture)
{
    return R"({"data":[{"b64_json":")" + picture.toBase64() + R"("}]})";
}

/// The part of a multipart body whose header holds `disposition`.
QByteArray partBody(const QByteArray& body, const QByteArray& disposition)
{
    // A part that is absent gives empty bytes, so callers can assert on its presence.
    const qsizetype at = body.indexOf(disposition);
    if (at < 0)
        return {};
    // A blank line ends the part's header; the 4 skips its two line breaks.
    const qsizetype start = body.indexOf("\r\n\r\n", at) + 4;
    // The content stops at the line break in front of the next boundary, which is not part of it.
    const qsizetype end = body.indexOf("\r\n--", start);
    return body.mid(start, end - start);
}

} // namespace

/// The fixture answers the service's questions from its members.
class ImageGenerationTest : public ::testing::Test, public ImageGenerationPolicy {
protected:
    ImageGenerationTest()
        : client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers)
        , service(client, managed)
    {
        // The key is read anew on each call, so a test can take it away after the client has been
        // set up.
        client.setApiKeyProvider([this] { return QtFuture::makeReadyFuture(key); });
        service.setPolicy(this);
        server.answerAll(200, imageAnswer("PICTURE"));
    }

    QString writeImage(const QString& name, int w, int h, QColor colour, const char* format = "PNG")
    {
        // The alpha channel is needed for the translucent reference; opaque colours are unaffected
        // by it.
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = QDir(dir.path()).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // Spins the event loop, because network replies only arrive while it runs. A failed future
    // throws from result(), so the failure tests wait by themselves.
    template <class T>
    T await(QFuture<T> future)
    {
        EXPECT_TRUE(spinUntilFinished(future));
        return future.result();
    }

    Json sentJson(int index = 0) const
    {
        const QByteArray& b = server.requests()[index].body;
        // A body that is no JSON, such as a multipart one, gives a null value instead of throwing.
        return json::tryParse(std::string_view(b.constData(), size_t(b.size()))).value_or(Json());
    }

    TestTempDir dir;
    // Members are built in this order and destroyed in reverse: the client takes the server's
    // address and the timers, and the service takes the client and the managed fake, so those have
    // to be declared first.
    LoopbackHttpServer server;
    ManualTimerSource timers;
    OpenAiClient client;
    CountingManagedImages managed;
    ImageGenerationService service;
    std::optional<QString> key = QStringLiteral("sk-own");
    std::optional<bool> lossyAllowedNow = false;
    bool useManaged = false;
    QStringList logged;

    std::optional<bool> lossyAllowed() const override { return lossyAllowedNow; }
    bool useManagedImages() const override { return useManaged; }
    QFuture<void> logImageUsage(const QString& kind) override
    {
        logged << kind;
        return QtFuture::makeReadyFuture();
    }
};

TEST_F(ImageGenerationTest, GenerateBodyInTableOrderAndLossyTable)
{
    EXPECT_EQ(await(service.generate(QStringLiteral("Ein Fuchs"), QStringLiteral("medium"),
                                     QStringLiteral("1536x1024"), true)),
              QByteArray("PICTURE"));
    const Json body = sentJson();
    // Compared as text, so the order of the keys is checked along with their values.
    EXPECT_EQ(json::dump(body),
              QStringLiteral(R"({"model":"gpt-image-2.5-flare","prompt":"Ein Fuchs","size":"1536x1024","quality":"medium",)"
                             R"("n":1,"output_format":"jpeg","output_compression":90})"));
    EXPECT_EQ(server.requests()[0].path, "/v1/images/generations");
    EXPECT_EQ(logged, QStringList{QStringLiteral("generate")});

    struct Row {
        QString quality;
        bool lossyOutput;
        std::optional<bool> allowed;
        std::optional<int> compression; // none: PNG
    };
    // For "high" the policy decides and the caller's flag is ignored: permission gives JPEG at 95,
    // a refusal or no value gives PNG. For "low" it is the other way round: the caller's flag
    // decides, with JPEG at 90.
    const QList<Row> rows = {
        {"high", true, false, std::nullopt},
        {"high", false, true, 95},
        {"high", true, std::nullopt, std::nullopt},
        {"low", false, true, std::nullopt},
        {"low", true, false, 90},
    };
    for (const Row& row : rows) {
        lossyAllowedNow = row.allowed;
        await(service.generate(QStringLiteral("p"), row.quality, QStringLiteral("1024x1024"), row.lossyOutput));
        // The server keeps the requests of the whole test, so the newest is the last one.
        const Json b = sentJson(int(server.requests().size()) - 1);
        if (row.compression) {
            EXPECT_EQ(b["output_format"], "jpeg") << row.quality.toStdString();
            EXPECT_EQ(b["output_compression"], *row.compression);
        } else {
            // PNG is requested by leaving the format out, not by naming it.
            EXPECT_FALSE(b.contains("output_format")) << row.quality.toStdString();
        }
    }
}

TEST_F(ImageGenerationTest, AnswerWithoutImageFails)
{
    // The status reports success, so the failure has to come from the empty list.
    server.answerAll(200, R"({"data":[]})");
    QFuture<QByteArray> f = service.generate(QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    ASSERT_TRUE(spinUntilFinished(f));
    try {
        f.waitForFinished();
        ADD_FAILURE() << "no failure";
    } catch (const OpenAiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("OpenAI hat kein Bild zurückgeliefert."));
    }
    // Usage is logged for a delivered picture, not for an attempt.
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(ImageGenerationTest, EditNormalisesReferencesAndNamesParts)
{
    const QString big = writeImage(QStringLiteral("held.png"), 3000, 2000, Qt::red);
    EXPECT_EQ(await(service.edit({big}, QStringLiteral("Mach es blau"), QStringLiteral("low"), QStringLiteral("1024x1024"),
                                 QByteArray("MASK"))),
              QByteArray("PICTURE"));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray body = server.requests()[0].body;
    const QByteArray jpeg = partBody(body, "name=\"image\"; filename=\"held.jpg\"");
    ASSERT_FALSE(jpeg.isEmpty());
    // The longer side shrinks from 3000 to 1024, and 2000 * 1024 / 3000 = 682.67 rounds to 683.
    // The opaque picture is sent as JPEG, so its file name changes to .jpg as well.
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(1024, 683));
    // The mask passes through byte for byte; unlike a reference it is not decoded, or these four
    // letters could not survive.
    EXPECT_EQ(partBody(body, "name=\"mask\"; filename=\"mask.png\""), QByteArray("MASK"));
    EXPECT_EQ(partBody(body, "name=\"n\""), QByteArray("1"));
    EXPECT_EQ(logged, QStringList{QStringLiteral("edit")});

    const QString clear = writeImage(QStringLiteral("geist.png"), 40, 30, QColor(0, 0, 255, 100));
    // The translucent picture has to stay PNG because JPEG has no alpha channel. With two
    // references the part name changes from "image" to "image[]" for both.
    await(service.edit({big, clear}, QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024")));
    const QByteArray second = server.requests()[1].body;
    EXPECT_GE(second.indexOf("name=\"image[]\"; filename=\"held.jpg\""), 0);
    const QByteArray png = partBody(second, "name=\"image[]\"; filename=\"geist.png\"");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(second.indexOf("name=\"image\";"), -1);
}

TEST_F(ImageGenerationTest, CacheSharesPendingWorkAndEvictsTheOldest)
{
    const QString shared = writeImage(QStringLiteral("a.png"), 50, 50, Qt::green);
    QFuture<QByteArray> one = service.edit({shared}, QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    // Starts while the first call is still pending and joins its preparation of the same file. The
    // edits themselves are not merged: each sends its own request.
    QFuture<QByteArray> two = service.edit({shared}, QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    await(one);
    await(two);
    EXPECT_EQ(service.normalisationsStarted(), 1);
    EXPECT_EQ(server.requests().size(), 2);

    // Together with a.png this makes one entry more than the limit, so the first one has to go.
    for (int i = 0; i < ImageGenerationService::referenceCacheLimit; ++i)
        await(service.normalizedReference(writeImage(QStringLiteral("r%1.png").arg(i), 8, 8, Qt::gray)));
    EXPECT_EQ(service.referenceCacheSize(), ImageGenerationService::referenceCacheLimit);
    const int before = service.normalisationsStarted();
    await(service.normalizedReference(shared)); // the oldest was evicted by the 49th
    EXPECT_EQ(service.normalisationsStarted(), before + 1);
}

TEST_F(ImageGenerationTest, RoutesAndFailures)
{
    useManaged = true;
    // The own key is still set here, so the managed route wins over it when the policy asks for
    // it.
    EXPECT_EQ(await(service.generate(QStringLiteral("p"), QStringLiteral("high"), QStringLiteral("1024x1024"))),
              QByteArray("managed"));
    EXPECT_EQ(managed.generates, 1);
    EXPECT_TRUE(server.requests().isEmpty());

    // Forced direct without any key: the edit is refused before a request.
    service.setForceDirect(true);
    key.reset();
    const QString ref = writeImage(QStringLiteral("x.png"), 10, 10, Qt::red);
    QFuture<QByteArray> f = service.edit({ref}, QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    ASSERT_TRUE(spinUntilFinished(f));
    EXPECT_THROW(f.waitForFinished(), NoApiKeyException);

    QFuture<QByteArray> missing = service.edit({QDir(dir.path()).filePath(QStringLiteral("fehlt.png"))},
                                               QStringLiteral("p"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    ASSERT_TRUE(spinUntilFinished(missing));
    EXPECT_THROW(missing.waitForFinished(), std::runtime_error);
    // Covers the whole test: neither the managed call nor the two failed edits reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(NormalizeReference, UndecodableBytesPassUnchanged)
{
    // The bytes start like a JPEG but can't be decoded. They come back untouched, and the flag
    // then follows those first bytes.
    const auto r = ImageGenerationService::normalizeReferenceBytes(QByteArray("\xFF\xD8\xFF garbage"));
    EXPECT_EQ(r.bytes, QByteArray("\xFF\xD8\xFF garbage"));
    EXPECT_TRUE(r.jpeg);
    QImage small(800, 600, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    const auto reencoded = ImageGenerationService::normalizeReferenceBytes(png);
    EXPECT_TRUE(reencoded.jpeg);
    // 800 px lies below the 1024 limit: the picture is encoded anew as JPEG but not enlarged.
    EXPECT_EQ(QImage::fromData(reencoded.bytes).size(), QSize(800, 600));
}
