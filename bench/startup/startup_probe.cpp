// The program's start as main runs it (the same libraries, the same start-up
// steps, an empty database in a fresh folder), reporting the wall-clock time
// (ns since the epoch) when the splash is first painted and when the shelf
// is shown, then ending. The splash's minimum showing time is left out: it
// is a wait, not work.
#include "app/app_startup.h"
#include "app/bilvaro_application.h"
#include "app/crash_log.h"
#include "app/main_window.h"
#include "app/root_view.h"
#include "app/window_state_service.h"
#include "screens/home/home_screen.h"
#include "services/settings/secure_store.h"
#include "utils/app_log.h"
#include "utils/timer_source.h"

#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTimer>

#include "startup/startup_marks.h"

namespace {

/// The system's timers, except that the splash's minimum time is over at once.
class ProbeTimers final : public TimerSource {
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback) override
    {
        if (delay.count() == SplashMinimum::minimumMs && !repeat)
            delay = std::chrono::milliseconds(0);
        return TimerSource::system().start(delay, repeat, std::move(callback));
    }
    QDateTime now() const override { return TimerSource::system().now(); }
};

class SplashWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!told && event->type() == QEvent::Paint) {
            told = true;
            startupmarks::tellTime("splash");
            startupmarks::tellLibraries();
        }
        return QObject::eventFilter(watched, event);
    }
    bool told = false;
};

/// The program's platform with an in-memory secure store; a failure is
/// printed and ends the probe with its code.
class ProbePlatform final : public StartupPlatform {
public:
    std::unique_ptr<SecureStore> makeSecureStore(const QString&) override
    {
        return std::make_unique<InMemorySecureStore>();
    }
    void showError(const QString& message) override { std::fprintf(stderr, "%s\n", qPrintable(message)); }
    void quit(int code) override { QCoreApplication::exit(code); }
};

} // namespace

int main(int argc, char** argv)
{
    BilvaroApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bilvaro"));
    installGermanLocale(app);
    QTemporaryDir folder;
    installCrashLog(folder.path());
    AppLog::install();
    QPixmapCache::setCacheLimit(0x18000000 / 1024);

    ProbeTimers timers;
    MainWindow window;
    WindowStateService windows(folder.path(), timers);
    StartupOptions o;
    o.documentsFolder = folder.path();
    o.supportFolder = folder.path();
    o.timers = &timers;
    o.dailyBackup = false;
    ProbePlatform platform;
    o.platform = &platform;
    AppStartup startup(window, windows, o);
    SplashWatch watch;
    app.installEventFilter(&watch);
    startup.start();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        RootView* root = startup.rootView();
        HomeScreen* home = root ? root->home() : nullptr;
        if (home && home->isVisible() && !home->bodyKind().isEmpty() && home->bodyKind() != QLatin1String("loading")) {
            poll.stop();
            // The shelf's own first paint.
            home->repaint();
            startupmarks::tellTime("shelf");
            QCoreApplication::exit(0);
        }
    });
    poll.start();
    const int status = app.exec();
    return status;
}
