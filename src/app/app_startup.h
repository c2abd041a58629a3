#pragma once

#include "app/app_context.h"
#include "app/root_view.h"
#include "app/shutdown_controller.h"
#include "app/splash.h"
#include "data/database_opener.h"
#include "services/settings/cached_secure_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AppShutdownHost;
class AudioRecorder;
class MainWindow;
class QWidget;
class QNetworkAccessManager;
class RootView;
class ShutdownController;
class WindowStateService;

/// What start-up asks of the world outside the program: its storage, its
/// network and microphone, its messages and its end. The program's own
/// platform is `system()`; tests hand one that replaces some of it.
class StartupPlatform {
public:
    virtual ~StartupPlatform() = default;
    /// The platform credential storage, else a fallback in the support
    /// folder. Called on the settings store's own thread, never the UI thread.
    virtual std::unique_ptr<SecureStore> makeSecureStore(const QString& supportFolder);
    /// A plain QNetworkAccessManager.
    virtual std::unique_ptr<QNetworkAccessManager> makeHttpClient();
    /// The platform's default audio input.
    virtual std::unique_ptr<AudioRecorder> makeAudioRecorder();
    /// openNuvikDatabaseAsync.
    virtual QFuture<std::shared_ptr<AppDatabase>> openDatabase(const DatabaseOpenOptions& options);
    /// Shows a start-up failure in a German message box.
    virtual void showError(const QString& message);
    /// Shows a notice once the main window is up (a database file set aside
    /// at this start) in a German message box over the window that does not block.
    virtual void showNotice(QWidget* parent, const QString& title, const QString& message);
    /// Ends the program with an exit code after a failed start (the event loop's exit).
    virtual void quit(int exitCode);

    /// The program's own platform.
    static StartupPlatform& system();
};

/// Where start-up finds its folders and the world outside; the defaults are
/// the program's, tests replace them.
struct StartupOptions {
    /// Empty: the platform's documents folder (the database lives there).
    QString documentsFolder;
    /// Empty: the application support folder (layout.json, backups, settings fallback).
    QString supportFolder;
    TimerSource* timers = nullptr;
    /// None: StartupPlatform::system(). It outlives the start-up.
    StartupPlatform* platform = nullptr;
    /// How long start-up waits for the stored settings before it goes on with the defaults.
    std::chrono::milliseconds settingsLoadBound = CachedSecureStore::defaultLoadBound;
    bool dailyBackup = true;
};

/// Builds everything behind the splash, in a fixed order, then turns the
/// splash into the main window with the root view. A failure that leaves
/// nothing to work with (no database) shows a German message and ends the
/// program with exit code 1; any other failing step is logged and start-up
/// goes on without what it would have built.
class AppStartup : public QObject {
    Q_OBJECT
public:
    enum class Phase { notStarted, splash, running, failed };

    AppStartup(MainWindow& window, WindowStateService& windows, StartupOptions options = {},
               QObject* parent = nullptr);
    ~AppStartup() override;

    void start();

    Phase phase() const { return m_phase; }
    AppContext& context() { return m_context; }
    RootView* rootView() const { return m_rootView; }
    ShutdownController* shutdown() const { return m_shutdown; }
    QString supportFolder() const;
    /// The database files this start set aside.
    QStringList setAsideDatabases() const { return m_setAside; }
    /// The German notice for a database file set aside at `copyPath`.
    static QString setAsideNotice(const QString& copyPath);
    /// The keys start-up reads from the secure store: the settings' and the backend sign-in's.
    static QStringList storedKeys();

signals:
    /// The main window shows the root view.
    void started();
    void failed(const QString& message);

private:
    void showSplash();
    void openDatabase();
    void afterDatabase(std::shared_ptr<AppDatabase> database);
    void loadSettings();
    void afterSettings();
    void reloadLateSettings();
    void buildSettingsAndRepository();
    void buildThemeAndCloud();
    void buildCloudStandBys();
    /// Starts the backend client when the configuration is complete and
    /// goes on to afterBackend once it answered or 12 s passed (then offline).
    void connectBackend();
    void buildBackendServices();
    void afterBackend();
    static constexpr std::chrono::milliseconds kBackendInitBound{12000};
    void buildHolders();
    /// The cloud session holder over the services start-up chose, with its hooks.
    void buildCloudHolder();
    void wireAiUsage();
    void buildOpenAiClient();
    void showMainWindow();
    void fail(const QString& message);

    MainWindow& m_window;
    WindowStateService& m_windows;
    StartupOptions m_options;
    StartupPlatform& m_platform;
    TimerSource& m_timers;
    SplashMinimum m_minimum;
    AppContext m_context;
    Phase m_phase = Phase::notStarted;
    bool m_settingsBuilt = false;
    QStringList m_setAside;
    QPointer<RootView> m_rootView;
    QPointer<ShutdownController> m_shutdown;
    std::unique_ptr<AppShutdownHost> m_shutdownHost;
};
