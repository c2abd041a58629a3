/*
 * Plays sound through libmpv, which is loaded at run time when the first player is constructed
 * rather than linked in. One process-wide load state holds the function table, and every player
 * then creates its own mpv core and calls it through that table. Playback from bytes or from an
 * asset ends in playFile, which sends a command to the core. In the other direction, mpv's wakeup
 * callback queues drainEvents on the player's thread, which turns core events into signals.
 * dispose ends both paths by clearing the core handle, after which most calls throw.
 */
#include "services/audio/app_audio_player.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include "services/audio/mpv_library.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <mutex>

// --- MpvLibrary ---------------------------------------------------------------

namespace {

struct MpvLoadState {
    std::once_flag once;
    MpvLibrary functions;
    bool ok = false;
    // Atomic because isLoaded reads it without going through the once flag; the other fields are
    // written inside the call_once that get() makes.
    std::atomic<bool> loaded{false};
    QString failure;
};

MpvLoadState& mpvLoadState()
{
    static MpvLoadState s;
    return s;
}

// Collects a missing name instead of stopping, so the failure text can list all absent functions
// at once.
template <class F>
bool mpvResolve(QLibrary& lib, const char* name, F& into, QStringList& missing)
{
    into = reinterpret_cast<F>(lib.resolve(name));
    if (!into)
        missing << QString::fromLatin1(name);
    return into != nullptr;
}

void loadMpv(MpvLoadState& s)
{
    // The API version the headers describe; the soname of that major version.
    QLibrary lib(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load()) {
        s.failure = QStringLiteral("libmpv nicht gefunden (%1)").arg(lib.errorString());
        return;
    }
    // Set before the functions are looked up: a library that lacks one of them still counts as
    // loaded, although get() returns null for it.
    s.loaded = true;
    MpvLibrary& f = s.functions;
    QStringList missing;
    mpvResolve(lib, "mpv_create", f.create, missing);
    mpvResolve(lib, "mpv_initialize", f.initialize, missing);
    mpvResolve(lib, "mpv_terminate_destroy", f.terminateDestroy, missing);
    mpvResolve(lib, "mpv_set_option_string", f.setOptionString, missing);
    mpvResolve(lib, "mpv_observe_property", f.observeProperty, missing);
    mpvResolve(lib, "mpv_set_wakeup_callback", f.setWakeupCallback, missing);
    mpvResolve(lib, "mpv_command", f.command, missing);
    mpvResolve(lib, "mpv_wait_event", f.waitEvent, missing);
    mpvResolve(lib, "mpv_set_property", f.setProperty, missing);
    mpvResolve(lib, "mpv_set_property_string", f.setPropertyString, missing);
    mpvResolve(lib, "mpv_get_property", f.getProperty, missing);
    mpvResolve(lib, "mpv_error_string", f.errorString, missing);
    if (!missing.isEmpty()) {
        s.failure = QStringLiteral("libmpv ohne %1").arg(missing.join(QStringLiteral(", ")));
        return;
    }
    // The library stays loaded for the rest of the process (QLibrary only
    // unloads on an explicit unload()).
    s.ok = true;
}

} // namespace

const MpvLibrary* MpvLibrary::get()
{
    MpvLoadState& s = mpvLoadState();
    // Concurrent first callers wait here until the load has finished. A failed load is not tried
    // again, since loadMpv returns normally and the flag counts as done.
    std::call_once(s.once, [&s] { loadMpv(s); });
    return s.ok ? &s.functions : nullptr;
}

// Calls get() first so that the load has run and the text is filled in; it stays empty after a
// successful load.
QString MpvLibrary::loadFailure()
{
    get();
    return mpvLoadState().failure;
}

bool MpvLibrary::isLoaded()
{
    return mpvLoadState().loaded.load();
}

// --- AppAudioPlayer ----------------------------------------------------------

namespace {

// Read in the constructor only, so a change does not reach players that already exist. There is no
// lock around it.
QString& audioOutputSetting()
{
    static QString ao;
    return ao;
}

QString& assetRootSetting()
{
    static QString root;
    return root;
}

/// The loaded library; only called once a player holds a core, which needs it.
const MpvLibrary& mpvApi() { return *MpvLibrary::get(); }

QString mpvError(int status) { return QString::fromUtf8(mpvApi().errorString(status)); }

} // namespace

