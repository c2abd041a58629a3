/*
 * Enlarges encoded images for print with a single factor for both sides, so the proportions stay.
 * The two Sync functions decode the input, derive the factor from a page size or a reference image
 * and leave the resampling to `enlarge`; the other pair runs them on a worker. Whenever nothing is
 * enlarged, the input bytes come back unchanged.
 */
#include "services/print_upscaler.h"

#include "utils/image_codec.h"
#include "utils/image_resample.h"
#include "utils/worker_task.h"

#include <QImage>
#include <cmath>

namespace printupscaler {
namespace {

constexpr double kUpscaleMaxSide = 8000;

/// Enlarges by `factor` (already limited), capped at 8000 px, as PNG.
UpscaleResult enlarge(const QByteArray& bytes, const QImage& image, double factor)
{
    long w = std::lround(image.width() * factor);
    long h = std::lround(image.height() * factor);
    const long larger = std::max(w, h);
    // 6000×4000 at factor 2 would be 12000×8000; the cap of 2/3 makes it 8000×5333.
    if (larger > kUpscaleMaxSide) {
        const double cap = kUpscaleMaxSide / double(larger);
        w = std::lround(w * cap);
        h = std::lround(h * cap);
    }
    const QImage resized = imageresample::resizeBicubic(image, int(w), int(h));
    const QByteArray png = resized.isNull() ? QByteArray() : imagecodec::encodePng(resized);
    if (png.isEmpty())
        return {bytes, image.width(), image.height(), false};
    return {png, int(w), int(h), true};
}

} // namespace

std::pair<int, int> pixelsForDpi(double widthMm, double heightMm)
{
    return {int(std::lround(widthMm / 25.4 * 300)), int(std::lround(heightMm / 25.4 * 300))};
}

UpscaleResult upscaleForPrintSync(const QByteArray& bytes, double widthMm, double heightMm)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return {bytes, 0, 0, false};
    const auto [tw, th] = pixelsForDpi(widthMm, heightMm);
    double f = 1;
    // The larger ratio wins so that both sides reach the target: 1000×1000 for A4 (2480×3508) gets
    // 3.508, not 2.48.
    if (image.width() < tw)
        f = double(tw) / image.width();
    if (image.height() < th && double(th) / image.height() > f)
        f = double(th) / image.height();
    if (f <= 1)
        return {bytes, image.width(), image.height(), false};
    // With the limit of 4 a very small image can still end below 300 dpi.
    return enlarge(bytes, image, std::min(f, 4.0));
}

UpscaleResult matchLongEdgeSync(const QByteArray& bytes, const QByteArray& referenceBytes)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return {bytes, 0, 0, false};
    QImage reference;
    if (!reference.loadFromData(referenceBytes) || reference.isNull())
        return {bytes, image.width(), image.height(), false};
    const int r = std::max(reference.width(), reference.height());
    const int l = std::max(image.width(), image.height());
    // Also keeps the division below from a zero edge; an image already as long as the reference
    // stays as it is.
    if (!(0 < l && l < r))
        return {bytes, image.width(), image.height(), false};
    return enlarge(bytes, image, std::min(double(r) / l, 6.0));
}

QFuture<UpscaleResult> upscaleForPrint(const QByteArray& bytes, double widthMm, double heightMm)
{
    return runWorkerTask([bytes, widthMm, heightMm] { return upscaleForPrintSync(bytes, widthMm, heightMm); });
}

QFuture<UpscaleResult> upscaleToMatchLongEdge(const QByteArray& bytes, const QByteArray& referenceBytes)
{
    return runWorkerTask([bytes, referenceBytes] { return matchLongEdgeSync(bytes, referenceBytes); });
}

} // namespace printupscaler
