// Translucent drawings are composited onto what lies under them as the page
// is written: the PDF holds no transparency, looks as it was drawn, and keeps
// its vectors, text and passed-through JPEGs.
#include "services/pdf/pdf_layout.h"
#include "services/pdf/pdf_writer.h"
#include "utils/pdf_flatten.h"

#include "pdf_test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

using namespace pdf;

namespace {

/// Left half red, right half blue.
QByteArray compositeHalvesJpeg()
{
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // The temporary painter ends with this statement, so the drawing is complete before the image
    // is encoded.
    QPainter(&img).fillRect(0, 0, 50, 100, Qt::red);
    return pdftest::encode(img, "jpeg");
}

/// Left half opaque green, right half clear.
QByteArray compositeHalfClearPng()
{
    QImage img(100, 100, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the right half would not be
    // dependably clear.
    img.fill(Qt::transparent);
    QPainter(&img).fillRect(0, 0, 50, 100, QColor(0, 160, 0));
    return pdftest::encode(img, "png");
}

// Compares channel by channel, because JPEG coding and rendering shift colours slightly. A
// difference equal to the tolerance still passes.
bool compositeNear(const QColor& a, const QColor& b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string compositeText(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

} // namespace

TEST(PdfComposite, TranslucentDrawingsLeaveNoTransparencyAndLookAsDrawn)
{
    const QColor paper("#F8E3D4");
    const QColor veil(0, 0, 0, 128);
    const ImageRef photo = PdfImage::fromBytes(compositeHalvesJpeg(), QStringLiteral("photo"));
    const ImageRef cutout = PdfImage::fromBytes(compositeHalfClearPng(), QStringLiteral("cutout"));
    // The colour expected where a translucent layer lies on an opaque one: top * a + under * (1 -
    // a) for each channel. The veil has a = 128/255, about 0.502, so over the paper (248, 227,
    // 212) it gives about (124, 113, 106).
    const auto over = [](const QColor& under, const QColor& top) {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                                float(top.greenF() * a + under.greenF() * (1 - a)),
                                float(top.blueF() * a + under.blueF() * (1 - a)));
    };
    struct Probe {
        QPoint at;
        QColor expected;
    };
    struct Case {
        const char* name;
        NodePtr content;
        QList<Probe> probes;
        /// The page is vectors alone, no picture made for it.
        bool noPicture;
    };
    // The probes sit on both sides of each edge. (5, 50) lies outside the 10 point inset. (11, 11)
    // lies inside it but beyond the rounded corner: the corner's centre is (18, 18), about 9.9
    // points away with a radius of 8. (3, 3) is outside the ellipse that clips the last cut-out.
    const QList<Case> cases{
        {"a veil over a plain colour",
         stack({filledRect(paper), inset(Insets::all(10), filledRect(veil, 8))}),
         {{{50, 50}, over(paper, veil)}, {{5, 50}, paper}, {{11, 11}, paper}},
         true},
        {"a rounded veil over a photograph",
         stack({image(photo, ImageFit::cover), inset(Insets::all(10), filledRect(veil, 8))}),
         {{{25, 50}, over(Qt::red, veil)}, {{75, 50}, over(Qt::blue, veil)}, {{5, 50}, Qt::red}, {{11, 11}, Qt::red}},
         false},
        {"a cut-out over a plain colour",
         stack({filledRect(paper), image(cutout, ImageFit::cover)}),
         {{{25, 50}, QColor(0, 160, 0)}, {{75, 50}, paper}},
         false},
        {"a cut-out over a photograph, clipped round",
         stack({image(photo, ImageFit::cover), clipEllipse(image(cutout, ImageFit::cover))}),
         {{{25, 50}, QColor(0, 160, 0)}, {{75, 50}, Qt::blue}, {{3, 3}, Qt::red}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfWriter writer;
        renderPage(writer, PageSpec{QSizeF(100, 100), Insets{}, nullptr, c.content, nullptr});
        const QByteArray bytes = writer.finish();
        EXPECT_FALSE(pdfHasTransparency(bytes));
        EXPECT_FALSE(bytes.contains("/SMask"));
        // Checked in both directions: a veil over a plain colour must need no picture, and the
        // cases with a photograph or cut-out must contain one.
        EXPECT_EQ(bytes.contains("/Subtype /Image"), !c.noPicture);
        // At 72 dpi one pixel is one point, so the probe positions serve as pixel positions on the
        // 100 point page.
        const QImage page = pdftest::render(bytes, 0, 72);
        for (const Probe& p : c.probes) {
            const QColor seen = page.pixelColor(p.at);
            EXPECT_TRUE(compositeNear(seen, p.expected))
                << "at " << p.at.x() << "," << p.at.y() << ": " << compositeText(seen) << " instead of "
                << compositeText(p.expected);
        }
    }
}

TEST(PdfComposite, APhotographUnderAVeilStillPassesThroughAsItsJpeg)
{
    // The same bytes are kept for the search in the finished PDF; encoding the picture anew for
    // the comparison would rest on the encoder repeating itself exactly.
    const QByteArray jpeg = compositeHalvesJpeg();
    PdfWriter writer;
    renderPage(writer, PageSpec{QSizeF(100, 100), Insets{}, nullptr,
                                stack({image(PdfImage::fromBytes(jpeg), ImageFit::cover),
                                       inset(Insets::all(30), filledRect(QColor(0, 0, 0, 100), 4))}),
                                nullptr});
    const QByteArray bytes = writer.finish();
    EXPECT_EQ(pdftest::countOf(bytes, jpeg), 1) << "the photograph is embedded byte for byte";
    // One stream is the untouched photograph, the other the 40 by 40 point area under the veil.
    // Flattening the whole page into one picture would give a different count.
    EXPECT_EQ(pdftest::countOf(bytes, "/DCTDecode"), 2) << "the veiled part is a JPEG as well";
    EXPECT_FALSE(pdfHasTransparency(bytes));
}

TEST(PdfComposite, ShadowedTextStaysTextOverColourAndOverAPhotograph)
{
    const FontRef font = loadBookFont(BookFont::nunito).regular;
    const QColor shadow(0, 0, 0, 140);
    // The same word twice: the translucent copy is first in the stack and so lies underneath, 2
    // points further right and down than the white one. What shows of it beside the letters is the
    // shadow counted below.
    const auto shadowed = [&] {
        Paragraph main;
        main.spans = {{QStringLiteral("Bärenhöhle"), TextStyle{font, 30, Qt::white}}};
        Paragraph behind;
        behind.spans = {{QStringLiteral("Bärenhöhle"), TextStyle{font, 30, shadow}}};
        return stack({inset(Insets{12, 12, 0, 0}, text(behind)), inset(Insets{10, 10, 0, 0}, text(main))});
    };
    const QColor dark("#2B1D14");
    const ImageRef photo = PdfImage::fromBytes(compositeHalvesJpeg());
    // The shadow shows beside the letters in the left half, as it was drawn.
    const double keep = 1 - shadow.alphaF();
    // Black at alpha 140/255 leaves about 0.451 of the colour below it. Pure red becomes about
    // (115, 0, 0), and the dark brown (43, 29, 20) about (19, 13, 9).
    const struct {
        NodePtr under;
        QColor shadowSeen;
    } cases[] = {
        {filledRect(dark), QColor::fromRgbF(float(dark.redF() * keep), float(dark.greenF() * keep),
                                           float(dark.blueF() * keep))},
        {image(photo, ImageFit::cover), QColor::fromRgbF(float(keep), 0, 0)},
    };
    for (const auto& c : cases) {
        PdfWriter writer;
        renderPage(writer, PageSpec{QSizeF(200, 100), Insets{}, nullptr, stack({c.under, shadowed()}), nullptr});
        const QByteArray bytes = writer.finish();
        EXPECT_FALSE(pdfHasTransparency(bytes));
        // Letters turned into pictures or outlines would look the same but leave no font in the
        // file and no text to extract.
        EXPECT_FALSE(pdftest::fonts(bytes).empty());
        auto doc = pdftest::load(bytes);
        EXPECT_TRUE(doc->doc->getAllText(0).text().contains(QStringLiteral("Bärenhöhle")));
        const QImage page = pdftest::render(bytes, 0, 144);
        // At 144 dpi the page is 400 pixels wide, so x runs to 195 and stops 4 pixels short of the
        // middle. Beyond it the photograph is blue and the expected shadow colour would not apply.
        int shadowPixels = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width() / 2 - 4; ++x)
                shadowPixels += compositeNear(page.pixelColor(x, y), c.shadowSeen, 10) ? 1 : 0;
        EXPECT_GT(shadowPixels, 100) << "the shadow is seen";
    }
}
