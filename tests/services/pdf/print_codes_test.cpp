// Builds EAN-13, EAN-5 and QR codes as layout nodes, draws them into a one-page PDF, rasterises
// that page and reads it back with ZXing, so a code passes only if it can be decoded as printed.
// Rejected input and the raw module patterns are checked without a PDF. The define has to stand
// before the ZXing header: it makes the result text a UTF-8 std::string, which the comparisons
// rely on.
#define ZX_USE_UTF8 1
#include "services/pdf/print_codes.h"
#include "utils/isbn.h"

#include "pdf_test_support.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace pdf;

namespace {

// The insets take 20 pt from each side, so the page must be 40 pt larger than the code both ways:
// 160 x 120 leaves 120 x 80 for the ISBN code of 105.7 x 73.5.
QByteArray codesPageWith(const NodePtr& n, QSizeF page)
{
    PdfWriter w;
    renderPage(w, PageSpec{page, Insets::all(20), filledRect(Qt::white), align(Align::start, Align::start, n), nullptr});
    return w.finish();
}

std::vector<std::string> codesDecodeAll(const QImage& rgb, ZXing::BarcodeFormats formats,
                                   ZXing::EanAddOnSymbol addOn = ZXing::EanAddOnSymbol::Ignore)
{
    const QImage gray = rgb.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setEanAddOnSymbol(addOn);
    // QImage pads its rows to four bytes, so the stride is passed along with the width. The view
    // does not own the pixels; gray has to outlive the read.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    // ReadBarcode reports a single symbol, so the list holds one text or none, and the callers'
    // size check is also the check that decoding worked.
    if (!r.isValid())
        return {};
    return {r.text()};
}

FontRef codesRegular() { return loadBookFont(BookFont::nunito).regular; }

} // namespace

TEST(PrintCodes, Ean13AtIsbnSizeDecodesAt600Dpi)
{
    const NodePtr code = printcodes::isbnBarcode(QStringLiteral("9783161484100"), codesRegular());
    ASSERT_TRUE(code);
    EXPECT_NEAR(code->measure(QSizeF(kUnbounded, kUnbounded)).width(), 105.70393700787402, 1e-9);
    EXPECT_NEAR(code->measure(QSizeF(kUnbounded, kUnbounded)).height(), 73.50236220472442, 1e-9);
    const QByteArray pdf = codesPageWith(code, QSizeF(160, 120));
    const QImage img = pdftest::render(pdf, 0, 600);
    const auto found = codesDecodeAll(img, ZXing::BarcodeFormat::EAN13);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "9783161484100");
    auto doc = pdftest::load(pdf);
    const QString text = doc->doc->getAllText(0).text();
    // Hyphenated by the ISBN ranges: prefix, group, registrant, publication, check digit.
    EXPECT_TRUE(text.contains(QStringLiteral("ISBN 978-3-16-148410-0"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("978-316148410-0"))) << text.toStdString();
}

TEST(PrintCodes, AddOnDecodesWithTheMainCode)
{
    const NodePtr main = printcodes::isbnBarcode(QStringLiteral("9783161484100"), codesRegular());
    const NodePtr addOn = printcodes::ean5AddOn(QStringLiteral("51234"), codesRegular());
    ASSERT_TRUE(addOn);
    EXPECT_NEAR(addOn->measure(QSizeF(kUnbounded, kUnbounded)).width(), 42.51968503937008, 1e-9);
    EXPECT_NEAR(addOn->measure(QSizeF(kUnbounded, kUnbounded)).height(), 62.47700787401575, 1e-6);
    const NodePtr both = row({{main}, {addOn}}, 7.086614173228347, Align::end);
    const QImage img = pdftest::render(codesPageWith(both, QSizeF(200, 120)), 0, 600);
    // With Require, a main code read without its add-on is no result, so an unreadable add-on
    // fails at the size check.
    const auto found = codesDecodeAll(img, ZXing::BarcodeFormat::EAN13, ZXing::EanAddOnSymbol::Require);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("51234"), std::string::npos) << found[0];
}

TEST(PrintCodes, QrCodeDecodesToTheAddress)
{
    const QString url = QStringLiteral("https://verlag.example/buch/drache?x=1");
    const NodePtr qr = printcodes::qrCode(url);
    ASSERT_TRUE(qr);
    EXPECT_NEAR(qr->measure(QSizeF(kUnbounded, kUnbounded)).width(), 56.69291338582678, 1e-9);
    // A white padding of 4 pt around it, as on the back cover.
    const QImage img = pdftest::render(codesPageWith(inset(Insets::all(4), qr), QSizeF(120, 120)), 0, 600);
    const auto found = codesDecodeAll(img, ZXing::BarcodeFormat::QRCode);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], url.toStdString());
    const auto m = printcodes::qrMatrix(url.toUtf8());
    ASSERT_TRUE(m);
    // The side of a QR code is 17 + 4 · version, so version 1 has 21 modules and the remainder is
    // 1.
    EXPECT_EQ(m->size % 4, 1); // 21, 25, 29 … modules
}

TEST(PrintCodes, InvalidInputGivesNoCode)
{
    const FontRef f = codesRegular();
    // In order: one digit short, wrong check digit, a letter as check digit, one digit too many,
    // empty. For 978316148410 the weights 1 and 3 sum to 100, so the check digit must be 0 and 1
    // is refused.
    for (const char* digits : {"978316148410", "9783161484101", "978316148410X", "97831614841000", ""}) {
        SCOPED_TRACE(digits);
        EXPECT_FALSE(printcodes::ean13Modules(QString::fromLatin1(digits)));
        EXPECT_FALSE(printcodes::isbnBarcode(QString::fromLatin1(digits), f));
    }
    for (const char* addOn : {"5123", "512345", "51 34", "5123a", ""}) {
        SCOPED_TRACE(addOn);
        EXPECT_FALSE(printcodes::ean5AddOn(QString::fromLatin1(addOn), f));
    }
    EXPECT_FALSE(printcodes::qrCode(QString()));
    // Lower-case letters need byte mode, which holds at most 2953 bytes in the largest QR code, so
    // 8000 cannot fit.
    EXPECT_FALSE(printcodes::qrCode(QString(8000, QLatin1Char('x'))));
}

TEST(PrintCodes, ModulePatternsOfTheStandard)
{
    const auto ean = printcodes::ean13Modules(QStringLiteral("9783161484100"));
    ASSERT_TRUE(ean);
    ASSERT_EQ(ean->size(), 95u);
    // Start, centre and end guards.
    const std::vector<bool> start{true, false, true}, centre{false, true, false, true, false};
    EXPECT_EQ(std::vector<bool>(ean->begin(), ean->begin() + 3), start);
    // The centre guard starts at 45, after 3 guard modules and six digits of 7; 3 + 42 + 5 + 42 +
    // 3 gives the 95.
    EXPECT_EQ(std::vector<bool>(ean->begin() + 45, ean->begin() + 50), centre);
    EXPECT_EQ(std::vector<bool>(ean->end() - 3, ean->end()), start);

    // 51234: check (3·(5+2+4) + 9·(1+3)) mod 10 = 9 → parity LLGLG.
    const auto add = printcodes::ean5Modules(QStringLiteral("51234"));
    ASSERT_TRUE(add);
    QString bits;
    for (bool b : *add)
        bits += b ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(bits, QStringLiteral("01011") + "0110001" + "01" + "0011001" + "01" + "0011011" + "01" + "0111101"
                        + "01" + "0011101");
}
