/*
 * Exercises the film export from the pure argument builders up to a real encoder run. The builder
 * tests compare ffmpeg arguments literally, while the fixture tests draw a small PDF, export it
 * through videoRun and then inspect the folder, the progress reports and the outcome. The encoder
 * is injected as a lookup function, so a test can supply none, a shell script that records its
 * calls, or the installed ffmpeg. An export first rasters pages to numbered frames, then writes
 * music if given, then encodes. Report lists are compared in that order, so a new or moved report
 * breaks several tests.
 */
#include "services/video/video_export_service.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

/// A PDF of `pages` pages of `points`, each with a half-transparent square.
QByteArray videoTestPdf(int pages, QSizeF points = {100, 80})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi one painter unit is one point, so the square covers points 10 to 50 in both
    // directions.
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // QPdfWriter opens with a first page already there; calling newPage for page 0 as well
        // would add a blank one.
        if (i > 0)
            writer.newPage();
        // The green part tells pages apart and stays a valid colour up to 13 pages (20 * 12 =
        // 240).
        p.fillRect(QRectF(10, 10, 40, 40), QColor(200, 20 * i, 40, 128));
    }
    // Ending the painter completes the PDF in the buffer, so it has to happen before the bytes are
    // returned.
    p.end();
    return bytes;
}

// How one export ended: result is filled on success, cancelled on a stop, error on a UserError.
// Other exceptions pass through videoRun and fail the test.
struct VideoRunOutcome {
    VideoExportResult result;
    QList<FilmProgress> reports;
    QString error;
    bool cancelled = false;
};

VideoRunOutcome videoRun(const VideoExportService& service, VideoExportRequest request)
{
    VideoRunOutcome out;
    // Overwrites a callback the caller may have set, but only in this by-value copy of the
    // request. The captured outcome outlives the run because the future is pumped to its end
    // before returning.
    request.onProgress = [&out](const FilmProgress& p) { out.reports << p; };
    auto future = pumpUntilFinished(service.exportFilm(request));
    try {
        out.result = future.result();
    } catch (const Cancelled&) {
        out.cancelled = true;
    } catch (const UserError& e) {
        out.error = e.userMessage();
    }
    return out;
}

