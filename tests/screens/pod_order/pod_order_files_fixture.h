/*
 * Gives the print order tests a complete surrounding without a network: real PDFs are built,
 * uploaded to a loopback storage and checked by a scripted print API. A test makes a book, picks a
 * print service and opens the screen, in that order, because the screen takes what the earlier
 * steps have set up. It then arms dialog answers and runs the work with drive(), which processes
 * events and moves the fake clock whenever a poll waits. What the API answers is read from fields
 * at the time of each request, so a test can script it right up to the run, and the requests are
 * kept for checking afterwards.
 */
#pragma once

#include "screens/pod_order/pod_order_screen_fixture.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior_count.h"
#include "services/pod/lulu_fake.h"
#include "services/pod/pod_upload_service.h"
#include "support/loopback_backend.h"
#include "support/loopback_tus.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <memory>

/// A modal dialog of the state answered from the event loop: once the dialog
/// named `name` is the active modal one, its label texts are kept and the
/// button labelled `button` is clicked.
struct PodDialogAnswer {
    QString name;
    QString button;
    // Turns true when the dialog was found, before the click. It also turns true when the wanted
    // button was missing, so it proves that the dialog appeared, not how it was answered.
    bool seen = false;
    QStringList texts;
};

/// The print order screen with real PDF builds, the loopback backend's file
/// storage (resumable uploads included) and Lulu's print API behind the fake
/// backend function: Lulu's checks and the cover size answer as scripted,
/// and Lulu's polls run on their own clock.
class PodFilesFixture : public PodOrderScreenFixture {
protected:
    // The form in which a test enters the code. The check request to Lulu carries it with dots, as
    // "0850X0850.FC.STD.PB.080CW444.GXX".
    static constexpr const char* kLuluCode = "0850X0850FCSTDPB080CW444GXX";

    // Ties the parts together before a test body runs. Uploads and print API calls come back into
    // this object through lambdas that hold `this`.
    PodFilesFixture()
    {
        tus.setBaseUrl(storage.baseUrl());
        storage.mount([this](const RecordedHttpRequest& r, QTcpSocket* s) { return tus.handle(r, s); });
        // A finished resumable upload is put into the same storage as a plain one, under the
        // bucket and name from its metadata. Tests can therefore look up a file without knowing
        // which way it came.
        tus.onComplete([this](const LoopbackTus::Upload& u) {
            storage.putObject(QString::fromUtf8(u.metadata.value("bucketName")),
                              QString::fromUtf8(u.metadata.value("objectName")), u.bytes,
                              u.metadata.value("contentType"));
        });
        user = storage.addUser(QStringLiteral("ida@example.org"), QStringLiteral("geheim-123"));
        client = storage.signedInClient(user, timers);
        upload = std::make_unique<SupabasePodUploadService>(client, SupabasePodUploadService::HttpFactory{}, &timers);
        backend->procedures[QStringLiteral("lulu_status")] = [](const Json&) {
            return Json::parse(R"({"configured": true, "sandbox": true})");
        };
        // Passes each call on to luluAnswer(), which reads the scripted fields only then, so a
        // test may set them long after this constructor.
        backend->lulu = [this](const QString& method, const QString& path, const Json& body) {
            return luluAnswer(method, path, body);
        };
    }
    // The order matters: first the timers, which belong to the application and would outlive the
    // fixture, then the screen, and last the print service that the screen works with. An answered
    // timer has already deleted itself; its QPointer is null then and the delete does nothing.
    ~PodFilesFixture() override
    {
        for (const QPointer<QTimer>& t : answerers)
            delete t.data();
        screen.reset();
        if (pod)
            pod->dispose();
        pod.reset();
    }

