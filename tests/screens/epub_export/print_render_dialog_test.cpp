/*
 * Exercises the dialog that follows a print quality render, the figures it shows, its protocol
 * window, and the export options question. The render dialog holds no run of its own: it calls a
 * function for a snapshot, once a second and on refresh(), and turns that into texts, rows and
 * button states. The tests change a local snapshot that the function reads and then let the dialog
 * read again. Time comes from a manual timer source, so a second passes only when a test advances
 * it. Most checks need no visible window and ask isVisibleTo() instead.
 */
#include "screens/epub_export/print_render_dialog.h"

#include "screens/epub_export/export_options_dialog.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

PrintRenderItem renderItem(const QString& label, PrintRenderStatus status, std::optional<qint64> seconds = {},
                           std::optional<int> dpi = {})
{
    // Without seconds, both times stay unset and the row has no duration to show. With seconds,
    // the end is computed from a fixed start, so 70 always reads as 70 s.
    PrintRenderItem item;
    item.id = label;
    item.label = label;
    item.status = status;
    item.dpi = dpi;
    if (seconds) {
        item.startedAt = DateTime::utc(2025, 1, 1, 10, 0, 0);
        item.finishedAt = item.startedAt->addSeconds(*seconds);
    }
    return item;
}

/// A run of 12 images: 3 finished (one failed), one running, the rest pending.
PrintRenderSnapshot runningSnapshot(const ManualTimerSource& timers)
{
    PrintRenderSnapshot s;
    s.active = true;
    // The start is set back from the manual clock and not from the real one, so the elapsed time
    // is exactly 125 seconds, or 2 min 05 s, until a test advances the timers.
    s.startedAt = DateTime::fromQDateTime(timers.now()).addSeconds(-125);
    s.items << renderItem(QStringLiteral("Cover"), PrintRenderStatus::done, 70)
            << renderItem(QStringLiteral("Seite 1: Der Start"), PrintRenderStatus::failed)
            << renderItem(QStringLiteral("Seite 2"), PrintRenderStatus::done, 80)
            << renderItem(QStringLiteral("Seite 3: Im Wald"), PrintRenderStatus::running);
    // The running item has a start but no end, which renderItem cannot express.
    s.items.last().startedAt = DateTime::utc(2025, 1, 1, 10, 0, 0);
    s.items[1].error = QStringLiteral("Zeitüberschreitung");
    // Eight pending images bring the total to 12. With the running one that makes the 9 open jobs
    // set below, and the average of 75 is the mean of the two finished durations, 70 and 80.
    for (int i = 4; i < 12; ++i)
        s.items << renderItem(QStringLiteral("Seite %1").arg(i), PrintRenderStatus::pending, std::nullopt, 150);
    s.avgSeconds = 75;
    s.openJobs = 9;
    return s;
}

} // namespace

