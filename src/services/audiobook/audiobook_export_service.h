#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

/// The stage an audiobook export reports, in the order they come.
enum class AudiobookStep { read, join, encode };

/// What an audiobook export wrote.
struct AudiobookExportResult {
    QString folder;
    /// The recordings handed in (joined or encoded) or copied.
    int recordings = 0;
    /// The one joined file; none when the recordings were copied with join scripts.
    std::optional<QString> joinedFile;
};

/// Writes an audiobook folder from narration files.
class AudiobookExporter {
public:
    using StepCallback = std::function<void(AudiobookStep step, int done, int total)>;
    virtual ~AudiobookExporter() = default;
    /// `onStep` is called on the thread that started the export. Errors reach
    /// the future. A joined MP3 carries `title` and `author` as its tags.
    virtual QFuture<AudiobookExportResult> exportBook(const QString& title, const QString& author, StepCallback onStep,
                                                      const QString& folder, const QStringList& recordings) = 0;
};

/// The lower-case slug of a title: runs of anything but a–z and 0–9 become
/// one "-", with none at either end; `fallback` when nothing is left.
QString titleSlug(const QString& title, const QString& fallback);
/// `titleSlug` with "hoerbuch" as the fallback: the base of the audiobook's files.
QString audiobookSlug(const QString& title);
/// The slug followed by "-hoerbuch": the folder an audiobook goes into.
QString audiobookFolderName(const QString& title);

/// The audiobook writer. Three routes, the first that works wins:
/// 1. recordings that are all MP3 (else all WAV) are joined in-process into
///    "<slug>.mp3" (".wav") with a short pause between them;
/// 2. an installed ffmpeg mixes them into "<slug>.mp3";
/// 3. they are copied as "01", "02", … (with their extension) next to the
///    scripts "hoerbuch_erstellen.bat" / ".sh" and "LIESMICH.txt", which build
///    the MP3 later.
/// Progress: (read, i, n) before recording i and (read, n, n) after the last;
/// route 1 (join, 0, 1), (join, 1, 1); route 2 (encode, 0, 1), (encode, 1, 1).
class AudiobookExportService : public AudiobookExporter {
public:
    /// `ffmpeg` finds the program (none: no encoding); empty: the system's.
    explicit AudiobookExportService(std::function<std::optional<QString>()> ffmpeg = {});
    QFuture<AudiobookExportResult> exportBook(const QString& title, const QString& author, StepCallback onStep,
                                              const QString& folder, const QStringList& recordings) override;

    /// The ffmpeg arguments that mix `inputs` (in order) to one mono 44.1 kHz
    /// MP3 at `output`, with the pause after every input but the last, and
    /// the title and artist tags when given (ID3v2.3).
    static QStringList ffmpegArgs(const QStringList& inputs, const QString& output, const QString& title = {},
                                  const QString& author = {});
    /// An ID3v2.3 tag with the title (TIT2) and artist (TPE1) frames that are
    /// not blank, in UTF-16; empty when both are blank.
    static QByteArray id3Tag(const QString& title, const QString& author);
    /// The command line of the join scripts: "ffmpeg" and `ffmpegArgs`, each
    /// argument with a blank, ";" or "[" in double quotes.
    static QString scriptCommand(const QStringList& inputs, const QString& output);

    /// The silence between two recordings of a joined file.
    static constexpr double kGapSeconds = 0.7;

private:
    std::function<std::optional<QString>()> m_ffmpeg;
};
