#pragma once

#include <memory>

/// Keeps the screen from blanking while a presentation plays. Failures are
/// swallowed: a presentation never stops because of them.
class ScreenWakeLock {
public:
    virtual ~ScreenWakeLock() = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
};

/// The desktop's screen saver inhibition (org.freedesktop.ScreenSaver over
/// D-Bus on Linux; does nothing where that is not available).
std::unique_ptr<ScreenWakeLock> makeSystemWakeLock();