TEST(PrintRenderFigures, RemainingTimeAndDurations)
{
    PrintRenderSnapshot s;
    // The average is left unset, so the 75 in the expected value is what applies before a run
    // supplies its own. Nine of twelve images are open: 9 × 75 ÷ 2 = 337.5, rounded up to 338.
    for (int i = 0; i < 12; ++i)
        s.items << renderItem(QStringLiteral("x"), i < 3 ? PrintRenderStatus::done : PrintRenderStatus::pending);
    const DateTime now = DateTime::utc(2025, 1, 1, 12, 0, 0);
    EXPECT_EQ(printRenderFigures(s, now).remainingSeconds, 338) << "⌈9 × 75 ÷ 2⌉";
    EXPECT_EQ(formatPrintRenderDuration(338), QStringLiteral("5 min 38 s"));
    EXPECT_EQ(printRenderFigures(s, now).elapsedSeconds, 0) << "no start yet";
    // Five pending images at 40 seconds give 5 × 40 ÷ 2 = 100 seconds, shown as 1 min 40 s. This
    // shows that a given average replaces the one used above.
    s.items = s.items.mid(0, 5);
    for (PrintRenderItem& item : s.items)
        item.status = PrintRenderStatus::pending;
    s.avgSeconds = 40;
    EXPECT_EQ(formatPrintRenderDuration(printRenderFigures(s, now).remainingSeconds), QStringLiteral("1 min 40 s"));
    // Minutes appear from 60 seconds on, and the seconds after them are padded to two digits.
    EXPECT_EQ(formatPrintRenderDuration(59), QStringLiteral("59 s"));
    EXPECT_EQ(formatPrintRenderDuration(60), QStringLiteral("1 min 00 s"));
    EXPECT_EQ(formatPrintRenderDuration(0), QStringLiteral("0 s"));

    s.startedAt = now.addSeconds(-90);
    EXPECT_EQ(printRenderFigures(s, now).elapsedSeconds, 90) << "time since the start while running";
    PrintRenderReport report;
    // A report takes precedence over the start time, which is still 90 seconds back. Its 42.9
    // seconds are cut to 42, not rounded.
    report.duration = std::chrono::milliseconds(42'900);
    s.report = report;
    EXPECT_EQ(printRenderFigures(s, now).elapsedSeconds, 42) << "the report's duration once it is over";
}

TEST(PrintRenderDialog, RunningRunShowsProgressRowsAndCancels)
{
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    QWidget host;
    host.resize(900, 800);
    int reads = 0, cancels = 0;
    PrintRenderSnapshot snapshot = runningSnapshot(timers);
    // The snapshot is captured by reference, so later changes to the local variable show up the
    // next time the dialog reads.
    PrintRenderDialog dialog([&] { ++reads; return snapshot; }, timers, &host);
    QObject::connect(&dialog, &PrintRenderDialog::cancelRequested, [&] { ++cancels; });
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Bilder in Druckqualität berechnen"));
    // A failed image counts as finished: the 3 are two done and one failed, and the failure is
    // named again behind the dot.
    EXPECT_EQ(dialog.countText(), QStringLiteral("3 von 12 Bildern fertig · 1 mit Fehler"));
    EXPECT_EQ(dialog.timeText(), QStringLiteral("Vergangen 2 min 05 s · noch etwa 5 min 38 s"));
    EXPECT_EQ(dialog.runningTexts(), QStringList{QStringLiteral("Berechne: Seite 3: Im Wald")});
    const QStringList rows = dialog.rowTexts();
    ASSERT_EQ(rows.size(), 12);
    // A row is the label, a bar and a detail: the duration of a finished image or the resolution
    // of a pending one. The detail stays empty for the failed image, which has neither.
    EXPECT_EQ(rows[0], QStringLiteral("Cover|70 s"));
    EXPECT_EQ(rows[1], QStringLiteral("Seite 1: Der Start|"));
    EXPECT_EQ(rows[4], QStringLiteral("Seite 4|150 dpi"));
    EXPECT_EQ(dialog.progress()->maximum(), 12);
    EXPECT_EQ(dialog.progress()->value(), 3);
    // The dialog has not been shown yet, so isVisible() would be false for every button.
    // isVisibleTo() tells whether a button would appear together with the dialog.
    EXPECT_FALSE(dialog.closeButton()->isVisibleTo(&dialog)) << "no way out but cancelling while it runs";
    EXPECT_FALSE(dialog.showLogButton()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.noteText(), QString());

    // Reads made while the dialog was built are left out of the comparison; just the one caused by
    // the timer counts.
    const int before = reads;
    timers.advance(1000);
    EXPECT_EQ(reads, before + 1) << "refreshed once a second";
    // The elapsed time moves on by a second, while the remaining time stays, because it depends on
    // the open images and their average and neither has changed.
    EXPECT_EQ(dialog.timeText(), QStringLiteral("Vergangen 2 min 06 s · noch etwa 5 min 38 s"));

    dialog.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    // The click only emits the request. The button changes its text and locks once the snapshot
    // itself reports the cancellation.
    snapshot.cancelRequested = true;
    dialog.refresh();
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Wird abgebrochen …"));
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());

    // The dialog has to be visible before the key press, otherwise the check after it could not
    // tell whether Escape closed it.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "Escape does not leave a running render";
    saveWidgetShot(dialog, "print_render_running");
    uicheck::expectUiClean(dialog, "print_render_running");
}

