/*
 * Exports audiobooks into temporary folders and checks the files on disk, the reported progress
 * steps and the ffmpeg arguments. Small WAV and MP3 recordings go through the fixture's run, which
 * hands the service a chosen ffmpeg path or none and gathers result, steps and error text.
 * Recordings of one kind are expected to be joined in process, mixed ones to be encoded by ffmpeg,
 * and where neither gives a file, numbered copies with scripts and a read-me are left instead.
 * Fake ffmpeg scripts steer the encoding outcome, while several tests need the real program to
 * make their MP3s.
 */
#include "services/audiobook/audiobook_export_service.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "utils/audio_join.h"
#include "utils/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Makes a mono 16-bit WAV of known length, so tests can work out the size of a joined file from
// the sample counts.
QByteArray audiobookWav(int samples, int rate = 16000)
{
    // Two bytes for each sample: 800 samples give 1600 bytes of sound, before the 44-byte header.
    QByteArray pcm(samples * 2, '\0');
    // Only the high byte of each little-endian sample is set. It runs from 0 to 63, so the largest
    // sample is 63 * 256 = 16128 and the sign bit stays clear.
    for (int i = 0; i < samples; ++i)
        pcm[2 * i + 1] = char(i % 64);
    return wrapPcm16MonoWav(pcm, rate);
}

/// A real MP3 from the system's ffmpeg (a test package).
QByteArray audiobookMp3(const TestTempDir& dir, const QString& name, int rate)
{
    // The encoded file stays in the test folder under this name; callers write the returned bytes
    // again under the name the export is to see.
    const QString path = dir.filePath(name);
    QProcess p;
    // A half-second tone generated by ffmpeg itself, so no input file is needed. The rate is a
    // parameter because MP3s of different rates take a different route.
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=330:duration=0.5", "-ar", QString::number(rate), "-ac", "1", path});
    p.waitForFinished(60000);
    return readFileBytes(path);
}

// What one export left behind. An empty error means no UserError came out of the future; when one
// did, result keeps its default values.
struct AudiobookRun {
    AudiobookExportResult result;
    // Step, done and total in the order the progress callback received them.
    QList<std::tuple<AudiobookStep, int, int>> steps;
    QString error;
};

/// A stand-in ffmpeg: writes "encoded" to its last argument (unless told not
/// to), records its arguments, and ends with `exitCode`.
QString audiobookFakeFfmpeg(const TestTempDir& dir, int exitCode, bool writeOutput)
{
    // Exit code and output flag are part of the name, so several fakes can lie in one folder, such
    // as fake-ffmpeg-0-1.sh beside fake-ffmpeg-1-1.sh.
    const QString path = dir.filePath(QStringLiteral("fake-ffmpeg-%1-%2.sh").arg(exitCode).arg(writeOutput));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The loop leaves the last argument in $last, which is where ffmpeg's output path stands. The
    // arguments go to fake-args.txt one per line, and each call overwrites that file, so it tells
    // only of the latest run. The three-argument arg() fills the places in one pass, so a percent
    // sign in the path is not expanded again.
    f.write(QStringLiteral("#!/bin/sh\nfor a; do last=\"$a\"; done\nprintf '%s\\n' \"$@\" > \"%1\"\n%2exit %3\n")
                .arg(dir.filePath(QStringLiteral("fake-args.txt")),
                     writeOutput ? QStringLiteral("echo encoded > \"$last\"\n") : QString(), QString::number(exitCode))
                .toUtf8());
    // Closing writes out the buffered script, and Linux refuses to execute a file that is still
    // open for writing.
    f.close();
    // A newly created file has no execute bit, and the service starts this path as a program.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Each test gets a new fixture object and with it its own temp member; input files, fake programs
// and output folders are all placed below it.
class AudiobookServiceTest : public ::testing::Test {
protected:
    TestTempDir temp;

    // Returns the full path for use as a recording. The file is closed when f goes out of scope,
    // so the bytes are on disk before the caller goes on.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(temp.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // Runs one export to its end and turns a UserError into text, so tests can compare failures as
    // values. The output folder is a name below temp; std::nullopt for ffmpeg plays a machine
    // without it.
    AudiobookRun run(std::optional<QString> ffmpeg, const QStringList& recordings, const QString& title = "Die Schöne",
                     const QString& out = "out", const QString& author = {})
    {
        // The service asks this function for ffmpeg, so the test and not the machine's PATH
        // decides whether encoding is possible.
        AudiobookExportService service([ffmpeg] { return ffmpeg; });
        AudiobookRun r;
        // The callback writes into the local r by reference, so the export has to be over before
        // this function returns; the event loop is turned until then.
        auto future = pumpUntilFinished(service.exportBook(
            title, author, [&r](AudiobookStep s, int done, int total) { r.steps.append({s, done, total}); },
            temp.filePath(out), recordings));
        // result() rethrows what the export threw. Only UserError is caught, so an exception of
        // another type fails the test instead of passing as an expected error.
        try {
            r.result = future.result();
        } catch (const UserError& e) {
            r.error = e.userMessage();
        }
        return r;
    }

    // Sorted by name with capitals before small letters, so LIESMICH.txt stands ahead of the
    // hoerbuch scripts. A missing folder gives an empty list.
    QStringList files(const QString& out = "out") const
    {
        return QDir(temp.filePath(out)).entryList(QDir::Files, QDir::Name);
    }
};

using S = AudiobookStep;
using StepList = QList<std::tuple<AudiobookStep, int, int>>;

} // namespace