/// A stand-in ffmpeg that fails its cinematic run (exit 1) when `failCinematic`
/// and otherwise writes film.mp4 into its working folder.
QString videoFakeFfmpeg(const TestTempDir& dir, bool failCinematic)
{
    // The flag becomes 0 or 1 in the name, so both variants can live in one folder.
    const QString path = dir.filePath(QStringLiteral("fake-ffmpeg-%1.sh").arg(failCinematic));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Adds one line of arguments per start to calls.txt in the test's folder, whereas film.mp4 is
    // a relative path and lands where the process runs.
    QString body = QStringLiteral("#!/bin/sh\necho \"$@\" >> \"%1\"\n").arg(dir.filePath("calls.txt"));
    // A cinematic call is recognised by zoompan in its arguments. It leaves a partial film before
    // failing, so a test can tell whether the later run replaced it.
    if (failCinematic)
        body += QStringLiteral("case \"$*\" in *zoompan*) echo partial > film.mp4; exit 1;; esac\n");
    body += QStringLiteral("echo film > film.mp4\nexit 0\n");
    f.write(body.toUtf8());
    f.close();
    // Without the execute bit the script could not be started as a program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

QJsonObject videoProbe(const QString& file)
{
    // If ffprobe cannot start or prints nothing, the result is an empty object and the caller's
    // comparisons fail.
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", file});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

using FS = FilmStage;

} // namespace

TEST(VideoFormats, LabelsAndSizesInOrder)
{
    QStringList labels;
    for (VideoFormat f : videoFormats())
        labels << videoFormatLabel(f);
    EXPECT_EQ(labels, (QStringList{"Original (Buchformat)", "Breitbild 16:9 (TV/YouTube)", "Hochkant 9:16 (Reels/Shorts)",
                                   "Quadrat 1:1"}));
    // An empty size means no fixed target: the original format keeps the page's own size and is
    // merely rounded to even numbers.
    EXPECT_EQ(videoFormatSize(VideoFormat::original), QSize(0, 0));
    EXPECT_EQ(videoFormatSize(VideoFormat::vertical), QSize(1080, 1920));
}

TEST(VideoArgs, SecondsFadesAndFilters)
{
    // Whole seconds, halves rounded up, kept within 1 to 60: 12.49 gives 12, 12.5 gives 13, and 90
    // is cut to 60.
    const std::pair<double, const char*> seconds[] = {{0.5, "1"}, {12, "12"}, {12.5, "13"}, {12.49, "12"}, {90, "60"}};
    for (const auto& [in, out] : seconds)
        EXPECT_EQ(VideoExportService::slideshowSeconds(in), QString::fromLatin1(out)) << in;
    // Both values fit half the page time with a ceiling of 0.7: 1 s gives 0.5, while 12 s would
    // give 6 and is capped.
    EXPECT_DOUBLE_EQ(VideoExportService::crossFadeSeconds(1), 0.5);
    EXPECT_DOUBLE_EQ(VideoExportService::crossFadeSeconds(12), 0.7);
    // H.264 with yuv420p needs even sides, so an odd pixel is dropped: a height of 167 becomes
    // 166.
    EXPECT_EQ(VideoExportService::slideshowFilter(VideoFormat::original), "scale=trunc(iw/2)*2:trunc(ih/2)*2,fps=30");
    EXPECT_EQ(VideoExportService::slideshowFilter(VideoFormat::widescreen),
              "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2:color=black,fps=30");
    // A frame rate of 1/12 shows one picture for 12 seconds; the filter's fps=30 then repeats it
    // to a normal video rate.
    EXPECT_EQ(VideoExportService::slideshowArgs("12", "F", std::nullopt, 0.35),
              (QStringList{"-y", "-framerate", "1/12", "-i", "frame_%04d.png", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                           "-vf", "F", "film.mp4"}));
    // ffmpeg applies options to the input that follows, so -stream_loop has to stand right before
    // the music. The music then repeats without end, and -shortest stops the film with the
    // pictures.
    EXPECT_EQ(VideoExportService::slideshowArgs("3", "F", QStringLiteral("musik.mp3"), 0.35),
              (QStringList{"-y", "-framerate", "1/3", "-i", "frame_%04d.png", "-stream_loop", "-1", "-i", "musik.mp3",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-vf", "F", "-c:a", "aac", "-b:a", "192k", "-af",
                           "volume=0.35", "-shortest", "film.mp4"}));
}

TEST(VideoArgs, CinematicGraphForThreePagesAtTwelveSeconds)
{
    const auto args = VideoExportService::cinematicArgs(VideoFormat::square, 3, {500, 700}, 12, 0.35, "musik.wav");
    ASSERT_TRUE(args);
    const QString fit =
        "scale=1080:1080:force_original_aspect_ratio=decrease,pad=1080:1080:(ow-iw)/2:(oh-ih)/2:color=white";
    QStringList chains;
    // Pages are doubled to 2160 before the zoom because zoompan moves in whole pixels and would
    // jitter visibly at target size. d is 12 s * 30 fps = 360 frames, and the zoom reaches 1.15
    // after about 125 of them (0.15 / 0.0012).
    for (int i = 0; i < 3; ++i)
        chains << QStringLiteral("[%1:v]").arg(i) + fit +
                      ",scale=2160:2160,zoompan=z='min(zoom+0.0012,1.15)':d=360:x='iw/2-(iw/zoom/2)':"
                      "y='ih/2-(ih/zoom/2)':s=1080x1080:fps=30,setsar=1,format=yuv420p" +
                      QStringLiteral("[v%1]").arg(i);
    // Each fade overlaps two pages, so a page adds 12 - 0.7 = 11.3 s before the next fade starts:
    // offsets 11.3 and 22.6. The last link must be named vout, which -map picks up.
    chains << "[v0][v1]xfade=transition=fade:duration=0.700:offset=11.300[x1]"
           << "[x1][v2]xfade=transition=fade:duration=0.700:offset=22.600[vout]";
    // Inputs count from 0 and the three pages take 0 to 2, so the music is stream 3:a. With
    // another page count this index moves too.
    EXPECT_EQ(*args, (QStringList{"-y", "-i", "frame_0001.png", "-i", "frame_0002.png", "-i", "frame_0003.png",
                                  "-stream_loop", "-1", "-i", "musik.wav", "-filter_complex", chains.join(';'), "-map",
                                  "[vout]", "-map", "3:a", "-c:a", "aac", "-b:a", "192k", "-af", "volume=0.35",
                                  "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-r", "30", "film.mp4"}));
}

TEST(VideoArgs, CinematicOriginalSizeIsEvenAndShortPagesFadeHalf)
{
    // The odd width 1241 is rounded down to 1240 and then doubled to 2480. One second gives 30
    // frames, and the fade starts at 1 - 0.5 = 0.5 s.
    const auto args = VideoExportService::cinematicArgs(VideoFormat::original, 2, {1241, 1754}, 1, 0.35, std::nullopt);
    ASSERT_TRUE(args);
    const QString graph = args->at(args->indexOf("-filter_complex") + 1);
    EXPECT_TRUE(graph.startsWith("[0:v]scale=1240:1754,scale=2480:3508,zoompan=") ) << graph.toStdString();
    EXPECT_TRUE(graph.contains(":d=30:") && graph.contains(":s=1240x1754:"));
    EXPECT_TRUE(graph.endsWith("[v0][v1]xfade=transition=fade:duration=0.500:offset=0.500[vout]")) << graph.toStdString();
    // zoompan emits d frames for every input frame, so a looped still picture would multiply the
    // film's length.
    EXPECT_FALSE(args->contains("-loop"));
    // A width of 1 rounds down to 0, which leaves no usable size, so no arguments are returned.
    EXPECT_FALSE(VideoExportService::cinematicArgs(VideoFormat::original, 2, {1, 900}, 12, 0.35, std::nullopt));
}

// Gives each test its own temporary folder. folder() merely builds a path below it, so the export
// has to create the directory itself.
class VideoServiceTest : public ::testing::Test {
protected:
    TestTempDir temp;
    QString folder() const { return temp.filePath("film"); }
    QString read(const QString& name) const { return QString::fromUtf8(readFileBytes(QDir(folder()).filePath(name))); }
    VideoExportRequest request(int pages) const
    {
        VideoExportRequest r;
        r.title = QStringLiteral("Lina & der Mond");
        r.pdf = videoTestPdf(pages);
        r.folder = folder();
        return r;
    }
};

TEST_F(VideoServiceTest, WithoutEncoderFramesScriptsAndReadMe)
{
    VideoExportService service([] { return std::optional<QString>(); });
    int asked = 0;
    VideoExportRequest r = request(3);
    r.isCancelled = [&asked] { ++asked; return false; };
    // A half second on purpose: the rounded 13 must appear alike in both scripts and in the
    // read-me.
    r.secondsPerPage = 12.5;
    const VideoRunOutcome out = videoRun(service, r);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.result.frames, 3);
    EXPECT_FALSE(out.result.encoded);
    EXPECT_EQ(asked, 4); // before each frame and once after
    // One report comes before the first frame and one after each frame. Without an encoder no
    // encode stage is reported.
    EXPECT_EQ(out.reports, (QList<FilmProgress>{{FS::raster, 0, 3}, {FS::raster, 1, 3}, {FS::raster, 2, 3}, {FS::raster, 3, 3}}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name),
              (QStringList{"LIESMICH.txt", "film_erstellen.bat", "film_erstellen.sh", "frame_0001.png", "frame_0002.png",
                           "frame_0003.png"}));
    // Frames are opaque, on white, at 150 dpi.
    QImage frame(QDir(folder()).filePath("frame_0001.png"));
    // Points to pixels at 150 dpi: 100 * 150 / 72 = 208.3 gives 208, and 80 * 150 / 72 = 166.7
    // gives 167.
    EXPECT_EQ(frame.size(), QSize(208, 167));
    EXPECT_FALSE(frame.hasAlphaChannel());
    // The square starts near pixel 21, so this pixel shows the bare page background.
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(Qt::white));

    // The filter is quoted because its parentheses would be a syntax error in sh.
    const QString args = "-framerate 1/13 -i frame_%04d.png -c:v libx264 -pix_fmt yuv420p -vf "
                         "\"scale=trunc(iw/2)*2:trunc(ih/2)*2,fps=30\" film.mp4";
    EXPECT_EQ(read("film_erstellen.sh"), "#!/bin/sh\n# Film aus der Bildfolge erstellen (ffmpeg muss installiert sein).\n"
                                         "ffmpeg -y " + args + "\necho \"Fertig: film.mp4\"\n");
    // cmd.exe needs the percent sign of the frame pattern doubled.
    QString batArgs = args;
    batArgs.replace("%04d", "%%04d");
    EXPECT_EQ(read("film_erstellen.bat"), "@echo off\r\nREM Film aus der Bildfolge erstellen (ffmpeg muss installiert "
                                          "sein).\r\nffmpeg -y " + batArgs + "\r\necho Fertig: film.mp4\r\npause\r\n");
    // No music was given, so the read-me offers a second command with looped sound next to the
    // silent scripts.
    const QString musicArgs = "-framerate 1/13 -i frame_%04d.png -stream_loop -1 -i musik.mp3 -c:v libx264 -pix_fmt "
                              "yuv420p -vf \"scale=trunc(iw/2)*2:trunc(ih/2)*2,fps=30\" -c:a aac -b:a 192k -af \"volume=0.35\" "
                              "-shortest film.mp4";
    EXPECT_EQ(read("LIESMICH.txt"),
              QString::fromUtf8("Film-Export: Lina & der Mond\n====================================\n\n"
                                "Wenn ffmpeg auf dem Computer installiert ist, hat die App den Film\n"
                                "bereits als film.mp4 in diesem Ordner erzeugt.\n\n"
                                "Andernfalls enthält dieser Ordner das Buch als Bildfolge\n"
                                "(frame_0001.png …), eine Seite pro Bild. Mit dem kostenlosen Programm\n"
                                "ffmpeg (https://ffmpeg.org) wird daraus ein Video:\n\n"
                                "Windows:  film_erstellen.bat doppelklicken.\nMac/Linux: sh film_erstellen.sh\n\n"
                                "Jede Seite ist 13 Sekunden zu sehen.\n\n"
                                "MIT MUSIK: eine Audiodatei \"musik.mp3\" in diesen Ordner legen und ausführen:\n\n"
                                "  ffmpeg -y ") +
                  musicArgs + "\n\nDas Ergebnis ist film.mp4 in diesem Ordner.\n");
}