    /// The print-service holder with `kind` active, its polls on `luluClock`.
    void usePrintService(PodProviderKind kind)
    {
        // Shares `luluClock` with the screen, so one step of drive() moves the polls of both.
        pod = std::make_unique<PodProvider>(settings, backend, luluClock);
        PodConfig config;
        config.kind = kind;
        config.sandbox = true;
        // Waits for the save to end, so the service is active before a screen is opened on it.
        podWait(pod->save(config));
    }

    // Needs an open book, and the print service and `desktop` if the test wants its own. The
    // screen gets plain pointers to members of this fixture, which is why the destructor lets it
    // go before they are destroyed.
    PodOrderScreen& openFilesScreen()
    {
        PodOrderScreenServices s = services();
        s.pdf = &pdf;
        s.upload = upload.get();
        s.timers = &luluClock;
        s.desktop = desktop;
        screen = std::make_unique<PodOrderScreen>(*book, s, std::nullopt, std::nullopt);
        screen->resize(860, 1200);
        screen->show();
        // The screen restores its stored choices after it is shown. Waiting for that keeps the
        // restore from coming in after values a test sets next.
        EXPECT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        return *screen;
    }

    /// A book of `pages` laid-out interior pages in `format`, each scene with
    /// an image; `transparentFirst` makes the first image a PNG with alpha.
    void makeBook(int pages, const QString& format, bool transparentFirst = false, int noiseSide = 0)
    {
        // One draft is meant to become one interior page, which the page correction below relies
        // on.
        const auto drafts = [](int n) {
            std::vector<SceneDraft> out;
            for (int i = 0; i < n; ++i)
                out.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text %1").arg(i + 1), {}});
            return out;
        };
        // The front matter adds pages of its own: measure it once.
        QString id = createBook(drafts(pages));
        setupBook(id, format);
        open(id);
        // With 27 pages wanted and, say, 29 counted, the front matter takes 2, so the second book
        // gets 25 scenes. The check after it catches the case where that sum does not hold.
        const int extra = rawPages() - pages;
        if (extra != 0) {
            await(book->dispose());
            book.reset();
            id = createBook(drafts(pages - extra));
            setupBook(id, format);
            open(id);
        }
        ASSERT_EQ(rawPages(), pages);
        int index = 0;
        // The images come after the page count is settled, so they are written for the final book
        // only. The book has to be open here, as fileForName() supplies the path of each image.
        for (const Scene& scene : repo.loadScenes(id)) {
            Scene s = scene;
            const bool png = transparentFirst && index == 0;
            s.imageFile = QStringLiteral("bild%1.%2").arg(index).arg(png ? QStringLiteral("png") : QStringLiteral("jpg"));
            writeImage(*book->fileForName(s.imageFile), png, noiseSide > 0 ? noiseSide : 0);
            repo.updateScene(s);
            ++index;
        }
        // The scenes were changed in the repository behind the open book, so it is closed and
        // opened again to load them with their images.
        await(book->dispose());
        book.reset();
        open(id);
    }

    // Counts the pages without the back cover and before the screen adds any for a print service:
    // a book of 27 here can be one of 32 there.
    int rawPages() const
    {
        const std::vector<Scene> scenes = book->bookScenes();
        InteriorCountOptions options;
        options.includeBackCover = false;
        return interiorPageCount(book->project(), QList<Scene>(scenes.begin(), scenes.end()), options);
    }

    // Runs between createBook() and open(), so the open book has the title and format from the
    // start. The id has to exist, as the loaded project is used without a check.
    void setupBook(const QString& id, const QString& format)
    {
        Project p = *repo.loadProject(id);
        p.title = QStringLiteral("Der kleine Fuchs");
        p.pageFormat = format;
        repo.updateProject(p);
    }

