// The progress of a long run: the model's times and fractions, the step
// functions with their cooperative cancel, and the dialog that shows it.
#include "pod_order_screen_fixture.h"

#include "l10n/app_localizations.h"
#include "screens/pod_order/pod_order_progress.h"
#include "screens/pod_order/pod_order_progress_dialog.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/mascot_animation.h"
#include "widgets/widget_texts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

const AppLocalizations& podProgressTexts() { return uiTexts(nullptr); }

// The model takes the time as a parameter, so a fixed start plus seconds gives exact results
// without a real clock.
QDateTime podAt(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + seconds * 1000, Qt::UTC);
}

PodStepPlan podSevenSteps() { return podprogress::luluPlan(podProgressTexts(), 10); }

} // namespace

// Progress starts at index -1, so three advances stand on the third step with two done. Its 20
// seconds at 40 % leave 12, and 2 + 4 + 3 + 15 follow: 36. Without a fraction the elapsed time
// counts: after 5 seconds 15 are left, after 30 the rest stays at a tenth, 2 seconds. The eighth
// advance leaves the last step.
TEST(PodOrderProgressModel, TimesAndFractions)
{
    struct Case {
        const char* what;
        int steps;          // advances from the start
        double fraction;    // of the current step
        qint64 nowSeconds;  // since the start (every step begins at 0)
        double overall;
        double remaining;
    };
    // Plan: 11, 8, 20, 2, 4, 3, 15 seconds (63 in all).
    const Case cases[] = {
        {"before the first step: nothing done, everything left", 0, 0, 0, 0, 63},
        {"third of seven at 40 %", 3, 0.4, 0, (2 + 0.4) / 7, 20 * 0.6 + 2 + 4 + 3 + 15},
        {"20-s step run 30 s without a fraction counts 10 %", 3, 0, 30, 2.0 / 7, 2 + 2 + 4 + 3 + 15},
        {"20-s step run 5 s counts its rest", 3, 0, 5, 2.0 / 7, 15 + 2 + 4 + 3 + 15},
        {"a fraction near the end still counts 10 %", 3, 0.99, 0, (2 + 0.99) / 7, 2 + 2 + 4 + 3 + 15},
        {"after the last step", 8, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PodOrderProgress p(podSevenSteps(), podAt(0));
        EXPECT_EQ(p.index, -1);
        for (int i = 0; i < c.steps; ++i)
            p.advance(podAt(0));
        p.stepFraction = c.fraction;
        EXPECT_NEAR(p.fraction(), c.overall, 1e-9);
        EXPECT_NEAR(p.remainingSeconds(podAt(c.nowSeconds)), c.remaining, 1e-9);
    }
    // A plan without steps gives 0 for both values instead of dividing by a step count of zero.
    PodOrderProgress empty({}, podAt(0));
    EXPECT_EQ(empty.fraction(), 0);
    EXPECT_EQ(empty.remainingSeconds(podAt(3)), 0);
}

TEST(PodOrderProgressModel, AdvanceStartsTheStepAfresh)
{
    PodOrderProgress p(podSevenSteps(), podAt(0));
    p.advance(podAt(1));
    p.stepFraction = 0.5;
    p.transfer = std::pair<qint64, qint64>{5, 10};
    // The second advance clears fraction and transfer and restarts the step's clock at 7, while
    // the start of the whole run stays at 0.
    p.advance(podAt(7));
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(p.stepFraction, 0);
    EXPECT_FALSE(p.transfer.has_value());
    EXPECT_EQ(p.stepStartedAt, podAt(7));
    EXPECT_EQ(p.startedAt, podAt(0));
    EXPECT_EQ(p.currentLabel(), podProgressTexts().podFilesStepUpload());
}

TEST(PodOrderProgressModel, ClockTextAndSizes)
{
    // Seconds are rounded before they are split: 59.6 becomes 60 and shows as 1:00. Negative
    // values count as 0, and 99:00 is the top, so 120 minutes read the same as 5940 seconds,
    // exactly 99 minutes.
    const std::pair<double, const char*> clocks[] = {
        {0, "0:00"}, {247, "4:07"}, {59.6, "1:00"}, {-5, "0:00"}, {7200, "99:00"}, {5940, "99:00"}};
    for (const auto& [seconds, text] : clocks)
        EXPECT_EQ(podprogress::clockText(seconds), QString::fromUtf8(text)) << seconds;
    // A megabyte is 1,048,576 bytes here, so 1,572,864 is one and a half.
    EXPECT_EQ(podprogress::fmtMb(1'572'864), u"1,5 MB"_s);
    EXPECT_EQ(podprogress::fmtMb(12'582'912), u"12,0 MB"_s);
    EXPECT_EQ(podprogress::fmtMb(0), u"0,0 MB"_s);
}

TEST(PodOrderProgressModel, PdfBuildReportsAsStepFraction)
{
    struct Case {
        PdfBuildPhase phase;
        int done;
        int total;
        double expected;
    };
    // The phases share one scale: fonts end at 0.05, pages at 0.95, save at 1. Half the images
    // give 0.375, which fits a stretch from 0.05 to 0.70 (0.05 + 0.65 / 2). Images with a total of
    // 0 count as not begun, 9 of 4 pages is held at the phase's end, and check and raster stay at
    // 0.95.
    const Case cases[] = {
        {PdfBuildPhase::fonts, 0, 2, 0},        {PdfBuildPhase::fonts, 2, 2, 0.05},
        {PdfBuildPhase::images, 1, 2, 0.375},   {PdfBuildPhase::images, 3, 0, 0.05},
        {PdfBuildPhase::pages, 4, 4, 0.95},     {PdfBuildPhase::pages, 9, 4, 0.95},
        {PdfBuildPhase::save, 0, 1, 0.95},      {PdfBuildPhase::save, 1, 1, 1.0},
        {PdfBuildPhase::check, 1, 2, 0.95},     {PdfBuildPhase::raster, 0, 0, 0.95},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(podprogress::pdfOverallFraction({c.phase, c.done, c.total}), c.expected, 1e-9)
            << int(c.phase) << " " << c.done << "/" << c.total;
}

TEST(PodOrderProgressModel, MascotByStep)
{
    const AppLocalizations& t = podProgressTexts();
    const std::pair<QString, const char*> cases[] = {
        {t.podFilesStepBuild(), "drucker"},          {t.podFilesStepCover(), "drucker"},
        {t.podFilesStepEpubliInterior(), "drucker"}, {t.podFilesStepLuluInterior(), "pruefer"},
        {t.podFilesStepLuluCover(), "pruefer"},      {t.podFilesStepUpload(), "warten"},
        {t.podFilesStepEpubliInteriorSave(), "warten"}, {t.podFilesStepLuluSize(), "warten"},
    };
    for (const auto& [label, mascot] : cases) {
        // With a single step, the first advance makes it current and the second leaves it; outside
        // a step the waiting figure is shown. The choice follows the label's text, so it has to
        // come from the same translation as the plan.
        PodOrderProgress p({{label, 1}}, podAt(0));
        EXPECT_EQ(podprogress::mascotForStep(p, t), u"warten"_s) << "before the first step";
        p.advance(podAt(0));
        EXPECT_EQ(podprogress::mascotForStep(p, t), QString::fromUtf8(mascot)) << label.toStdString();
        p.advance(podAt(0));
        EXPECT_EQ(podprogress::mascotForStep(p, t), u"warten"_s) << "after the last step";
    }
    // The ellipsis is cut with or without a space before it.
    EXPECT_EQ(podprogress::stepName(u"PDFs werden erstellt …"_s), u"PDFs werden erstellt"_s);
    EXPECT_EQ(podprogress::stepName(u"Prüfen…"_s), u"Prüfen"_s);
}

TEST(PodOrderProgressModel, PlansOfTheRuns)
{
    const AppLocalizations& t = podProgressTexts();
    // With 10 the first step is estimated at 11 seconds, and the seven steps add up to the 63 used
    // by the time tests above.
    const PodStepPlan lulu = podprogress::luluPlan(t, 10);
    ASSERT_EQ(lulu.size(), 7);
    EXPECT_EQ(lulu[0], (PodProgressStep{u"PDFs werden erstellt …"_s, 11}));
    EXPECT_EQ(lulu[1], (PodProgressStep{u"PDFs werden hochgeladen …"_s, 8}));
    EXPECT_EQ(lulu[6], (PodProgressStep{u"Lulu prüft den Umschlag …"_s, 15}));
    const PodStepPlan cover = podprogress::coverPlan(t, 10);
    ASSERT_EQ(cover.size(), 4);
    EXPECT_EQ(cover[2].label, u"Umschlag-PDF wird erstellt …"_s);
    EXPECT_EQ(cover[3].label, u"Umschlag wird hochgeladen …"_s);
    EXPECT_EQ(podprogress::singleFilePlan(t, 10).size(), 2);
    const PodStepPlan epubli = podprogress::epubliPlan(t, 5);
    ASSERT_EQ(epubli.size(), 4);
    EXPECT_EQ(epubli[0], (PodProgressStep{u"Innenteil-PDF wird erstellt …"_s, 7}));
    EXPECT_EQ(epubli[3], (PodProgressStep{u"Umschlag wird gespeichert …"_s, 1}));
}

// --- the step functions on the screen's state ----------------------------------

class PodOrderProgressTest : public PodOrderScreenFixture {
protected:
    // The replaced timers let a test move the clock itself; they have to be in the services before
    // the screen is built. The log is created by hand because no full run starts here, and the
    // step functions write into it.
    void SetUp() override
    {
        openBook();
        useService(PodProviderKind::lulu);
        PodOrderScreenServices s = services();
        s.timers = &timers;
        screen = std::make_unique<PodOrderScreen>(*book, s, std::nullopt, std::nullopt);
        screen->resize(860, 1200);
        screen->show();
        ASSERT_TRUE(spinEventsUntil([this] { return screen->state().isRestored(); }));
        state().log.emplace(u"Buch"_s, u"Lulu"_s, timers);
    }

    // Null before the dialog is shown and after the progress has ended, so fetch it again after
    // such a change.
    PodOrderProgressDialog* dialog() const
    {
        return qobject_cast<PodOrderProgressDialog*>(screen->state().run().progressDialogContext.data());
    }
    const AppLocalizations& t() const { return uiTexts(screen.get()); }
};

TEST_F(PodOrderProgressTest, StepsMoveLogAndTickEverySecond)
{
    // Starting the progress makes the screen busy but enters no step: the title shows 0 of 7 and
    // all 63 seconds are left.
    state().run().beginProgress(podSevenSteps());
    EXPECT_TRUE(state().busy);
    EXPECT_FALSE(state().status.has_value());
    state().run().showProgressDialog();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->titleLabel()->text(), u"Bestellung wird vorbereitet – Schritt 0 von 7"_s);
    EXPECT_EQ(dialog()->overallBar()->value(), 0);
    EXPECT_EQ(dialog()->timesLabel()->text(), u"Verstrichen 0:00 · noch ca. 1:03"_s);

    state().run().beginStep(t().podFilesStepBuild());
    EXPECT_EQ(state().run().progress->index, 0);
    EXPECT_EQ(state().status, t().podFilesStepBuild());
    EXPECT_EQ(state().log->step, u"PDFs werden erstellt"_s);
    EXPECT_EQ(state().log->entries().last().message, u"gestartet"_s);
    EXPECT_EQ(state().log->entries().last().step, u"PDFs werden erstellt"_s);
    EXPECT_EQ(dialog()->titleLabel()->text(), u"Bestellung wird vorbereitet – Schritt 1 von 7"_s);
    EXPECT_EQ(dialog()->mascot()->name(), u"drucker"_s);

    // The times move once a second without any report.
    const int before = state().run().tick;
    // Three ticks are three seconds. The build step has no fraction yet, so its 11 seconds shrink
    // to 8, and 8 + 52 for the later steps gives 1:00.
    timers.advance(3000);
    EXPECT_EQ(state().run().tick, before + 3);
    EXPECT_EQ(dialog()->timesLabel()->text(), u"Verstrichen 0:03 · noch ca. 1:00"_s);

    // Fractions above 1 are held at 1. A later, smaller value is still taken, so the step can move
    // back to 40 %.
    state().run().stepProgress(1.7);
    EXPECT_EQ(state().run().progress->stepFraction, 1.0);
    state().run().stepProgress(0.4);
    EXPECT_TRUE(dialog()->stepLabels()[0]->text().endsWith(u"40 %"_s)) << dialog()->stepLabels()[0]->text().toStdString();
    state().run().stepDetail(u"Innenteil 1,5 MB"_s);
    EXPECT_TRUE(dialog()->stepLabels()[0]->text().contains(u"Innenteil 1,5 MB"_s));

    state().run().endProgress();
    EXPECT_FALSE(state().run().progress.has_value());
    EXPECT_FALSE(state().run().progressDialogContext);
    const int ended = state().run().tick;
    timers.advance(5000);
    EXPECT_EQ(state().run().tick, ended) << "the tick ends with the progress";
}

TEST_F(PodOrderProgressTest, ACancelStopsTheRunAtItsNextCheckPoint)
{
    state().run().beginProgress(podSevenSteps());
    state().run().showProgressDialog();
    state().run().beginStep(t().podFilesStepBuild());
    ASSERT_TRUE(dialog()->cancelButton()->isVisible());
    dialog()->cancelButton()->click();
    EXPECT_TRUE(state().run().cancelRequested);
    EXPECT_FALSE(dialog()->cancelButton()->isVisible());
    EXPECT_TRUE(dialog()->cancellingLine()->isVisible());
    state().run().requestCancel();
    int requests = 0;
    for (const PodLogEntry& e : state().log->entries())
        requests += e.message == u"Abbruch angefordert."_s;
    EXPECT_EQ(requests, 1);

    // A cancel sets a flag, and the run stops where one of these functions is called next and
    // throws Cancelled. The throw comes before the step moves, so the index stays at 0. The
    // progress itself remains until endProgress clears it.
    EXPECT_THROW(state().run().beginStep(t().podFilesStepUpload()), Cancelled);
    EXPECT_THROW(state().run().stepProgress(0.5), Cancelled);
    EXPECT_THROW(state().run().validationTick(t().podFilesStepLuluInterior(), std::chrono::seconds(3)), Cancelled);
    EXPECT_EQ(state().run().progress->index, 0) << "no step after the cancel";
    // Detail and upload bytes still land: they are no check points.
    state().run().transferProgress(10, 20);
    EXPECT_EQ(state().run().progress->stepFraction, 0.5);
    state().run().endProgress();
}

TEST_F(PodOrderProgressTest, EscapeAndCloseDoNotEndTheDialog)
{
    state().run().beginProgress(podSevenSteps());
    state().run().showProgressDialog();
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(spinEventsUntil([&] { return dialog()->isVisible(); }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Key, reject and close are the usual ways a dialog goes away; none of them may hide it while
    // the run goes on.
    QApplication::sendEvent(dialog(), &escape);
    dialog()->reject();
    dialog()->close();
    QApplication::processEvents();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isVisible());
    // The guarded pointer is needed because ending the progress may delete the dialog; the wait
    // accepts both a deleted and a hidden one.
    QPointer<PodOrderProgressDialog> shown = dialog();
    state().run().endProgress();
    ASSERT_TRUE(spinEventsUntil([&] { return !shown || !shown->isVisible(); }));
}

TEST_F(PodOrderProgressTest, LuluCheckProgressAndStatus)
{
    state().run().beginProgress(podSevenSteps());
    state().run().beginStep(t().podFilesStepBuild());
    state().run().beginStep(t().podFilesStepUpload());
    state().run().beginStep(t().podFilesStepLuluInterior());
    // The fraction comes from the waiting time. Both values fit s / (s + 25) with whole seconds:
    // 25 / 50 is 0.5 and 75 / 100 is 0.75, which grows without reaching 1. The 25.4 seconds are
    // cut to 25 in the text too.
    state().run().validationTick(t().podFilesStepLuluInterior(), std::chrono::milliseconds(25'400));
    EXPECT_DOUBLE_EQ(state().run().progress->stepFraction, 0.5);
    EXPECT_EQ(state().status,
              u"Lulu prüft die Druckdateien … (25 s – große Dateien brauchen bis zu einigen Minuten)"_s);
    state().run().validationTick(t().podFilesStepLuluInterior(), std::chrono::seconds(75));
    EXPECT_DOUBLE_EQ(state().run().progress->stepFraction, 0.75);
    state().run().endProgress();
}

TEST_F(PodOrderProgressTest, UploadLine)
{
    uicheck::ThemeScope look;
    state().run().beginProgress(podSevenSteps());
    state().run().showProgressDialog();
    state().run().beginStep(t().podFilesStepBuild());
    state().run().stepDetail(t().podFilesInteriorDetail(u"12,0 MB"_s));
    state().run().beginStep(t().podFilesStepUpload());
    state().run().stepDetail(t().podFilesInteriorDetail(u"12,0 MB"_s));
    // 6,291,456 of 12,582,912 bytes is half, or 500 on a bar of 1000 parts. The percentage stands
    // in the upload's own line, and the step's line leaves it out.
    state().run().transferProgress(6'291'456, 12'582'912);
    PodOrderProgressDialog* d = dialog();
    EXPECT_TRUE(d->uploadBar()->isVisible());
    EXPECT_EQ(d->uploadLabel()->text(), u"6,0 MB von 12,0 MB hochgeladen (50 %)"_s);
    EXPECT_FALSE(d->stepLabels()[1]->text().contains(u"%"_s)) << d->stepLabels()[1]->text().toStdString();
    EXPECT_EQ(d->uploadBar()->maximum(), 1000);
    EXPECT_EQ(d->uploadBar()->value(), 500);
    EXPECT_EQ(d->mascot()->name(), u"warten"_s);
    d->resize(640, 560);
    saveWidgetShot(*d, "pod_progress_upload");
    uicheck::expectUiClean(*d, "pod_progress_upload");

    // With a total of 0 no share can be computed, so the text leaves the percentage out.
    state().run().transferProgress(0, 0);
    EXPECT_EQ(d->uploadBar()->maximum(), 0) << "a moving bar without a size";
    EXPECT_EQ(d->uploadLabel()->text(), u"0,0 MB von 0,0 MB hochgeladen"_s);
    state().run().endProgress();
}

TEST_F(PodOrderProgressTest, StepFunctionsDoNothingOnceTheScreenClosed)
{
    state().run().beginProgress(podSevenSteps());
    state().run().beginStep(t().podFilesStepBuild());
    pumpUntilFinished(state().dispose());
    // After dispose the progress can still be read, but the step functions return without changing
    // it and without throwing. A transfer of 1 of 2 would otherwise set the fraction to 0.5.
    const int tick = state().run().tick;
    state().run().beginStep(t().podFilesStepUpload());
    state().run().stepProgress(0.5);
    state().run().transferProgress(1, 2);
    EXPECT_EQ(state().run().progress->index, 0);
    EXPECT_EQ(state().run().progress->stepFraction, 0);
    EXPECT_EQ(state().run().tick, tick);
}
