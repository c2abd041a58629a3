/*
 * Checks the choices behind a PDF export and the dialog that offers them. The state splits a
 * project's stored format name into a format key and an orientation, and composes the name again
 * from the two. The dialog changes that state through its choosers and turns it into a result on
 * accept. The last step is the function that opens the dialog over a window and answers through a
 * future, with an empty optional when the user cancels.
 */
#include "screens/pdf_preview/pdf_export_format_dialog.h"

#include "records/tables.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/segmented_choice.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The interior and cover margins default to different values, 3 and 11, so that mixing them up
// would show in a result.
Project formatProject(const QString& format, bool bleed = false, double mm = 3, double coverMm = 11)
{
    // The braces value-initialise the record, so plain fields that are not set below do not hold
    // random values.
    Project p{};
    p.title = QStringLiteral("Tom");
    p.pageFormat = format;
    p.bleedMarginActive = bleed;
    p.bleedMarginMm = mm;
    p.coverBleedMarginMm = coverMm;
    return p;
}

} // namespace

TEST(PdfExportFormat, InitialKeyOrientationAndComposedName)
{
    // The key need not be the stored name: "childrensBook" is offered as "kinderbuch" and composes
    // back to "childrensBook". "luluLandscape11x85" has the word in its name but does not count as
    // landscape. Unknown and empty names fall back to "square".
    struct Case {
        const char* stored;
        const char* key;
        bool landscape;
        const char* composed;
    };
    const Case cases[] = {
        {"a5Landscape", "a5", true, "a5Landscape"}, {"a4", "a4", false, "a4"},
        {"a6Landscape", "a6", true, "a6Landscape"}, {"childrensBook", "kinderbuch", false, "childrensBook"},
        {"luluLandscape11x85", "lulu1185", false, "luluLandscape11x85"},
        {"epubliSquare", "epubli205", false, "epubliSquare"}, {"custom", "custom", false, "custom"},
        {"noSuchFormat", "square", false, "square"},          {"", "square", false, "square"},
    };
    for (const Case& c : cases) {
        const PdfExportFormatState s = PdfExportFormatState::fromProject(formatProject(QString::fromLatin1(c.stored)));
        EXPECT_EQ(s.formatKey, QString::fromLatin1(c.key)) << c.stored;
        EXPECT_EQ(s.landscape, c.landscape) << c.stored;
        EXPECT_EQ(s.compose(), QString::fromLatin1(c.composed)) << c.stored;
        EXPECT_EQ(s.target, PdfExportTarget::interior);
    }
}

TEST(PdfExportFormat, LandscapeIsKeptAcrossOtherFormatsAndAppliesAgainOnTheAFormats)
{
    PdfExportFormatDialog dialog(PdfExportFormatState::fromProject(formatProject(QStringLiteral("a4"))));
    // The orientation is kept apart from the format. "a4" with landscape composes to
    // "a4Landscape", "square" ignores the orientation, and returning to "a4" brings the suffix
    // back without choosing it again.
    dialog.chooseLandscape(true);
    EXPECT_EQ(dialog.state().compose(), QStringLiteral("a4Landscape"));
    dialog.chooseFormat(QStringLiteral("square"));
    EXPECT_FALSE(dialog.orientationChoice()->isEnabled());
    EXPECT_EQ(dialog.orientationChoice()->value(), QStringLiteral("landscape")) << "the kept value shows, disabled";
    // Accepting leaves the dialog object usable, so the test can read the result and then go on
    // choosing.
    dialog.accept();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->formatName, QStringLiteral("square"));
    dialog.chooseFormat(QStringLiteral("a4"));
    EXPECT_TRUE(dialog.orientationChoice()->isEnabled());
    EXPECT_EQ(dialog.state().choice().formatName, QStringLiteral("a4Landscape"));
}

TEST(PdfExportFormat, ElevenChipsWithSizeLabels)
{
    const QList<PdfFormatChip> chips = pdfFormatChips();
    // Has to stop the test on failure, since entries up to index 10 are read below.
    ASSERT_EQ(chips.size(), 11);
    EXPECT_EQ(chips[0].text(), QStringLiteral("A4 · 21 × 29,7 cm"));
    EXPECT_EQ(chips[1].text(), QStringLiteral("A5 · 14,8 × 21 cm"));
    EXPECT_EQ(chips[3].text(), QStringLiteral("Quadratisch (20×20 cm) · 20 × 20 cm"));
    // 7.5 inches are 19.05 cm, shown with one decimal as 19,1. Whole centimetres are shown without
    // decimals, and the custom format has no size at all.
    EXPECT_EQ(chips[5].text(), QStringLiteral("Lulu quadratisch 7,5 in · 19,1 × 19,1 cm"));
    EXPECT_EQ(chips[10].text(), QStringLiteral("Benutzerdefiniert"));
    PdfExportFormatDialog dialog(PdfExportFormatState::fromProject(formatProject(QStringLiteral("a5Landscape"))));
    for (const PdfFormatChip& c : chips)
        ASSERT_NE(dialog.chip(c.key), nullptr) << c.key.toStdString();
    // A stored "a5Landscape" checks the plain A5 chip, and the orientation shows in its own
    // control.
    EXPECT_TRUE(dialog.chip(QStringLiteral("a5"))->isChecked());
    EXPECT_FALSE(dialog.chip(QStringLiteral("a4"))->isChecked());
    EXPECT_EQ(dialog.orientationChoice()->value(), QStringLiteral("landscape"));
    dialog.continueButton()->click();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->formatName, QStringLiteral("a5Landscape"));
}

