#include "app/shutdown_controller.h"

#include "app/window_state_service.h"
#include "services/settings/layout_prefs.h"
#include "utils/timer_source.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

QuitAnswer askQuitConfirmation(QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(QStringLiteral("Beenden?"));
    box.setText(QStringLiteral("Möchtest du Bilvaro wirklich beenden?"));
    auto* dontAsk = new QCheckBox(QStringLiteral("Nicht mehr anzeigen"), &box);
    box.setCheckBox(dontAsk);
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* quit = box.addButton(QStringLiteral("Beenden"), QMessageBox::AcceptRole);
    box.setDefaultButton(quit);
    box.exec();
    QuitAnswer answer;
    answer.quit = box.clickedButton() == quit;
    answer.dontAskAgain = answer.quit && dontAsk->isChecked();
    return answer;
}

QFuture<void> ShutdownHost::closeBooks()
{
    return QtFuture::makeReadyFuture();
}

QFuture<void> ShutdownHost::lastSync()
{
    return QtFuture::makeReadyFuture();
}

namespace {

ShutdownHost& programWithoutParts()
{
    static ShutdownHost none;
    return none;
}

} // namespace

ShutdownController::ShutdownController(QWidget* window, LayoutPrefs* prefs, WindowStateService* windows,
                                       ShutdownHost* host, TimerSource* timers, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_prefs(prefs)
    , m_windows(windows)
    , m_host(host ? *host : programWithoutParts())
    , m_timers(timers ? *timers : TimerSource::system())
{
}

bool ShutdownController::awaitBounded(const QFuture<void>& work, int limitMs, TimerSource& timers)
{
    if (work.isFinished())
        return true;
    // The work ends in continuations on this thread, so the wait runs the
    // event loop; a backend or storage that hangs must not keep the program
    // from ending.
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    bool timedOut = false;
    const std::unique_ptr<Timer> limit =
        timers.start(std::chrono::milliseconds(limitMs), false, [&loop, &timedOut] {
            timedOut = true;
            loop.quit();
        });
    watcher.setFuture(work);
    if (!work.isFinished())
        loop.exec();
    return !(timedOut && !work.isFinished());
}

void ShutdownController::awaitBookFlush()
{
    const QFuture<void> flushed = m_host.closeBooks();
    if (!awaitBounded(flushed, bookFlushLimitMs, m_timers))
        qWarning().noquote() << QStringLiteral("Beenden: Die offenen Bücher wurden nicht in %1 s gespeichert.")
                                    .arg(bookFlushLimitMs / 1000);
}

void ShutdownController::awaitLastSync()
{
    QFuture<void> synced;
    try {
        synced = m_host.lastSync();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Beenden: Die letzte Synchronisierung schlug fehl: ")
                                    + QString::fromUtf8(e.what());
        return;
    }
    // Its errors end in the sync status; the wait only ends it or gives up.
    if (!awaitBounded(synced, lastSyncLimitMs, m_timers))
        qWarning().noquote() << QStringLiteral("Beenden: Die Synchronisierung endete nicht in %1 s.")
                                    .arg(lastSyncLimitMs / 1000);
}

bool ShutdownController::handleCloseRequest()
{
    // The window is hidden and waits for the last sync: closing it now would end that wait.
    if (m_finishing)
        return false;
    if (m_finished)
        return true;
    if (m_host.presentationOpen()) {
        m_host.leavePresentation();
        return false;
    }
    if (m_prefs && m_prefs->flag(confirmKey, true)) {
        const QuitAnswer answer = m_host.confirmQuit(m_window);
        if (!answer.quit)
            return false;
        if (answer.dontAskAgain)
            m_prefs->setFlag(confirmKey, false);
    }
    finish();
    return true;
}

void ShutdownController::quitNow()
{
    if (m_finished)
        return;
    // A close request saves the geometry itself; a signal does not pass there.
    if (m_windows && m_windows->isTracking())
        m_windows->save();
    finish();
}

void ShutdownController::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_prefs)
        m_prefs->flush();
    m_finishing = true;
    if (m_window)
        m_window->hide();
    awaitBookFlush();
    // After the flush, so that the books' last edits go to the cloud too.
    awaitLastSync();
    m_finishing = false;
    emit shuttingDown();
    QCoreApplication::quit();
}

#include "moc_shutdown_controller.cpp"
