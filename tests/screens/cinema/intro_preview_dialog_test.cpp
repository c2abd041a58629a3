/*
 * Checks the looping preview of an entrance effect, from its text and timing helpers to the dialog
 * that shows it. One clock runs through a period that depends on the effect, and the helpers turn
 * its value into a pose progress or a number of typed characters. The manual timer source lets the
 * tests stop at a chosen part of the loop. The last tests open the preview through the designer's
 * hooks and take a picture of the effects in mid-run.
 */
#include "screens/cinema/intro_preview_dialog.h"

#include "app/cinema_effect_hooks.h"
#include "screens/cinema/intro_effects.h"
#include "screens/cinema/particle_layer.h"
#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "widgets/widget_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString kDefaultSentence = QStringLiteral("Es war einmal ein kleiner Held, der ein großes Abenteuer erlebte.");

// Trimming comes before measuring: 130 letters with spaces and a line break around them pass
// uncut. At 131 letters the first 130 are kept and the ellipsis is added on top. A sample of
// nothing but white space counts as empty and gives the default sentence.
TEST(IntroPreviewText, TrimmedCutAtHundredThirtyOrTheDefault)
{
    const AppLocalizations& t = uiTexts(nullptr);
    const QString exact(130, QLatin1Char('a'));
    const QString longer(131, QLatin1Char('b'));
    struct Row {
        QString sample;
        QString shown;
    };
    for (const Row& row : {Row{exact, exact}, Row{QStringLiteral("  ") + exact + QStringLiteral("\n"), exact},
                           Row{longer, QString(130, QLatin1Char('b')) + QStringLiteral("…")},
                           Row{QString(), kDefaultSentence}, Row{QStringLiteral(" \t\n "), kDefaultSentence},
                           Row{QStringLiteral(" Ein Fuchs. "), QStringLiteral("Ein Fuchs.")}})
        EXPECT_EQ(introPreviewText(row.sample, t), row.shown) << row.sample.toStdString();
}

TEST(IntroPreviewTiming, PeriodsPosesAndTyping)
{
    EXPECT_EQ(introPreviewPeriod(IntroEffect::goldShimmer).count(), 6000);
    EXPECT_EQ(introPreviewPeriod(IntroEffect::starSparkle).count(), 4000);
    EXPECT_EQ(introPreviewPeriod(IntroEffect::goldenInitial).count(), 3000);
    EXPECT_EQ(introPreviewPeriod(IntroEffect::typewriter).count(), 3200);
    EXPECT_EQ(introPreviewPeriod(IntroEffect::pop).count(), 2400);
    EXPECT_EQ(introPreviewPeriod(IntroEffect::none).count(), 2400);

    // The pose uses the first 30 % of the loop and then holds, so the viewer sees the finished
    // state before it starts again.
    EXPECT_EQ(introPreviewPoseProgress(0), 0);
    EXPECT_NEAR(introPreviewPoseProgress(0.3), 1, 1e-9);
    EXPECT_NEAR(introPreviewPoseProgress(0.9), 1, 1e-9) << "holds after 30 %";

    EXPECT_EQ(introPreviewTypedCount(0, 10), 0);
    // Typing fills the first 80 % of the loop: 0.4 / 0.8 of 10 characters is 5. At 0.79 the result
    // is 9.875, and it is rounded down so that the last character appears only at 0.8.
    EXPECT_EQ(introPreviewTypedCount(0.4, 10), 5);
    EXPECT_EQ(introPreviewTypedCount(0.79, 10), 9);
    EXPECT_EQ(introPreviewTypedCount(0.8, 10), 10);
    EXPECT_EQ(introPreviewTypedCount(0.95, 10), 10);
}

TEST(IntroPreview, GoldenInitialAndTypewriterAlwaysShowText)
{
    ManualTimerSource timers;
    // The flag false asks for a picture, but these two effects work on letters and therefore show
    // text anyway.
    for (IntroEffect e : {IntroEffect::goldenInitial, IntroEffect::typewriter})
        EXPECT_TRUE(IntroEffectPreview(e, false, QString(), timers).showsText()) << enumName(e).toStdString();
    EXPECT_FALSE(IntroEffectPreview(IntroEffect::pop, false, QString(), timers).showsText());
    EXPECT_TRUE(IntroEffectPreview(IntroEffect::pop, true, QString(), timers).showsText());
}

