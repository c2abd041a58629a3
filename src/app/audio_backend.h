#pragma once

#include <QString>

struct mpv_handle;

/// The process-wide libmpv instance for sound. Initialised once; when the
/// library cannot create or start an instance, sound is simply unavailable
/// and the program runs on without it.
class AudioBackend {
public:
    /// Creates and starts the instance on the first call; later calls only
    /// answer. Never throws.
    static bool ensureInitialized();
    static bool isAvailable();
    /// Why sound is unavailable; empty while it works.
    static QString failureReason();
    /// The running instance, or null.
    static mpv_handle* handle();
    /// Stops the instance (at the end of the program).
    static void shutdown();
};
