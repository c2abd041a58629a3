#pragma once

#include <QByteArray>
#include <QFuture>
#include <utility>

/// An upscaled image: PNG when enlarged, else the input unchanged.
struct UpscaleResult {
    QByteArray bytes;
    /// 0 when the input was not decodable.
    int width = 0;
    int height = 0;
    bool upscaled = false;
};

/// Local enlargement to print resolution by bicubic interpolation (no AI):
/// at most 4× for a page, 6× to match a long edge, never beyond 8000 px.
namespace printupscaler {

/// Pixels of a page at 300 dpi, each side rounded.
std::pair<int, int> pixelsForDpi(double widthMm, double heightMm);

UpscaleResult upscaleForPrintSync(const QByteArray& bytes, double widthMm, double heightMm);
UpscaleResult matchLongEdgeSync(const QByteArray& bytes, const QByteArray& referenceBytes);

/// The above on a background worker.
QFuture<UpscaleResult> upscaleForPrint(const QByteArray& bytes, double widthMm, double heightMm);
QFuture<UpscaleResult> upscaleToMatchLongEdge(const QByteArray& bytes, const QByteArray& referenceBytes);

} // namespace printupscaler