TEST_F(VideoServiceTest, MusicIsWrittenAndNamedInTheReadMe)
{
    VideoExportService service([] { return std::optional<QString>(); });
    VideoExportRequest r = request(1);
    r.music = QByteArray("RIFF-music");
    r.musicExt = "wav";
    const VideoRunOutcome out = videoRun(service, r);
    // Skips the two raster reports of the single page, 0 of 1 and 1 of 1.
    EXPECT_EQ(out.reports.mid(2), (QList<FilmProgress>{{FS::music, 0, 1}, {FS::music, 1, 1}}));
    // The bytes are no real audio; they have to reach the disk unchanged under the given
    // extension.
    EXPECT_EQ(readFileBytes(QDir(folder()).filePath("musik.wav")), QByteArray("RIFF-music"));
    EXPECT_TRUE(read("LIESMICH.txt").contains("MUSIK: Die Hintergrundmusik (musik.wav) ist bereits eingebettet"));
    EXPECT_TRUE(read("film_erstellen.sh").contains(" -stream_loop -1 -i musik.wav "));
    EXPECT_FALSE(read("LIESMICH.txt").contains("MIT MUSIK"));
}

TEST_F(VideoServiceTest, CancelStopsBeforeTheNextFrameAndAfterTheLast)
{
    VideoExportService service([] { return std::optional<QString>(); });
    // The second question comes before frame 2, so one frame exists; the fourth comes after frame
    // 3, so all three do. Hence stopAt - 1 files, without scripts or read-me.
    for (int stopAt : {2, 4}) {
        TestTempDir dir;
        VideoExportRequest r = request(3);
        r.folder = dir.filePath("f");
        int asked = 0;
        r.isCancelled = [&asked, stopAt] { return ++asked >= stopAt; };
        const VideoRunOutcome out = videoRun(service, r);
        EXPECT_TRUE(out.cancelled) << stopAt;
        // Frames written stay; nothing after the raster is written.
        EXPECT_EQ(QDir(r.folder).entryList(QDir::Files).size(), stopAt - 1) << stopAt;
    }
}

