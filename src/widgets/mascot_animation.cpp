/*
 * Plays frame animations whose description and pictures are read on a worker thread. The library
 * keeps one future per name; a widget watches that future and hands the finished result to
 * apply(), which takes over the frames and starts the timer, or marks a failure. From then on
 * tick() moves the frame index and paintEvent() draws the picture it points to. Changing the name
 * stops the timer and starts the same path again, while the old frames stay until the new result
 * arrives.
 */
#include "widgets/mascot_animation.h"

#include "utils/timer_source.h"
#include "utils/worker_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutexLocker>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString kMascotAnimFolder = QStringLiteral("assets/pum/anim/");

/// A "frames" entry as text: strings stand as they are, whole numbers without a fraction.
QString mascotFrameEntryText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The entry 3 gives "3" and 2.5 gives "2.5". The size check comes before the conversion,
        // because a number beyond the range of qint64 has no defined result.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<MascotFrameSet> readMascotAnimation(const MascotAnimationLibrary::Loader& loader,
                                                       const QString& name)
{
    // For the name "warten" the description is asked for as "assets/pum/anim/warten/frames.json".
    const QString folder = kMascotAnimFolder + name;
    const std::optional<QByteArray> json = loader(folder + QStringLiteral("/frames.json"));
    if (!json)
        return std::nullopt;
    std::optional<MascotFrameSet> frameSet = parseMascotFrameSet(*json, folder);
    if (!frameSet)
        return std::nullopt;
    // Decoded here, off the UI thread, so that no frame waits for its picture.
    for (const QString& path : frameSet->frames) {
        const std::optional<QByteArray> bytes = loader(path);
        // An unreadable picture still takes its place as a null image, so that images and frames
        // keep the same length and order.
        frameSet->images.append(bytes ? QImage::fromData(*bytes) : QImage());
    }
    return frameSet;
}

} // namespace

// A missing or null "frames" is accepted and gives an empty set, which MascotAnimation::apply()
// then treats as a failure. A missing or null "fps" keeps the default of 5.
std::optional<MascotFrameSet> parseMascotFrameSet(const QByteArray& json, const QString& folder)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    MascotFrameSet frameSet;
    const QJsonValue frames = o.value(QStringLiteral("frames"));
    if (frames.isArray()) {
        for (const QJsonValue& entry : frames.toArray())
            frameSet.frames.append(folder + QLatin1Char('/') + mascotFrameEntryText(entry));
    } else if (!frames.isUndefined() && !frames.isNull()) {
        return std::nullopt;
    }
    // 12.9 becomes 12, 0 becomes 1 and 100 becomes 30. The lower bound also keeps the division in
    // apply() away from zero.
    const QJsonValue fps = o.value(QStringLiteral("fps"));
    if (fps.isDouble()) {
        // Clamped before the conversion, so that huge values stay defined.
        frameSet.fps = int(std::clamp(std::trunc(fps.toDouble()), 1.0, 30.0));
    } else if (!fps.isUndefined() && !fps.isNull()) {
        return std::nullopt;
    }
    // Only the JSON value false plays a loop; any other value, the text "false" too, plays to and fro.
    const QJsonValue pingpong = o.value(QStringLiteral("pingpong"));
    frameSet.pingpong = !(pingpong.isBool() && !pingpong.toBool());
    return frameSet;
}

MascotAnimationLibrary::MascotAnimationLibrary(Loader loader)
    : m_loader(std::move(loader))
{
}

MascotAnimationLibrary& MascotAnimationLibrary::shared()
{
    static MascotAnimationLibrary library(&MascotAnimationLibrary::readBesideProgram);
    return library;
}

namespace {

// Kept inside a function so that the string is constructed on first use, whatever the order in
// which other static objects are set up.
QString& mascotAssetRoot()
{
    static QString root;
    return root;
}

} // namespace

// Belongs before the first read: the worker threads look at this string without a lock, and names
// already asked for keep their stored result.
void MascotAnimationLibrary::setAssetRoot(const QString& folder)
{
    mascotAssetRoot() = folder;
}

