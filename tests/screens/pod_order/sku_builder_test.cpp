/*
 * Drives the product code builder through its real widgets and checks the code that comes out. The
 * first two tests build the Lulu dialog directly from a start code and compare its label,
 * explanations and result. The later ones go through showSkuBuilder(), which picks the dialog by
 * provider and answers with a future: a code after applying, nullopt after cancelling or losing
 * the parent. Where a test waits on that future, its click has to be queued before the dialog is
 * opened.
 */
#include "screens/pod_order/sku_builder.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Runs `act` on the modal dialog from the event loop, once it shows.
void whenDialogShows(std::function<void(QWidget*)> act)
{
    // A zero timer fires only once an event loop runs, so this must be called before the dialog is
    // opened. With no modal dialog up at that moment, `act` is silently skipped.
    QTimer::singleShot(0, [act = std::move(act)] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            act(dialog);
    });
}

} // namespace

TEST(LuluSkuBuilder, TakesTheListedSegmentsOfTheStartCode)
{
    struct Case {
        QString initial;
        QString code;
    };
    // Dots and case are optional in the start code. A segment that isn't listed falls back on its
    // own: 099ZZ444 becomes 080CW444 while PRE and GXX stay, and 0800X0800 becomes 0850X0850.
    // Where nothing is recognised, the whole default code appears.
    const Case cases[] = {
        {u"0850X1100.BW.STD.CO.060UC444.MXX"_s, u"0850X1100.BW.STD.CO.060UC444.MXX"_s},
        {u"0850x0850fcprepb080cw444gxx"_s, u"0850X0850.FC.PRE.PB.080CW444.GXX"_s},
        {u"0850X0850FCPREPB099ZZ444GXX"_s, u"0850X0850.FC.PRE.PB.080CW444.GXX"_s},
        {u"0800X0800.BW.PRE.SS.060UW444.MXX"_s, u"0850X0850.BW.PRE.SS.060UW444.MXX"_s},
        {u"abc"_s, u"0850X0850.FC.STD.PB.080CW444.GXX"_s},
        {QString(), u"0850X0850.FC.STD.PB.080CW444.GXX"_s},
    };
    for (const Case& c : cases) {
        LuluSkuBuilderDialog dialog(c.initial);
        EXPECT_EQ(dialog.code(), c.code) << c.initial.toStdString();
        EXPECT_EQ(dialog.codeLabel()->text(), c.code);
        EXPECT_EQ(dialog.segmentBox(3)->currentData().toString(), c.code.section(u'.', 3, 3));
    }
}

TEST(LuluSkuBuilder, ChoosingABindingUpdatesItsExplanationAndTheCode)
{
    uicheck::ThemeScope look;
    LuluSkuBuilderDialog dialog(u"0850X0850.FC.PRE.PB.080CW444.GXX"_s);
    EXPECT_TRUE(dialog.infoLabel(1)->text().startsWith(u"Klebebindung (Perfect Bound)"_s));
    QComboBox* binding = dialog.segmentBox(3);
    const int saddle = binding->findText(u"Geheftet (Saddle Stitch)"_s);
    ASSERT_GE(saddle, 0);
    binding->setCurrentIndex(saddle);
    // setCurrentIndex() doesn't emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it by hand.
    emit binding->activated(saddle);
    EXPECT_TRUE(dialog.infoLabel(1)->text().startsWith(u"Rückstichheftung (Saddle Stitch)"_s));
    EXPECT_EQ(dialog.codeLabel()->text(), u"0850X0850.FC.PRE.SS.080CW444.GXX"_s);
    EXPECT_TRUE(dialog.infoLabel(0)->text().startsWith(u"Premium:"_s));

    dialog.applyButton()->click();
    EXPECT_EQ(dialog.result(), std::optional<QString>(u"0850X0850.FC.PRE.SS.080CW444.GXX"_s));
    saveWidgetShot(dialog, "lulu_sku_builder");
    uicheck::expectUiClean(dialog, "lulu_sku_builder");
}

TEST(SkuBuilder, OpensTheRightDialogAndReturnsItsAnswer)
{
    whenDialogShows([](QWidget* d) { static_cast<LuluSkuBuilderDialog*>(d)->applyButton()->click(); });
    EXPECT_EQ(pumpUntilFinished(showSkuBuilder(nullptr, u"0850X0850FCPRESS060UW444GXX"_s, PodProviderKind::lulu)).result(),
              std::optional<QString>(u"0850X0850.FC.PRE.SS.060UW444.GXX"_s));

    whenDialogShows([](QWidget* d) { static_cast<LuluSkuBuilderDialog*>(d)->cancelButton()->click(); });
    EXPECT_EQ(pumpUntilFinished(showSkuBuilder(nullptr, QString(), PodProviderKind::lulu)).result(), std::nullopt);

    QString title;
    whenDialogShows([&](QWidget* d) {
        auto* generic = qobject_cast<GenericSkuBuilderDialog*>(d);
        // ASSERT_TRUE only leaves this lambda. The dialog would then stay open and the wait below
        // would not get its answer.
        ASSERT_TRUE(generic);
        title = generic->windowTitle();
        generic->field()->setText(u"   "_s);
        generic->applyButton()->click();
    });
    // The empty string inside the optional differs from nullopt: the code was cleared, not the
    // dialog cancelled.
    EXPECT_EQ(pumpUntilFinished(showSkuBuilder(nullptr, u"alt"_s, PodProviderKind::epubli)).result(), std::optional<QString>(QString()))
        << "spaces only clear the code";
    EXPECT_EQ(title, u"epubli-Produktcode"_s);
}

TEST(SkuBuilder, AParentClosingWhileTheBuilderIsOpenAnswersNone)
{
    // The builder no longer waits in a loop of its own: the screen behind it
    // may go while it is open, and the answer then is none instead of a
    // dialog deleted under a running exec.
    auto* parent = new QWidget;
    parent->show();
    const QFuture<std::optional<QString>> code = showSkuBuilder(parent, QString(), PodProviderKind::lulu);
    auto* dialog = qobject_cast<LuluSkuBuilderDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(code.isFinished()) << "open() returns at once";
    // No event loop runs between the deletion and the next check, so the future has to finish
    // during the deletion itself.
    delete parent;
    ASSERT_TRUE(code.isFinished());
    EXPECT_EQ(code.result(), std::nullopt);
}
