// Draws the program's emblem (an open picture book on a round badge) as
// assets/icon/app_logo.png below the given folder, at build time.
#include "utils/app_emblem.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: bilvaro_app_logo <assets-Ordner>\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("icon"));
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "Ordner kann nicht angelegt werden\n");
        return 1;
    }
    constexpr int size = 256;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(size / 2.0, size / 2.0);
        p.scale(size / 30.0, size / 30.0);
        // The badge in the accent colour of the print documents.
        paintAppEmblem(p, QColor(0xE8, 0x74, 0x3B));
    }
    if (!img.save(QDir(dir).filePath(QStringLiteral("app_logo.png")), "PNG")) {
        std::fprintf(stderr, "app_logo.png kann nicht geschrieben werden\n");
        return 1;
    }
    return 0;
}
