#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Timer;
class TimerSource;
template <typename T> class QFutureWatcher;

/// One frame animation as its "frames.json" describes it, with the frame
/// pictures already decoded (a frame that cannot be decoded stays a null image).
struct MascotFrameSet {
    /// Frame paths in playing order, each inside the animation's folder.
    QStringList frames;
    QList<QImage> images;
    int fps = 5;
    bool pingpong = true;
};

/// Reads a "frames.json" text of the animation folder `folder` (no trailing
/// slash); none when the text is not a JSON object, "frames" is not an array or
/// "fps" is not a number. The fps is cut towards zero and kept within 1..30.
std::optional<MascotFrameSet> parseMascotFrameSet(const QByteArray& json, const QString& folder);

/// The frame animations of the whole program: each name is read once, the
/// read is shared by every view that asks while it is pending, and its result
/// (a failure too) is kept for the rest of the run.
class MascotAnimationLibrary {
public:
    /// Bytes of an asset path such as "assets/pum/anim/warten/frames.json", or
    /// none; called on a worker thread.
    using Loader = std::function<std::optional<QByteArray>(const QString& assetPath)>;

    explicit MascotAnimationLibrary(Loader loader);
    /// The program's library, reading the frame sets the build draws into the
    /// folder "assets" beside the program.
    static MascotAnimationLibrary& shared();
    /// Reads an asset path such as "assets/pum/anim/…" below the program's folder.
    static std::optional<QByteArray> readBesideProgram(const QString& assetPath);
    /// Folder that holds the installed "assets" folder instead of the
    /// program's own folder (a program run from elsewhere than its install).
    static void setAssetRoot(const QString& folder);

    /// The pending or finished read of `name`; the first ask starts it.
    QFuture<std::optional<MascotFrameSet>> frameSet(const QString& name);

private:
    Loader m_loader;
    QMutex m_mutex;
    QHash<QString, QFuture<std::optional<MascotFrameSet>>> m_frameSets;
};

/// A `size` × `size` frame-by-frame animation of the mascot read from
/// "assets/pum/anim/<name>/"; shows `fallback` (or nothing) while there are no
/// frames to show.
class MascotAnimation : public QWidget {
    Q_OBJECT
public:
    MascotAnimation(const QString& name, double size, QWidget* fallback = nullptr, QWidget* parent = nullptr,
                    TimerSource* timers = nullptr, MascotAnimationLibrary* library = nullptr);
    ~MascotAnimation() override;

    QString name() const { return m_name; }
    /// Switches to another animation; the first frame of the current one stays
    /// until the new one is read.
    void setName(const QString& name);

    int frameIndex() const { return m_index; }
    int frameCount() const { return int(m_frames.size()); }
    bool isFailed() const { return m_failed; }
    /// Whether a read is still under way.
    bool isLoading() const;
    /// Milliseconds between frames, or 0 while no frame timer runs.
    int tickInterval() const { return m_tickMs; }
    bool pingpong() const { return m_pingpong; }
    bool showsFallback() const { return m_failed || m_frames.isEmpty(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void apply(const std::optional<MascotFrameSet>& frameSet);
    void tick();
    void updateFallback();

    QString m_name;
    double m_size;
    QWidget* m_fallback;
    TimerSource& m_timers;
    MascotAnimationLibrary& m_library;
    QFutureWatcher<std::optional<MascotFrameSet>>* m_watcher = nullptr;
    QList<QImage> m_frames;
    QImage m_lastShown;
    int m_fps = 5;
    bool m_pingpong = true;
    int m_index = 0;
    int m_step = 1;
    int m_tickMs = 0;
    bool m_failed = false;
    std::unique_ptr<Timer> m_timer;
};