std::optional<QByteArray> MascotAnimationLibrary::readBesideProgram(const QString& assetPath)
{
    const QString root = mascotAssetRoot().isEmpty() ? QCoreApplication::applicationDirPath() : mascotAssetRoot();
    QFile file(QDir(root).filePath(assetPath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Lookup and insertion happen under one lock, so two callers asking for the same new name cannot
// both start a read. The task gets its own copies of the loader and the name and does not need the
// lock while it reads.
QFuture<std::optional<MascotFrameSet>> MascotAnimationLibrary::frameSet(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_frameSets.find(name);
    if (it == m_frameSets.end())
        it = m_frameSets.insert(name, runWorkerTask([loader = m_loader, name] {
                             return readMascotAnimation(loader, name);
                         }));
    return it.value();
}

MascotAnimation::MascotAnimation(const QString& name, double size, QWidget* fallback, QWidget* parent,
                                 TimerSource* timers, MascotAnimationLibrary* library)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_fallback(fallback)
    , m_timers(timers ? *timers : TimerSource::system())
    , m_library(library ? *library : MascotAnimationLibrary::shared())
{
    // Rounded up so that a fractional size still fits: 47.5 gives a widget of 48 by 48.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_fallback) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_fallback, 0, Qt::AlignCenter);
    }
    load();
}

// Defined here because the header only declares Timer, and destroying the unique_ptr needs the
// complete type.
MascotAnimation::~MascotAnimation() = default;

QSize MascotAnimation::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void MascotAnimation::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    // The timer goes while the old frames stay, so the index reset below shows their first
    // picture, standing still, until apply() replaces them.
    m_timer.reset();
    m_tickMs = 0;
    m_index = 0;
    m_step = 1;
    update();
    load();
}

bool MascotAnimation::isLoading() const
{
    return m_watcher != nullptr;
}

void MascotAnimation::load()
{
    // A read still pending for the previous name must not land on this one.
    delete m_watcher;
    m_watcher = nullptr;
    const QFuture<std::optional<MascotFrameSet>> future = m_library.frameSet(m_name);
    auto* watcher = new QFutureWatcher<std::optional<MascotFrameSet>>(this);
    m_watcher = watcher;
    // Connected before setFuture(), so that the signal cannot be missed. For a future that has
    // already finished, the signal still arrives through the event loop, and isLoading() stays
    // true until then.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const std::optional<MascotFrameSet> frameSet = watcher->future().result();
        // Deleted later because the watcher is still emitting the signal that runs this function.
        watcher->deleteLater();
        if (m_watcher == watcher)
            m_watcher = nullptr;
        apply(frameSet);
    });
    watcher->setFuture(future);
    updateFallback();
}

void MascotAnimation::apply(const std::optional<MascotFrameSet>& frameSet)
{
    if (frameSet && !frameSet->frames.isEmpty()) {
        m_frames = frameSet->images;
        m_fps = frameSet->fps;
        m_pingpong = frameSet->pingpong;
        m_failed = false;
        m_index = std::clamp(m_index, 0, int(m_frames.size()) - 1);
        // Otherwise an undecodable first frame would leave a picture of the previous animation on
        // screen.
        m_lastShown = QImage();
        // Whole milliseconds: 5 frames per second give 200, and 30 give 33.
        m_tickMs = 1000 / m_fps;
        m_timer = m_timers.start(std::chrono::milliseconds(m_tickMs), true, [this] { tick(); });
    } else {
        // The old frames are not cleared, but the flag alone makes showsFallback() true, so they
        // are no longer drawn.
        m_failed = true;
    }
    updateFallback();
    update();
}

// To and fro, four frames run 0 1 2 3 2 1 0 1, with neither end shown twice in a row; as a loop
// they run 0 1 2 3 0.
void MascotAnimation::tick()
{
    const int n = int(m_frames.size());
    // With a single frame, turning round would step to index -1.
    if (n < 2)
        return;
    if (m_pingpong) {
        if (m_index + m_step < 0 || m_index + m_step > n - 1)
            m_step = -m_step;
        m_index += m_step;
    } else {
        m_index = (m_index + 1) % n;
    }
    update();
}

void MascotAnimation::updateFallback()
{
    if (m_fallback)
        m_fallback->setVisible(showsFallback());
}

void MascotAnimation::paintEvent(QPaintEvent*)
{
    if (showsFallback())
        return;
    // The index is valid here: showsFallback() has ruled out an empty list, and apply() and tick()
    // keep the index within it.
    const QImage& frame = m_frames.at(m_index);
    // A frame that could not be decoded leaves the one before it on screen.
    if (!frame.isNull())
        m_lastShown = frame;
    if (m_lastShown.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the picture into the square with its proportions kept: 200 by 100 in a size of 48 is
    // drawn 48 by 24, starting 12 from the top.
    const QSizeF s = QSizeF(m_lastShown.size()).scaled(QSizeF(m_size, m_size), Qt::KeepAspectRatio);
    p.drawImage(QRectF((m_size - s.width()) / 2, (m_size - s.height()) / 2, s.width(), s.height()), m_lastShown);
}

#include "moc_mascot_animation.cpp"
