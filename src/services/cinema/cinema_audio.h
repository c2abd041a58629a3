#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

/// One sound channel as the presentation uses it. Calls may throw; the
/// presentation guards every one of them.
class CinemaPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CinemaPlayer() override = default;

    virtual void setLooping(bool loop) = 0;
    /// 0 … 1, mapped by the player on a perceptual curve.
    virtual void setVolume(double volume) = 0;
    /// Sets the volume, then plays the application asset "assets/<path>".
    virtual void playAsset(const QString& path, double volume) = 0;
    virtual void playFile(const QString& path) = 0;
    virtual void playBytes(const QByteArray& wav, double volume) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPlaying() const = 0;
    /// Releases the channel; it is not used afterwards.
    virtual void dispose() {}

signals:
    void completed();
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
};

/// The presentation's five channels, each made on first use and kept for the
/// life of the process so that a later presentation reuses them, plus fresh
/// players for views with a sound of their own (the countdown).
class CinemaAudio {
public:
    virtual ~CinemaAudio() = default;
    virtual CinemaPlayer& pagePlayer() = 0;
    virtual CinemaPlayer& musicPlayer() = 0;
    virtual CinemaPlayer& ambiencePlayer() = 0;
    virtual CinemaPlayer& sfxPlayer() = 0;
    virtual CinemaPlayer& narrationPlayer() = 0;
    virtual std::unique_ptr<CinemaPlayer> makePlayer() = 0;

    /// The process-wide channels over the sound back end.
    static CinemaAudio& shared();
};

/// A channel over the application's audio player (libmpv).
std::unique_ptr<CinemaPlayer> makeAppCinemaPlayer();
