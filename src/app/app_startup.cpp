#include "app/app_startup.h"

#include "app/app_ai_access.h"

#include "services/cinema/audio_recorder.h"
#include "services/pdf/pdf_export_service.h"

#include "app/app_shutdown_host.h"
#include "app/main_window.h"
#include "app/print_preflight_provision.h"
#include "app/root_view.h"
#include "app/shutdown_controller.h"
#include "app/window_state_service.h"
#include "data/app_database.h"
#include "data/backup_service.h"
#include "data/database_opener.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/open_book_registry.h"
#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "services/cloud/feedback_service.h"
#include "services/cloud/managed_ai_service.h"
#include "services/cloud/managed_image_service.h"
#include "services/cloud/managed_key_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "services/openai/openai_key_provider.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "services/pod/fx_rate_service.h"
#include "services/pod/pod_upload_service.h"
#include "services/cloud/admin_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/profile_service.h"
#include "app/sync_lifecycle.h"
#include "providers/cloud_provider.h"
#include "services/cloud/cloud_reachability.h"
#include "services/cloud/supabase_auth_service.h"
#include "services/cloud/supabase_profile_service.h"
#include "services/payment/payment_service.h"
#include "services/sync/backend_client.h"
#include "services/sync/sync_engine.h"
#include "services/cloud/supabase_admin_service.h"
#include "services/cloud/supabase_feedback_service.h"
#include "services/cloud/supabase_managed_services.h"
#include "services/payment/supabase_payment_service.h"
#include "services/proofreading/language_tool_service.h"
#include "utils/constants_deployment.h"
#include "widgets/ai_availability.h"
#include "widgets/snack_bar.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/cached_secure_store.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/licenses/music_licenses.h"
#include "providers/author_list_provider.h"
#include "providers/isbn_pool_provider.h"

#include "utils/storage_paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWindow>
#include <QUnhandledException>

namespace {

QString describe(const std::exception& e)
{
    // A worker's own error arrives wrapped; its text is the useful one.
    if (const auto* wrapped = dynamic_cast<const QUnhandledException*>(&e); wrapped && wrapped->exception()) {
        try {
            std::rethrow_exception(wrapped->exception());
        } catch (const std::exception& inner) {
            return QString::fromUtf8(inner.what());
        } catch (...) {
        }
    }
    return QString::fromUtf8(e.what());
}

/// Runs one step that start-up can do without; its failure is logged.
template <typename Step>
void optionalStep(const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Start: %1 fehlgeschlagen: %2").arg(QLatin1String(what), describe(e));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Start: %1 fehlgeschlagen").arg(QLatin1String(what));
    }
}

} // namespace

