#include "services/audio/app_audio_player.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cmath>

namespace {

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

QString mpvError(int status) { return QString::fromUtf8(mpv_error_string(status)); }

} // namespace

void AppAudioPlayer::setAudioOutput(const QString& ao) { audioOutputSetting() = ao; }
void AppAudioPlayer::setAssetRoot(const QString& folder) { assetRootSetting() = folder; }

QString AppAudioPlayer::assetPath(const QString& path)
{
    const QString root = assetRootSetting().isEmpty() ? QCoreApplication::applicationDirPath() : assetRootSetting();
    return QDir(root).filePath(QStringLiteral("assets/") + path);
}

AppAudioPlayer::AppAudioPlayer(QObject* parent) : QObject(parent)
{
    // libmpv refuses to start unless numbers are parsed the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("libmpv konnte nicht angelegt werden"));
    mpv_set_option_string(m_mpv, "vid", "no");
    mpv_set_option_string(m_mpv, "vo", "null");
    mpv_set_option_string(m_mpv, "terminal", "no");
    mpv_set_option_string(m_mpv, "config", "no");
    mpv_set_option_string(m_mpv, "idle", "yes");
    if (!audioOutputSetting().isEmpty())
        mpv_set_option_string(m_mpv, "ao", audioOutputSetting().toUtf8().constData());
    const int status = mpv_initialize(m_mpv);
    if (status < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw AudioPlayerException(QStringLiteral("libmpv startet nicht (%1)").arg(mpvError(status)));
    }
    mpv_observe_property(m_mpv, 1, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, 2, "duration", MPV_FORMAT_DOUBLE);
    // The callback runs on an mpv thread; it only queues a drain on ours.
    mpv_set_wakeup_callback(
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
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
}

void AppAudioPlayer::command(std::initializer_list<const char*> args)
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    std::vector<const char*> argv(args);
    argv.push_back(nullptr);
    const int status = mpv_command(m_mpv, argv.data());
    if (status < 0)
        throw AudioPlayerException(QStringLiteral("Wiedergabe fehlgeschlagen (%1)").arg(mpvError(status)));
}

void AppAudioPlayer::drainEvents()
{
    while (m_mpv) {
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_EOF)
                emit completed();
        } else if (event->event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto* prop = static_cast<mpv_event_property*>(event->data);
            if (prop->format != MPV_FORMAT_DOUBLE)
                continue;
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
        if (QFileInfo(path).size() == bytes.size() && existing.open(QIODevice::ReadOnly))
            same = existing.readAll() == bytes;
    }
    if (!same) {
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
    mpv_set_property_string(m_mpv, "pause", "yes");
}

void AppAudioPlayer::resume()
{
    if (!m_mpv)
        throw AudioPlayerException(QStringLiteral("Der Player ist bereits freigegeben"));
    mpv_set_property_string(m_mpv, "pause", "no");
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
    double v = backendVolume(std::isnan(volume) ? 0.0 : volume);
    const int status = mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &v);
    if (status < 0)
        throw AudioPlayerException(QStringLiteral("Lautstärke nicht gesetzt (%1)").arg(mpvError(status)));
}

void AppAudioPlayer::setLoopMode(AppAudioLoop mode)
{
    if (m_mpv)
        mpv_set_property_string(m_mpv, "loop-file", mode == AppAudioLoop::loop ? "inf" : "no");
}

bool AppAudioPlayer::isPlaying() const
{
    if (!m_mpv)
        return false;
    int idle = 1;
    int paused = 1;
    mpv_get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
    mpv_get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused);
    return !idle && !paused;
}
