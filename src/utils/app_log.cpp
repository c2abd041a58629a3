/*
 * Keeps recent messages in one process-wide queue guarded by a mutex. Once install() has run, Qt
 * hands each message to capture(), which stores it through add() and then passes it on. The
 * readers copy lines out under the same lock.
 */
#include "utils/app_log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>
#include <cstdio>
#include <deque>

namespace {

struct LogState {
    // Qt may call the message handler from worker threads too.
    QMutex mutex;
    std::deque<QString> lines;
    bool installed = false;
    QtMessageHandler previous = nullptr;
};

// Built on first use, so a message logged during static initialisation finds a ready state.
LogState& state()
{
    static LogState s;
    return s;
}

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    AppLog::add(message);
    if (auto previous = state().previous) {
        previous(type, context, message);
    } else {
        const QString formatted = qFormatLogMessage(type, context, message);
        std::fprintf(stderr, "%s\n", formatted.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

} // namespace

void AppLog::install()
{
    auto& s = state();
    if (s.installed)
        return;
    s.installed = true;
    s.previous = qInstallMessageHandler(capture);
}

void AppLog::add(const QString& message)
{
    add(message, QDateTime::currentDateTime());
}

void AppLog::add(const QString& message, const QDateTime& at)
{
    // The line is built before the lock is taken, which keeps the locked part short.
    const QString line = at.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + message;
    QMutexLocker lock(&state().mutex);
    auto& lines = state().lines;
    lines.push_back(line);
    while (lines.size() > static_cast<size_t>(capacity))
        lines.pop_front();
}

QString AppLog::tail()
{
    QMutexLocker lock(&state().mutex);
    const auto& lines = state().lines;
    // With 200 lines held, skip is 140 and the newest 60 remain; with 60 or fewer it is 0, as the
    // unsigned subtraction would otherwise wrap.
    const size_t skip = lines.size() > static_cast<size_t>(tailLines) ? lines.size() - tailLines : 0;
    QStringList out;
    for (size_t i = skip; i < lines.size(); ++i)
        out.append(lines[i]);
    return out.join(QLatin1Char('\n'));
}

QStringList AppLog::lines()
{
    QMutexLocker lock(&state().mutex);
    QStringList out;
    for (const auto& line : state().lines)
        out.append(line);
    return out;
}

void AppLog::clear()
{
    QMutexLocker lock(&state().mutex);
    state().lines.clear();
}