namespace {

/// Runs `action` (from the event loop) once `window` is on screen, or after
/// a bound when the display never says so.
void whenExposed(QWidget& window, QObject* context, std::function<void()> action)
{
    // Not at once even when the window says it is exposed: right after the
    // start's hide and show an X display still reports the old mapping.
    // On a busy machine the new mapping can come late: the window must
    // stay exposed for a quarter second before the dialogs come.
    auto* poll = new QTimer(context);
    poll->setInterval(20);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    auto steady = std::make_shared<int>(0);
    QPointer<QWidget> w = &window;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, w, deadline, steady, action] {
        const bool exposed = w && w->windowHandle() && w->windowHandle()->isExposed() && w->isVisible();
        *steady = exposed ? *steady + 1 : 0;
        if (*steady < 13 && !deadline->hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start();
}

/// The image service's answers from the settings and the backend's key and
/// image services.
class AppImagePolicy final : public ImageGenerationPolicy {
public:
    AppImagePolicy(SettingsService& settings, ManagedImageService& images, ManagedKeyService& keys)
        : m_settings(settings)
        , m_images(images)
        , m_keys(keys)
    {
    }
    std::optional<bool> lossyAllowed() const override
    {
        return m_settings.getPrintImageFormat() != QLatin1String("png");
    }
    bool useManagedImages() const override
    {
        return m_images.isAvailable() && !m_settings.hasApiKey() && !m_keys.hasActiveKey();
    }
    // This build has no backend call that logs direct image requests.
    QFuture<void> logImageUsage(const QString&) override { return QtFuture::makeReadyFuture(); }

private:
    SettingsService& m_settings;
    ManagedImageService& m_images;
    ManagedKeyService& m_keys;
};

} // namespace

AppStartup::AppStartup(MainWindow& window, WindowStateService& windows, StartupOptions options, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_windows(windows)
    , m_options(std::move(options))
    , m_platform(m_options.platform ? *m_options.platform : StartupPlatform::system())
    , m_timers(m_options.timers ? *m_options.timers : TimerSource::system())
    , m_minimum(m_timers)
{
    StartupPlatform* platform = &m_platform;
    m_context.makeHttpClient = [platform] { return platform->makeHttpClient(); };
    m_context.makeAudioRecorder = [platform] { return platform->makeAudioRecorder(); };
}

AppStartup::~AppStartup()
{
    // The views hold on to the holders; they go before the context does.
    m_window.setShutdown(nullptr);
    // The shutdown asks its host; both go before the context they read.
    delete m_shutdown.data();
    m_shutdownHost.reset();
    delete m_rootView.data();
    // The window's AI check reads this start-up's holders; they go with it.
    delete m_window.findChild<AiAccessScope*>(QString(), Qt::FindDirectChildrenOnly);
}

QString AppStartup::supportFolder() const
{
    return m_options.supportFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                             : m_options.supportFolder;
}

void AppStartup::start()
{
    if (m_phase != Phase::notStarted)
        return;
    m_phase = Phase::splash;
    showSplash();
    m_minimum.start();

    optionalStep("Laden der Oberflächen-Einstellungen", [&] {
        m_context.prefs = std::make_unique<LayoutPrefs>(m_timers);
        m_context.prefs->load(supportFolder());
    });
    if (!m_context.prefs)
        m_context.prefs = std::make_unique<LayoutPrefs>(m_timers);
    m_context.screenshots = std::make_unique<ScreenshotController>(*m_context.prefs);
    // Undo copies of deleted scenes' pictures left by a program that was killed.
    optionalStep("Aufräumen alter Bildkopien", [] { StoragePaths::removeStaleUndoCopies(); });
    // The licence page lists the credits of the cinema music.
    registerMusicLicenses();
    openDatabase();
}

void AppStartup::showSplash()
{
    m_windows.setWindow(&m_window);
    const QByteArray& artwork = splashAssetBytes();
    const double aspect = readSplashAspect(artwork);
    // The artwork may be ready only after the start has already failed; the
    // failure hid the window, and showing the splash then would leave it up.
    auto* splash = new SplashView(aspect, artwork, m_timers);
    connect(splash, &SplashView::revealed, this, [this] {
        if (m_phase != Phase::failed)
            m_windows.revealSplash();
    });
    m_window.setContent(splash);
    m_windows.showSplash(aspect);
}

void AppStartup::openDatabase()
{
    DatabaseOpenOptions options;
    options.documentsFolder = m_options.documentsFolder;
    // Filled on the opening's thread; read here only after its future finished.
    auto setAside = std::make_shared<QStringList>();
    options.onSetAside = [setAside](const QString& copy) { *setAside << copy; };
    auto* watcher = new QFutureWatcher<std::shared_ptr<AppDatabase>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, setAside] {
        watcher->deleteLater();
        m_setAside = *setAside;
        std::shared_ptr<AppDatabase> database;
        try {
            database = watcher->future().result();
        } catch (const std::exception& e) {
            fail(QStringLiteral("Die Datenbank konnte nicht geöffnet werden: %1").arg(describe(e)));
            return;
        } catch (...) {
            fail(QStringLiteral("Die Datenbank konnte nicht geöffnet werden."));
            return;
        }
        if (!database) {
            fail(QStringLiteral("Die Datenbank konnte nicht geöffnet werden."));
            return;
        }
        afterDatabase(std::move(database));
    });
    watcher->setFuture(m_platform.openDatabase(options));
}

