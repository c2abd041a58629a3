#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// The stage an audiobook export reports.
enum class AudiobookStep { read, join, encode };

/// What an audiobook export wrote.
struct AudiobookExportResult {
    QString folder;
    int recordings = 0;
    /// The one joined file; none when the recordings were copied with join scripts.
    std::optional<QString> joinedFile;
};

/// Writes an audiobook folder from narration files.
class AudiobookExporter {
public:
    using StepCallback = std::function<void(AudiobookStep step, int done, int total)>;
    virtual ~AudiobookExporter() = default;
    /// `onStep` is called on the worker thread. Errors reach the future.
    virtual QFuture<AudiobookExportResult> exportBook(const QString& title, StepCallback onStep, const QString& folder,
                                                      const QStringList& recordings) = 0;
};

/// The lower-case slug of a title: runs of anything but a–z and 0–9 become
/// one "-", with none at either end; "hoerbuch" when nothing is left.
QString audiobookSlug(const QString& title);
/// The slug followed by "-hoerbuch": the folder an audiobook goes into.
QString audiobookFolderName(const QString& title);

/// The audiobook writer: creates the folder; joins recordings that are all
/// MP3 (or all WAV) into "<slug>.mp3" (".wav"); otherwise, or when joining
/// fails, encodes them with ffmpeg into "<slug>.mp3" when ffmpeg is found;
/// otherwise copies them as numbered files (01, 02, … with their extension)
/// and writes the join scripts "hoerbuch_erstellen.bat" and ".sh".
class AudiobookExportService : public AudiobookExporter {
public:
    /// `ffmpeg` finds the program (none: no encoding); empty: the system's.
    explicit AudiobookExportService(std::function<std::optional<QString>()> ffmpeg = {});
    QFuture<AudiobookExportResult> exportBook(const QString& title, StepCallback onStep, const QString& folder,
                                              const QStringList& recordings) override;

    /// The silence between two recordings of a joined file.
    static constexpr double kGapSeconds = 1.0;

private:
    std::function<std::optional<QString>()> m_ffmpeg;
};