TEST(PdfExportFormat, TargetDecidesWhatIsShown)
{
    PdfExportFormatDialog dialog(PdfExportFormatState::fromProject(formatProject(QStringLiteral("a4"), true)));
    // The dialog is never shown here, so isVisible() would be false throughout. isHidden() tells
    // whether a part was hidden on purpose.
    EXPECT_FALSE(dialog.formatSection()->isHidden());
    EXPECT_FALSE(dialog.interiorStepper()->isHidden());
    EXPECT_TRUE(dialog.coverStepper()->isHidden());
    dialog.chooseTarget(PdfExportTarget::both);
    EXPECT_FALSE(dialog.interiorStepper()->isHidden());
    EXPECT_FALSE(dialog.coverStepper()->isHidden());
    dialog.chooseTarget(PdfExportTarget::cover);
    EXPECT_TRUE(dialog.formatSection()->isHidden());
    EXPECT_TRUE(dialog.interiorStepper()->isHidden());
    EXPECT_FALSE(dialog.coverStepper()->isHidden());
    // Turning the bleed off hides the cover stepper even though the cover is still the target.
    dialog.bleedSwitch()->click();
    EXPECT_FALSE(dialog.state().bleedActive);
    EXPECT_TRUE(dialog.coverStepper()->isHidden());
    dialog.accept();
    // Both margins stay in the choice while the bleed is off, so 3 and 11 are still expected here.
    const PdfExportChoice expected{PdfExportTarget::cover, QStringLiteral("a4"), false, 3, 11};
    EXPECT_EQ(dialog.result(), expected) << "the composed name still travels with a cover export";
}

TEST(PdfExportFormat, SteppersMoveByHalfAMillimetreWithinTheLimits)
{
    ExportMarginStepper stepper(QStringLiteral("Innenseiten (mm)"), 3);
    // From 3 up to 3,5, then down twice, over 3 to 2,5.
    stepper.plusButton()->click();
    EXPECT_EQ(stepper.shownText(), QStringLiteral("3,5"));
    stepper.minusButton()->click();
    stepper.minusButton()->click();
    EXPECT_EQ(stepper.shownText(), QStringLiteral("2,5"));
    stepper.setValue(50);
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    stepper.setValue(0);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_EQ(stepper.shownText(), QStringLiteral("0"));
    // A full step would lead to 50.3, so the stepper has to stop at its limit of 50. The button
    // still works here because the value is below the limit.
    stepper.setValue(49.8);
    stepper.plusButton()->click();
    EXPECT_DOUBLE_EQ(stepper.value(), 50);

    // Stored margins outside what the steppers offer are clamped.
    const PdfExportFormatState s = PdfExportFormatState::fromProject(formatProject(QStringLiteral("a4"), true, 80, -2));
    EXPECT_DOUBLE_EQ(s.bleedMm, 50);
    EXPECT_DOUBLE_EQ(s.coverBleedMm, 0);
}

TEST(PdfExportFormat, CancelAnswersNothing)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    const Project project = formatProject(QStringLiteral("a5"));
    // Returns while the dialog is still open, so the test can find it as a child of the window and
    // press its buttons.
    QFuture<std::optional<PdfExportChoice>> cancelled = pickPdfExportFormat(&window, project);
    {
        auto* dialog = window.findChild<PdfExportFormatDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->cancelButton()->click();
    }
    // No event loop runs between the click and this check, so the click itself must finish the
    // future.
    ASSERT_TRUE(cancelled.isFinished());
    // Cancelling is a normal result that holds an empty optional, which is why result() can be
    // read here.
    EXPECT_FALSE(cancelled.result());
    // Carries out pending deleteLater() calls at once. Otherwise the next findChild() could return
    // the first dialog, still waiting for its deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFuture<std::optional<PdfExportChoice>> continued = pickPdfExportFormat(&window, project);
    {
        auto* dialog = window.findChild<PdfExportFormatDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->continueButton()->click();
    }
    ASSERT_TRUE(continued.isFinished());
    const std::optional<PdfExportChoice> choice = continued.result();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->formatName, QStringLiteral("a5"));
    EXPECT_EQ(choice->target, PdfExportTarget::interior);
}

TEST(PdfExportFormat, Screenshot)
{
    uicheck::ThemeScope theme;
    PdfExportFormatDialog dialog(PdfExportFormatState::fromProject(formatProject(QStringLiteral("a4"), true)));
    dialog.chooseTarget(PdfExportTarget::both);
    dialog.resize(460, 760);
    saveWidgetShot(dialog, "pdf_export_format_dialog");
    uicheck::expectUiClean(dialog, "pdf_export_format_dialog");
    // The dark look of another palette reads as well.
    uicheck::ThemeScope dark(true, paletteById(QStringLiteral("forest")).seedColor);
    // Built after the dark scope, so it is created under the dark look. It also has the bleed off,
    // unlike the first dialog.
    PdfExportFormatDialog night(PdfExportFormatState::fromProject(formatProject(QStringLiteral("a5"), false)));
    night.resize(460, 760);
    uicheck::expectUiClean(night, "pdf_export_format_dialog_dark");
}