void AppStartup::afterDatabase(std::shared_ptr<AppDatabase> database)
{
    m_context.database = std::move(database);
    if (m_options.dailyBackup) {
        optionalStep("Tägliche Sicherung", [&] {
            const QString folder = m_options.supportFolder.isEmpty()
                ? QString()
                : QDir(m_options.supportFolder).filePath(QStringLiteral("backups"));
            m_context.backup = std::make_unique<BackupService>(m_context.database, folder);
            m_context.backupRun = m_context.backup->startDailyBackup();
        });
    }
    loadSettings();
}

void AppStartup::loadSettings()
{
    // The storage is opened and read on the store's own thread; the splash
    // keeps turning meanwhile, and the rest of start-up waits (bounded) for
    // the values, since the images folder decides how the repository is built.
    const QString folder = supportFolder();
    StartupPlatform* platform = &m_platform;
    m_context.secureStore =
        std::make_unique<CachedSecureStore>([platform, folder] { return platform->makeSecureStore(folder); });
    CachedSecureStore* store = m_context.secureStore.get();
    connect(store, &CachedSecureStore::loaded, this, [this] {
        if (m_settingsBuilt)
            reloadLateSettings();
    });
    connect(store, &CachedSecureStore::ready, this, &AppStartup::afterSettings);
    connect(store, &CachedSecureStore::writeFailed, this, [this](const QString&, const QString& message) {
        // The change is written in the background, so its failure is shown where the user looks.
        if (m_phase != Phase::running || !m_rootView)
            return;
        const auto texts = lookupAppLocalizations(QStringLiteral("de"));
        showErrorSnackBar(m_rootView, texts->settingsSaveFailed(message));
    });
    store->startLoad(storedKeys(), m_timers, m_options.settingsLoadBound);
}

QStringList AppStartup::storedKeys()
{
    // The backend sign-in is restored from its refresh token, read with the settings.
    return QStringList(SettingsService::storeKeys()) << HttpBackendClient::refreshTokenKey();
}

void AppStartup::reloadLateSettings()
{
    // The storage answered after start-up went on with the defaults: the
    // holders take the stored values now. The images folder and the cloud
    // configuration stay as started until the next start.
    optionalStep("Nachladen der Einstellungen", [&] {
        if (m_context.settingsProvider)
            m_context.settingsProvider->init();
        if (m_context.theme)
            m_context.theme->init();
    });
}

void AppStartup::afterSettings()
{
    if (m_phase != Phase::splash || m_settingsBuilt)
        return;
    m_settingsBuilt = true;
    try {
        buildSettingsAndRepository();
        buildThemeAndCloud();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Die Bücherverwaltung konnte nicht gestartet werden: %1").arg(describe(e)));
        return;
    }
    // The backend gets at most 12 s; the holders are built over whatever it gave.
    connectBackend();
}

void AppStartup::afterBackend()
{
    try {
        buildHolders();
    } catch (const std::exception& e) {
        fail(QStringLiteral("Die Bücherverwaltung konnte nicht gestartet werden: %1").arg(describe(e)));
        return;
    }
    m_minimum.whenElapsed([this] {
        try {
            showMainWindow();
        } catch (const std::exception& e) {
            fail(QStringLiteral("Das Hauptfenster konnte nicht aufgebaut werden: %1").arg(describe(e)));
        }
    });
}

void AppStartup::buildSettingsAndRepository()
{
    m_context.settings = std::make_unique<SettingsService>(*m_context.database, *m_context.secureStore);

    optionalStep("Lesen des Bilderordners", [&] {
        const std::optional<QString> stored = m_context.settings->getImagesRootPath();
        if (stored && !stored->trimmed().isEmpty())
            m_context.imagesRoot = stored;
    });
    m_context.executor = std::make_unique<RepositoryExecutor>();
    m_context.repository = std::make_unique<DriftProjectRepository>(*m_context.database, m_context.imagesRoot);
    // Every live query of the repository (book list, authors, ISBN pool) reads there.
    m_context.repository->changeNotifier().setExecutor(m_context.executor.get());
    m_context.settings->bindRepository(*m_context.repository, *m_context.executor);
    m_context.aiUsage = std::make_unique<AiUsageProvider>(*m_context.prefs);
}

