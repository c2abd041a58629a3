#pragma once

#include <functional>

/// The one process-wide slot holding the exit of the open presentation.
/// Closing the main window while it is set leaves the presentation instead
/// of quitting the application.

/// The exit of the open presentation; empty when none is open.
std::function<void()> activeCinemaExit();
/// Puts `owner`'s exit into the slot.
void setActiveCinemaExit(const void* owner, std::function<void()> exit);
/// Empties the slot when it still holds `owner`'s exit.
void clearActiveCinemaExit(const void* owner);