// Runs of characters outside a-z and 0-9 become one hyphen, and hyphens at the ends go. "Die
// Schöne" gives "die-sch-ne" because the umlaut is not transcribed; a title with nothing left
// gives "hoerbuch".
TEST(AudiobookSlug, TitlesToFileBases)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Die Schöne", "die-sch-ne"}, {"  Der  Mond!  ", "der-mond"}, {"ÄÖÜ ?!", "hoerbuch"},
        {"", "hoerbuch"},             {"--Lina 2--", "lina-2"},       {"a/../b", "a-b"},
    };
    for (const auto& [title, slug] : cases)
        EXPECT_EQ(audiobookSlug(QString::fromUtf8(title)), QString::fromUtf8(slug)) << title;
    // titleSlug follows the same rule, but the caller picks the fallback name.
    EXPECT_EQ(titleSlug(QStringLiteral("ÜÖ"), QStringLiteral("buch")), QStringLiteral("buch"));
}

// Pins the filter graph and both ways of passing it: as a list of arguments for a process and as
// one quoted line for a script.
TEST(AudiobookFfmpegArgs, TwoInputsAndTheScriptLine)
{
    // Both inputs are brought to 44100 Hz mono, since concat needs matching streams. Only the
    // first is padded with 0.70 s, so the book has a pause between recordings but none at the end.
    const QString graph = QStringLiteral(
        "[0:a]aresample=44100,aformat=channel_layouts=mono,apad=pad_dur=0.70[a0];"
        "[1:a]aresample=44100,aformat=channel_layouts=mono[a1];[a0][a1]concat=n=2:v=0:a=1[out]");
    EXPECT_EQ(AudiobookExportService::ffmpegArgs({"01.mp3", "02.wav"}, "die-sch-ne.mp3"),
              (QStringList{"-y", "-i", "01.mp3", "-i", "02.wav", "-filter_complex", graph, "-map", "[out]", "-c:a",
                           "libmp3lame", "-q:a", "2", "die-sch-ne.mp3"}));
    EXPECT_EQ(AudiobookExportService::scriptCommand({"01.mp3", "02.wav"}, "die-sch-ne.mp3"),
              QStringLiteral("ffmpeg -y -i 01.mp3 -i 02.wav -filter_complex \"") + graph +
                  QStringLiteral("\" -map \"[out]\" -c:a libmp3lame -q:a 2 die-sch-ne.mp3"));
    // Tags go in as whole arguments, before the output.
    const QStringList tagged = AudiobookExportService::ffmpegArgs({"01.mp3"}, "o.mp3", "-i x", " Ida ");
    // The title "-i x" stays inside title=..., so ffmpeg cannot take it for an option, and the
    // blanks around Ida are trimmed.
    EXPECT_EQ(tagged.mid(tagged.size() - 7), (QStringList{"-metadata", "title=-i x", "-metadata", "artist=Ida",
                                                          "-id3v2_version", "3", "o.mp3"}));
    // Index 4 is the graph, after -y, -i, the file and -filter_complex. A sole input is also the
    // last one, so it gets no padding. The blank in its name needs no quoting in a list.
    EXPECT_EQ(AudiobookExportService::ffmpegArgs({"a b.wav"}, "o.mp3")[4],
              QStringLiteral("[0:a]aresample=44100,aformat=channel_layouts=mono[a0];[a0]concat=n=1:v=0:a=1[out]"));
}