void AppStartup::buildThemeAndCloud()
{
    m_context.themeSettings = std::make_unique<SettingsThemeStore>(*m_context.settings);
    m_context.theme = std::make_unique<ThemeProvider>(*m_context.themeSettings);
    optionalStep("Laden des Farbschemas", [&] { m_context.theme->init(); });

    // Every backend service starts as its stand-by.
    m_context.managedAi = std::make_unique<UnavailableManagedAiService>();
    m_context.managedImages = std::make_unique<UnavailableManagedImageService>();
    m_context.managedKeys = std::make_unique<UnavailableManagedKeyService>();
    m_context.feedback = std::make_unique<UnavailableFeedbackService>();
    m_context.backendAvailable = false;
    m_context.offline = false;
    optionalStep("Lesen der Cloud-Konfiguration", [&] { m_context.cloudConfig = m_context.settings->getCloudConfig(); });
    buildCloudStandBys();
    // The print order pipeline uploads through this one instance.
    m_context.podUpload = makePodUploadService(nullptr);
    // The PDF preview offers its print check ("Druckprüfung") through this.
    m_context.printPreflight = std::make_shared<AppPrintPreflight>(m_context.prefs.get());
}

void AppStartup::buildCloudStandBys()
{
    m_context.auth = std::make_unique<UnavailableAuthService>();
    m_context.sync = std::make_unique<UnavailableSyncService>();
    m_context.profile = std::make_unique<UnavailableProfileService>();
    m_context.admin = std::make_unique<UnavailableAdminService>();
    m_context.payment = std::make_unique<UnavailablePaymentService>();
}

void AppStartup::connectBackend()
{
    if (!m_context.cloudConfig.isComplete()) {
        afterBackend();
        return;
    }
    // One client for every backend service; the refresh token stays in the
    // secure store, the access token in memory.
    std::shared_ptr<SecureStore> secrets(std::shared_ptr<SecureStore>(), m_context.secureStore.get());
    auto client = std::make_shared<HttpBackendClient>(m_context.cloudConfig, std::make_shared<BackendSession>(),
                                                      m_context.makeHttpClient, &m_timers, secrets);
    m_context.backendClient = client;
    struct Wait {
        bool done = false;
        std::unique_ptr<Timer> bound;
    };
    // The watcher's slot keeps the state; the bound only looks at it, so
    // whichever comes second finds it done.
    auto wait = std::make_shared<Wait>();
    QPointer<AppStartup> self(this);
    const auto finish = [self](Wait& state, std::optional<QString> failure) {
        if (state.done || !self)
            return;
        state.done = true;
        if (state.bound)
            state.bound->cancel();
        if (failure) {
            qWarning().noquote() << QStringLiteral("Supabase-Initialisierung fehlgeschlagen: ") + *failure;
            self->m_context.offline = true;
        } else {
            self->buildBackendServices();
        }
        self->afterBackend();
    };
    std::weak_ptr<Wait> weakWait = wait;
    wait->bound = m_timers.start(kBackendInitBound, false, [finish, weakWait] {
        if (auto state = weakWait.lock())
            finish(*state, QStringLiteral("keine Antwort innerhalb von 12 Sekunden"));
    });
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, finish, wait] {
        watcher->deleteLater();
        try {
            watcher->future().waitForFinished();
            finish(*wait, std::nullopt);
        } catch (const std::exception& e) {
            finish(*wait, describe(e));
        }
    });
    watcher->setFuture(client->initialize(kBackendInitBound));
}

