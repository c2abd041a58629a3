/*
 * Supplies the benchmarks with memory figures and with test material made on the spot. Peak memory
 * is read from the Linux process files, and a benchmark that calls resetPeakRss first gets the
 * peak since that call. The pictures come from a seeded generator, so equal arguments give equal
 * pixels, and the picture book is built from them.
 */
#include "support/bench_support.h"

#include <QByteArray>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <sys/resource.h>

double peakRssMegabytes()
{
    // VmHWM is the same high-water mark as ru_maxrss, but a benchmark can
    // reset it (writing "5" to /proc/self/clear_refs) to get a figure of its own.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // The value is in kilobytes: "VmHWM: 204800 kB" gives 204800 / 1024 = 200.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

QByteArray grainyPng(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            // A gradient plus noise from 0 to 23, which keeps the PNG from compressing to almost
            // nothing. The mask wraps large values: x = 1000 with n = 10 gives 260, stored as 4.
            line[x] = qRgb((x / 4 + n) & 0xff, (y / 4 + n) & 0xff, ((x + y) / 8 + n) & 0xff);
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

PdfBuildArgs squarePictureBook(const QString& folder, int scenes)
{
    PdfBuildArgs args;
    args.project = Project::withDefaults();
    args.project.title = QStringLiteral("Bench");
    args.project.pageFormat = QStringLiteral("square");
    const QDir root(folder);
    for (int i = 0; i < scenes; ++i) {
        const QString name = QStringLiteral("scene%1.jpg").arg(i);
        // A different seed per scene makes every picture different.
        QImage::fromData(grainyPng(2048, 2048, quint32(i + 1))).save(root.filePath(name), "JPG", 90);
        Scene s = Scene::withDefaults();
        s.layout = i % 2 ? QStringLiteral("imageOnly") : QStringLiteral("imageTopTextBottom");
        s.sceneText = QStringLiteral("Es war einmal ein kleiner Bär, der gern im Wald spazieren ging.");
        s.imageFile = name;
        args.scenes << s;
    }
    // Scenes store bare file names, resolved here. The folder is captured by value because the
    // function outlives this call inside args.
    args.fileForName = [folder](const std::optional<QString>& name) -> std::optional<QString> {
        return name ? std::optional<QString>(QDir(folder).filePath(*name)) : std::nullopt;
    };
    return args;
}
