/*
 * Exports a book PDF as a folder of numbered PNG frames, scripts, a read-me and, when ffmpeg is
 * found, a film. exportFilm() puts the request and the promise into one VideoRun, which then moves
 * itself along: start, nextFrame page by page, afterRaster, encode and, where needed, slideshow.
 * Once exportFilm() has returned, the run lives through the shared pointers in its pending
 * callbacks, so a step has to hand on to a successor or end the promise. The static functions
 * below build the ffmpeg arguments for the direct call and for the scripts, and rely on the frame
 * names written here.
 */
#include "services/video/video_export_service.h"

#include "utils/ffmpeg_locator.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A relative name: ffmpeg runs in the output folder, and runFfmpeg looks for the film there
// afterwards. scriptArguments spells the name out in its own text, so a change has to be made in
// both.
constexpr auto kFilmFile = "film.mp4";

// What the worker hands back. The pixel size travels along so that the continuation need not
// decode the PNG to learn it.
struct VideoFlatFrame {
    QByteArray png;
    int width = 0;
    int height = 0;
};

/// The page over white without alpha, as PNG; runs on a worker.
VideoFlatFrame flattenVideoFrame(const QImage& page)
{
    // RGB888 has no alpha channel, so transparent parts of the page take the white filled in
    // below.
    QImage rgb(page.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read for saving.
        QPainter p(&rgb);
        p.drawImage(0, 0, page);
    }
    VideoFlatFrame frame;
    QBuffer buffer(&frame.png);
    buffer.open(QIODevice::WriteOnly);
    if (!rgb.save(&buffer, "PNG"))
        throw UserError(QStringLiteral("Ein Filmbild konnte nicht erzeugt werden."));
    frame.width = page.width();
    frame.height = page.height();
    return frame;
}

void writeVideoFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile collects the bytes in a temporary file and moves it into place on commit(), so a
    // failed write leaves no half-written file under the real name. commit() is reached only after
    // the full length was accepted.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + QFileInfo(path).fileName(),
                        file.errorString());
}

