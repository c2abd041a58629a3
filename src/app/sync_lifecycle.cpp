#include "app/sync_lifecycle.h"

#include "providers/cloud_provider.h"
#include "widgets/snack_bar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

void SyncLifecycle::showNoticesIn(QWidget* window)
{
    connect(this, &SyncLifecycle::notice, window, [window](const QString& text) {
        showSnack(window, text, SnackKind::error, std::chrono::milliseconds(offlineNoticeMs));
    });
}

SyncLifecycle::SyncLifecycle(CloudProvider& cloud, QObject* parent)
    : QObject(parent)
    , m_cloud(&cloud)
{
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_state = gui->applicationState();
        connect(gui, &QGuiApplication::applicationStateChanged, this, &SyncLifecycle::handleApplicationState);
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SyncLifecycle::handleDetached);
}

void SyncLifecycle::start()
{
    if (m_started || !m_cloud)
        return;
    m_started = true;
    connect(m_cloud.data(), &CloudProvider::changed, this, &SyncLifecycle::maybeShowOffline);
    maybeShowOffline();
}

void SyncLifecycle::maybeShowOffline()
{
    if (!m_cloud || !m_cloud->isOffline() || m_cloud->offlineNoticeShown())
        return;
    m_cloud->markOfflineNoticeShown();
    emit notice(offlineText);
}

void SyncLifecycle::handleApplicationState(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_state;
    m_state = state;
    if (!m_cloud || state == previous)
        return;
    if (state == Qt::ApplicationSuspended) {
        syncIfNeeded();
        return;
    }
    // Back from the background (not from a mere focus change): the holder
    // skips the run when nothing changed and the last one is recent.
    if (state == Qt::ApplicationActive
        && (previous == Qt::ApplicationHidden || previous == Qt::ApplicationSuspended) && m_cloud->isSignedIn())
        m_cloud->syncNow(true);
}

void SyncLifecycle::handleDetached()
{
    // A window close ran the last sync already; the program is ending now.
    if (m_closing)
        return;
    syncIfNeeded();
}

QFuture<void> SyncLifecycle::syncIfNeeded()
{
    if (!m_cloud || !m_cloud->isSignedIn())
        return QtFuture::makeReadyFuture();
    QFuture<void> run = m_cloud->syncNow();
    if (!run.isFinished())
        return run;
    // No new run started: one may be under way already, and it is the one to wait for.
    return m_cloud->runningSync();
}

#include "moc_sync_lifecycle.cpp"