void AppAudioPlayer::setAudioOutput(const QString& ao) { audioOutputSetting() = ao; }
void AppAudioPlayer::setAssetRoot(const QString& folder) { assetRootSetting() = folder; }

// The root is looked up on each call, so a new asset root applies from the next asset on. With
// root "/opt/app", the path "sfx/a.mp3" becomes "/opt/app/assets/sfx/a.mp3".
QString AppAudioPlayer::assetPath(const QString& path)
{
    const QString root = assetRootSetting().isEmpty() ? QCoreApplication::applicationDirPath() : assetRootSetting();
    return QDir(root).filePath(QStringLiteral("assets/") + path);
}

AppAudioPlayer::AppAudioPlayer(QObject* parent) : QObject(parent)
{
    // libmpv refuses to start unless numbers are parsed the C way.
    std::setlocale(LC_NUMERIC, "C");
    // The first sound of the process loads the library.
    if (!MpvLibrary::get())
        throw AudioPlayerException(QStringLiteral("Audio nicht verfügbar: ") + MpvLibrary::loadFailure());
    m_mpv = mpvApi().create();
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("libmpv konnte nicht angelegt werden"));
    // These options go in before initialize: no video, no terminal use and no user configuration.
    // "idle" keeps the core alive while nothing is loaded, so it can wait for the first file and
    // outlast each one.
    mpvApi().setOptionString(m_mpv, "vid", "no");
    mpvApi().setOptionString(m_mpv, "vo", "null");
    mpvApi().setOptionString(m_mpv, "terminal", "no");
    mpvApi().setOptionString(m_mpv, "config", "no");
    mpvApi().setOptionString(m_mpv, "idle", "yes");
    if (!audioOutputSetting().isEmpty())
        mpvApi().setOptionString(m_mpv, "ao", audioOutputSetting().toUtf8().constData());
    const int status = mpvApi().initialize(m_mpv);
    if (status < 0) {
        // A constructor that throws never reaches the destructor, so the core has to be released
        // here.
        mpvApi().terminateDestroy(m_mpv);
        m_mpv = nullptr;
        throw AudioPlayerException(QStringLiteral("libmpv startet nicht (%1)").arg(mpvError(status)));
    }
    // The ids 1 and 2 come back as reply_userdata, which is how drainEvents tells position from
    // duration.
    mpvApi().observeProperty(m_mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    mpvApi().observeProperty(m_mpv, 2, "duration", MPV_FORMAT_DOUBLE);
    // The callback runs on an mpv thread; it only queues a drain on ours.
    mpvApi().setWakeupCallback(
        m_mpv,
        [](void* ctx) {
            QMetaObject::invokeMethod(static_cast<AppAudioPlayer*>(ctx), &AppAudioPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    setLoopMode(AppAudioLoop::off);
}

AppAudioPlayer::~AppAudioPlayer() { dispose(); }

void AppAudioPlayer::dispose()
{
    if (!m_mpv)
        return;
    // The callback holds a raw pointer to this player, so it is removed before the core goes. A
    // drain that was already queued finds m_mpv null and does nothing. A second dispose returns
    // early.
    mpvApi().setWakeupCallback(m_mpv, nullptr, nullptr);
    mpvApi().terminateDestroy(m_mpv);
    m_mpv = nullptr;
}

void AppAudioPlayer::command(std::initializer_list<const char*> args)
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    std::vector<const char*> argv(args);
    // mpv_command reads the arguments up to a null pointer, so the list must end with one.
    argv.push_back(nullptr);
    const int status = mpvApi().command(m_mpv, argv.data());
    if (status < 0)
        throw AudioPlayerException(QStringLiteral("Wiedergabe fehlgeschlagen (%1)").arg(mpvError(status)));
}

// One wakeup can stand for several events, so the queue is read until it is empty. The handle is
// tested again each round because a slot connected to a signal may have called dispose.
void AppAudioPlayer::drainEvents()
{
    while (m_mpv) {
        // A timeout of 0 returns at once, which keeps the thread from blocking.
        mpv_event* event = mpvApi().waitEvent(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            // Stopping or replacing a file also ends it, but with another reason, so only playing
            // to the end emits completed.
            if (end->reason == MPV_END_FILE_REASON_EOF)
                emit completed();
        } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto* prop = static_cast<mpv_event_property*>(event->data);
            // A property without a value, such as the duration when no file is loaded, arrives in
            // another format and its data must not be read as a double.
            if (prop->format != MPV_FORMAT_DOUBLE)
                continue;
            // mpv reports seconds: 1.25 becomes 1250 ms.
            const auto ms = qint64(std::llround(*static_cast<double*>(prop->data) * 1000));
            if (event->reply_userdata == 1)
                emit positionChanged(ms);
            else if (event->reply_userdata == 2)
                emit durationChanged(ms);
        }
    }
}

void AppAudioPlayer::playFile(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    command({"loadfile", local.constData(), "replace"});
    // The pause property outlives the file, so without this a file loaded after pause() would stay
    // silent.
    resume();
}

void AppAudioPlayer::playAsset(const QString& path, double volume)
{
    setVolume(volume);
    playFile(assetPath(path));
}

QString AppAudioPlayer::clipFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".cache/bilvaro"));
    return QDir(base).filePath(QStringLiteral("audio"));
}