void AppStartup::buildBackendServices()
{
    // Over the one client, in this order; the services without a backend
    // implementation in this build keep their stand-bys.
    BackendClient& client = *m_context.backendClient;
    try {
        SettingsService* settings = m_context.settings.get();
        m_context.auth = std::make_unique<SupabaseAuthService>(client);
        SupabaseSyncService::Options options;
        options.timers = &m_timers;
        options.backupFolder = supportFolder() + QStringLiteral("/sync-backups");
        options.executor = m_context.executor.get();
        m_context.sync = std::make_unique<SupabaseSyncService>(
            client, *m_context.repository,
            [settings] { return QtFuture::makeReadyFuture(settings->flags().getSyncLockCheck()); }, options);
        m_context.profile = std::make_unique<SupabaseProfileService>(client);
        // Admin, feedback and the AI relays, in the order the services depend on.
        m_context.admin = std::make_unique<SupabaseAdminService>(client);
        m_context.feedback = std::make_unique<SupabaseFeedbackService>(client);
        m_context.managedImages = std::make_unique<SupabaseManagedImageService>(client);
        m_context.managedAi = std::make_unique<SupabaseManagedAiService>(client);
        m_context.managedKeys = std::make_unique<SupabaseManagedKeyService>(client);
        m_context.podUpload = makePodUploadService(m_context.backendClient, m_context.makeHttpClient);
        m_context.payment = std::make_unique<SupabasePaymentService>(client);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Supabase-Initialisierung fehlgeschlagen: ") + describe(e);
        m_context.offline = true;
        return;
    }
    m_context.backendAvailable = true;
    m_context.startRealtime();
}

void AppStartup::buildHolders()
{
    optionalStep("Laden der Bücherliste", [&] {
        m_context.projectList = std::make_unique<ProjectListProvider>(*m_context.repository, m_timers);
    });
    optionalStep("Aufbau des Cloud-Zustands", [&] { buildCloudHolder(); });
    optionalStep("Laden der Autorenliste und des ISBN-Pools", [&] {
        m_context.authorList = std::make_unique<AuthorListProvider>(*m_context.repository);
        m_context.isbnPool = std::make_unique<IsbnPoolProvider>(*m_context.repository);
    });
    optionalStep("Laden der Einstellungen", [&] {
        m_context.settingsProvider = std::make_unique<SettingsProvider>(*m_context.settings);
        ManagedAiService* managedAi = m_context.managedAi.get();
        m_context.settingsProvider->bindManagedAi([managedAi] { return std::optional<bool>(managedAi->isAvailable()); });
        AppContext* context = &m_context;
        m_context.settingsProvider->bindBlocked([context] { return std::optional<bool>(context->accountBlocked()); });
        m_context.settingsProvider->init();
    });
    optionalStep("Start des Feedback-Zählers", [&] {
        // Only a signed-in tester sees the badge.
        m_context.feedbackBadge = std::make_unique<FeedbackBadgeProvider>(m_context.cloud.get(), *m_context.prefs,
                                                                          *m_context.feedback, m_timers);
        m_context.feedbackBadge->start();
    });
    wireAiUsage();
    optionalStep("Aufbau des KI-Zugangs", [&] { buildOpenAiClient(); });
    // The grammar check reads its account anew for every check.
    optionalStep("Aufbau der Grammatikprüfung", [&] {
        SettingsService* settings = m_context.settings.get();
        m_context.languageTool = std::make_unique<LanguageToolService>(
            m_context.makeHttpClient,
            [settings] { return settings ? settings->getLanguageToolConfig() : LanguageToolConfig{}; }, m_timers);
    });
    optionalStep("Aufbau des PDF-Drucks", [&] { m_context.pdfExport = std::make_unique<PdfExportService>(); });
    // One exchange-rate look-up with a client of its own; its cache lives in the UI preferences.
    optionalStep("Aufbau der Wechselkurse", [&] {
        m_context.fxRates = std::make_unique<FxRateService>(*m_context.prefs, m_context.makeHttpClient, m_timers);
    });
}

