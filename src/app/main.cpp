#include "app/app_startup.h"
#include "app/bilvaro_application.h"
#include "app/crash_log.h"
#include "app/main_window.h"
#include "app/shutdown_controller.h"
#include "app/termination_signals.h"
#include "app/window_state_service.h"
#include "services/settings/cached_secure_store.h"
#include "services/settings/layout_prefs.h"
#include "utils/allocator_arenas.h"
#include "utils/app_log.h"
#include "widgets/image_cache.h"

#include <QStandardPaths>

int main(int argc, char** argv)
{
    boundAllocatorArenas();
    BilvaroApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bilvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Bilvaro"));
    QApplication::setApplicationVersion(QStringLiteral(BILVARO_VERSION));
    installGermanLocale(app);

    // A crash leaves its signal and backtrace where a bug report can find them.
    installCrashLog(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    AppLog::install();
    // Decoded pictures kept for reuse share one budget with the toolkit's pixmaps.
    ImageCache::applyPixmapCacheShare();
    BilvaroApplication::installTerminateHandler();

    // Outlives the window, so the window's last close still finds it.
    WindowStateService windows;
    MainWindow window;
    AppStartup startup(window, windows);

    // SIGTERM and SIGINT end the program as the window's close would, without asking.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&startup, &windows] {
        if (ShutdownController* shutdown = startup.shutdown()) {
            shutdown->quitNow();
            return;
        }
        if (startup.context().prefs)
            startup.context().prefs->flush();
        QCoreApplication::quit();
    });

    startup.start();
    const int status = app.exec();
    // A screen closed on the way out (a dialog open at the quit) is deleted
    // while the context it writes to still lives, not with the window after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (startup.context().prefs)
        startup.context().prefs->flush();
    // Settings changed just before the end are still on their way to the keychain.
    if (startup.context().secureStore)
        startup.context().secureStore->flush(CachedSecureStore::shutdownBound);
    return status;
}
