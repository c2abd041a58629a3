#pragma once

#include "utils/cancelled.h"
#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

/// The frame size a film is made for.
enum class VideoFormat { original, widescreen, vertical, square };

/// Every format in the order the format question lists them.
QList<VideoFormat> videoFormats();
/// The German label of the format question.
QString videoFormatLabel(VideoFormat format);
/// Width × height in pixels; 0 × 0 for `original` (the frames keep the page size).
QSize videoFormatSize(VideoFormat format);

/// The stage a film export reports, in the order they come.
enum class FilmStage { raster, music, encode };

/// One progress report of a film export.
struct FilmProgress {
    FilmStage stage = FilmStage::raster;
    int done = 0;
    /// 0 when there is no total (encoding).
    int total = 0;
    /// Meaningful for `encode` only: zoom and cross-fades are being rendered.
    bool cinematic = false;
    bool operator==(const FilmProgress&) const = default;
};

/// What a film export left in its folder.
struct VideoExportResult {
    QString folder;
    int frames = 0;
    /// "film.mp4" was produced.
    bool encoded = false;
};

/// The inputs of one film export.
struct VideoExportRequest {
    /// Named in the read-me only.
    QString title;
    bool cinematic = false;
    VideoFormat format = VideoFormat::original;
    /// Asked before every frame and once after the last; true stops the export.
    std::function<bool()> isCancelled;
    /// Written as "musik.<musicExt>" and mixed in when not empty.
    std::optional<QByteArray> music;
    double secondsPerPage = 12;
    QString musicExt = QStringLiteral("wav");
    std::function<void(const FilmProgress&)> onProgress;
    QByteArray pdf;
    QString folder;
};

/// Turns a book PDF into a film: every page becomes a PNG frame on white
/// (150 dpi, one page at a time), music is laid under it, scripts and a German
/// read-me that build the film later are always written, and with ffmpeg
/// "film.mp4" is encoded as a slideshow or with zoom and cross-fades
/// (falling back to the slideshow). Runs on the calling thread's event loop;
/// flattening runs on workers and ffmpeg as its own process. Callbacks come
/// on the calling thread.
class VideoExportService {
public:
    /// `ffmpeg` finds the program (none: no encoder); empty: the system's.
    explicit VideoExportService(std::function<std::optional<QString>()> ffmpeg = {});

    /// True when ffmpeg is found.
    QFuture<bool> encoderAvailable() const;
    /// Errors (and `Cancelled`) reach the future.
    QFuture<VideoExportResult> exportFilm(const VideoExportRequest& request) const;

    /// The rasterising resolution.
    static constexpr double kDpi = 150;
    /// The music's volume under the pictures.
    static constexpr double kVolume = 0.35;

    /// The seconds a slideshow shows each page: clamped to 1 … 60, whole, halves up.
    static QString slideshowSeconds(double secondsPerPage);
    /// The picture filter of the slideshow.
    static QString slideshowFilter(VideoFormat format);
    /// The slideshow's ffmpeg arguments, run in the output folder.
    static QStringList slideshowArgs(const QString& seconds, const QString& filter,
                                     const std::optional<QString>& musicName, double volume);
    /// The arguments after "ffmpeg -y " in the scripts (one line, filter and volume quoted).
    static QString scriptArguments(const QString& seconds, const QString& filter,
                                   const std::optional<QString>& musicName, double volume);
    /// The cinematic ffmpeg arguments for `frames` pages of `seconds` each at
    /// `size` (already even); none when the size is below 2 × 2.
    static std::optional<QStringList> cinematicArgs(VideoFormat format, int frames, QSize firstFrame, double seconds,
                                                    double volume, const std::optional<QString>& musicName);
    /// The cross-fade of the cinematic film: 0.7 s, at most half a page.
    static double crossFadeSeconds(double seconds);

private:
    std::function<std::optional<QString>()> m_ffmpeg;
};