TEST(IntroPreview, NoneStandsStillAndPosesFollowTheLoop)
{
    ManualTimerSource timers;
    IntroEffectPreview still(IntroEffect::none, true, QStringLiteral("Ein Fuchs."), timers);
    // With no effect there is nothing to animate, so neither a running clock nor a graphics effect
    // is set up.
    EXPECT_FALSE(still.clock().isAnimating());
    EXPECT_EQ(still.effectView()->graphicsEffect(), nullptr);

    IntroEffectPreview zoom(IntroEffect::zoom, false, QString(), timers);
    auto* pose = qobject_cast<IntroPoseEffect*>(zoom.effectView()->graphicsEffect());
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->progress(), 0);
    timers.advance(360); // 15 % of 2.4 s: half-way through the pose
    EXPECT_GT(pose->progress(), 0.3);
    EXPECT_LT(pose->progress(), 1);
    // 1560 of 2400 ms is 65 % of the loop, well inside the hold.
    timers.advance(1200);
    EXPECT_EQ(pose->progress(), 1);
    // 2460 ms in total is 60 ms into the second round, so the pose is near its start again.
    timers.advance(900); // the loop restarted
    EXPECT_LT(pose->progress(), 0.5);
}

TEST(IntroPreview, DialogTitleButtonAndAreaAndItsClockGoesWithIt)
{
    ManualTimerSource timers;
    QWidget parent;
    // The QPointer turns null when the dialog is destroyed, which is how the self-deletion is
    // observed below.
    QPointer<QDialog> dialog = showIntroEffectPreview(&parent, IntroEffect::starSparkle, true, QString(), timers);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Sternenglanz (Funkeln)"));
    auto* preview = dialog->findChild<IntroEffectPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(340, 240));
    EXPECT_EQ(preview->text(), kDefaultSentence);
    EXPECT_TRUE(preview->clock().isAnimating());
    const auto buttons = dialog->findChild<QDialogButtonBox*>()->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Schließen"));
    // Counted while the preview still runs, to be compared after the dialog is gone. A clock left
    // behind would keep the number unchanged.
    const int before = timers.pending();
    buttons[0]->click();
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog) << "the dialog deletes itself";
    EXPECT_LT(timers.pending(), before) << "its clock is released";
}

TEST(IntroPreview, HooksOpenThePreviewAndTheParticleLayer)
{
    const std::unique_ptr<DesignerCinemaPeers> peers = makeDesignerCinemaPeers(nullptr, nullptr);
    ASSERT_TRUE(peers);
    QWidget parent;
    QWidget* layer = peers->particleLayer(SceneParticle::snow, &parent);
    auto* particles = qobject_cast<ParticleLayer*>(layer);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->variant(), ParticleVariant::preview);
    // The call returns with the dialog still open, so the preview can be looked up under the
    // parent right away.
    peers->showIntroEffectPreview(&parent, IntroEffect::fade, false, QString());
    EXPECT_NE(parent.findChild<IntroEffectPreview*>(), nullptr);
}

TEST(IntroPreview, ScreenshotsOfEveryEffectMidRun)
{
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    const QString sample = QStringLiteral("Tief im Wald wohnte ein kleiner Fuchs, der jeden Abend die Sterne zählte.");
    for (IntroEffect e : enumValues<IntroEffect>()) {
        for (bool asText : {false, true}) {
            if (asText && (e == IntroEffect::goldenInitial || e == IntroEffect::typewriter))
                continue; // these show text either way
            // A fresh preview for each combination starts its loop at 0, which the advance below
            // relies on.
            IntroEffectPreview preview(e, asText, sample, timers);
            preview.show();
            // Mid-run: inside the pose's 30 %, the typing's 80 %, a fair way round the loops.
            const qint64 period = introPreviewPeriod(e).count();
            // The typewriter stops at 1600 of 3200 ms, where 0.5 / 0.8 of the text stands. A pose
            // stops at 300 of 2400 ms, 12.5 % of the loop and so less than half-way through its 30
            // %.
            timers.advance(e == IntroEffect::typewriter ? period / 2 : isIntroPose(e) ? period / 8 : period / 3);
            QCoreApplication::processEvents();
            const std::string name = "intro_" + enumName(e).toStdString() + (asText ? "_text" : "_image");
            saveWidgetShot(preview, name.c_str());
            // A pose fades its subject in over the first 30 %: its text is read
            // once it stands (at half the period).
            if (isIntroPose(e)) {
                // Adds only the rest up to half the period: 300 + 900 = 1200 ms. The picture has
                // been saved by then, so it still shows the effect in motion.
                timers.advance(period / 2 - period / 8);
                QCoreApplication::processEvents();
            }
            uicheck::expectUiClean(preview, name.c_str());
        }
    }
}

} // namespace
