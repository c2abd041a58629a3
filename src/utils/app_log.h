#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

/// The most recent debug output of the running program, kept in memory so a
/// bug report can carry it without a log file. Process-wide; UI thread only.
class AppLog {
public:
    /// Most lines kept; older ones drop off first.
    static constexpr int capacity = 200;
    /// Lines returned by tail().
    static constexpr int tailLines = 60;

    /// Routes every Qt message through the log and on to the handler that was
    /// in place before, so console output stays as it was. Later calls do nothing.
    static void install();

    /// Appends "HH:mm:ss message" with the current local time.
    static void add(const QString& message);
    /// Appends with the given time of day (local time).
    static void add(const QString& message, const QDateTime& at);

    /// The newest 60 lines, oldest first, joined with "\n"; empty when the log is empty.
    static QString tail();
    /// Every kept line, oldest first.
    static QStringList lines();
    /// Empties the log (for tests).
    static void clear();
};
