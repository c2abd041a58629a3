/*
 * Finds an ffmpeg program by running candidates until one answers. The search takes its
 * environment lookup and its probe from FfmpegSearch, so both can be replaced; findFfmpeg uses the
 * real ones and keeps the outcome for the process.
 */
#include "utils/ffmpeg_locator.h"

#include <QDir>
#include <QMutex>
#include <QProcess>

namespace {

// A candidate that hangs must not stall the export for long.
constexpr int kProbeTimeoutMs = 10000;

bool ffmpegRuns(const QString& program)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("-version")});
    if (!process.waitForStarted(kProbeTimeoutMs))
        return false;
    if (!process.waitForFinished(kProbeTimeoutMs)) {
        // Ends the hanging process and gives it up to a second to go before the QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

FfmpegSearch FfmpegSearch::system()
{
    return {[](const char* name) { return qEnvironmentVariable(name); }, ffmpegRuns};
}

QStringList ffmpegCandidates(const FfmpegSearch& search)
{
    // The bare name leaves the lookup to the system's search path and is tried first.
    QStringList out{QStringLiteral("ffmpeg")};
    for (const char* var : {"FFMPEG", "FFMPEG_PATH", "FFMPEG_HOME"}) {
        const QString value = search.env(var).trimmed();
        if (value.isEmpty())
            continue;
        // The variable may name the program itself, its folder or an installation root with a bin
        // folder.
        out << value << QDir(value).filePath(QStringLiteral("ffmpeg"))
            << QDir(value).filePath(QStringLiteral("bin/ffmpeg"));
    }
    return out;
}

std::optional<QString> locateFfmpeg(const FfmpegSearch& search)
{
    for (const QString& candidate : ffmpegCandidates(search))
        if (search.works(candidate))
            return candidate;
    return std::nullopt;
}

std::optional<QString> findFfmpeg()
{
    // The lock is held during the search, so concurrent callers wait for one result. A failed
    // search is remembered too.
    static QMutex mutex;
    static bool searched = false;
    static std::optional<QString> found;
    QMutexLocker lock(&mutex);
    if (!searched) {
        found = locateFfmpeg(FfmpegSearch::system());
        searched = true;
    }
    return found;
}
