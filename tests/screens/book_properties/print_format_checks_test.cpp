/*
 * Drives the small widgets that show print hints and set margins, apart from the form that hosts
 * them. PrintFormatChecks receives form values and an optional cover ratio through setValues(),
 * and the tests read back its Lulu line, epubli line, warning rows and offer button. MmStepper is
 * clicked to its bounds, and the cover reader is given whole, cut and broken files. The last test
 * puts the widgets into one window for a picture and a look check.
 */
#include "screens/book_properties/print_format_checks.h"

#include "../../support/temp_dir.h"
#include "../../support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Sets just the two fields that the hints compare; the others keep the defaults of
// BookPropertiesValues, with no project involved.
BookPropertiesValues checksValues(PdfFormat page, ImageAspect aspect)
{
    BookPropertiesValues v;
    v.pageFormat = page;
    v.imageAspect = aspect;
    return v;
}

} // namespace

// One widget goes from a page that suits to one that doesn't, so setValues() has to show the
// button again as well as hide it.
TEST(PrintFormatChecks, LuluLineOffersTheFirstSuitableFormat)
{
    PrintFormatChecks checks(PrintFormatChecks::Section::bookFormat);
    QSignalSpy chosen(&checks, &PrintFormatChecks::pageFormatChosen);
    checks.setValues(checksValues(PdfFormat::luluSquare85, ImageAspect::square), std::nullopt);
    EXPECT_TRUE(checks.luluLine()->text().endsWith(u"ist druckfertig für Lulu."_s));
    // isHidden() is asked because the widget is never shown; isVisible() would be false in either
    // state.
    EXPECT_TRUE(checks.takeFormatButton()->isHidden());

    checks.setValues(checksValues(PdfFormat::a4, ImageAspect::square), std::nullopt);
    EXPECT_TRUE(checks.luluLine()->text().startsWith(u"Passende Druckformate (Lulu): "_s));
    EXPECT_FALSE(checks.takeFormatButton()->isHidden());
    EXPECT_EQ(checks.takeFormatButton()->text(), u"Seitenformat übernehmen"_s);
    checks.takeFormatButton()->click();
    // The click reports the format through the signal, and it is the first one that suits square
    // pictures.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<PdfFormat>(), PdfFormat::luluSquare85);
}

// The picture shape and the cover are compared with the page separately, so each can add its own
// warning: a landscape picture and a 1.5 cover on portrait A4 make two.
TEST(PrintFormatChecks, WarningBoxShowsOneRowPerWarning)
{
    struct Case {
        PdfFormat page;
        ImageAspect aspect;
        std::optional<double> cover;
        int warnings;
    };
    const Case cases[] = {
        {PdfFormat::a4, ImageAspect::landscape, std::nullopt, 1},
        {PdfFormat::a4, ImageAspect::dinPortrait, std::nullopt, 0},
        {PdfFormat::a4, ImageAspect::dinPortrait, 1.0, 1},     // a square cover on a portrait page
        {PdfFormat::a4, ImageAspect::landscape, 1.5, 2},
        {PdfFormat::square, ImageAspect::square, 1.08, 0},      // 1.08 is still square
        {PdfFormat::square, ImageAspect::square, 1.0801, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        // A new widget for each case keeps rows of an earlier case out of the label count below.
        PrintFormatChecks checks(PrintFormatChecks::Section::pdf);
        checks.setValues(checksValues(c.page, c.aspect), c.cover);
        EXPECT_EQ(checks.warnings().size(), c.warnings);
        EXPECT_EQ(checks.warningBox()->isHidden(), c.warnings == 0);
        // Counts all labels in the box, so a heading or a third label in a row would need this
        // number changed.
        EXPECT_EQ(checks.warningBox()->findChildren<QLabel*>().size(), 2 * c.warnings); // icon + text
    }
}

TEST(PrintFormatChecks, EpubliLineForTheSquareAndTheCustomPage)
{
    PrintFormatChecks checks(PrintFormatChecks::Section::pdf);
    checks.setValues(checksValues(PdfFormat::square, ImageAspect::square), std::nullopt);
    EXPECT_EQ(checks.epubliLine()->text(),
              u"epubli bietet dieses Format nicht an. Nächstgelegenes epubli-Format: Quadrat (20,5 × 20,5 cm)."_s);
    BookPropertiesValues custom = checksValues(PdfFormat::custom, ImageAspect::dinPortrait);
    // One millimetre off on each side of A4 (210 × 297) still counts as A4, for Lulu as well as
    // epubli. The width of 212 further down is two off and matches neither.
    custom.customW = u"211"_s;
    custom.customH = u"296"_s;
    checks.setValues(custom, std::nullopt);
    EXPECT_EQ(checks.epubliLine()->text(), u"Auch epubli druckt dieses Format genau so (A4 Hochformat (21 × 29,7 cm))."_s);
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::custom, custom, uiTexts(nullptr)),
              u" · druckfertig für Lulu, epubli"_s);
    custom.customW = u"212"_s;
    custom.customH = u"297"_s;
    EXPECT_EQ(bookprops::printReadySuffix(PdfFormat::custom, custom, uiTexts(nullptr)), QString());
    custom.customW = u"0"_s;
    checks.setValues(custom, std::nullopt);
    EXPECT_TRUE(checks.epubliLine()->isHidden());
}

