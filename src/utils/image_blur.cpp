/*
 * Blurs an image by sliding a box average over its rows and then its columns, three times over.
 * Running sums make the cost per pixel nearly independent of the radius. Averaging premultiplied
 * pixels keeps the colour of transparent areas from bleeding into visible ones.
 */
#include "utils/image_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

QImage blurredImage(const QImage& source, double sigma)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || image.isNull())
        return image;
    // A sigma of 10 gives radius 9 and a window of 19 pixels; tiny values still get radius 1.
    const int radius = std::max(1, int(std::lround(sigma * 0.87)));  // three passes of width 2r+1
    const int w = image.width(), h = image.height();
    // One detach, then plain pointer walks over the rows and columns.
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    std::vector<quint32> line(size_t(std::max(w, h)));
    const int n = 2 * radius + 1;
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int count = horizontal ? h : w;
        const qsizetype step = horizontal ? 1 : stride;
        for (int k = 0; k < count; ++k) {
            quint32* start = horizontal ? bits + k * stride : bits + k;
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = start[i * step];
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](int i, int sign) {
                // Positions past either end repeat the edge pixel, so the window has n samples
                // everywhere.
                const quint32 v = line[size_t(std::clamp(i, 0, length - 1))];
                sum[0] += sign * int(v >> 24);
                sum[1] += sign * int((v >> 16) & 0xFF);
                sum[2] += sign * int((v >> 8) & 0xFF);
                sum[3] += sign * int(v & 0xFF);
            };
            for (int i = -radius; i <= radius; ++i)
                add(i, 1);
            for (int i = 0; i < length; ++i) {
                start[i * step] = (quint32(sum[0] / n) << 24) | (quint32(sum[1] / n) << 16) |
                                  (quint32(sum[2] / n) << 8) | quint32(sum[3] / n);
                // Slides the window from i to i + 1. The values come from the copied line, as
                // start already holds blurred pixels.
                add(i + radius + 1, 1);
                add(i - radius, -1);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return image;
}

