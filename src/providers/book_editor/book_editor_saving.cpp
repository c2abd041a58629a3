// Debounced saving of scene edits, the manual save, the lock and the
// application lifecycle.

#include "providers/book_editor/book_editor_internal.h"

#include <QCoreApplication>
#include <QGuiApplication>

QFuture<void> BookEditorProvider::flushPendingSaves()
{
    return m_session->flushPendingSaves();
}

QFuture<void> BookEditorProvider::saveNow()
{
    return m_session->saveNow();
}

QFuture<void> BookEditorProvider::setLocked(bool locked)
{
    return m_session->setLocked(locked);
}

void BookEditorProvider::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        return;
    flushInBackground();
}

QFuture<void> BookEditorProvider::dispose()
{
    if (m_disposed)
        return readyVoid();
    m_disposed = true;
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    if (QCoreApplication::instance())
        disconnect(QCoreApplication::instance(), nullptr, this, nullptr);
    QFuture<void> flushed = flushPendingSaves();
    disconnect(this, &BookEditorProvider::changed, nullptr, nullptr);
    disconnect(this, &BookEditorProvider::imageEvicted, nullptr, nullptr);
    return flushed;
}

bool BookEditorProvider::isLocked() const
{
    return m_session->isLocked();
}

bool BookEditorProvider::hasUnsavedChanges() const
{
    return m_session->hasUnsavedChanges();
}

bool BookEditorProvider::isSaving() const
{
    return m_session->isSaving();
}

std::optional<QDateTime> BookEditorProvider::lastSavedAt() const
{
    return m_session->lastSavedAt();
}
