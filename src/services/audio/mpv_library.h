#pragma once

#include <QString>

#include <mpv/client.h>

/// The functions of libmpv that sound needs, looked up when the first
/// player starts. The library (with its decoders and scripting) is loaded
/// only then, so a start of the program that plays nothing never loads it.
/// (Defined with the player, its only user.)
struct MpvLibrary {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_set_property_string) setPropertyString = nullptr;
    decltype(&::mpv_get_property) getProperty = nullptr;
    decltype(&::mpv_error_string) errorString = nullptr;

    /// Loads the library on the first call (thread-safe); null when it or one
    /// of its functions is missing, with the reason in loadFailure().
    static const MpvLibrary* get();
    static QString loadFailure();
    /// Whether the library has been loaded in this process (tests and the
    /// start-up measurement check that nothing loaded it early).
    static bool isLoaded();
};
