/*
 * Turns a list of narration recordings into one audiobook file, or into a folder of numbered
 * copies with scripts that build it later. The export runs on a worker: it reads the recordings
 * into memory, tries to join them in-process, then with ffmpeg, and falls back to the copies. The
 * same argument builder serves the direct ffmpeg run and the script command, so both describe the
 * same mix. A failed join or a failed ffmpeg run leads on to the next route, while a file that
 * cannot be opened or written throws UserError and ends the export.
 */
#include "services/audiobook/audiobook_export_service.h"

#include "utils/audio_join.h"
#include "utils/ffmpeg_locator.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace {

QByteArray readAudiobookTrack(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Aufnahme nicht lesbar: ") + QFileInfo(path).fileName(), file.errorString());
    return file.readAll();
}

void writeAudiobookFile(const QString& path, const QByteArray& bytes)
{
    // Written aside and moved into place: a failure leaves no half file.
    QSaveFile file(path);
    // The checks stop at the first failure. Without a successful commit the target keeps its
    // former content, because QSaveFile discards what was written aside.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + QFileInfo(path).fileName(),
                        file.errorString());
}

/// Runs ffmpeg to its end; false when it failed. A program that cannot be
/// started at all is an error of its own.
bool runAudiobookFfmpeg(const QString& program, const QStringList& args)
{
    QProcess process;
    // ffmpeg logs to its error channel; forwarding it keeps the log visible without collecting it
    // in this process.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    // The 30 s bound covers only the start. The wait for the end below has none, since encoding
    // time grows with the book, so this must stay off the UI thread.
    if (!process.waitForStarted(30000))
        throw UserError(QStringLiteral("ffmpeg konnte nicht gestartet werden."), process.errorString());
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit, so a crash counts as a failed run.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// The extension of a copied recording, dot included. The copies' names go
/// into the join scripts unquoted, so only plain letters and digits are kept
/// from the source's name; anything else takes the extension of its kind.
QString audiobookCopyExtension(const QString& source, const QString& kind)
{
    // "take.MP3" gives ".MP3"; "take.m_4" with the kind "wav" gives ".wav"; with an unknown kind
    // it gives no extension.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString ext = name.mid(dot + 1);
    if (plain.match(ext).hasMatch())
        return QLatin1Char('.') + ext;
    return kind.isEmpty() ? QString() : QLatin1Char('.') + kind;
}

void writeAudiobookScripts(const QString& folder, const QStringList& numbered, const QString& output)
{
    // Built from bare file names, so both scripts first change into their own folder; started from
    // elsewhere, ffmpeg would not find the copies.
    const QString command = AudiobookExportService::scriptCommand(numbered, output);
    const QDir dir(folder);
    // The closing pause keeps a double-clicked console window open, so that ffmpeg's messages can
    // be read.
    writeAudiobookFile(dir.filePath(QStringLiteral("hoerbuch_erstellen.bat")),
                       (QStringLiteral("@echo off\r\npushd \"%~dp0\"\r\n") + command +
                        QStringLiteral("\r\npopd\r\npause\r\n"))
                           .toUtf8());
    const QString sh = dir.filePath(QStringLiteral("hoerbuch_erstellen.sh"));
    writeAudiobookFile(sh, (QStringLiteral("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n") + command + QLatin1Char('\n')).toUtf8());
    // Adds to the permissions the file already has, and must follow the write, which puts a new
    // file in place. The result is not checked; the readme's "sh hoerbuch_erstellen.sh" works
    // without the execute bit.
    QFile::setPermissions(sh, QFile::permissions(sh) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString readme =
        QStringLiteral("Hörbuch-Export aus Bilvaro\n====================================\n\n"
                       "Dieser Ordner enthält die Vorlese-Aufnahmen aller Szenen (") +
        QString::number(numbered.size()) +
        QStringLiteral(" Stück) in Lesereihenfolge. Sie liegen in unterschiedlichen Formaten vor (KI-Stimme als MP3, "
                       "eigene Aufnahmen als WAV), deshalb konnte die App sie nicht selbst zusammenfügen.\n\n"
                       "Um daraus EINE MP3-Datei zu erstellen, muss ffmpeg installiert sein (https://ffmpeg.org). "
                       "Dann einfach das Skript ausführen:\n"
                       "  • Windows: hoerbuch_erstellen.bat doppelklicken\n"
                       "  • macOS/Linux: sh hoerbuch_erstellen.sh\n\n"
                       "Ergebnis: ") +
        output + QLatin1Char('\n');
    writeAudiobookFile(dir.filePath(QStringLiteral("LIESMICH.txt")), readme.toUtf8());
}

} // namespace

// "Der Übermut: Teil 2" becomes "der-bermut-teil-2": the blank and the "ü" form one run and so one
// hyphen. The ends are stripped after the replacement, so a title of signs alone shrinks to
// nothing and takes the fallback, which is returned as given.
QString titleSlug(const QString& title, const QString& fallback)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression ends(QStringLiteral("^-+|-+$"));
    QString slug = title.trimmed().toLower();
    slug.replace(other, QStringLiteral("-"));
    slug.remove(ends);
    return slug.isEmpty() ? fallback : slug;
}

