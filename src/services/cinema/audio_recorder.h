#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

/// The microphone as the narration recorder uses it: WAV, 44100 Hz, one
/// channel, no automatic gain, echo cancellation or noise suppression.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    /// Whether the microphone may be used.
    virtual bool hasPermission() = 0;
    /// Starts recording into `path`; throws std::exception on failure.
    virtual void start(const QString& path) = 0;
    /// Stops; `done` gets the written file's path, none on failure. May answer later.
    virtual void stop(std::function<void(std::optional<QString>)> done) = 0;
    /// Drops a running recording without waiting (the presentation is being left).
    virtual void release() = 0;
};

/// The platform recorder (Qt Multimedia). It lives in the module
/// "bilvaro_audio_recorder", loaded on the first call, so the program's start
/// loads none of Qt Multimedia; without the module the recorder has no
/// microphone and its start throws the reason.
std::unique_ptr<AudioRecorder> makeMediaAudioRecorder();

/// The module's one exported function: a new recorder the caller owns.
using AudioRecorderEntry = AudioRecorder* (*)();
inline constexpr const char* kAudioRecorderModule = "bilvaro_audio_recorder";
inline constexpr const char* kAudioRecorderEntry = "bilvaroMakeAudioRecorder";