TEST_F(VideoServiceTest, CinematicFallsBackToTheSlideshowAndOnePageNeverZooms)
{
    const QString fake = videoFakeFfmpeg(temp, true);
    VideoExportService service([fake] { return std::optional<QString>(fake); });
    // Two pages are the least that still take the cinematic path; the single page below does not.
    VideoExportRequest r = request(2);
    r.cinematic = true;
    VideoRunOutcome out = videoRun(service, r);
    EXPECT_TRUE(out.result.encoded);
    // After three raster reports (0, 1 and 2 of 2) the encode stage is announced twice, first as
    // cinematic, then as slideshow.
    EXPECT_EQ(out.reports.mid(3), (QList<FilmProgress>{{FS::encode, 0, 0, true}, {FS::encode, 0, 0, false}}));
    QStringList calls = QString::fromUtf8(readFileBytes(temp.filePath("calls.txt"))).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains("zoompan"));
    EXPECT_TRUE(calls[1].startsWith("-y -framerate 1/12 -i frame_%04d.png"));
    // The failed run had left "partial" here, so this text shows that the slideshow overwrote it.
    EXPECT_EQ(read("film.mp4"), "film\n");

    // The script appends, so the old lines must go before the calls of the next export are
    // counted.
    QFile::remove(temp.filePath("calls.txt"));
    r = request(1);
    r.cinematic = true;
    r.folder = temp.filePath("one");
    out = videoRun(service, r);
    EXPECT_TRUE(out.result.encoded);
    calls = QString::fromUtf8(readFileBytes(temp.filePath("calls.txt"))).split('\n', Qt::SkipEmptyParts);
    // A single call shows that the slideshow was chosen at once; a cinematic attempt would have
    // failed and added a second line.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].contains("zoompan"));
}

