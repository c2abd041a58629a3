/*
 * Fakes for the sound channels, the recorder and the wake lock that work without any device. They
 * turn calls into log lines, counters and flags that a test reads directly, and switches such as
 * `failPlays` make chosen calls fail. Players made on request belong to the caller, while the fake
 * audio keeps a plain pointer to the newest one and counts disposals through a callback.
 */
#pragma once

#include "screens/cinema/cinema_session.h"
#include "services/cinema/cinema_synth.h"

#include <QFile>
#include <QStringList>
#include <stdexcept>

/// A channel that logs its calls ("stop", "volume 0.25", "file /p", ...).
class FakeCinemaPlayer final : public CinemaPlayer {
public:
    // Sets the flag without a log entry, so tests check `looping` itself.
    void setLooping(bool loop) override { looping = loop; }
    void setVolume(double v) override
    {
        volume = v;
        log << QStringLiteral("volume %1").arg(v);
    }
    void playAsset(const QString& path, double v) override
    {
        // Comes first, so a refused play changes neither the state nor the log.
        failIfAsked();
        volume = v;
        playing = true;
        log << QStringLiteral("asset %1 %2").arg(path).arg(v);
    }
    void playFile(const QString& path) override
    {
        failIfAsked();
        playing = true;
        log << QStringLiteral("file ") + path;
    }
    // The log holds size and volume, not content: 15920 bytes at volume 1 give "bytes 15920 1".
    // The data itself is kept in `lastBytes`.
    void playBytes(const QByteArray& wav, double v) override
    {
        failIfAsked();
        volume = v;
        playing = true;
        lastBytes = wav;
        log << QStringLiteral("bytes %1 %2").arg(wav.size()).arg(v);
    }
    void stop() override
    {
        playing = false;
        log << QStringLiteral("stop");
    }
    void pause() override
    {
        playing = false;
        log << QStringLiteral("pause");
    }
    // The call is logged even when `resumeWorks` is false; `playing` then keeps its value, like a
    // channel that ignores the request.
    void resume() override
    {
        log << QStringLiteral("resume");
        if (resumeWorks)
            playing = true;
    }
    bool isPlaying() const override { return playing; }
    void dispose() override
    {
        log << QStringLiteral("dispose");
        if (onDispose)
            onDispose();
    }

    /// Plays the clip out: duration, then the end.
    void finish(qint64 durationMs = 1000)
    {
        emit durationChanged(durationMs);
        emit positionChanged(durationMs);
        // Cleared before `completed` is sent, because a listener may start the next clip right
        // there and its `playing = true` must survive.
        playing = false;
        emit completed();
    }
    // Counts log lines by their beginning, so "bytes" matches every such clip, while adding a size
    // narrows it down.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : log)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QStringList log;
    bool looping = false;
    bool playing = false;
    bool resumeWorks = true;
    bool failPlays = false;
    double volume = 1;
    QByteArray lastBytes;
    std::function<void()> onDispose;

private:
    void failIfAsked()
    {
        if (failPlays)
            throw std::runtime_error("cannot play");
    }
};

class FakeCinemaAudio final : public CinemaAudio {
public:
    CinemaPlayer& pagePlayer() override { return page; }
    CinemaPlayer& musicPlayer() override { return music; }
    CinemaPlayer& ambiencePlayer() override { return ambience; }
    CinemaPlayer& sfxPlayer() override { return sfx; }
    CinemaPlayer& narrationPlayer() override { return narration; }
    // The callback refers to this audio object, so it must still exist when the player is disposed
    // of.
    std::unique_ptr<CinemaPlayer> makePlayer() override
    {
        ++made;
        auto player = std::make_unique<FakeCinemaPlayer>();
        player->onDispose = [this] { ++disposedPlayers; };
        lastMade = player.get();
        return player;
    }

    // The fixed channels have no dispose callback here, so they do not count towards
    // `disposedPlayers`.
    FakeCinemaPlayer page, music, ambience, sfx, narration;
    int made = 0;
    int disposedPlayers = 0;
    /// The player made last (owned by whoever asked for it).
    FakeCinemaPlayer* lastMade = nullptr;
};

/// A recorder that writes a fixed WAV when stopped.
class FakeAudioRecorder final : public AudioRecorder {
public:
    bool hasPermission() override { return permitted; }
    // A refused start throws before `started` is set. Otherwise the whole content is written at
    // once, so the file is complete before `stop()`.
    void start(const QString& path) override
    {
        if (failStart)
            throw std::runtime_error("busy");
        started = path;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    // Answers before returning, with no path if nothing was started. `started` is kept, so another
    // stop reports the same path again.
    void stop(std::function<void(std::optional<QString>)> done) override
    {
        ++stops;
        done(started.isEmpty() ? std::nullopt : std::optional<QString>(started));
    }
    void release() override { ++releases; }

    bool permitted = true;
    bool failStart = false;
    QString started;
    int stops = 0;
    int releases = 0;
    QByteArray bytes = cinema_synth::toneWav(200, 440, 0.3);
};

// The flag lives outside the lock, so a test can read it after giving the lock away. It must not
// be null and has to outlive the lock.
class FakeWakeLock final : public ScreenWakeLock {
public:
    explicit FakeWakeLock(bool* held) : m_held(held) {}
    void acquire() override { *m_held = true; }
    void release() override { *m_held = false; }

private:
    bool* m_held;
};
