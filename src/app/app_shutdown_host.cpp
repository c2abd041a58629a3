/*
 * Forwards each quitting step to the presentation, book registry or sync, with a harmless fallback
 * where one is absent.
 */
#include "app/app_shutdown_host.h"

#include "app/sync_lifecycle.h"
#include "providers/book_editor/open_book_registry.h"
#include "services/cinema/active_cinema_exit.h"

AppShutdownHost::AppShutdownHost(std::shared_ptr<const ActiveCinemaExit> presentation, OpenBookRegistry* books)
    : m_presentation(std::move(presentation))
    , m_books(books)
{
}

AppShutdownHost::~AppShutdownHost() = default;

void AppShutdownHost::setSync(SyncLifecycle* sync)
{
    m_sync = sync;
}

bool AppShutdownHost::presentationOpen() const
{
    return m_presentation && m_presentation->isOpen();
}

void AppShutdownHost::leavePresentation()
{
    if (!m_presentation)
        return;
    // An empty function tests false, so nothing is called then.
    if (const std::function<void()> leave = m_presentation->exit())
        leave();
}

QFuture<void> AppShutdownHost::closeBooks()
{
    return m_books ? m_books->closeAll() : ShutdownHost::closeBooks();
}

QFuture<void> AppShutdownHost::lastSync()
{
    // The QPointer also reads null once the lifecycle object is destroyed.
    if (!m_sync)
        return ShutdownHost::lastSync();
    // Set before syncIfNeeded(), so the last run starts with closing already marked.
    m_sync->setClosing();
    return m_sync->syncIfNeeded();
}
