#include "app/bilvaro_application.h"
#include "data/repository_exception.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "utils/app_log.h"
#include "utils/cancelled.h"
#include "utils/user_error.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <chrono>
#include <stdexcept>

namespace {

/// A shown window with one button whose slot fails the way a repository call can.
struct FailingWindow {
    FailingWindow()
    {
        window.resize(640, 360);
        button = new QPushButton(QStringLiteral("Speichern"), &window);
        window.show();
    }
    QWidget window;
    QPushButton* button = nullptr;
};

} // namespace

TEST(UncaughtUserErrors, ShowTheirGermanMessageAndLogTheDetail)
{
    ManualTimerSource timers;
    SnackHost::setTimerSource(&timers);
    AppLog::install();
    AppLog::clear();
    FailingWindow f;
    // The failing slot runs as notify() runs every delivery. (Qt's own frames,
    // such as a button's click, are not thrown through here: they would leave
    // their guards behind.)
    const bool handled = BilvaroApplication::guardedDelivery(
        []() -> bool {
            throw RepositoryException(
                QStringLiteral("Die Änderung konnte nicht gespeichert werden; es wurde nichts verändert."),
                QStringLiteral("FOREIGN KEY constraint failed"));
        },
        f.button);

    EXPECT_FALSE(handled);
    SnackHost* host = SnackHost::of(&f.window);
    ASSERT_TRUE(host->current());
    EXPECT_EQ(host->current()->message(),
              QStringLiteral("Die Änderung konnte nicht gespeichert werden; es wurde nichts verändert."));
    EXPECT_EQ(host->current()->kind(), SnackKind::error);
    EXPECT_EQ(AppLog::lines()
                  .filter(QStringLiteral("Unbehandelter Fehler abgefangen: Die Änderung konnte nicht gespeichert "
                                         "werden; es wurde nichts verändert. (FOREIGN KEY constraint failed)"))
                  .size(),
              1);
    if (const QByteArray shot = qgetenv("BILVARO_SHOT_DIR"); !shot.isEmpty())
        f.window.grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("/uncaught_user_error.png"));

    // Another error keeps its technical text in the log; the user sees a
    // German message that the action did not happen, never the English text.
    host->hideCurrent();
    BilvaroApplication::guardedDelivery([]() -> bool { throw std::runtime_error("sqlite: disk I/O error"); },
                                        f.button);
    ASSERT_TRUE(host->current());
    EXPECT_FALSE(host->current()->isLeaving());
    EXPECT_EQ(host->current()->kind(), SnackKind::error);
    EXPECT_EQ(host->current()->message(),
              QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde nicht ausgeführt."));
    EXPECT_EQ(AppLog::lines().filter(QStringLiteral("Unbehandelter Fehler abgefangen: sqlite: disk I/O error")).size(), 1);
    SnackHost::setTimerSource(nullptr);
}

TEST(UncaughtUserErrors, CaughtErrorsShowOnlyTheUserMessage)
{
    const struct {
        std::exception_ptr error;
        QString shown;
    } cases[] = {
        {std::make_exception_ptr(UserError(QStringLiteral("Das Buch ist gesperrt."), QStringLiteral("locked=1"))),
         QStringLiteral("Das Buch ist gesperrt.")},
        {std::make_exception_ptr(RepositoryException(QStringLiteral("Die Daten konnten nicht gelesen werden."),
                                                     QStringLiteral("no such table: scenes"))),
         QStringLiteral("Die Daten konnten nicht gelesen werden.")},
        {std::make_exception_ptr(Cancelled()), QStringLiteral("Der Vorgang wurde abgebrochen.")},
        // Another error's own text is technical: the author reads a German
        // message, the text goes to the log.
        {std::make_exception_ptr(std::runtime_error("Exception: kaputt")),
         QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde nicht ausgeführt.")},
        {std::make_exception_ptr(std::out_of_range("vector::_M_range_check")),
         QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde nicht ausgeführt.")},
    };
    AppLog::install();
    AppLog::clear();
    for (const auto& c : cases)
        EXPECT_EQ(errorSnackText(c.error), c.shown);
    EXPECT_EQ(AppLog::lines().filter(QStringLiteral("Exception: kaputt")).size(), 1);
    EXPECT_EQ(AppLog::lines().filter(QStringLiteral("vector::_M_range_check")).size(), 1);
}

TEST(UncaughtUserErrors, AnErrorEscapingASlotShowsTheGermanFallback)
{
    ManualTimerSource timers;
    SnackHost::setTimerSource(&timers);
    AppLog::install();
    AppLog::clear();
    FailingWindow f;
    // A real slot behind a signal: the timer's tick is delivered as the
    // program's application object delivers every event.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &timer, [] { throw std::runtime_error("x"); });
    timer.start(std::chrono::hours(1));
    QTimerEvent tick(timer.timerId());
    const bool handled = BilvaroApplication::guardedDelivery(
        [&] { return QApplication::instance()->notify(&timer, &tick); }, f.button);

    EXPECT_FALSE(handled);
    SnackHost* host = SnackHost::of(&f.window);
    ASSERT_TRUE(host->current());
    EXPECT_EQ(host->current()->kind(), SnackKind::error);
    EXPECT_EQ(host->current()->message(),
              QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde nicht ausgeführt."));
    EXPECT_EQ(AppLog::lines().filter(QStringLiteral("Unbehandelter Fehler abgefangen: x")).size(), 1);
    SnackHost::setTimerSource(nullptr);
}
