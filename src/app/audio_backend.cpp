/*
 * Keeps one libmpv handle for the whole process in a function-local static shared by the class's
 * methods. ensureInitialized() makes the single attempt to fill it, the accessors read what that
 * attempt left, and shutdown() destroys and clears the handle.
 */
#include "app/audio_backend.h"

#include <QDebug>
#include <clocale>
#include <mpv/client.h>

namespace {

struct State {
    bool attempted = false;
    mpv_handle* handle = nullptr;
    QString failure;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

bool AudioBackend::ensureInitialized()
{
    State& s = state();
    if (s.attempted)
        return s.handle != nullptr;
    // Marked before the work starts, so a failed attempt counts too. The mark also survives
    // shutdown(), after which this method answers false and starts no new instance.
    s.attempted = true;
    // libmpv refuses to start unless numbers are parsed the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv_create();
    if (!handle) {
        s.failure = QStringLiteral("libmpv konnte nicht angelegt werden");
        qWarning().noquote() << QStringLiteral("Audio nicht verfügbar: ") + s.failure;
        return false;
    }
    mpv_set_option_string(handle, "vo", "null");
    mpv_set_option_string(handle, "video", "no");
    mpv_set_option_string(handle, "terminal", "no");
    mpv_set_option_string(handle, "idle", "yes");
    mpv_set_option_string(handle, "config", "no");
    // The options above are set first so that the core starts with them already in force.
    const int status = mpv_initialize(handle);
    if (status < 0) {
        s.failure = QStringLiteral("libmpv startet nicht (%1)").arg(QString::fromUtf8(mpv_error_string(status)));
        qWarning().noquote() << QStringLiteral("Audio nicht verfügbar: ") + s.failure;
        mpv_terminate_destroy(handle);
        return false;
    }
    // Stored only after a successful start, so a non-null handle means a running instance.
    s.handle = handle;
    return true;
}

bool AudioBackend::isAvailable()
{
    return state().handle != nullptr;
}

QString AudioBackend::failureReason()
{
    return state().failure;
}

mpv_handle* AudioBackend::handle()
{
    return state().handle;
}

void AudioBackend::shutdown()
{
    State& s = state();
    if (s.handle) {
        mpv_terminate_destroy(s.handle);
        s.handle = nullptr;
    }
}
