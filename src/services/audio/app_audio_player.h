#pragma once

#include "utils/user_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <stdexcept>

struct mpv_handle;

/// Whether a player repeats its current track.
enum class AppAudioLoop { off, loop };

/// A failure of the sound back end or of writing a clip to disk.
class AudioPlayerException : public UserError {
public:
    explicit AudioPlayerException(const QString& message) : UserError(message) {}
};

/// One sound channel over its own libmpv core (so players never share a
/// playlist). Events of the core reach the UI thread through its wakeup
/// callback and come out as the signals below.
class AppAudioPlayer : public QObject {
    Q_OBJECT
public:
    explicit AppAudioPlayer(QObject* parent = nullptr);
    ~AppAudioPlayer() override;

    /// The audio output of new players ("null" in tests); empty for mpv's choice.
    static void setAudioOutput(const QString& ao);
    /// Folder that holds the installed "assets" folder (defaults to the program's folder).
    static void setAssetRoot(const QString& folder);
    static QString assetPath(const QString& path);
    /// Private folder of the clips written by playBytes.
    static QString clipFolder();

    /// Throw AudioPlayerException when the back end refuses.
    void playFile(const QString& path);
    void playAsset(const QString& path, double volume);
    /// Writes the clip to a file named after its content and plays that.
    void playBytes(const QByteArray& bytes, double volume);
    void pause();
    void resume();
    void stop();
    /// `volume` 0 … 1 (clamped); the back end gets 100·v^(1/3).
    void setVolume(double volume);
    void setLoopMode(AppAudioLoop mode);
    bool isPlaying() const;
    /// The path playBytes last played.
    QString lastClipPath() const { return m_lastClip; }
    /// Back end volume for `volume` (0 … 100).
    static double backendVolume(double volume);

    /// Releases the core; the player must not be used afterwards.
    void dispose();

signals:
    void completed();
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);

private:
    void command(std::initializer_list<const char*> args);
    void drainEvents();
    mpv_handle* m_mpv = nullptr;
    QString m_lastClip;
};
