// Draws the shipped style sample pictures and the shipped style order at
// build time: one plain labelled picture per built-in art style (a sky, a
// hill, a sun and the style's name in colours derived from the name), so that
// the style picker has a picture for every style before an administrator has
// made real samples. Nothing is downloaded; every pixel is drawn here.
//
// Usage: make_style_samples <output folder>

#include "utils/constants.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextOption>
#include <cstdio>

namespace {

constexpr int kSide = 320;

QColor hueColour(const QByteArray& digest, int at, int saturation, int value)
{
    const int hue = ((quint8(digest[at]) << 8) | quint8(digest[at + 1])) % 360;
    return QColor::fromHsv(hue, saturation, value);
}

QImage drawSample(const BookArtStyle& style)
{
    const QByteArray digest = QCryptographicHash::hash(style.name.toUtf8(), QCryptographicHash::Sha1);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kSide);
    sky.setColorAt(0, hueColour(digest, 0, 70, 250));
    sky.setColorAt(1, hueColour(digest, 0, 130, 215));
    p.fillRect(image.rect(), sky);

    p.setPen(Qt::NoPen);
    p.setBrush(hueColour(digest, 2, 160, 250));
    p.drawEllipse(QPointF(kSide * 0.74, kSide * 0.26), kSide * 0.11, kSide * 0.11);

    QPainterPath hill;
    hill.moveTo(0, kSide * 0.72);
    hill.cubicTo(kSide * 0.3, kSide * 0.52, kSide * 0.6, kSide * 0.86, kSide, kSide * 0.66);
    hill.lineTo(kSide, kSide);
    hill.lineTo(0, kSide);
    hill.closeSubpath();
    p.setBrush(hueColour(digest, 4, 150, 170));
    p.drawPath(hill);

    const QRectF band(14, kSide * 0.70, kSide - 28, kSide * 0.26);
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(band, 12, 12);
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(40, 40, 48));
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    p.drawText(band.adjusted(10, 4, -10, -4), style.name, option);
    p.end();
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_style_samples <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QJsonArray order;
    for (const BookArtStyle& style : AppConstants::bookArtStyles()) {
        const QString path = folder.filePath(style.sampleFileName());
        if (!drawSample(style).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        order.append(style.name);
    }
    if (!writeFile(folder.filePath(QStringLiteral("_order.json")), QJsonDocument(order).toJson())) {
        std::fprintf(stderr, "cannot write the order file\n");
        return 1;
    }
    return 0;
}
