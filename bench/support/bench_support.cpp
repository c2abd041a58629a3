#include "support/bench_support.h"

#include <QByteArray>
#include <QFile>
#include <sys/resource.h>

double peakRssMegabytes()
{
    // VmHWM is the same high-water mark as ru_maxrss, but a benchmark can
    // reset it (writing "5" to /proc/self/clear_refs) to get a figure of its own.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}
