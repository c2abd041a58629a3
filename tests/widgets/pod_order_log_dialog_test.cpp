/*
 * Builds order logs with a manual clock, opens the log dialog on them and reads its labels, rows
 * and sizes back. The log is filled first, because the dialog is checked as its constructor leaves
 * it. Entries take their time from the timer source and their step from the log's current state,
 * and the dialog derives summary, mascot and advice from them. The scroll area's size follows from
 * the parent window's size.
 */
#include "widgets/pod_order_log_dialog.h"

#include "services/pod/pod_order_log.h"
#include "theme/app_theme.h"
#include "widgets/mascot_animation.h"

#include "../support/manual_timers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Collects the texts in the order findChildren() meets the labels. The comparisons below rely on
// that order matching the order of the log entries.
QStringList podLogLabelTexts(const QWidget* root, const QString& name)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

} // namespace

TEST(PodOrderLogDialog, EmptyLogShowsTheCalmSummaryAndNoMascot)
{
    ManualTimerSource timers;
    PodOrderLog log(u"Mia"_s, u"Lulu"_s, timers);
    PodOrderLogDialog dialog(log);
    EXPECT_EQ(dialog.windowTitle(), u"Protokoll der Bestellung"_s);
    // The mascot exists only when there is something to report, so a null pointer is the expected
    // state here. The empty label takes the place of the rows.
    EXPECT_EQ(dialog.mascot(), nullptr);
    EXPECT_EQ(dialog.summaryLabel()->text(), u"Keine Fehler, keine Warnungen."_s);
    ASSERT_NE(dialog.emptyLabel(), nullptr);
    EXPECT_EQ(dialog.emptyLabel()->text(), u"Noch keine Einträge."_s);
    EXPECT_TRUE(dialog.entryRows().isEmpty());
    EXPECT_EQ(dialog.copyButton()->text(), u"Protokoll kopieren"_s);
    EXPECT_EQ(dialog.closeButton()->text(), u"Schließen"_s);
}

TEST(PodOrderLogDialog, ErrorsShowMascotRowsAdviceAndCopyTheText)
{
    // A fixed clock gives each entry the same time, 09:04:07, so whole label texts can be
    // compared.
    ManualTimerSource timers(QDateTime(QDate(2026, 3, 5), QTime(9, 4, 7)));
    PodOrderLog log(u"Der kleine Drache"_s, u"Lulu"_s, timers);
    // The step is state of the log, copied to the entries that follow until it changes. Two
    // entries carry the first step, one the second, and the last has none, so its label shows the
    // time without a separator.
    log.step = u"Dateien hochladen"_s;
    log.info(u"Innenteil hochgeladen (12,4 MB)"_s);
    log.warn(u"Bild auf Seite 4 hat nur 180 dpi"_s, podAdviceFor(u"resolution"_s));
    log.step = u"Bestellung"_s;
    // No advice is passed for the errors, yet three advice texts are expected below: the warning's
    // own and one for each error, found from its message. The info entry gets none.
    log.error(u"Connection timed out while uploading the cover"_s);
    log.step.clear();
    log.error(u"Invalid state code"_s);
    log.finish();

    // The theme's palette carries the error colour.
    const QPalette before = QApplication::palette();
    // The application palette is shared by the whole process, so it is swapped only while the
    // dialog is built and put back before the checks.
    QApplication::setPalette(AppTheme::light(0xFF3F6FD8, std::nullopt).palette());
    QWidget window;
    window.resize(1000, 700);
    PodOrderLogDialog dialog(log, &window);
    QApplication::setPalette(before);
    ASSERT_NE(dialog.mascot(), nullptr);
    EXPECT_EQ(dialog.mascot()->name(), u"hoppla"_s);
    EXPECT_EQ(dialog.summaryLabel()->text(), u"2 Fehler, 1 Warnung – die Bestellung wurde nicht ausgelöst."_s);
    EXPECT_EQ(dialog.emptyLabel(), nullptr);
    ASSERT_EQ(dialog.entryRows().size(), 4);
    // The summary is in the error colour, not the text colour.
    EXPECT_NE(dialog.summaryLabel()->palette().color(QPalette::WindowText),
              dialog.entryRows()[0]->palette().color(QPalette::WindowText));
    EXPECT_EQ(podLogLabelTexts(&dialog, u"podLogEntryTime"_s),
              (QStringList{u"09:04:07 · Dateien hochladen"_s, u"09:04:07 · Dateien hochladen"_s,
                           u"09:04:07 · Bestellung"_s, u"09:04:07"_s}));
    const QStringList advice = podLogLabelTexts(&dialog, u"podLogAdviceText"_s);
    ASSERT_EQ(advice.size(), 3);
    EXPECT_TRUE(advice[0].startsWith(u"Empfehlung: Mindestens ein Bild"_s));
    EXPECT_TRUE(advice[1].startsWith(u"Empfehlung: Verbindungsproblem"_s));
    EXPECT_TRUE(advice[2].startsWith(u"Empfehlung: Für dieses Land"_s));
    // 640 wide, never more than 65 % of the window's height.
    EXPECT_EQ(dialog.scrollArea()->width(), 640);
    // 455 is 65 % of the height 700. The check is an upper bound because four entries may need
    // less.
    EXPECT_LE(dialog.scrollArea()->height(), 455);

    dialog.show();
    // Emptied first, so text left from earlier cannot make the comparison pass.
    QApplication::clipboard()->clear();
    dialog.copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), log.text());
    EXPECT_TRUE(dialog.isVisible());

    // The picture is written only when the environment variable names a directory; a normal run
    // skips it.
    if (const QByteArray dir = qgetenv("BILVARO_SHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(QDir(QString::fromUtf8(dir)).filePath(u"pod_order_log_dialog.png"_s));
}

TEST(PodOrderLogDialog, ALongLogScrollsWithinTheWindowShare)
{
    ManualTimerSource timers;
    PodOrderLog log(u"Lang"_s, u"Lulu"_s, timers);
    // Forty entries with advice are taller than the allowed share, so the height sits exactly at
    // the limit: 65 % of 600 is 390.
    for (int i = 0; i < 40; ++i)
        log.warn(u"Warnung %1"_s.arg(i), podAdviceFor(u"dpi"_s));
    QWidget window;
    window.resize(900, 600);
    PodOrderLogDialog dialog(log, &window);
    EXPECT_EQ(dialog.scrollArea()->height(), 390);
    EXPECT_EQ(dialog.summaryLabel()->text(), u"Keine Fehler, 40 Warnungen."_s);
    // A narrow window narrows the content.
    QWidget narrow;
    narrow.resize(600, 600);
    PodOrderLogDialog small(log, &narrow);
    // The wanted 640 does not fit, so the width is the window's 600 minus 80.
    EXPECT_EQ(small.scrollArea()->width(), 520);
}
