/*
 * Leaves a trace of a fatal signal in a file and then lets the program end. installCrashLog does
 * beforehand what a handler must not: it creates the folder, encodes the path into a fixed buffer
 * and loads the unwinder. onFatalSignal then gets by with that buffer, stack memory and unbuffered
 * writes, runs the handler that was there before and raises the signal again with its default
 * action.
 */
#include "app/crash_log.h"

#include <QByteArray>
#include <QDir>

#include <array>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Written once before the handler is armed; the handler only reads them.
char g_path[4096] = {0};
// Slot i holds the action found for kFatalSignals[i], so both arrays must keep the same order.
struct sigaction g_previous[kFatalSignals.size()];
volatile sig_atomic_t g_inHandler = 0;

void writeAll(int fd, const char* text, size_t length)
{
    // write may take fewer bytes than asked, so the rest is sent in another round; an error ends
    // the output silently.
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const char* text) { writeAll(fd, text, std::strlen(text)); }

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (Speicherzugriffsfehler)";
    case SIGABRT:
        return "SIGABRT (Abbruch)";
    case SIGBUS:
        return "SIGBUS (Busfehler)";
    case SIGFPE:
        return "SIGFPE (Rechenfehler)";
    case SIGILL:
        return "SIGILL (ungültiger Befehl)";
    default:
        return "unbekanntes Signal";
    }
}

void writeNumber(int fd, long value)
{
    char digits[24];
    // Digits fill the buffer from its end, without heap or printf: for 11, i goes from 24 to 22
    // and two bytes are written from there. The loop stops at i = 1 to keep a place for the minus
    // sign.
    int i = sizeof digits;
    const bool negative = value < 0;
    unsigned long v = negative ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
    do {
        digits[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && i > 1);
    if (negative)
        digits[--i] = '-';
    writeAll(fd, digits + i, sizeof digits - static_cast<size_t>(i));
}

void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    // A different fatal signal raised while the trace is written skips the log and goes straight
    // to the hand-over. The flag is not reset.
    if (!g_inHandler) {
        g_inHandler = 1;
        const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, "Bilvaro ist abgestürzt: Signal ");
            writeNumber(fd, sig);
            writeText(fd, " ");
            writeText(fd, signalName(sig));
            writeText(fd, "\nProzess ");
            writeNumber(fd, static_cast<long>(::getpid()));
            writeText(fd, "\nAufrufkette:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            writeText(fd, "\n");
            ::close(fd);
        }
    }
    // Hand over to whoever handled the signal before (a sanitizer prints its
    // report), else end as the signal would have ended the program.
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] != sig)
            continue;
        const struct sigaction& before = g_previous[i];
        if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
            before.sa_sigaction(sig, info, context);
            break;
        }
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN
            && before.sa_handler != nullptr) {
            before.sa_handler(sig);
            break;
        }
    }
    // The signal is blocked while its handler runs, so the raised one stays pending and takes its
    // default action once this function returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);
}

} // namespace

QString crashLogFileName() { return QStringLiteral("crash.log"); }

void installCrashLog(const QString& supportFolder)
{
    static bool armed = false;
    QDir().mkpath(supportFolder);
    const QByteArray path = QFile::encodeName(QDir(supportFolder).filePath(crashLogFileName()));
    // The buffer also needs the terminating zero, so 4095 bytes is the longest path. A longer one
    // leaves the earlier path and handlers as they were.
    if (path.size() >= static_cast<qsizetype>(sizeof g_path))
        return;
    // The path changes while no handler reads it: block the signals meanwhile.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kFatalSignals)
        sigaddset(&block, sig);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    std::memcpy(g_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Arming twice would store onFatalSignal in g_previous as its own predecessor, and the
    // hand-over would call itself. A later call therefore changes only the path.
    if (armed)
        return;
    armed = true;
    // The first backtrace loads the unwinder; a handler must not be the first.
    void* warm[1];
    ::backtrace(warm, 1);
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        struct sigaction handler {};
        handler.sa_sigaction = onFatalSignal;
        handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&handler.sa_mask);
        ::sigaction(kFatalSignals[i], &handler, &g_previous[i]);
    }
}
