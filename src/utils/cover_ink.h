#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

/// Brightness of the 5 × 5 text cells of a cover image and the automatic
/// choice between dark and white text.
namespace coverink {

using CellLuminances = QList<double>;

/// The 25 cell averages (row by row) of the image scaled to 50 × 50; none
/// when the bytes cannot be decoded. Heavy: use cellLuminancesAsync from the UI.
std::optional<CellLuminances> cellLuminances(const QByteArray& imageBytes);
/// cellLuminances on a short-lived worker of the global thread pool.
QFuture<std::optional<CellLuminances>> cellLuminancesAsync(const QByteArray& imageBytes);
/// "dark" → true, "white" → false; otherwise the cell's luminance above 0.62
/// (false without luminances or for a cell outside the list).
bool coverTextIsDark(const QString& setting, const std::optional<CellLuminances>& luminances, int cell);

} // namespace coverink
