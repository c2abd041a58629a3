/*
 * Turns ISBN digits, five-digit add-ons and free text into module patterns and wraps each pattern
 * in a layout node that paints it as black vector rectangles. The encoders check their input and
 * answer with an empty optional; the node builders call them first and hand back a null node on
 * failure, so a node that exists always has a complete pattern. Painting happens later: each
 * node's lambda owns copies of what it needs and derives its scale from the box it is given.
 */
#include "services/pdf/print_codes.h"
#include "utils/isbn.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <qrencode.h>

#include <algorithm>

namespace printcodes {

namespace {

// Accepts ASCII digits only, because callers subtract '0' and use the result as a table index;
// digits of other scripts would land outside the tables. An empty string passes, so callers test
// the length as well.
bool codesAllDigits(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Needs exactly 13 ASCII digits, which the caller has to check first. The check digit is part of
// the sum, so a valid code gives a multiple of 10: 9780306406157 adds up to 100.
bool ean13ChecksumOk(const QString& d)
{
    int sum = 0;
    for (int i = 0; i < 13; ++i)
        sum += (d[i].unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    return sum % 10 == 0;
}

// Seven modules per digit, indexed by the digit's value, 1 being a bar. Each entry of kEanG is the
// kEanL entry inverted and read backwards.
constexpr const char* kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kEanG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
// Parity of the five add-on digits by their check value (G = even).
constexpr const char* kEan5Parity[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                         "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};

void codesAppendPattern(std::vector<bool>& out, const char* bits)
{
    for (const char* p = bits; *p; ++p)
        out.push_back(*p == '1');
}

/// Draws the bar modules as merged black rectangles.
void codesDrawBars(pdf::PdfWriter& w, const std::vector<bool>& modules, double x0, double module, double top,
              double height, const std::vector<bool>* longer = nullptr, double extra = 0)
{
    const QColor black(0, 0, 0);
    size_t i = 0;
    // Neighbouring bar modules become one rectangle, as separate ones could show hairline gaps
    // where they touch once a viewer smooths their edges.
    while (i < modules.size()) {
        if (!modules[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        const bool isLong = longer && (*longer)[i];
        // A run also ends where the `longer` flag changes, since one rectangle can have only one
        // height. `longer` must have as many entries as `modules`.
        while (j < modules.size() && modules[j] && (!longer || (*longer)[j] == isLong))
            ++j;
        // The position comes from the module index, not from a running sum, so rounding errors do
        // not build up across the symbol.
        w.fillRect(QRectF(x0 + double(i) * module, top, double(j - i) * module, height + (isLong ? extra : 0)), black);
        i = j;
    }
}

/// One line of black text centred in `box` (vertically from its top).
void codesDrawLabel(pdf::PdfWriter& w, const QString& text, const pdf::FontRef& font, double size, const QRectF& box,
               pdf::TextAlign align = pdf::TextAlign::center)
{
    pdf::Paragraph p;
    p.spans = {{text, pdf::TextStyle{font, size, QColor(0, 0, 0)}}};
    p.align = align;
    p.maxLines = 1;
    pdf::drawParagraph(w, pdf::layoutParagraph(p, pdf::kUnbounded), box);
}

double codesLabelHeight(const pdf::FontRef& font, double size) { return (font->ascent() + font->descent()) * size; }

} // namespace

std::optional<std::vector<bool>> ean13Modules(const QString& digits)
{
    // The order matters: the checksum reads 13 characters and treats them as digits, so length and
    // content are tested before it.
    if (digits.size() != 13 || !codesAllDigits(digits) || !ean13ChecksumOk(digits))
        return std::nullopt;
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
        // Without a margin the symbol is exactly 3 + 42 + 5 + 42 + 3 = 95 modules wide; one row is
        // enough, as all rows of a linear code are alike.
        writer.setMargin(0);
        const ZXing::BitMatrix m = writer.encode(digits.toStdString(), 95, 1);
        if (m.width() != 95 || m.height() < 1)
            return std::nullopt;
        std::vector<bool> out(95);
        for (int x = 0; x < 95; ++x)
            out[size_t(x)] = m.get(x, 0);
        return out;
    } catch (const std::exception&) {
        // The encoder reports failure by throwing; callers get the same empty result as for bad
        // digits.
        return std::nullopt;
    }
}

std::optional<std::vector<bool>> ean5Modules(const QString& digits)
{
    if (digits.size() != 5 || !codesAllDigits(digits))
        return std::nullopt;
    int d[5];
    for (int i = 0; i < 5; ++i)
        d[i] = digits[i].unicode() - '0';
    // The check value is never drawn as a digit; it only selects which digits use the G patterns.
    // For 51299 it is (3 * 16 + 9 * 10) % 10 = 8, giving LGLLG, so the second and fifth digits use
    // kEanG.
    const int check = (3 * (d[0] + d[2] + d[4]) + 9 * (d[1] + d[3])) % 10;
    std::vector<bool> out;
    // The start pattern, five digits and the separators between them make 5 + 5 * 7 + 4 * 2 = 48
    // modules.
    codesAppendPattern(out, "01011");
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            codesAppendPattern(out, "01");
        codesAppendPattern(out, kEan5Parity[check][i] == 'G' ? kEanG[d[i]] : kEanL[d[i]]);
    }
    return out;
}

std::optional<QrMatrix> qrMatrix(const QByteArray& utf8, QrLevel level)
{
    if (utf8.isEmpty())
        return std::nullopt;
    const QRecLevel lv = level == QrLevel::H   ? QR_ECLEVEL_H
                         : level == QrLevel::Q ? QR_ECLEVEL_Q
                         : level == QrLevel::M ? QR_ECLEVEL_M
                                               : QR_ECLEVEL_L;
    const QByteArray text = utf8; // qrencode needs a terminated string
    // Version 0 lets the library choose the smallest symbol that holds the text; null means it
    // could not be encoded.
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, lv);
    if (!code)
        return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.modules.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of each byte says dark or light; the others carry the library's own
    // flags.
    for (size_t i = 0; i < m.modules.size(); ++i)
        m.modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}

pdf::NodePtr isbnBarcode(const QString& digits, const pdf::FontRef& font, double fontSize, double widthPt,
                         double heightPt)
{
    const auto modules = ean13Modules(digits);
    // The font is tested here because the paint lambda dereferences it without a check.
    if (!modules || !font)
        return nullptr;
    // 106 modules across: 11 of left light margin holding the first digit
    // and the 95 of the symbol. The right light margin is the white box's
    // padding (or, with an add-on, the 2.5 mm gap of 7 modules before it).
    const std::vector<bool> bars = *modules;
    // Hyphenated by the registration ranges, as on every other ISBN line.
    const QString isbnLine = QStringLiteral("ISBN ") + isbn::formatIsbn(digits);
    return pdf::custom([widthPt, heightPt](const QSizeF&) { return QSizeF(widthPt, heightPt); },
                       [=](pdf::PdfWriter& w, const QRectF& box) {
                           // Scaled from the box's real width, so bars and digits stay aligned at
                           // any size; the default 37.29 mm gives about 0.352 mm per module.
                           const double m = box.width() / 106.0;
                           const double x0 = box.x() + 11 * m;
                           const double lh = codesLabelHeight(font, fontSize);
                           codesDrawLabel(w, isbnLine, font, fontSize, QRectF(box.x(), box.y(), box.width(), lh));
                           const double barTop = box.y() + lh;
                           // Two label lines are taken off, one above and one below the bars; a
                           // box too low for both yields zero instead of a negative height.
                           const double barHeight = std::max(0.0, box.height() - 2 * lh);
                           // Guard bars reach half into the digit line.
                           std::vector<bool> guard(95, false);
                           // Start, centre and end guards. Their light modules are flagged too,
                           // which has no effect as only bars are drawn.
                           for (int i : {0, 1, 2, 45, 46, 47, 48, 49, 92, 93, 94})
                               guard[size_t(i)] = true;
                           codesDrawBars(w, bars, x0, m, barTop, barHeight, &guard, lh / 2);
                           const double digitTop = barTop + barHeight;
                           // Ten of the eleven margin modules, right-aligned, keep the digit one
                           // module away from the first bar.
                           codesDrawLabel(w, digits.left(1), font, fontSize, QRectF(box.x(), digitTop, 10 * m, lh),
                                     pdf::TextAlign::right);
                           // Each group of six digits is centred under its own 6 * 7 = 42 modules:
                           // the left half starts after the 3 start modules, the right half at 45
                           // + 5 = 50.
                           codesDrawLabel(w, digits.mid(1, 6), font, fontSize, QRectF(x0 + 3 * m, digitTop, 42 * m, lh));
                           codesDrawLabel(w, digits.mid(7, 6), font, fontSize, QRectF(x0 + 50 * m, digitTop, 42 * m, lh));
                       });
}

pdf::NodePtr ean5AddOn(const QString& digits, const pdf::FontRef& font, double fontSize, double widthPt,
                       double heightPt)
{
    const auto modules = ean5Modules(digits);
    if (!modules || !font)
        return nullptr;
    const std::vector<bool> bars = *modules;
    return pdf::custom([widthPt, heightPt](const QSizeF&) { return QSizeF(widthPt, heightPt); },
                       [=](pdf::PdfWriter& w, const QRectF& box) {
                           // No light margin is included, so the modules fill the whole width; the
                           // layout around the node has to provide the space.
                           const double m = box.width() / double(bars.size());
                           const double lh = codesLabelHeight(font, fontSize);
                           codesDrawLabel(w, digits, font, fontSize, QRectF(box.x(), box.y(), box.width(), lh));
                           codesDrawBars(w, bars, box.x(), m, box.y() + lh, std::max(0.0, box.height() - lh));
                       });
}

pdf::NodePtr qrCode(const QString& text, double sidePt, QrLevel level)
{
    const auto matrix = qrMatrix(text.toUtf8(), level);
    if (!matrix)
        return nullptr;
    const QrMatrix q = *matrix;
    return pdf::custom([sidePt](const QSizeF&) { return QSizeF(sidePt, sidePt); },
                       [q](pdf::PdfWriter& w, const QRectF& box) {
                           // A box that is not square gets the largest centred square, keeping the
                           // modules square.
                           const double side = std::min(box.width(), box.height());
                           const double m = side / q.size;
                           const double x0 = box.x() + (box.width() - side) / 2;
                           const double y0 = box.y() + (box.height() - side) / 2;
                           const QColor black(0, 0, 0);
                           for (int y = 0; y < q.size; ++y) {
                               int x = 0;
                               while (x < q.size) {
                                   if (!q.at(x, y)) {
                                       ++x;
                                       continue;
                                   }
                                   // Dark modules are merged along a row only; each row is drawn
                                   // on its own.
                                   int e = x;
                                   while (e < q.size && q.at(e, y))
                                       ++e;
                                   w.fillRect(QRectF(x0 + x * m, y0 + y * m, (e - x) * m, m), black);
                                   x = e;
                               }
                           }
                       });
}

} // namespace printcodes
