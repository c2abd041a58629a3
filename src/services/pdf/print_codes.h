#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "services/pdf/pdf_layout.h"

namespace printcodes {

/// Size of the EAN-13 block in its ISBN form (text line, bars, digits).
inline constexpr double kIsbnBarcodeWidthPt = 37.29 * 72.0 / 25.4;
inline constexpr double kIsbnBarcodeHeightPt = 25.93 * 72.0 / 25.4;
/// EAN-5 add-on block: 15 mm wide, 85 % of the main block's height.
inline constexpr double kAddOnWidthPt = 15.0 * 72.0 / 25.4;
inline constexpr double kAddOnHeightPt = kIsbnBarcodeHeightPt * 0.85;
/// QR code side, 20 mm.
inline constexpr double kQrSidePt = 20.0 * 72.0 / 25.4;

/// The 95 modules (true = bar) of EAN-13 for 13 digits with a valid check
/// digit; none otherwise.
std::optional<std::vector<bool>> ean13Modules(const QString& digits);
/// The 48 modules of the EAN-5 add-on for exactly five digits; none otherwise.
std::optional<std::vector<bool>> ean5Modules(const QString& digits);

/// A square module matrix, row by row from the top.
struct QrMatrix {
    int size = 0;
    std::vector<bool> modules;
    bool at(int x, int y) const { return modules[size_t(y) * size_t(size) + size_t(x)]; }
};
enum class QrLevel { L, M, Q, H };
/// QR code of the UTF-8 text without quiet zone; none when it cannot be
/// encoded (empty or too long).
std::optional<QrMatrix> qrMatrix(const QByteArray& utf8, QrLevel level = QrLevel::L);

/// EAN-13 in its ISBN form: "ISBN …" line above the bars, the digits
/// below (the first left of the bars), black vector bars, at the given
/// size. None when `digits` is no valid EAN-13.
pdf::NodePtr isbnBarcode(const QString& digits, const pdf::FontRef& font, double fontSize = 9,
                         double widthPt = kIsbnBarcodeWidthPt, double heightPt = kIsbnBarcodeHeightPt);
/// EAN-5 add-on: digits above the bars. None unless exactly five digits.
pdf::NodePtr ean5AddOn(const QString& digits, const pdf::FontRef& font, double fontSize = 9,
                       double widthPt = kAddOnWidthPt, double heightPt = kAddOnHeightPt);
/// QR code as black squares filling `sidePt`; none when not encodable.
pdf::NodePtr qrCode(const QString& text, double sidePt = kQrSidePt, QrLevel level = QrLevel::L);

} // namespace printcodes