void AppStartup::buildCloudHolder()
{
    CloudProvider::Setup setup;
    setup.auth = m_context.auth.get();
    setup.profile = m_context.profile.get();
    setup.sync = m_context.sync.get();
    setup.timers = &m_timers;
    setup.backendReady = m_context.backendAvailable;
    setup.offline = m_context.offline;
    LayoutPrefs* prefs = m_context.prefs.get();
    setup.syncEnabled = !prefs || prefs->flag(QStringLiteral("sync.enabled"), true);
    if (m_context.backendAvailable)
        setup.probe = [config = m_context.cloudConfig, makeHttp = m_context.makeHttpClient, timers = &m_timers] {
            return probeBackendHealth(config, makeHttp, *timers);
        };
    setup.networkAllowed = makeSyncNetworkRule(
        [prefs] { return prefs && prefs->flag(QStringLiteral("sync.wifiOnly"), false); }, currentTransportMedium);
    m_context.cloud = std::make_unique<CloudProvider>(std::move(setup));
    CloudProvider* cloud = m_context.cloud.get();
    // Every sync run may have brought books from elsewhere.
    if (ProjectListProvider* projects = m_context.projectList.get())
        connect(cloud, &CloudProvider::synced, projects, [projects] { projects->refresh(); });
    // After every profile load: the issued AI key may have changed, and the
    // pricing shown with AI costs comes from the backend.
    ManagedKeyService* keys = m_context.managedKeys.get();
    AdminService* admin = m_context.admin.get();
    AiUsageProvider* usage = m_context.aiUsage.get();
    connect(cloud, &CloudProvider::profileLoaded, cloud, [keys, admin, usage](const std::optional<UserProfile>& profile) {
        if (keys)
            keys->invalidate();
        if (!profile || !admin || !usage)
            return;
        QPointer<AiUsageProvider> target = usage;
        auto* watcher = new QFutureWatcher<AiPricing>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, target] {
            watcher->deleteLater();
            try {
                const AiPricing pricing = watcher->future().result();
                if (target)
                    target->setPricing(pricing);
            } catch (...) {
                // Without the backend's pricing the costs show in the built-in one.
            }
        });
        watcher->setFuture(admin->getAiPricing());
    });
}

void AppStartup::buildOpenAiClient()
{
    SettingsService* settings = m_context.settings.get();
    ManagedAiService* managedAi = m_context.managedAi.get();
    AppContext* context = &m_context;
    auto client = std::make_unique<OpenAiClient>(m_context.makeHttpClient,
                                                 resolveOpenAiBaseUrl(deployment::openAiBaseUrl()), m_timers);
    // The backend-issued key only for a signed-in account that is not blocked.
    client->setApiKeyProvider(makeOpenAiKeyProvider(
        [settings] { return settings->getApiKey(); }, m_context.managedKeys.get(),
        [managedAi, context] { return managedAi->isAvailable() && !context->accountBlocked(); }));
    if (AiUsageProvider* usage = m_context.aiUsage.get())
        connect(client.get(), &OpenAiClient::usageReported, usage,
                [usage](const TokenUsage& tokens) { usage->record(tokens); }, Qt::DirectConnection);
    if (m_context.backendAvailable)
        client->setManagedAi(managedAi, [settings] { return !settings->hasApiKey(); });
    m_context.openAi = std::move(client);
    m_context.storyTools = std::make_unique<StoryToolsService>(*m_context.openAi);
    m_context.storyAnalysis = std::make_unique<StoryAnalysisService>(*m_context.openAi);

    m_context.imagePolicy =
        std::make_unique<AppImagePolicy>(*settings, *m_context.managedImages, *m_context.managedKeys);
    auto images = std::make_unique<ImageGenerationService>(*m_context.openAi, *m_context.managedImages);
    images->setPolicy(m_context.imagePolicy.get());
    m_context.imageGeneration = std::move(images);

    // The AI buttons of every screen in the window ask the program's access.
    new AiAccessScope(makeAppAiAccess(m_context), &m_window);
}

void AppStartup::wireAiUsage()
{
    AiUsageProvider* usage = m_context.aiUsage.get();
    if (!usage)
        return;
    // This build has no backend usage log, so the holder gets none.
    connect(usage, &AiUsageProvider::costHint, this, [this](qint64 tokens, double costUsd, bool summary) {
        // Shown only once the main window is there, and only while wanted.
        if (m_phase != Phase::running || !m_context.prefs
            || !m_context.prefs->flag(QStringLiteral("ai.costHints"), true))
            return;
        const QString text = aiCostHintText(tokens, m_context.aiUsage->formatPrice(costUsd), summary);
        if (SnackHost* host = SnackHost::root())
            host->show(huggingSnackBar(&m_window, text, std::chrono::milliseconds(summary ? 4000 : 2500)));
    });
}