TEST(PrintRenderDialog, FinishedRunShowsResultNoteAndProtocol)
{
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    QWidget host;
    host.resize(900, 800);
    PrintRenderSnapshot snapshot = runningSnapshot(timers);
    snapshot.active = false;
    // Only open images become cancelled. The failed one keeps its status, so the note speaks of
    // one image in the singular.
    for (PrintRenderItem& item : snapshot.items)
        if (item.status == PrintRenderStatus::pending || item.status == PrintRenderStatus::running)
            item.status = PrintRenderStatus::cancelled;
    PrintRenderReport report;
    report.items = snapshot.items;
    report.cancelled = true;
    report.duration = std::chrono::milliseconds(61'000);
    snapshot.report = report;
    PrintRenderDialog dialog([&] { return snapshot; }, timers, &host);
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Berechnung abgebrochen"));
    EXPECT_EQ(dialog.timeText(), QStringLiteral("Dauer 1 min 01 s"));
    EXPECT_TRUE(dialog.noteText().startsWith(QStringLiteral("1 Bild konnte nicht berechnet werden.")));
    EXPECT_TRUE(dialog.closeButton()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.cancelButton()->isVisibleTo(&dialog));

    snapshot.items[3].status = PrintRenderStatus::failed;
    // The report holds its own copy of the items, so the second failure has to be copied over
    // before the refresh. Two failures switch the note to the plural, and clearing the cancelled
    // flag changes the title.
    snapshot.report->items = snapshot.items;
    snapshot.report->cancelled = false;
    dialog.refresh();
    EXPECT_EQ(dialog.titleText(), QStringLiteral("Berechnung abgeschlossen"));
    EXPECT_TRUE(dialog.noteText().startsWith(QStringLiteral("2 Bilder konnten nicht berechnet werden. Die betroffenen")));

    dialog.copyLogButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), snapshot.report->log());
    saveWidgetShot(dialog, "print_render_finished");
    uicheck::expectUiClean(dialog, "print_render_finished");
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PrintRenderDialog, EmptyProtocolSaysSo)
{
    QWidget host;
    host.resize(900, 800);
    // An empty protocol opens the window all the same, with a sentence in place of the text.
    showPrintRenderLog(&host, QString());
    auto* log = host.findChild<QDialog*>(QStringLiteral("printRenderLog"));
    ASSERT_TRUE(log);
    auto* text = log->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Kein Protokoll vorhanden."));
    log->close();
}

TEST(ExportOptionsDialog, AnswersTrueFalseOrNothing)
{
    QWidget host;
    host.resize(900, 700);
    const auto run = [&](const std::function<void(ExportOptionsDialog*)>& act) {
        QFuture<std::optional<bool>> answer = showExportOptionsDialog(&host);
        auto* dialog = host.findChild<ExportOptionsDialog*>();
        EXPECT_TRUE(dialog);
        // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns one, so
        // a missing dialog is recorded by the check above and the lambda leaves by hand.
        if (!dialog)
            return std::optional<bool>(false);
        act(dialog);
        QCoreApplication::processEvents();
        // Checked before result() is read, since that call waits for a future that has not
        // finished.
        EXPECT_TRUE(answer.isFinished());
        // The closed dialog has to be really deleted before the next run, or findChild could
        // return the old one instead of the new.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return answer.result();
    };
    EXPECT_EQ(run([](ExportOptionsDialog* d) { d->exportButton()->click(); }), std::optional<bool>(true));
    EXPECT_EQ(run([](ExportOptionsDialog* d) { d->cancelButton()->click(); }), std::optional<bool>(false));
    // Escape gives no answer at all, which callers can tell apart from the false of the cancel
    // button.
    EXPECT_EQ(run([](ExportOptionsDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }), std::nullopt);
}

TEST(ExportOptionsDialog, Screenshot)
{
    uicheck::ThemeScope look;
    QWidget host;
    ExportOptionsDialog dialog(&host);
    EXPECT_EQ(dialog.exportButton()->text(), QStringLiteral("Exportieren"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Abbrechen"));
    saveWidgetShot(dialog, "epub_export_options");
    uicheck::expectUiClean(dialog, "epub_export_options");
}
