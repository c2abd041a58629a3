#pragma once

#include "app/shutdown_controller.h"

#include <QPointer>
#include <memory>

class ActiveCinemaExit;
class OpenBookRegistry;
class SyncLifecycle;

/// The running program's parts that quitting asks: the open presentation,
/// which a close request only leaves, the books open in this run and the
/// cloud sync's last run.
class AppShutdownHost : public ShutdownHost {
public:
    /// `presentation` and `books` may be null (the program has none).
    explicit AppShutdownHost(std::shared_ptr<const ActiveCinemaExit> presentation, OpenBookRegistry* books = nullptr);
    ~AppShutdownHost() override;

    /// From now on the close ends with the last run of `sync`.
    void setSync(SyncLifecycle* sync);

    bool presentationOpen() const override;
    void leavePresentation() override;
    QFuture<void> closeBooks() override;
    QFuture<void> lastSync() override;

private:
    std::shared_ptr<const ActiveCinemaExit> m_presentation;
    OpenBookRegistry* m_books;
    QPointer<SyncLifecycle> m_sync;
};
