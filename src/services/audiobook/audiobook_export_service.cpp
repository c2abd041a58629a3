#include "services/audiobook/audiobook_export_service.h"

#include "utils/audio_join.h"
#include "utils/ffmpeg_locator.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(QStringLiteral("Datei konnte nicht geschrieben werden: ") + QFileInfo(path).fileName(),
                        file.errorString());
}

/// The ffmpeg arguments that join `inputs` (in order) into `output`.
QStringList audiobookFfmpegArgs(const QStringList& inputs, const QString& output)
{
    QStringList args{QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    QString graph;
    for (int i = 0; i < inputs.size(); ++i) {
        args << QStringLiteral("-i") << inputs[i];
        graph += QStringLiteral("[%1:a]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(inputs.size());
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[out]")
         << QStringLiteral("-codec:a") << QStringLiteral("libmp3lame") << QStringLiteral("-q:a") << QStringLiteral("2")
         << output;
    return args;
}

bool runAudiobookFfmpeg(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// The scripts that join the numbered copies later: every file name in them
/// is one the export itself chose (digits, slug and extension).
void writeAudiobookScripts(const QString& folder, const QStringList& numbered, const QString& slug)
{
    QStringList inputs;
    QString graph;
    for (int i = 0; i < numbered.size(); ++i) {
        inputs << QStringLiteral("-i \"%1\"").arg(numbered[i]);
        graph += QStringLiteral("[%1:a]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(numbered.size());
    const QString command = QStringLiteral("ffmpeg -y %1 -filter_complex \"%2\" -map \"[out]\" -codec:a libmp3lame -q:a 2 \"%3.mp3\"")
                                .arg(inputs.join(QLatin1Char(' ')), graph, slug);
    writeAudiobookFile(folder + QStringLiteral("/hoerbuch_erstellen.sh"),
                       (QStringLiteral("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n") + command + QLatin1Char('\n')).toUtf8());
    QFile::setPermissions(folder + QStringLiteral("/hoerbuch_erstellen.sh"),
                          QFile::permissions(folder + QStringLiteral("/hoerbuch_erstellen.sh")) | QFileDevice::ExeOwner |
                              QFileDevice::ExeUser);
    writeAudiobookFile(folder + QStringLiteral("/hoerbuch_erstellen.bat"),
                       (QStringLiteral("@echo off\r\ncd /d \"%~dp0\"\r\n") + command + QStringLiteral("\r\npause\r\n")).toUtf8());
}

} // namespace

QString audiobookSlug(const QString& title)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    QString slug = title.trimmed().toLower();
    slug.replace(other, QStringLiteral("-"));
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("hoerbuch") : slug;
}

QString audiobookFolderName(const QString& title)
{
    return audiobookSlug(title) + QStringLiteral("-hoerbuch");
}

AudiobookExportService::AudiobookExportService(std::function<std::optional<QString>()> ffmpeg)
    : m_ffmpeg(ffmpeg ? std::move(ffmpeg) : std::function<std::optional<QString>()>([] { return findFfmpeg(); }))
{
}

QFuture<AudiobookExportResult> AudiobookExportService::exportBook(const QString& title, StepCallback onStep,
                                                                  const QString& folder, const QStringList& recordings)
{
    auto ffmpeg = m_ffmpeg;
    return runWorkerTask<AudiobookExportResult>([title, onStep, folder, recordings, ffmpeg] {
        const auto step = [&onStep](AudiobookStep s, int done, int total) {
            if (onStep)
                onStep(s, done, total);
        };
        if (!QDir().mkpath(folder))
            throw UserError(QStringLiteral("Zielordner konnte nicht angelegt werden."), folder);
        const QString slug = audiobookSlug(title);
        const int total = int(recordings.size());
        QList<QByteArray> tracks;
        QStringList kinds;
        for (int i = 0; i < total; ++i) {
            step(AudiobookStep::read, i + 1, total);
            tracks << readAudiobookTrack(recordings[i]);
            kinds << audioKind(tracks.last()).value_or(QString());
        }
        AudiobookExportResult result;
        result.folder = folder;
        result.recordings = total;
        const bool allMp3 = !kinds.isEmpty() && kinds.count(QStringLiteral("mp3")) == total;
        const bool allWav = !kinds.isEmpty() && kinds.count(QStringLiteral("wav")) == total;
        if (allMp3 || allWav) {
            step(AudiobookStep::join, total, total);
            try {
                const QByteArray joined = allMp3 ? joinMp3(tracks, kGapSeconds) : joinWav(tracks, kGapSeconds);
                const QString out = QDir(folder).filePath(slug + (allMp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav")));
                writeAudiobookFile(out, joined);
                result.joinedFile = out;
                return result;
            } catch (const AudioJoinException&) {
                // Tracks of different rates or layouts: ffmpeg may still manage.
            }
        }
        if (const std::optional<QString> program = ffmpeg ? ffmpeg() : std::nullopt) {
            step(AudiobookStep::encode, 0, total);
            const QString out = QDir(folder).filePath(slug + QStringLiteral(".mp3"));
            if (runAudiobookFfmpeg(*program, audiobookFfmpegArgs(recordings, out)) && QFileInfo::exists(out)) {
                result.joinedFile = out;
                return result;
            }
        }
        QStringList numbered;
        for (int i = 0; i < total; ++i) {
            QString ext = QFileInfo(recordings[i]).suffix().toLower();
            if (ext.isEmpty() || ext.contains(QRegularExpression(QStringLiteral("[^a-z0-9]"))))
                ext = kinds[i].isEmpty() ? QStringLiteral("bin") : kinds[i];
            const QString name = QStringLiteral("%1.%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(ext);
            writeAudiobookFile(QDir(folder).filePath(name), tracks[i]);
            numbered << name;
        }
        writeAudiobookScripts(folder, numbered, slug);
        return result;
    });
}
