// Debounced saving of scene edits, the manual save, the lock and the
// application lifecycle.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_saving_controller.h"

#include <QCoreApplication>
#include <QGuiApplication>

// The controller holds no saving state in these methods: each question and each order goes
// straight to the session, so callers see the session's own state and futures.
bool BookSavingController::isLocked() const
{
    return m_session.isLocked();
}

bool BookSavingController::hasUnsavedChanges() const
{
    return m_session.hasUnsavedChanges();
}

bool BookSavingController::isSaving() const
{
    return m_session.isSaving();
}

std::optional<QDateTime> BookSavingController::lastSavedAt() const
{
    return m_session.lastSavedAt();
}

QFuture<void> BookSavingController::flushPendingSaves()
{
    return m_session.flushPendingSaves();
}

QFuture<void> BookSavingController::saveNow()
{
    return m_session.saveNow();
}

QFuture<void> BookSavingController::setLocked(bool locked)
{
    return m_session.setLocked(locked);
}

void BookEditorProvider::applicationStateChanged(Qt::ApplicationState state)
{
    // Every state other than active starts a flush, so pending edits are already on their way to
    // storage if the platform suspends or ends the application next.
    if (state == Qt::ApplicationActive)
        return;
    flushInBackground();
}

QFuture<void> BookEditorProvider::dispose()
{
    // A repeated call gets a finished future, not the one of the first flush; only the first
    // caller can wait for the writing to end.
    if (m_disposed)
        return readyVoid();
    m_disposed = true;
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    if (QCoreApplication::instance())
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
    // The flush starts while receivers are still connected. The two signals are cut off right
    // after, so writes that finish later no longer reach listeners.
    QFuture<void> flushed = m_session->flushPendingSaves();
    disconnect(this, &BookEditorProvider::changed, nullptr, nullptr);
    disconnect(this, &BookEditorProvider::imageEvicted, nullptr, nullptr);
    return flushed;
}