// WAVs are joined without ffmpeg. With 0.7 s * 16000 = 11200 samples of pause, the file holds
// 13600 samples, or 44 + 27200 = 27244 bytes.
TEST_F(AudiobookServiceTest, AllWavIsJoinedInProcessWithTheSequence)
{
    const QString a = write("a.wav", audiobookWav(1600));
    const QString b = write("b.wav", audiobookWav(800));
    const AudiobookRun r = run(std::nullopt, {a, b});
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    // Reading reports once before the first recording and once after each, so two recordings give
    // three read steps.
    EXPECT_EQ(r.steps, (StepList{{S::read, 0, 2}, {S::read, 1, 2}, {S::read, 2, 2}, {S::join, 0, 1}, {S::join, 1, 1}}));
    ASSERT_TRUE(r.result.joinedFile);
    EXPECT_EQ(*r.result.joinedFile, QDir(temp.filePath("out")).filePath("die-sch-ne.wav"));
    EXPECT_EQ(r.result.recordings, 2);
    // 0.7 s of silence at 16 kHz between the two.
    EXPECT_EQ(QFileInfo(*r.result.joinedFile).size(), 44 + (1600 + 800 + 11200) * 2);
    // A successful join leaves just the book in the folder, with no copies, scripts or read-me.
    EXPECT_EQ(files(), QStringList{"die-sch-ne.wav"});
}

TEST_F(AudiobookServiceTest, OneRecordingIsOneFileWithoutPause)
{
    const AudiobookRun r = run(std::nullopt, {write("a.wav", audiobookWav(1000))});
    ASSERT_TRUE(r.result.joinedFile);
    EXPECT_EQ(QFileInfo(*r.result.joinedFile).size(), 44 + 2000);
}

// MP3s of the same rate are joined without ffmpeg as well, and the book stays an MP3. The last
// step being join shows that nothing was encoded.
TEST_F(AudiobookServiceTest, AllMp3IsJoinedAsMp3)
{
    const QString a = write("a.mp3", audiobookMp3(temp, "src-a.mp3", 44100));
    const QString b = write("b.mp3", audiobookMp3(temp, "src-b.mp3", 44100));
    const AudiobookRun r = run(std::nullopt, {a, b});
    ASSERT_TRUE(r.result.joinedFile);
    EXPECT_EQ(QFileInfo(*r.result.joinedFile).fileName(), QStringLiteral("die-sch-ne.mp3"));
    EXPECT_EQ(std::get<0>(r.steps.last()), S::join);
}

namespace {

/// The title and artist tags ffprobe reads from a file.
std::pair<QString, QString> audiobookTags(const QString& file)
{
    QProcess p;
    // With the section wrappers off, ffprobe prints each tag as a line such as TAG:title=Lina.
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags=title,artist", "-of",
                                        "default=noprint_wrappers=1", file});
    p.waitForFinished(60000);
    QString title, artist;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // "TAG:title=" is 10 characters long and "TAG:artist=" 11, hence the offsets. A tag the
        // file lacks leaves its string empty.
        if (line.startsWith(QStringLiteral("TAG:title=")))
            title = line.mid(10);
        if (line.startsWith(QStringLiteral("TAG:artist=")))
            artist = line.mid(11);
    }
    return {title, artist};
}

} // namespace