TEST_F(VideoServiceTest, FailedEncodeLeavesNoPartialFilm)
{
    const QString fake = temp.filePath("broken.sh");
    QFile f(fake);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho partial > film.mp4\nexit 1\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    VideoExportService service([fake] { return std::optional<QString>(fake); });
    // An encoder failure shows up as encoded being false, and the frames stay in the folder. The
    // half-written film has to be removed, as it would look like a finished one.
    const VideoRunOutcome out = videoRun(service, request(2));
    EXPECT_FALSE(out.result.encoded);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath("film.mp4")));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath("frame_0002.png")));
}

TEST_F(VideoServiceTest, UnreadablePdfGivesNoFramesAndAFolderThatCannotBeMadeFails)
{
    VideoExportService service([] { return std::optional<QString>(); });
    VideoExportRequest r = request(1);
    r.pdf = "not a pdf";
    const VideoRunOutcome out = videoRun(service, r);
    EXPECT_EQ(out.result.frames, 0);
    EXPECT_EQ(out.reports.first(), (FilmProgress{FS::raster, 0, 0}));

    // Opening creates a regular file, and no directory can be made beneath a file.
    QFile block(temp.filePath("file"));
    block.open(QIODevice::WriteOnly);
    r.folder = temp.filePath("file/sub");
    EXPECT_FALSE(videoRun(service, r).error.isEmpty());
}

TEST_F(VideoServiceTest, RealFfmpegMakesBothFilms)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg is a test package";
    VideoExportService service([ffmpeg] { return std::optional<QString>(ffmpeg); });
    for (bool cinematic : {true, false}) {
        TestTempDir dir;
        VideoExportRequest r = request(3);
        r.folder = dir.filePath("f");
        r.cinematic = cinematic;
        const VideoRunOutcome out = videoRun(service, r);
        // A cinematic run that fell back to the slideshow would pass here too; the durations below
        // tell the two films apart.
        ASSERT_TRUE(out.result.encoded) << cinematic;
        const QJsonObject probe = videoProbe(QDir(r.folder).filePath("film.mp4"));
        // The request has no music, so the first stream is the video.
        const QJsonObject video = probe["streams"].toArray().first().toObject();
        EXPECT_EQ(video["codec_name"].toString(), "h264");
        const double duration = probe["format"].toObject()["duration"].toString().toDouble();
        // Both films run at 30 fps, which players and video sites take.
        EXPECT_EQ(video["r_frame_rate"].toString(), "30/1") << cinematic;
        EXPECT_EQ(video["avg_frame_rate"].toString(), "30/1") << cinematic;
        if (cinematic) {
            // Two fades of 0.7 s overlap the pages: 3 * 12 - 2 * 0.7 = 34.6.
            EXPECT_NEAR(duration, 34.6, 0.1);
        } else {
            EXPECT_NEAR(duration, 36, 0.1); // three pages of 12 s, the last one whole
            // 36 s * 30 fps = 1080 frames.
            EXPECT_EQ(video["nb_frames"].toString(), "1080");
        }
    }
}