    // Creates the folder first, since QImage::save() does not make missing folders. A `noiseSide`
    // above 0 wins over `transparent`, because the noise is written as JPEG, which has no alpha.
    static void writeImage(const QString& path, bool transparent, int noiseSide)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (noiseSide > 0) {
            // Noise does not compress: a large print file that goes up in chunks.
            QImage noise(noiseSide, noiseSide, QImage::Format_RGB32);
            // A fixed seed gives the same picture in each run, and so about the same file size and
            // number of upload chunks.
            QRandomGenerator random(7);
            for (int y = 0; y < noiseSide; ++y) {
                auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
                // Sets the alpha byte to opaque and fills the three colour bytes with random bits.
                for (int x = 0; x < noiseSide; ++x)
                    line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
            }
            ASSERT_TRUE(noise.save(path, "JPEG", 95));
            return;
        }
        QImage image(240, 240, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // The alpha of 90 makes the PNG truly see-through; a format with an alpha channel but
        // opaque pixels would not put the flattening to the test.
        image.fill(transparent ? QColor(200, 60, 60, 90) : QColor(90, 140, 200));
        ASSERT_TRUE(image.save(path, transparent ? "PNG" : "JPEG"));
    }

    /// Answers the next dialog named `name` with `button`.
    std::shared_ptr<PodDialogAnswer> answer(const QString& name, const QString& button)
    {
        // Shared between the caller and the timer's lambda, so it stays alive even when a test
        // ignores the returned pointer.
        auto a = std::make_shared<PodDialogAnswer>(PodDialogAnswer{name, button});
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        answerers.append(timer);
        // Looks every 10 ms and lets other dialogs pass, so several answers can be armed at once
        // as long as their dialog names differ. Two for the same name would compete for the first
        // such dialog.
        QObject::connect(timer, &QTimer::timeout, timer, [a, timer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != a->name)
                return;
            // Stops before the click: the click can run further events, and a timer still going
            // could then answer a second dialog of the same name.
            timer->stop();
            timer->deleteLater();
            a->seen = true;
            // The texts are collected before the click, which may close the dialog and take its
            // labels along.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                a->texts << label->text();
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->text() == a->button) {
                    b->click();
                    return;
                }
            }
            // Without the wanted button the dialog is closed as if cancelled, so a changed label
            // shows up as a failed check and not as a run that hangs.
            dialog->reject();
        });
        timer->start();
        return a;
    }

    /// Runs the loop, moving Lulu's clock by one poll whenever a poll waits,
    /// until the future has ended (bounded by 240 s of real time).
    template <class T>
    bool drive(const QFuture<T>& f)
    {
        return driveUntil([&f] { return f.isFinished(); });
    }
    // Returns false when the time ran out, so callers check the result before they rely on the
    // outcome.
    bool driveUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer guard(240'000);
        while (!done() && !guard.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Asks done() again because the events just handled may have ended the run. The clock
            // moves by one interval and only while a poll waits, so minutes of polling pass in a
            // moment without skipping a poll.
            if (!done() && luluClock.pollWaiting())
                luluClock.advance(LuluPodService::validationPollInterval.count());
        }
        // One more round for events that were posted as the run ended, such as deferred updates of
        // the screen.
        QCoreApplication::processEvents();
        return done();
    }

    /// The print API: the interior and cover checks and the cover size.
    std::pair<int, Json> luluAnswer(const QString& method, const QString& path, const Json& body)
    {
        // Each check takes two calls: the POST hands out a fixed id, 11 for the interior and 12
        // for the cover, and the GET under that id gives the scripted result.
        if (method == QLatin1String("POST") && path == QLatin1String("/validate-interior/")) {
            interiorChecks.append(body);
            return {201, Json{{"id", 11}, {"status", "VALIDATING"}}};
        }
        if (method == QLatin1String("GET") && path == QLatin1String("/validate-interior/11/"))
            return {200, checkAnswer(11, interiorStatus, interiorErrors, reportedPages)};
        if (method == QLatin1String("POST") && path == QLatin1String("/cover-dimensions/")) {
            coverSizeRequests.append(body);
            const int pages = body.value("interior_page_count", 0);
            // Depends on the pages asked for, so a wrong count shows up in the cover's width. For
            // 32 pages the spine is 0.0572 × 32 + 1.5 = 3.3304 mm and the width 431.8 + 6.35 +
            // 3.3304 = 441.4804 mm.
            const double spine = 0.0572 * pages + 1.5;
            lastCoverWidthMm = 2 * 215.9 + 2 * 3.175 + spine;
            return {200, Json{{"width", lastCoverWidthMm}, {"height", 222.25}, {"unit", "mm"}}};
        }
        if (method == QLatin1String("POST") && path == QLatin1String("/validate-cover/")) {
            coverChecks.append(body);
            return {201, Json{{"id", 12}, {"status", "VALIDATING"}}};
        }
        if (method == QLatin1String("GET") && path == QLatin1String("/validate-cover/12/"))
            return {200, checkAnswer(12, coverStatus, {}, std::nullopt)};
        // A call that is not scripted gets an error answer instead of a made-up success.
        return {404, Json{{"detail", "Not found."}}};
    }

    // Errors and page count are left out when there are none, so the code under test also meets
    // answers without these keys.
    static Json checkAnswer(int id, const QString& status, const QStringList& errors, std::optional<int> pages)
    {
        Json answer{{"id", id}, {"status", status.toStdString()}};
        if (!errors.isEmpty()) {
            Json list = Json::array();
            for (const QString& e : errors)
                list.push_back(e.toStdString());
            answer["errors"] = list;
        }
        if (pages)
            answer["page_count"] = *pages;
        return answer;
    }

    /// The stored print files of the user ("<user>/__pod/<book>/<name>").
    QStringList storedFiles() const { return storage.objectPaths(QStringLiteral("book-images")); }
    // An object that is missing gives empty bytes, so isEmpty() serves as the test for a removed
    // file.
    QByteArray stored(const QString& bookId, const QString& name) const
    {
        const auto object = storage.object(QStringLiteral("book-images"), user + QStringLiteral("/__pod/") + bookId +
                                                                                QLatin1Char('/') + name);
        return object ? object->bytes : QByteArray();
    }

    struct PdfInfo {
        int pages = 0;
        QSizeF firstPageMm;
    };
    static PdfInfo pdfInfo(const QByteArray& bytes)
    {
        QBuffer buffer;
        // The buffer is declared before the document and so outlives it, which it must, as
        // QPdfDocument reads from the device it was given.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        PdfInfo info;
        info.pages = doc.pageCount();
        // Bytes that are no PDF leave 0 pages and an empty size. Otherwise points become
        // millimetres: 630 pt × 25.4 / 72 = 222.25 mm.
        if (info.pages > 0)
            info.firstPageMm = doc.pagePointSize(0) * (25.4 / 72.0);
        return info;
    }

    // The members are destroyed from the bottom up, so the upload service and its client go before
    // the loopback servers they talk to.
    LoopbackBackend storage;
    LoopbackTus tus;
    QString user;
    std::shared_ptr<HttpBackendClient> client;
    std::unique_ptr<SupabasePodUploadService> upload;
    PdfExportService pdf;
    LuluPollClock luluClock;
    QList<QPointer<QTimer>> answerers;
    /// The desktop the screen opens with; null: the system's.
    std::shared_ptr<PodDesktop> desktop;

    // The scripted outcome of the interior check. The default passes; "ERROR" together with
    // `interiorErrors` refuses the file, and "VALIDATING" keeps it pending.
    QString interiorStatus = QStringLiteral("NORMALIZED");
    QStringList interiorErrors;
    // Null leaves the page count out of the answer, and the order then keeps the count of the
    // book.
    std::optional<int> reportedPages;
    QString coverStatus = QStringLiteral("NORMALIZED");
    QList<Json> interiorChecks;
    QList<Json> coverChecks;
    QList<Json> coverSizeRequests;
    // The width last given out, kept so that a test can measure the finished cover against it.
    double lastCoverWidthMm = 0;
};