// Players and shops show an audiobook by its tags: the joined MP3 carries
// the book's title and author whichever way it was made.
TEST_F(AudiobookServiceTest, TheJoinedMp3CarriesTitleAndAuthorTags)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is a test package";
    // Ampersand, dash, quotes and umlaut have to come back unchanged from both ways of writing
    // tags.
    const QString title = QStringLiteral("Lina & der Mond – \"Teil 1\"");
    const QString author = QStringLiteral("Ida Bärenfeld");
    const QString a = write("a.mp3", audiobookMp3(temp, "src-a.mp3", 44100));
    const QString b = write("b.mp3", audiobookMp3(temp, "src-b.mp3", 44100));
    const QString wav = write("c.wav", audiobookWav(800));
    // In-process join of MP3s; ffmpeg mixing MP3 and WAV.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Two MP3s take the in-process join and an MP3 with a WAV needs ffmpeg, so each way of tagging
    // runs once, into its own folder.
    for (const auto& [recordings, out] :
         {std::pair{QStringList{a, b}, QString("joined")}, std::pair{QStringList{a, wav}, QString("mixed")}}) {
        SCOPED_TRACE(out.toStdString());
        const AudiobookRun r = run(ffmpeg, recordings, title, out, author);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        ASSERT_TRUE(r.result.joinedFile);
        EXPECT_TRUE(r.result.joinedFile->endsWith(QStringLiteral(".mp3")));
        EXPECT_EQ(audiobookTags(*r.result.joinedFile), std::make_pair(title, author));
    }
    // No tags asked: none written, and the scripts never carry the texts.
    EXPECT_TRUE(AudiobookExportService::id3Tag(QStringLiteral(" "), QString()).isEmpty());
    EXPECT_FALSE(AudiobookExportService::scriptCommand({a}, QStringLiteral("x.mp3")).contains(QStringLiteral("-metadata")));
}

// Walks the routes with fake programs that succeed, fail, or report success without writing
// anything. An export that cannot encode is no error: it still returns a result and leaves the
// copies.
TEST_F(AudiobookServiceTest, RouteChoiceWithAFakeFfmpeg)
{
    const QString wav = write("a.wav", audiobookWav(800));
    const QString mp3 = write("b.mp3", audiobookMp3(temp, "src-b.mp3", 44100));
    // Differs from b.mp3 in its rate, 22050 against 44100 Hz, which is enough to make the
    // in-process join give up.
    const QString mp3Other = write("c.mp3", audiobookMp3(temp, "src-c.mp3", 22050));
    // The name ends in .wav like a.wav, yet the pair is expected to be encoded: the bytes decide
    // the kind, not the ending.
    const QString unknown = write("d.wav", QByteArray("not a recording at all"));
    const QString good = audiobookFakeFfmpeg(temp, 0, true);
    // Writes its output and then exits with 1, so a file is there although the run failed.
    const QString failing = audiobookFakeFfmpeg(temp, 1, true);
    const QString silent = audiobookFakeFfmpeg(temp, 0, false);

    const struct {
        const char* name;
        std::optional<QString> ffmpeg;
        QStringList recordings;
        bool encoded;
        // A join step 0 of 1 without its 1 of 1 marks a join that was tried and dropped before
        // encoding began.
        StepList tail; // the steps after reading
    } cases[] = {
        {"mixed, ffmpeg works", good, {wav, mp3}, true, {{S::encode, 0, 1}, {S::encode, 1, 1}}},
        {"mixed, no ffmpeg", std::nullopt, {wav, mp3}, false, {}},
        {"mixed, ffmpeg fails", failing, {wav, mp3}, false, {{S::encode, 0, 1}}},
        {"mixed, ffmpeg writes nothing", silent, {wav, mp3}, false, {{S::encode, 0, 1}}},
        {"mp3 rates differ: join fails", good, {mp3, mp3Other}, true, {{S::join, 0, 1}, {S::encode, 0, 1}, {S::encode, 1, 1}}},
        {"one unknown kind", good, {wav, unknown}, true, {{S::encode, 0, 1}, {S::encode, 1, 1}}},
    };
    // Gives each case a folder of its own, out0 to out5, so files of an earlier case cannot
    // satisfy a later check.
    int n = 0;
    for (const auto& c : cases) {
        const QString out = QStringLiteral("out%1").arg(n++);
        const AudiobookRun r = run(c.ffmpeg, c.recordings, "Die Schöne", out);
        ASSERT_TRUE(r.error.isEmpty()) << c.name << r.error.toStdString();
        // Skips the three read steps of two recordings: 0, 1 and 2 of 2.
        EXPECT_EQ(r.steps.mid(3), c.tail) << c.name;
        EXPECT_EQ(bool(r.result.joinedFile), c.encoded) << c.name;
        EXPECT_EQ(r.result.recordings, 2) << c.name;
        const QStringList written = files(out);
        if (c.encoded) {
            EXPECT_EQ(written, QStringList{"die-sch-ne.mp3"}) << c.name;
        } else {
            // No partial MP3 of a failed run sits beside the copies.
            EXPECT_FALSE(written.contains("die-sch-ne.mp3")) << c.name;
            EXPECT_TRUE(written.contains("hoerbuch_erstellen.sh")) << c.name;
        }
    }
    // ffmpeg is given the recordings by absolute path and no shell.
    const QStringList args = QString::fromUtf8(readFileBytes(temp.filePath("fake-args.txt"))).split('\n', Qt::SkipEmptyParts);
    // last() must not be called on an empty list, so the test stops here if no arguments were
    // recorded.
    ASSERT_GE(args.size(), 5);
    EXPECT_EQ(args.mid(0, 5), (QStringList{"-y", "-i", QFileInfo(wav).absoluteFilePath(), "-i", QFileInfo(unknown).absoluteFilePath()}));
    // The sixth case, the one with the unknown kind, ran a fake last, so its folder out5 is the
    // one on record.
    EXPECT_EQ(args.last(), QDir(temp.filePath("out5")).filePath("die-sch-ne.mp3"));
}

