/*
 * Builds print preflight screens from hand-made reports and checks what a user sees: the headline,
 * the counts, the check titles and the folding item lists. Labels and buttons are found by object
 * name, so renaming one in the widget breaks these tests even when the screen looks the same. Two
 * tests own the screen directly, without a dialog around it. The last one opens it as a modal
 * layer, where a queued callback does the checking and closing once the event loop runs.
 */
#include "widgets/print_preflight_dialog.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "theme/app_theme.h"
#include "widgets/modal_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Mixes the severities so that counting checks and counting items give different results: one
// check is an error and one a warning, while their items hold one error and two warnings. Two
// checks have no items, which leaves exactly two that can fold.
PreflightReport mixedPreflightReport()
{
    using S = PreflightSeverity;
    PreflightReport r;
    r.checks = {
        {u"Bildauflösung"_s, S::error,
         u"1 Bild(er) unter 150 dpi – für den Druck zu grob. Empfohlen: 300 dpi bei der gewählten Buchgröße."_s,
         {{S::error, u"Szene 2 „Im Wald\": 600×600 px → 102 dpi bei 150 × 150 mm"_s},
          {S::warning, u"Szene 5: 1024×1024 px → 173 dpi bei 150 × 150 mm"_s}}},
        {u"Fehlende Bilder"_s, S::ok, u"Jede Bildseite hat eine Illustration."_s, {}},
        {u"Leere Seiten"_s, S::warning, u"1 normale Seite(n) ohne Text und Bild."_s,
         {{S::warning, u"Szene 7: weder Text noch Bild"_s}}},
        {u"Seitenanzahl"_s, S::ok, u"32 Seiten (gerade) – passt für die Bindung."_s, {}},
    };
    return r;
}

// findChildren searches the whole subtree and also returns hidden labels, so an empty list means
// that no such label exists, not that it is out of sight.
QStringList preflightLabelTexts(const QWidget& w, const QString& name)
{
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>(name))
        out << l->text();
    return out;
}

} // namespace

TEST(PrintPreflightDialog, HeadlineCountsAndFoldedItems)
{
    uicheck::ThemeScope look;
    // The app's palette carries the error colour the icons use.
    const QPalette before = QApplication::palette();
    // The palette belongs to the application and outlives this test, which is why the earlier one
    // is kept in before and put back at the end.
    applyAppTheme(*qApp, AppTheme::light(0xFF3F6FD8, std::nullopt));
    bool back = false;
    QToolButton* arrow = nullptr;
    std::unique_ptr<QWidget> screen(makePrintPreflightScreen(mixedPreflightReport(), &arrow));
    QObject::connect(arrow, &QToolButton::clicked, [&] { back = true; });
    screen->resize(640, 680);
    saveWidgetShot(*screen, "print_preflight_dialog");
    uicheck::expectUiClean(*screen, "print_preflight_dialog");

    EXPECT_EQ(preflightLabelTexts(*screen, u"preflightHeadlineText"_s),
              QStringList{u"Es gibt Punkte, die den Druck beeinträchtigen können."_s});
    // The counts go by check, not by item: the warning inside the „Bildauflösung" error is not
    // added, otherwise this would read 2 Hinweis(e).
    EXPECT_EQ(preflightLabelTexts(*screen, u"preflightCounts"_s), QStringList{u"1 Problem(e) · 1 Hinweis(e)"_s});
    EXPECT_EQ(preflightLabelTexts(*screen, u"preflightCheckTitle"_s),
              (QStringList{u"Bildauflösung"_s, u"Fehlende Bilder"_s, u"Leere Seiten"_s, u"Seitenanzahl"_s}));
    // Only checks with items fold; they start folded.
    const QList<QToolButton*> toggles = screen->findChildren<QToolButton*>(u"preflightCheckToggle"_s);
    ASSERT_EQ(toggles.size(), 2);
    const QList<QWidget*> bodies = screen->findChildren<QWidget*>(u"preflightCheckItems"_s);
    ASSERT_EQ(bodies.size(), 2);
    for (QWidget* b : bodies)
        EXPECT_FALSE(b->isVisible());
    // Toggles and bodies are matched by position, so both lists must follow the order of the
    // checks. isVisible() is true only while every parent is shown too, so this part needs a
    // screen that is already on display.
    toggles[0]->click();
    EXPECT_TRUE(bodies[0]->isVisible());
    EXPECT_FALSE(bodies[1]->isVisible());
    EXPECT_EQ(preflightLabelTexts(*bodies[0], u"preflightItem"_s).size(), 2);
    saveWidgetShot(*screen, "print_preflight_dialog_open");
    uicheck::expectUiClean(*screen, "print_preflight_dialog_open");
    toggles[0]->click();
    EXPECT_FALSE(bodies[0]->isVisible());

    EXPECT_FALSE(preflightLabelTexts(*screen, u"preflightNote"_s).isEmpty());
    screen->findChild<QToolButton*>(u"guideBack"_s)->click();
    EXPECT_TRUE(back);
    QApplication::setPalette(before);
}

TEST(PrintPreflightDialog, HeadlineByOverallSeverity)
{
    using S = PreflightSeverity;
    // A null counts means that the label must be missing altogether. The worst severity picks the
    // headline, while the counts leave out a kind that does not occur.
    struct Case {
        QList<S> severities;
        const char* headline;
        const char* counts;
    };
    const Case cases[] = {
        {{S::ok, S::ok}, "Alles gut – das Buch ist druckfertig.", nullptr},
        {{S::ok, S::warning, S::warning}, "Druck möglich – einige Hinweise solltest du prüfen.", "2 Hinweis(e)"},
        {{S::error, S::error, S::ok}, "Es gibt Punkte, die den Druck beeinträchtigen können.", "2 Problem(e)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        PreflightReport r;
        for (S s : c.severities)
            r.checks.append({u"Prüfung"_s, s, u"Zusammenfassung"_s, {}});
        // Declared before screen so that it is destroyed after it. The other way round, a parent
        // would delete a child that the unique_ptr still owns.
        QWidget host;
        QToolButton* arrow = nullptr;
        std::unique_ptr<QWidget> screen(makePrintPreflightScreen(r, &arrow, &host));
        EXPECT_EQ(preflightLabelTexts(*screen, u"preflightHeadlineText"_s),
                  QStringList{QString::fromUtf8(c.headline)});
        EXPECT_EQ(preflightLabelTexts(*screen, u"preflightCounts"_s),
                  c.counts ? QStringList{QString::fromUtf8(c.counts)} : QStringList{});
    }
}

TEST(PrintPreflightDialog, ModalClosesByItsBackArrow)
{
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    QWidget window;
    window.resize(1200, 900);
    window.show();
    QApplication::processEvents();
    bool seen = false;
    // Queued before the dialog opens and run by spinEventsUntil below. A failing ASSERT leaves
    // only this lambda, so seen stays false and the checks after the loop report it.
    QTimer::singleShot(0, &window, [&] {
        auto* screen = window.findChild<QWidget*>(u"printPreflightScreen"_s);
        ASSERT_NE(screen, nullptr);
        ModalScreen* modal = ModalScreen::of(screen);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->size2(), QSizeF(640, 680));
        seen = true;
        screen->findChild<QToolButton*>(u"guideBack"_s)->click();
    });
    // The layer opens and the call returns at once; the event loop shows and closes it.
    showPrintPreflightDialog(&window, mixedPreflightReport(), &prefs);
    EXPECT_TRUE(spinEventsUntil([&] { return seen; }));
    EXPECT_TRUE(seen);
    // Runs the pending deletes here, while window, prefs and timers still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