// Whole millimetres are shown without decimals, halves with a comma.
TEST(PrintFormatChecks, StepperMovesByHalfMillimetresWithinBounds)
{
    MmStepper stepper(u"Innenseiten (mm)"_s);
    QSignalSpy changed(&stepper, &MmStepper::valueChanged);
    stepper.setValue(0);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_EQ(stepper.valueLabel()->text(), u"0 mm"_s);
    stepper.setValue(49.5);
    stepper.plusButton()->click();
    // One signal after two setValue() calls and one click: setting the value from code stays
    // silent, and only the button reports a change.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toDouble(), 50.0);
    stepper.setValue(50);
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    stepper.setValue(3);
    EXPECT_EQ(stepper.valueLabel()->text(), u"3 mm"_s);
    stepper.setValue(2.5);
    EXPECT_EQ(stepper.valueLabel()->text(), u"2,5 mm"_s);
    stepper.minusButton()->click();
    EXPECT_EQ(changed.last()[0].toDouble(), 2.0);
}

// An unreadable cover gives no ratio instead of an error, both for a missing file and for one that
// is a PNG by name only.
TEST(PrintFormatChecks, CoverRatioComesFromTheHeaderAlone)
{
    TestTempDir dir;
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QByteArray png = pngBytes(image);
    // The pixel data cut short: a full decode would fail, the header still reads.
    const QString cut = dir.path() + u"/cut.png"_s;
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // PNG keeps width and height in its first chunk, so losing 30 bytes at the end leaves them
    // intact.
    file.write(png.left(png.size() - 30));
    // Closed before the read, so that buffered bytes are on disk when the path is opened again.
    file.close();
    const auto ratio = printchecks::readCoverAspect(cut);
    ASSERT_TRUE(ratio);
    EXPECT_DOUBLE_EQ(*ratio, 1.5);
    EXPECT_FALSE(printchecks::readCoverAspect(dir.path() + u"/missing.png"_s));
    const QString junk = dir.path() + u"/junk.png"_s;
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("no picture");
    j.close();
    EXPECT_FALSE(printchecks::readCoverAspect(junk));
}

TEST(PrintFormatChecks, Screenshot)
{
    uicheck::ThemeScope look;
    QWidget host;
    host.resize(560, 10);
    auto* column = new QVBoxLayout(&host);
    auto* format = new PrintFormatChecks(PrintFormatChecks::Section::bookFormat, &host);
    auto* pdf = new PrintFormatChecks(PrintFormatChecks::Section::pdf, &host);
    auto* stepper = new MmStepper(u"Innenseiten (mm)"_s, &host);
    column->addWidget(format);
    column->addWidget(pdf);
    column->addWidget(stepper);
    // Picked to fill the hints: the 3:2 picture and the 0.7 portrait cover each clash with the
    // square page.
    const BookPropertiesValues v = checksValues(PdfFormat::square, ImageAspect::landscape);
    format->setValues(v, 0.7);
    pdf->setValues(v, 0.7);
    stepper->setValue(2.5);
    host.adjustSize();
    saveWidgetShot(host, "print_format_checks");
    uicheck::expectUiClean(host, "print_format_checks");
}