// Without ffmpeg, mixed recordings become numbered copies in reading order. The texts beside them
// are compared in full, since users run and read them as they are.
TEST_F(AudiobookServiceTest, CopiesScriptsAndReadMeExactly)
{
    const QString a = write("eins.wav", audiobookWav(800));
    const QString b = write("zwei.mp3", audiobookMp3(temp, "src.mp3", 44100));
    // Without an ending the copy is plainly named 03.
    const QString c = write("drei", audiobookWav(400));
    // This ending would be a command substitution in a shell. The copy is called 04.wav, so none
    // of it reaches the scripts.
    const QString d = write("vier.w$(x)", audiobookWav(400));
    const AudiobookRun r = run(std::nullopt, {a, b, c, d}, "Die Schöne");
    EXPECT_EQ(r.result.recordings, 4);
    EXPECT_FALSE(r.result.joinedFile);
    EXPECT_EQ(files(), (QStringList{"01.wav", "02.mp3", "03", "04.wav", "LIESMICH.txt", "hoerbuch_erstellen.bat",
                                    "hoerbuch_erstellen.sh"}));
    EXPECT_EQ(readFileBytes(temp.filePath("out/02.mp3")), readFileBytes(b));

    // The graph is in quotes because a bare semicolon would end the command in sh. Three of the
    // four inputs carry the pause, the last does not.
    const QString graph = QStringLiteral(
        "\"[0:a]aresample=44100,aformat=channel_layouts=mono,apad=pad_dur=0.70[a0];"
        "[1:a]aresample=44100,aformat=channel_layouts=mono,apad=pad_dur=0.70[a1];"
        "[2:a]aresample=44100,aformat=channel_layouts=mono,apad=pad_dur=0.70[a2];"
        "[3:a]aresample=44100,aformat=channel_layouts=mono[a3];[a0][a1][a2][a3]concat=n=4:v=0:a=1[out]\"");
    const QString command = "ffmpeg -y -i 01.wav -i 02.mp3 -i 03 -i 04.wav -filter_complex " + graph +
                            " -map \"[out]\" -c:a libmp3lame -q:a 2 die-sch-ne.mp3";
    // The batch file has CRLF line ends and changes to its own folder, because the command names
    // the copies without a path; pause keeps the window open after a double click.
    EXPECT_EQ(QString::fromUtf8(readFileBytes(temp.filePath("out/hoerbuch_erstellen.bat"))),
              "@echo off\r\npushd \"%~dp0\"\r\n" + command + "\r\npopd\r\npause\r\n");
    EXPECT_EQ(QString::fromUtf8(readFileBytes(temp.filePath("out/hoerbuch_erstellen.sh"))),
              "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + command + "\n");
    EXPECT_EQ(QString::fromUtf8(readFileBytes(temp.filePath("out/LIESMICH.txt"))),
              QString::fromUtf8(
                  "Hörbuch-Export aus Bilvaro\n====================================\n\n"
                  "Dieser Ordner enthält die Vorlese-Aufnahmen aller Szenen (4 Stück) in Lesereihenfolge. Sie liegen in "
                  "unterschiedlichen Formaten vor (KI-Stimme als MP3, eigene Aufnahmen als WAV), deshalb konnte die App "
                  "sie nicht selbst zusammenfügen.\n\nUm daraus EINE MP3-Datei zu erstellen, muss ffmpeg installiert "
                  "sein (https://ffmpeg.org). Dann einfach das Skript ausführen:\n"
                  "  • Windows: hoerbuch_erstellen.bat doppelklicken\n  • macOS/Linux: sh hoerbuch_erstellen.sh\n\n"
                  "Ergebnis: die-sch-ne.mp3\n"));
    // The script is runnable as written: with the real ffmpeg it builds the MP3.
    QProcess sh;
    // Started from the test's own working directory, so this also proves that the script finds its
    // folder by itself.
    sh.start(QStringLiteral("sh"), {temp.filePath("out/hoerbuch_erstellen.sh")});
    ASSERT_TRUE(sh.waitForFinished(120000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(temp.filePath("out/die-sch-ne.mp3")).size() > 1000);
}

// Numbers have at least two digits and grow to three from 100 on. The single MP3 among the WAVs
// makes the kinds mixed, which without ffmpeg leads to the copies.
TEST_F(AudiobookServiceTest, HundredRecordingsAreNumberedPastNinetyNine)
{
    QStringList recordings;
    const QString wav = write("r.wav", audiobookWav(10));
    // An empty ID3 header is enough, as nothing here decodes it. The length is given because the
    // text contains zero bytes, at which the conversion would otherwise stop.
    const QString mp3 = write("r.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10));
    // Index 50 becomes copy number 51, hence 51.mp3 below.
    for (int i = 0; i < 101; ++i)
        recordings << (i == 50 ? mp3 : wav);
    const AudiobookRun r = run(std::nullopt, recordings, "???");
    EXPECT_EQ(r.result.recordings, 101);
    const QStringList written = files();
    for (const char* name : {"01.wav", "09.wav", "10.wav", "51.mp3", "99.wav", "100.wav", "101.wav"})
        EXPECT_TRUE(written.contains(QString::fromLatin1(name))) << name;
    // The 101 copies plus the read-me and the two scripts.
    EXPECT_EQ(written.size(), 101 + 3);
    const QString sh = QString::fromUtf8(readFileBytes(temp.filePath("out/hoerbuch_erstellen.sh")));
    // The script must follow the reading order; sorted by name, 100.wav would come before 99.wav.
    EXPECT_TRUE(sh.contains("-i 99.wav -i 100.wav -i 101.wav -filter_complex")) << sh.toStdString();
    EXPECT_TRUE(sh.contains("concat=n=101:v=0:a=1[out]\"") && sh.contains(" hoerbuch.mp3\n"));
    EXPECT_TRUE(QString::fromUtf8(readFileBytes(temp.filePath("out/LIESMICH.txt"))).contains("(101 Stück)"));
}

// A missing recording, an empty list and an impossible output folder each end in a UserError with
// a text, not in an empty result.
TEST_F(AudiobookServiceTest, FailuresReachTheCaller)
{
    EXPECT_FALSE(run(std::nullopt, {temp.filePath("missing.wav")}).error.isEmpty());
    EXPECT_FALSE(run(std::nullopt, {}).error.isEmpty());
    // A folder that cannot be made (a file is in the way).
    write("blocked", "x");
    EXPECT_FALSE(run(std::nullopt, {write("a.wav", audiobookWav(10))}, "T", "blocked/sub").error.isEmpty());
}
