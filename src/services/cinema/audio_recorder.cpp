/*
 * Loads the recorder's module on the first call and keeps the outcome, found or failed, for the
 * rest of the process. With the module each call makes a new recorder; without it the caller gets
 * a substitute that carries the reason.
 */
#include "services/cinema/audio_recorder.h"

#include "utils/loadable_module.h"

#include <mutex>
#include <stdexcept>

namespace {

/// Where the recorder stands when its module is missing: no microphone to
/// use, and a start says why.
class MissingAudioRecorder final : public AudioRecorder {
public:
    explicit MissingAudioRecorder(QString failure) : m_failure(std::move(failure)) {}
    bool hasPermission() override { return false; }
    void start(const QString&) override { throw std::runtime_error(m_failure.toStdString()); }
    // Answers before stop returns, so a caller waiting for `done` is not left hanging.
    void stop(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void release() override {}

private:
    QString m_failure;
};

} // namespace

std::unique_ptr<AudioRecorder> makeMediaAudioRecorder()
{
    static std::once_flag once;
    static AudioRecorderEntry make = nullptr;
    static QString failure;
    // A failed load is not tried again; later calls report the same failure.
    std::call_once(once, [] {
        make = reinterpret_cast<AudioRecorderEntry>(
            loadablemodule::entry(QString::fromLatin1(kAudioRecorderModule), kAudioRecorderEntry, &failure));
        if (!make)
            failure = QStringLiteral("Aufnahme nicht möglich: ") + failure;
    });
    if (!make)
        return std::make_unique<MissingAudioRecorder>(failure);
    return std::unique_ptr<AudioRecorder>(make());
}
