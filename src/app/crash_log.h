#pragma once

#include <QString>

/// The name of the trace a crash leaves in the application support folder.
QString crashLogFileName();

/// From now on a fatal signal (segmentation fault, abort, bus error,
/// floating-point or illegal instruction) appends the signal and a backtrace
/// to "crash.log" in `supportFolder` before the program ends as it would
/// have without the handler (a handler installed before, such as a
/// sanitizer's, still runs). Only async-signal-safe calls run in the handler;
/// the path is prepared here. Calling it again moves the trace to the new folder.
void installCrashLog(const QString& supportFolder);