// Pads to at least four digits: 7 gives frame_0007.png, 12345 gives frame_12345.png. The pattern
// frame_%04d.png in the ffmpeg arguments has to describe the same names.
QString videoFrameName(int number)
{
    return QStringLiteral("frame_%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

QString videoDecimals(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Writes the batch file, the shell script and the read-me around one argument string, so both
// scripts run the same command. A set `musicName` means the file already lies in the folder;
// without it the read-me shows a second command for a musik.mp3 the reader adds.
void writeVideoScripts(const QString& folder, const QString& title, const QString& seconds, const QString& filter,
                       const std::optional<QString>& musicName)
{
    const QDir dir(folder);
    const double volume = VideoExportService::kVolume;
    const QString args = VideoExportService::scriptArguments(seconds, filter, musicName, volume);
    // cmd.exe reads "%0" in "frame_%04d.png" as the script's own name: a batch
    // file needs the percent sign doubled.
    QString batArgs = args;
    batArgs.replace(QLatin1Char('%'), QStringLiteral("%%"));
    writeVideoFile(dir.filePath(QStringLiteral("film_erstellen.bat")),
                   (QStringLiteral("@echo off\r\nREM Film aus der Bildfolge erstellen (ffmpeg muss installiert sein).\r\n"
                                   "ffmpeg -y ") +
                    batArgs + QStringLiteral("\r\necho Fertig: film.mp4\r\npause\r\n"))
                       .toUtf8());
    const QString sh = dir.filePath(QStringLiteral("film_erstellen.sh"));
    writeVideoFile(sh, (QStringLiteral("#!/bin/sh\n# Film aus der Bildfolge erstellen (ffmpeg muss installiert sein).\n"
                                       "ffmpeg -y ") +
                        args + QStringLiteral("\necho \"Fertig: film.mp4\"\n"))
                           .toUtf8());
    // Adds the owner's execute bits to those the file has. This comes after the write because
    // commit() is what puts the file at this path.
    QFile::setPermissions(sh, QFile::permissions(sh) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QString readme =
        QStringLiteral("Film-Export: ") + title +
        QStringLiteral("\n====================================\n\n"
                       "Wenn ffmpeg auf dem Computer installiert ist, hat die App den Film\n"
                       "bereits als film.mp4 in diesem Ordner erzeugt.\n\n"
                       "Andernfalls enthält dieser Ordner das Buch als Bildfolge\n"
                       "(frame_0001.png …), eine Seite pro Bild. Mit dem kostenlosen Programm\n"
                       "ffmpeg (https://ffmpeg.org) wird daraus ein Video:\n\n"
                       "Windows:  film_erstellen.bat doppelklicken.\n"
                       "Mac/Linux: sh film_erstellen.sh\n\n"
                       "Jede Seite ist ") +
        seconds + QStringLiteral(" Sekunden zu sehen.\n\n");
    if (!musicName)
        readme += QStringLiteral("MIT MUSIK: eine Audiodatei \"musik.mp3\" in diesen Ordner legen und ausführen:\n\n"
                                 "  ffmpeg -y ") +
                  VideoExportService::scriptArguments(seconds, filter, QStringLiteral("musik.mp3"), volume) +
                  QStringLiteral("\n\n");
    else
        readme += QStringLiteral("MUSIK: Die Hintergrundmusik (") + *musicName +
                  QStringLiteral(") ist bereits eingebettet (das Skript oben mischt sie mit).\n\n");
    readme += QStringLiteral("Das Ergebnis ist film.mp4 in diesem Ordner.\n");
    writeVideoFile(dir.filePath(QStringLiteral("LIESMICH.txt")), readme.toUtf8());
}

/// One export in flight. It lives on the calling thread's event loop: every
/// step is a continuation on `context`, so callbacks and the cancel query
/// are only ever used on that thread.
struct VideoRun : std::enable_shared_from_this<VideoRun> {
    VideoExportRequest request;
    // Called on a worker by afterRaster, so it must not touch objects that belong to the calling
    // thread.
    std::function<std::optional<QString>()> locate;
    QPromise<VideoExportResult> promise;
    // Receiver of queued steps, continuations and process signals, and parent of the QProcess. It
    // belongs to the thread that creates the run, which is what brings the callbacks back there.
    QObject* context = new QObject;
    // The buffer reads from these bytes and the document from the buffer. Members are destroyed in
    // reverse order, so this order of declaration lets `doc` go first.
    QByteArray pdfBytes;
    QBuffer pdfSource;
    QPdfDocument doc;
    int pages = 0;
    // Frames written so far, and with that the zero-based index of the next page. It grows after
    // the file is on disk.
    int frames = 0;
    // Starts as an invalid QSize of width -1 until the first frame is back; gives the cinematic
    // film its size in the original format.
    QSize firstFrame;
    QString seconds;
    // Set after the music file is written, so the arguments name a file that exists.
    std::optional<QString> musicName;
    std::optional<QString> program;

    // The last reference may be released inside a callback that `context` or its child process is
    // still delivering, so the object is deleted on a later turn of the loop.
    ~VideoRun() { context->deleteLater(); }

    void progress(FilmStage stage, int done, int total, bool cinematic = false)
    {
        if (request.onProgress)
            request.onProgress(FilmProgress{stage, done, total, cinematic});
    }
    bool cancelled() const { return request.isCancelled && request.isCancelled(); }
    QString path(const QString& name) const { return QDir(request.folder).filePath(name); }

    // finish() has to follow the exception, as the future counts as running until then.
    void fail(std::exception_ptr error)
    {
        promise.setException(error);
        promise.finish();
    }
    // `encoded` false is still a successful export: the frames, scripts and read-me are in the
    // folder.
    void finish(bool encoded)
    {
        promise.addResult(VideoExportResult{request.folder, frames, encoded});
        promise.finish();
    }
    /// Runs `step` on the next turn of the loop, with its errors ending the export.
    void later(void (VideoRun::*step)())
    {
        // The captured shared pointer keeps the run alive until the step has run. Going through
        // the queue also returns to the event loop between pages, so other events get their turn
        // and the steps do not nest.
        QMetaObject::invokeMethod(context, [self = shared_from_this(), step] { self->guarded(step); },
                                  Qt::QueuedConnection);
    }
    // Steps report failure and cancellation by throwing; here that becomes the end of the promise.
    void guarded(void (VideoRun::*step)())
    {
        try {
            (this->*step)();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void start()
    {
        if (!QDir().mkpath(request.folder))
            throw UserError(QStringLiteral("Zielordner konnte nicht angelegt werden."), request.folder);
        // QBuffer needs an array that outlives it, so it gets the run's own member. It is set
        // before opening because setBuffer() has no effect on an open buffer.
        pdfBytes = request.pdf;
        pdfSource.setBuffer(&pdfBytes);
        pdfSource.open(QIODevice::ReadOnly);
        doc.load(&pdfSource);
        pages = doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : 0;
        progress(FilmStage::raster, 0, pages);
        nextFrame();
    }

    // Handles one page and queues itself for the next. Rendering happens on the calling thread,
    // where `doc` lives; flattening and PNG compression go to a worker. The next page waits until
    // the current file is written, so page images do not pile up in memory.
    void nextFrame()
    {
        if (frames >= pages)
            return afterRaster();
        if (cancelled())
            throw Cancelled();
        // PDF points are 1/72 inch, so a page of 595 × 842 points at 150 dpi becomes 1239.6 ×
        // 1754.2, rounded to 1240 × 1754 pixels.
        const QSize pixels = (doc.pagePointSize(frames) * VideoExportService::kDpi / 72.0).toSize();
        QImage page = doc.render(frames, pixels);
        if (page.isNull())
            throw UserError(QStringLiteral("Seite %1 konnte nicht gerendert werden.").arg(frames + 1));
        runWorkerTask([page = std::move(page)] { return flattenVideoFrame(page); })
            .then(context, [self = shared_from_this()](QFuture<VideoFlatFrame> done) {
                // result() rethrows what the worker threw. An exception leaving this lambda would
                // end up in the future that then() returns, which nobody keeps, so it is passed to
                // the promise here.
                try {
                    const VideoFlatFrame frame = done.result();
                    // File names count from 1 while page indexes count from 0.
                    const int number = self->frames + 1;
                    if (self->firstFrame.width() <= 0 && frame.width != 0)
                        self->firstFrame = QSize(frame.width, frame.height);
                    writeVideoFile(self->path(videoFrameName(number)), frame.png);
                    self->frames = number;
                    self->progress(FilmStage::raster, number, self->pages);
                    self->later(&VideoRun::nextFrame);
                } catch (...) {
                    self->fail(std::current_exception());
                }
            });
    }

    // Asks the cancel query for the last time, then writes music and scripts before looking for
    // ffmpeg, so the film can be built by hand even when no encoder turns up.
    void afterRaster()
    {
        if (cancelled())
            throw Cancelled();
        doc.close();
        if (request.music && !request.music->isEmpty()) {
            progress(FilmStage::music, 0, 1);
            const QString name = QStringLiteral("musik.") + request.musicExt;
            writeVideoFile(path(name), *request.music);
            musicName = name;
            progress(FilmStage::music, 1, 1);
        }
        // Kept in the run so that the direct slideshow uses the same text as the scripts.
        seconds = VideoExportService::slideshowSeconds(request.secondsPerPage);
        writeVideoScripts(request.folder, request.title, seconds, VideoExportService::slideshowFilter(request.format),
                          musicName);
        runWorkerTask(locate).then(context, [self = shared_from_this()](QFuture<std::optional<QString>> found) {
            self->program = found.result();
            self->later(&VideoRun::encode);
        });
    }

    // Chooses the film. Without a program the export ends with no film and no error. The cinematic
    // version is tried first when asked for; the slideshow takes over when its arguments cannot be
    // built or ffmpeg fails on them.
    void encode()
    {
        if (!program)
            return finish(false);
        // A cross-fade needs two pages, so a single page goes to the slideshow even if the
        // cinematic film was requested.
        const bool cinematic = request.cinematic && frames >= 2 && firstFrame.width() > 0;
        progress(FilmStage::encode, 0, 0, cinematic);
        if (!cinematic)
            return slideshow();
        // Unlike the slideshow this keeps fractions: 7.5 s stays 7.5 here, while slideshowSeconds
        // turns it into 8.
        const auto args = VideoExportService::cinematicArgs(request.format, frames, firstFrame,
                                                            std::clamp(request.secondsPerPage, 1.0, 60.0),
                                                            VideoExportService::kVolume, musicName);
        if (!args)
            return slideshow();
        runFfmpeg(*args, [](VideoRun& run, bool ok) {
            if (ok)
                return run.finish(true);
            run.slideshow();
        });
    }

    // Also the fallback after a failed cinematic run, hence the new progress report with
    // `cinematic` false. Its outcome is final: if ffmpeg fails here, the export ends with
    // `encoded` false, not with an error.
    void slideshow()
    {
        progress(FilmStage::encode, 0, 0, false);
        runFfmpeg(VideoExportService::slideshowArgs(seconds, VideoExportService::slideshowFilter(request.format),
                                                    musicName, VideoExportService::kVolume),
                  [](VideoRun& run, bool ok) { run.finish(ok); });
    }

    /// Runs ffmpeg in the output folder; `then` learns whether a film was made.
    void runFfmpeg(const QStringList& args, void (*then)(VideoRun&, bool))
    {
        auto* process = new QProcess(context);
        // The arguments name frames, music and film without a path, so they resolve only from this
        // folder.
        process->setWorkingDirectory(request.folder);
        // ffmpeg talks a lot on stderr; an unread pipe would stall it.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // Shared by the copies of `ended` in the two connections, so `then` runs once even if both
        // signals arrive.
        auto over = std::make_shared<bool>(false);
        const auto ended = [self = shared_from_this(), process, then, over](bool exitedWell) {
            if (*over)
                return;
            *over = true;
            // This runs inside one of the process's own signals, so deletion has to wait. It also
            // drops the connections and with them their references to the run.
            process->deleteLater();
            const QString film = self->path(QString::fromLatin1(kFilmFile));
            const bool ok = exitedWell && QFileInfo::exists(film);
            // A failed run may leave a partial film that looks like the result.
            if (!ok)
                QFile::remove(film);
            // `then` can start the slideshow, whose progress callback is the caller's code and may
            // throw; guarded() is not on the stack here.
            try {
                then(*self, ok);
            } catch (...) {
                self->fail(std::current_exception());
            }
        };
        QObject::connect(process, &QProcess::finished, context, [ended](int code, QProcess::ExitStatus status) {
            ended(status == QProcess::NormalExit && code == 0);
        });
        // A process that fails to start emits no finished(), so it has to end here. A crash is
        // followed by finished() and is left to that.
        QObject::connect(process, &QProcess::errorOccurred, context, [ended](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                ended(false);
        });
        // Started after both connections are made, because a failed start can be signalled before
        // start() returns.
        process->start(*program, args);
    }
};

} // namespace

QList<VideoFormat> videoFormats()
{
    return {VideoFormat::original, VideoFormat::widescreen, VideoFormat::vertical, VideoFormat::square};
}

QString videoFormatLabel(VideoFormat format)
{
    switch (format) {
    case VideoFormat::original: return QStringLiteral("Original (Buchformat)");
    case VideoFormat::widescreen: return QStringLiteral("Breitbild 16:9 (TV/YouTube)");
    case VideoFormat::vertical: return QStringLiteral("Hochkant 9:16 (Reels/Shorts)");
    case VideoFormat::square: return QStringLiteral("Quadrat 1:1");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QSize videoFormatSize(VideoFormat format)
{
    switch (format) {
    // Stands for no fixed size; the filter builders below test for `original` before they use a
    // size.
    case VideoFormat::original: return {0, 0};
    case VideoFormat::widescreen: return {1920, 1080};
    case VideoFormat::vertical: return {1080, 1920};
    case VideoFormat::square: return {1080, 1080};
    }
    return {0, 0};
}

// An empty std::function tests false and is replaced by findFfmpeg(), so m_ffmpeg can be called
// without a check.
VideoExportService::VideoExportService(std::function<std::optional<QString>()> ffmpeg)
    : m_ffmpeg(ffmpeg ? std::move(ffmpeg) : std::function<std::optional<QString>()>([] { return findFfmpeg(); }))
{
}

QFuture<bool> VideoExportService::encoderAvailable() const
{
    // The first search runs "ffmpeg -version": off the calling thread.
    return runWorkerTask([locate = m_ffmpeg] { return locate().has_value(); });
}

// The start step runs before this returns, with the first progress report and the rendering of the
// first page, and guarded() turns its errors into a failed future. The run copies the request and
// the finder, so neither the request nor the service has to outlive the call.
QFuture<VideoExportResult> VideoExportService::exportFilm(const VideoExportRequest& request) const
{
    auto run = std::make_shared<VideoRun>();
    run->request = request;
    run->locate = m_ffmpeg;
    run->promise.start();
    QFuture<VideoExportResult> future = run->promise.future();
    run->guarded(&VideoRun::start);
    return future;
}

// For example 0.2 gives "1", 7.5 gives "8" and 100 gives "60".
QString VideoExportService::slideshowSeconds(double secondsPerPage)
{
    // NaN is replaced first: clamp would pass it through, and casting it to int is undefined.
    const double clamped = std::clamp(std::isnan(secondsPerPage) ? 12.0 : secondsPerPage, 1.0, 60.0);
    return QString::number(int(std::floor(clamped + 0.5)));
}

// The original format just trims an odd edge, 1241 to 1240, because yuv420p needs even dimensions.
// The fixed formats fit the page inside and centre it on black: 1240 × 1754 in 1920 × 1080 becomes
// about 764 wide, with bars of roughly 578 pixels on either side.
QString VideoExportService::slideshowFilter(VideoFormat format)
{
    // Every page stands as many frames at 30 fps, the rate players and video
    // sites take; the fps filter keeps the last page its full time.
    if (format == VideoFormat::original)
        return QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2,fps=30");
    const QSize s = videoFormatSize(format);
    // arg() replaces every occurrence of the lowest marker, so one call per value fills both scale
    // and pad.
    return QStringLiteral(
               "scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2:color=black,fps=30")
        .arg(s.width())
        .arg(s.height());
}

// Arguments are separate list entries and QProcess starts no shell, so nothing is quoted.
// scriptArguments gives the same command as text; the two have to be changed together.
QStringList VideoExportService::slideshowArgs(const QString& seconds, const QString& filter,
                                              const std::optional<QString>& musicName, double volume)
{
    // ffmpeg applies an option to the file that follows it: 1/8 as the input frame rate makes a
    // picture last 8 seconds.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-framerate"), QStringLiteral("1/") + seconds,
                     QStringLiteral("-i"), QStringLiteral("frame_%04d.png")};
    // Repeats the music without end; -shortest below then cuts the film where the pictures stop.
    if (musicName)
        args << QStringLiteral("-stream_loop") << QStringLiteral("-1") << QStringLiteral("-i") << *musicName;
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-vf") << filter;
    if (musicName)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k")
             << QStringLiteral("-af") << QStringLiteral("volume=") + videoDecimals(volume, 2) << QStringLiteral("-shortest");
    args << QString::fromLatin1(kFilmFile);
    return args;
}

// The filter is quoted because its parentheses would otherwise be shell syntax. The percent sign
// stays single, as sh needs it; writeVideoScripts doubles it for the batch file.
QString VideoExportService::scriptArguments(const QString& seconds, const QString& filter,
                                            const std::optional<QString>& musicName, double volume)
{
    if (!musicName)
        return QStringLiteral("-framerate 1/") + seconds +
               QStringLiteral(" -i frame_%04d.png -c:v libx264 -pix_fmt yuv420p -vf \"") + filter +
               QStringLiteral("\" film.mp4");
    return QStringLiteral("-framerate 1/") + seconds + QStringLiteral(" -i frame_%04d.png -stream_loop -1 -i ") +
           *musicName + QStringLiteral(" -c:v libx264 -pix_fmt yuv420p -vf \"") + filter +
           QStringLiteral("\" -c:a aac -b:a 192k -af \"volume=") + videoDecimals(volume, 2) +
           QStringLiteral("\" -shortest film.mp4");
}

double VideoExportService::crossFadeSeconds(double seconds)
{
    // 12 s gives 0.7 and 1 s gives 0.5. The inner max keeps the upper limit from falling below
    // 0.2, which std::clamp requires.
    return std::clamp(0.7, 0.2, std::max(0.2, seconds / 2));
}

// Builds one filter chain per page, labelled [v0], [v1] and so on, then joins them one after
// another with xfade into [vout]. Three pages of 12 s last 3 · 12 − 2 · 0.7 = 34.6 s, as two pages
// share the time of a fade.
std::optional<QStringList> VideoExportService::cinematicArgs(VideoFormat format, int frames, QSize firstFrame,
                                                             double seconds, double volume,
                                                             const std::optional<QString>& musicName)
{
    const QSize target = format == VideoFormat::original ? firstFrame : videoFormatSize(format);
    // Drops an odd pixel for yuv420p. The -1 of an unset `firstFrame` comes out as 0 and is turned
    // away below.
    const int w = target.width() - target.width() % 2;
    const int h = target.height() - target.height() % 2;
    if (w < 2 || h < 2 || frames < 1)
        return std::nullopt;
    const double d = std::clamp(seconds, 1.0, 60.0);
    const double fade = crossFadeSeconds(d);
    // 12 s at 30 fps are 360 frames.
    const int perPage = int(std::lround(30 * d));
    // xfade needs inputs of equal size, so in the original format a page of another size is
    // stretched to that of the first. The fixed formats keep the proportions and pad with white.
    const QString fit =
        format == VideoFormat::original
            ? QStringLiteral("scale=%1:%2").arg(w).arg(h)
            : QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,pad=%1:%2:(ow-iw)/2:(oh-ih)/2:color=white")
                  .arg(w)
                  .arg(h);
    QStringList graph;
    // The picture is doubled before zoompan, which moves in whole pixels, so that the motion gets
    // finer steps. The zoom grows by 0.0012 a frame up to 1.15, reached after 125 frames or about
    // 4.2 s, and then stays.
    for (int i = 0; i < frames; ++i)
        graph << QStringLiteral("[%1:v]").arg(i) + fit +
                     QStringLiteral(",scale=%1:%2,zoompan=z='min(zoom+0.0012,1.15)':d=%3:x='iw/2-(iw/zoom/2)':"
                                    "y='ih/2-(ih/zoom/2)':s=%4x%5:fps=30,setsar=1,format=yuv420p[v%6]")
                         .arg(2 * w)
                         .arg(2 * h)
                         .arg(perPage)
                         .arg(w)
                         .arg(h)
                         .arg(i);
    QString previous = QStringLiteral("[v0]");
    for (int i = 1; i < frames; ++i) {
        const QString out = i == frames - 1 ? QStringLiteral("[vout]") : QStringLiteral("[x%1]").arg(i);
        // Page i starts one fade before the film so far ends, at i · (d − fade): 11.3 and 22.6 for
        // pages of 12 s. The joined result is the left input of the next fade.
        graph << previous + QStringLiteral("[v%1]xfade=transition=fade:duration=").arg(i) + videoDecimals(fade, 3) +
                     QStringLiteral(":offset=") + videoDecimals(i * (d - fade), 3) + out;
        previous = out;
    }
    // A single page has no cross-fade: its chain is the film.
    if (frames == 1)
        graph.last().replace(QStringLiteral("[v0]"), QStringLiteral("[vout]"));

    // Each page goes in as one picture: zoompan makes its 30·D frames from it.
    QStringList args{QStringLiteral("-y")};
    // Input j − 1 is page j, which the [i:v] labels above count on. The music has to come after
    // the pages to get the index `frames`.
    for (int j = 1; j <= frames; ++j)
        args << QStringLiteral("-i") << videoFrameName(j);
    if (musicName)
        args << QStringLiteral("-stream_loop") << QStringLiteral("-1") << QStringLiteral("-i") << *musicName;
    args << QStringLiteral("-filter_complex") << graph.join(QLatin1Char(';')) << QStringLiteral("-map")
         << QStringLiteral("[vout]");
    // With three pages the pictures are inputs 0 to 2 and the music is 3:a. It needs its own -map,
    // since mapping [vout] turns off ffmpeg's automatic choice of streams.
    if (musicName)
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(frames) << QStringLiteral("-c:a")
             << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k") << QStringLiteral("-af")
             << QStringLiteral("volume=") + videoDecimals(volume, 2) << QStringLiteral("-shortest");
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-r") << QStringLiteral("30") << QString::fromLatin1(kFilmFile);
    return args;
}
