#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

/// A set of audio tracks that cannot be joined here; `message` names the
/// offending track. The audiobook export then falls back to ffmpeg.
class AudioJoinException : public std::runtime_error {
public:
    explicit AudioJoinException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

/// "wav", "mp3" or nothing, by the first bytes of a file.
std::optional<QString> audioKind(const QByteArray& bytes);

/// One mono 16-bit WAV at the first track's rate, `gapSeconds` of silence
/// between tracks. Throws AudioJoinException.
QByteArray joinWav(const QList<QByteArray>& tracks, double gapSeconds);

/// The audio frames of every MP3 track, silent frames in between; tags and
/// Xing/Info frames are left out. Throws AudioJoinException.
QByteArray joinMp3(const QList<QByteArray>& tracks, double gapSeconds);

/// A 44-byte PCM header (mono, 16 bit) followed by `pcm`.
QByteArray wrapPcm16MonoWav(const QByteArray& pcm, int sampleRate);