void AppStartup::showMainWindow()
{
    if (m_phase != Phase::splash)
        return;
    auto* root = new RootView(m_context);
    m_rootView = root;
    m_shutdownHost = std::make_unique<AppShutdownHost>(m_context.cinemaExit, m_context.openBooks.get());
    m_shutdown = new ShutdownController(&m_window, m_context.prefs.get(), &m_windows, m_shutdownHost.get(),
                                        &m_timers, this);
    m_window.setShutdown(m_shutdown);
    if (m_context.cloud) {
        // Pausing, resuming and quitting sync; the close waits for the last run.
        auto* lifecycle = new SyncLifecycle(*m_context.cloud, this);
        lifecycle->showNoticesIn(&m_window);
        m_shutdownHost->setSync(lifecycle);
        QTimer::singleShot(0, lifecycle, [lifecycle] { lifecycle->start(); });
    }
    m_window.setContent(root);
    SnackHost::setRoot(SnackHost::of(&m_window));
    m_windows.restoreMainWindow();
    m_phase = Phase::running;
    qInfo().noquote() << QStringLiteral("Bilvaro: Hauptfenster bereit");
    emit started();
    // A book file set aside leaves an empty shelf: the author learns at once
    // where the books went and how to get them back.
    for (const QString& copy : std::as_const(m_setAside)) {
        const QString title = QStringLiteral("Bücherdatei beiseitegelegt");
        const QString message = setAsideNotice(copy);
        qWarning().noquote() << QStringLiteral("Datenbank beiseitegelegt: ") + copy;
        m_platform.showNotice(&m_window, title, message);
    }
    // The start dialogs open after the first frame. On a real display the
    // window is mapped some time after show(); a dialog opened over a window
    // that is not yet on screen can be closed again by the display server.
    whenExposed(m_window, root, [root] { root->home()->runStartupDialogs(); });
}

QString AppStartup::setAsideNotice(const QString& copyPath)
{
    const QFileInfo copy(copyPath);
    return QStringLiteral(
               "Die Bücherdatei ließ sich beim Start nicht sicher öffnen. Sie wurde als „%1“ im Ordner „%2“ "
               "beiseitegelegt, und Bilvaro hat mit einer leeren Bücherdatei begonnen.\n\n"
               "So holst du deine Bücher zurück: Beende Bilvaro, benenne in diesem Ordner die Datei "
               "„nuvik.sqlite“ um und gib der beiseitegelegten Datei den Namen „nuvik.sqlite“.")
        .arg(copy.fileName(), QDir::toNativeSeparators(copy.absolutePath()));
}

void AppStartup::fail(const QString& message)
{
    if (m_phase == Phase::failed)
        return;
    m_phase = Phase::failed;
    qWarning().noquote() << QStringLiteral("Start abgebrochen: ") + message;
    m_window.hide();
    m_platform.showError(message);
    emit failed(message);
    m_platform.quit(1);
}

std::unique_ptr<SecureStore> StartupPlatform::makeSecureStore(const QString& supportFolder)
{
    return createPlatformSecureStore(supportFolder);
}

std::unique_ptr<QNetworkAccessManager> StartupPlatform::makeHttpClient()
{
    return std::make_unique<QNetworkAccessManager>();
}

std::unique_ptr<AudioRecorder> StartupPlatform::makeAudioRecorder()
{
    return makeMediaAudioRecorder();
}

QFuture<std::shared_ptr<AppDatabase>> StartupPlatform::openDatabase(const DatabaseOpenOptions& options)
{
    return openNuvikDatabaseAsync(options);
}

void StartupPlatform::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Bilvaro"),
                    QStringLiteral("Bilvaro konnte nicht gestartet werden.\n\n%1").arg(message));
    box.addButton(QStringLiteral("Beenden"), QMessageBox::AcceptRole);
    box.exec();
}

void StartupPlatform::showNotice(QWidget* parent, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void StartupPlatform::quit(int exitCode)
{
    QCoreApplication::exit(exitCode);
    // Also when the failure came before the event loop started.
    QTimer::singleShot(0, QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); });
}

StartupPlatform& StartupPlatform::system()
{
    static StartupPlatform platform;
    return platform;
}

#include "moc_app_startup.cpp"