QString audiobookSlug(const QString& title)
{
    return titleSlug(title, QStringLiteral("hoerbuch"));
}

QString audiobookFolderName(const QString& title)
{
    // An empty title gives "hoerbuch-hoerbuch", as the fallback is put in before the ending.
    return audiobookSlug(title) + QStringLiteral("-hoerbuch");
}

// Builds one filter graph with a chain per input and a final concat. Two inputs give
// "[0:a]…,apad=pad_dur=0.70[a0];[1:a]…[a1];[a0][a1]concat=n=2:v=0:a=1[out]".
QStringList AudiobookExportService::ffmpegArgs(const QStringList& inputs, const QString& output, const QString& title,
                                               const QString& author)
{
    // Overwrites an existing output without asking; nobody could answer a prompt of the child
    // process.
    QStringList args{QStringLiteral("-y")};
    QString graph;
    QString labels;
    const qsizetype n = inputs.size();
    for (qsizetype j = 0; j < n; ++j) {
        args << QStringLiteral("-i") << inputs[j];
        // concat needs the same rate and channel layout from each input, so every chain is brought
        // to 44.1 kHz mono first.
        graph += QStringLiteral("[%1:a]aresample=44100,aformat=channel_layouts=mono").arg(j);
        if (j + 1 < n)
            graph += QStringLiteral(",apad=pad_dur=") + QString::number(kGapSeconds, 'f', 2);
        graph += QStringLiteral("[a%1];").arg(j);
        labels += QStringLiteral("[a%1]").arg(j);
    }
    // The order of the labels is the playing order.
    graph += labels + QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(n);
    // Mapping only "[out]" keeps other streams, such as a cover picture inside a recording, out of
    // the result.
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[out]")
         << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-q:a") << QStringLiteral("2");
    // Each tag is one argument of its own: the text never becomes an option.
    if (!title.trimmed().isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("title=") + title.trimmed();
    if (!author.trimmed().isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("artist=") + author.trimmed();
    // Asks for ID3v2.3, the tag version that `id3Tag` writes for files joined in-process.
    if (!title.trimmed().isEmpty() || !author.trimmed().isEmpty())
        args << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    // The output has to come last: ffmpeg applies options to the file that follows them.
    args << output;
    return args;
}

// Each frame is a 10-byte header and its body. The title "Ab" has a body of 1 + 2 + 4 = 7 bytes,
// so a frame of 17, and with the tag's own 10-byte header 27 bytes in all.
QByteArray AudiobookExportService::id3Tag(const QString& title, const QString& author)
{
    QByteArray frames;
    const auto frame = [&frames](const char* id, const QString& text) {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return;
        QByteArray body(1, '\x01'); // UTF-16 with byte order mark
        body += QByteArray("\xFF\xFE", 2);
        // Runs over UTF-16 units, low byte first to match the byte order mark; a character outside
        // the basic plane is written as its two surrogates.
        for (const QChar c : t) {
            body += char(c.unicode() & 0xFF);
            body += char(c.unicode() >> 8);
        }
        frames += QByteArray(id, 4);
        // In version 2.3 a frame's size is a plain big-endian number, unlike the tag's size below,
        // and leaves out the frame header.
        for (int shift : {24, 16, 8, 0})
            frames += char((body.size() >> shift) & 0xFF);
        frames += QByteArray(2, '\0');
        frames += body;
    };
    frame("TIT2", title);
    frame("TPE1", author);
    if (frames.isEmpty())
        return {};
    // The explicit length is needed because the literal holds zero bytes, at which a plain C
    // string would end.
    QByteArray tag("ID3\x03\x00\x00", 6);
    // Seven bits go into each byte and the top bit stays clear: 200 bytes of frames are written as
    // 00 00 01 48. The tag header itself is not counted.
    for (int shift : {21, 14, 7, 0}) // sync-safe size
        tag += char((frames.size() >> shift) & 0x7F);
    return tag + frames;
}

// Passes no title or author, so files built by the scripts carry no tags and no free text has to
// be quoted for a shell.
QString AudiobookExportService::scriptCommand(const QStringList& inputs, const QString& output)
{
    QStringList parts{QStringLiteral("ffmpeg")};
    for (const QString& arg : ffmpegArgs(inputs, output)) {
        // The filter graph is what needs this: unquoted, a shell would end the command at ";" and
        // could take "[…]" as a file pattern.
        const bool quote = arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char(';')) || arg.contains(QLatin1Char('['));
        parts << (quote ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    }
    return parts.join(QLatin1Char(' '));
}

// An empty function is replaced by the system search, so switching ffmpeg off takes a function
// that returns none.
AudiobookExportService::AudiobookExportService(std::function<std::optional<QString>()> ffmpeg)
    : m_ffmpeg(ffmpeg ? std::move(ffmpeg) : std::function<std::optional<QString>()>([] { return findFfmpeg(); }))
{
}

QFuture<AudiobookExportResult> AudiobookExportService::exportBook(const QString& title, const QString& author,
                                                                  StepCallback onStep, const QString& folder,
                                                                  const QStringList& recordings)
{
    // The work runs on a worker (reading, joining and waiting for ffmpeg would
    // block the window); its reports go back to the thread that asked, in order.
    auto relay = std::shared_ptr<QObject>(new QObject, [](QObject* o) { o->deleteLater(); });
    // The relay lives on the calling thread, and queued calls to it run there, so that thread
    // needs a running event loop. The last reference may drop on the worker, which is why the
    // relay is released with deleteLater.
    const auto step = [relay, onStep](AudiobookStep s, int done, int total) {
        if (!onStep)
            return;
        QMetaObject::invokeMethod(relay.get(), [onStep, s, done, total] { onStep(s, done, total); },
                                  Qt::QueuedConnection);
    };
    // Copied so that the task does not touch the service, which may be gone before the work ends.
    auto ffmpeg = m_ffmpeg;
    return runWorkerTask<AudiobookExportResult>([title, author, step, folder, recordings, ffmpeg] {
        // Checked inside the task, so that this error reaches the future like the others.
        if (recordings.isEmpty())
            throw UserError(QStringLiteral("Es gibt keine Aufnahmen für das Hörbuch."));
        if (!QDir().mkpath(folder))
            throw UserError(QStringLiteral("Zielordner konnte nicht angelegt werden."), folder);
        const QDir dir(folder);
        const QString base = audiobookSlug(title);
        const int total = int(recordings.size());
        // Parallel to `recordings`: index i means the same recording in all three lists. The bytes
        // stay in memory because both the join and the numbered copies use them.
        QList<QByteArray> tracks;
        QStringList kinds;
        for (int i = 0; i < total; ++i) {
            step(AudiobookStep::read, i, total);
            tracks << readAudiobookTrack(recordings[i]);
            // An unrecognised kind becomes an empty text, which matches neither count below and so
            // rules out the in-process join.
            kinds << audioKind(tracks.last()).value_or(QString());
        }
        step(AudiobookStep::read, total, total);

        AudiobookExportResult result;
        result.folder = folder;
        result.recordings = total;

        // Route 1: one kind throughout, joined here.
        const bool allMp3 = kinds.count(QStringLiteral("mp3")) == total;
        const bool allWav = !allMp3 && kinds.count(QStringLiteral("wav")) == total;
        if (allMp3 || allWav) {
            step(AudiobookStep::join, 0, 1);
            try {
                // The tag goes in front of the audio data; a joined WAV gets none.
                const QByteArray joined = allMp3 ? id3Tag(title, author) + joinMp3(tracks, kGapSeconds)
                                                 : joinWav(tracks, kGapSeconds);
                const QString out = dir.filePath(base + (allMp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav")));
                // Only a join error is caught below. A failed write leaves the task, since the
                // other routes write to the same folder.
                writeAudiobookFile(out, joined);
                step(AudiobookStep::join, 1, 1);
                result.joinedFile = out;
                return result;
            } catch (const AudioJoinException&) {
                // Tracks of different rates or layouts: ffmpeg may still manage.
            }
        }

        // Route 2: ffmpeg mixes whatever it gets.
        const QString mp3 = dir.filePath(base + QStringLiteral(".mp3"));
        // Searched for only when the join did not settle the matter. The finder runs on the
        // worker, so it must not rely on the calling thread.
        if (const std::optional<QString> program = ffmpeg ? ffmpeg() : std::nullopt) {
            step(AudiobookStep::encode, 0, 1);
            QStringList inputs;
            // Absolute paths do not depend on the working directory of the process.
            for (const QString& r : recordings)
                inputs << QFileInfo(r).absoluteFilePath();
            if (runAudiobookFfmpeg(*program, ffmpegArgs(inputs, mp3, title, author)) && QFileInfo::exists(mp3)) {
                step(AudiobookStep::encode, 1, 1);
                result.joinedFile = mp3;
                return result;
            }
            // A failed run may leave a partial file that looks like the result.
            QFile::remove(mp3);
        }

        // Route 3: numbered copies and the scripts that join them later.
        QStringList numbered;
        // Two digits are a minimum: the first copy is "01", the hundredth "100". The scripts list
        // the names themselves, so their order does not depend on sorting.
        for (int i = 0; i < total; ++i) {
            const QString name = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')) +
                                 audiobookCopyExtension(recordings[i], kinds[i]);
            writeAudiobookFile(dir.filePath(name), tracks[i]);
            numbered << name;
        }
        // `joinedFile` stays empty on this route, which tells the caller that only copies and
        // scripts were written.
        writeAudiobookScripts(folder, numbered, base + QStringLiteral(".mp3"));
        return result;
    });
}