void AppAudioPlayer::playBytes(const QByteArray& bytes, double volume)
{
    setVolume(volume);
    // A folder only this user can enter, and a name from the content: two
    // players never write each other's clip and nobody can plant the file.
    const QString folder = clipFolder();
    if (!QDir().mkpath(folder))
        throw AudioPlayerException(QStringLiteral("Ordner für Tondateien fehlt: %1").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = QStringLiteral("clip_%1.wav")
                             .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    const QString path = QDir(folder).filePath(name);
    bool same = false;
    {
        QFile existing(path);
        // Comparing sizes first avoids reading a file that cannot match. A missing file has size
        // 0, so empty bytes pass that test, but the open then fails and the clip is written.
        if (QFileInfo(path).size() == bytes.size() && existing.open(QIODevice::ReadOnly))
            same = existing.readAll() == bytes;
    }
    if (!same) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves no half-written clip under the final name.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AudioPlayerException(QStringLiteral("Tondatei konnte nicht geschrieben werden: %1").arg(file.errorString()));
    }
    m_lastClip = path;
    playFile(path);
}

void AppAudioPlayer::pause()
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    mpvApi().setPropertyString(m_mpv, "pause", "yes");
}

void AppAudioPlayer::resume()
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    mpvApi().setPropertyString(m_mpv, "pause", "no");
}

void AppAudioPlayer::stop() { command({"stop"}); }

double AppAudioPlayer::backendVolume(double volume)
{
    return 100.0 * std::cbrt(std::clamp(volume, 0.0, 1.0));
}

void AppAudioPlayer::setVolume(double volume)
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    // NaN would pass through the clamp unchanged, so it is turned into silence first.
    double v = backendVolume(std::isnan(volume) ? 0.0 : volume);
    const int status = mpvApi().setProperty(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
    if (status < 0)
        throw AudioPlayerException(QStringLiteral("Lautstärke nicht gesetzt (%1)").arg(mpvError(status)));
}

// Does nothing on a disposed player, where the other setters throw.
void AppAudioPlayer::setLoopMode(AppAudioLoop mode)
{
    if (m_mpv)
        mpvApi().setPropertyString(m_mpv, "loop-file", mode == AppAudioLoop::loop ? "inf" : "no");
}

bool AppAudioPlayer::isPlaying() const
{
    if (!m_mpv)
        return false;
    // Both start as 1, so a property that cannot be read counts as not playing.
    int idle = 1;
    int paused = 1;
    mpvApi().getProperty(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
    mpvApi().getProperty(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
    return !idle && !paused;
}

#include "moc_app_audio_player.cpp"
