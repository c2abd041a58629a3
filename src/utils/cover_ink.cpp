/*
 * Measures how bright each cell of a cover image is and decides from that whether text on it is
 * dark. The image is decoded and shrunk once, its cell averages are kept as a list, and the text
 * decision then needs only that list and a cell index.
 */
#include "utils/cover_ink.h"
#include "utils/worker_task.h"

#include <QImage>

namespace coverink {

std::optional<CellLuminances> cellLuminances(const QByteArray& imageBytes)
{
    QImage image;
    if (!image.loadFromData(imageBytes) || image.isNull())
        return std::nullopt;
    // Smooth (bilinear) scaling averages the source pixels under each of the
    // 2 500 samples; a grid this coarse needs no finer filter.
    const QImage small = image.convertToFormat(QImage::Format_ARGB32)
                             .scaled(50, 50, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling yields a null image when it fails; the loops below rely on 50 full rows.
    if (small.size() != QSize(50, 50))
        return std::nullopt;
    CellLuminances cells;
    cells.reserve(25);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            double sum = 0;
            for (int y = row * 10; y < row * 10 + 10; ++y) {
                // The cast holds because the image was converted to ARGB32, which stores one QRgb
                // per pixel.
                const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
                for (int x = column * 10; x < column * 10 + 10; ++x) {
                    const QRgb p = line[x];
                    sum += (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0;
                }
            }
            // Each cell covers 10 × 10 samples. Cells are appended row by row, so row 2, column 3
            // has index 2 * 5 + 3 = 13.
            cells << sum / 100.0;
        }
    }
    return cells;
}

QFuture<std::optional<CellLuminances>> cellLuminancesAsync(const QByteArray& imageBytes)
{
    // The capture by value keeps the bytes alive after the caller has returned.
    return runWorkerTask([imageBytes] { return cellLuminances(imageBytes); });
}

bool coverTextIsDark(const QString& setting, const std::optional<CellLuminances>& luminances, int cell)
{
    if (setting == QLatin1String("dark"))
        return true;
    if (setting == QLatin1String("white"))
        return false;
    if (!luminances || cell < 0 || cell >= luminances->size())
        return false;
    return luminances->at(cell) > 0.62;
}

} // namespace coverink
