#include "app/cinema_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/cinema/cinema_settings_sheet.h"
#include "screens/cinema/remote_pairing_sheet.h"
#include "screens/remote_control/remote_control_screen.h"
#include "services/cinema/active_cinema_exit.h"
#include "services/cinema/audio_recorder.h"
#include "services/cinema/screen_wake_lock.h"
#include "widgets/image_cache.h"
#include "app/cinema_effect_hooks.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

/// The program as every presentation reaches it. It reads the context at
/// each use: the realtime connection, for one, starts after the openers.
class AppCinemaHost final : public CinemaHost, public CinemaRemoteLink {
public:
    explicit AppCinemaHost(AppContext& app) : m_app(app) {}

    CinemaAppSettings appSettings() const override
    {
        return m_app.settingsProvider ? CinemaAppSettings::from(*m_app.settingsProvider) : CinemaAppSettings{};
    }
    QStringList bookOrder() const override
    {
        return m_app.projectList ? cinemaShelfOrder(*m_app.projectList) : QStringList();
    }
    bool offersNextBook() const override { return bool(m_openNextBook); }
    void openBookInCinema(const QString& bookId) override
    {
        if (m_openNextBook)
            m_openNextBook(bookId);
    }
    // Presenting and read-only sessions show the book but never change it.
    bool canEditBook() const override { return !m_app.cloud || m_app.cloud->canEdit(); }
    void precacheImages(const QStringList& paths) override
    {
        for (const QString& path : paths)
            ImageCache::instance().request(path, CinemaSession::kPrecacheWidth, qApp, [](const QImage&, QSize) {});
    }
    std::unique_ptr<ScreenWakeLock> makeWakeLock() override { return makeSystemWakeLock(); }
    std::unique_ptr<AudioRecorder> makeRecorder() override
    {
        return m_app.makeAudioRecorder ? m_app.makeAudioRecorder() : makeMediaAudioRecorder();
    }
    // The program's presentations run on the clock pager.
    std::unique_ptr<CinemaPager> makePager(int) override { return nullptr; }

    bool available() const override { return m_app.realtime != nullptr; }
    std::unique_ptr<RemoteControlService> host(RemoteControlService::CommandHandler onCommand) override
    {
        return RemoteControlService::host(std::move(onCommand), m_app.realtime);
    }
    void showPairing(QWidget* parent, const QString& code) override { showRemotePairingSheet(parent, code); }

    /// "Nächstes Buch" is offered once the root view has handed its opener.
    void setNextBookOpener(std::function<void(const QString& bookId)> open) { m_openNextBook = std::move(open); }

private:
    AppContext& m_app;
    std::function<void(const QString& bookId)> m_openNextBook;
};

} // namespace

void installCinemaOpeners(AppContext& context)
{
    AppContext* app = &context;
    context.cinemaEnv = std::make_shared<CinemaScreenEnv>();
    CinemaScreenEnv& env = *context.cinemaEnv;
    // One exit for all the app's presentations: at most one is open, and a
    // close of the main window leaves it.
    if (!context.cinemaExit)
        context.cinemaExit = std::make_shared<ActiveCinemaExit>();
    env.activeExit = context.cinemaExit;
    env.specialPages = context.specialPages;
    env.prefs = context.prefs.get();
    auto host = std::make_shared<AppCinemaHost>(context);
    env.host = host;
    env.remote = host;
    env.showSettings = [prefs = context.prefs.get()](QWidget* parent, const CinemaScreenEnv::SettingsHandlers& handlers,
                                                     std::function<void()> closed) {
        CinemaSettingsSheetOptions options;
        options.settings = handlers.settings;
        options.perBook = handlers.perBook;
        options.bookReadOnly = !handlers.perBookEditable;
        options.prefs = prefs;
        CinemaSettingsSheet* sheet = showCinemaSettingsSheet(parent, std::move(options));
        QObject::connect(sheet, &CinemaSettingsSheet::changed, sheet, handlers.onChanged);
        QObject::connect(sheet, &CinemaSettingsSheet::perBookChanged, sheet, handlers.onPerBookChanged);
        QObject::connect(sheet, &CinemaSettingsSheet::musicPreviewChanged, sheet, handlers.onMusicPreview);
        QObject::connect(sheet, &CinemaSettingsSheet::closed, sheet, [closed = std::move(closed)] { closed(); });
    };
    // Every presentation reads the env as it is then ("Nächstes Buch" is added by the root view).
    std::shared_ptr<const CinemaScreenEnv> shared = context.cinemaEnv;
    registerRoute<RemoteControlRoute>(context.navigator, [app](QWidget* where) {
        RemoteControlScreenOptions options;
        options.client = app->realtime;
        showRemoteControlScreen(where, std::move(options));
    });
    registerRoute<CinemaRoute>(context.navigator, [shared](QWidget* where, BookEditorProvider& book,
                                                           const std::optional<QString>& startSceneId) {
        CinemaScreenOptions options;
        options.startSceneId = startSceneId;
        openCinemaScreen(where, book, options, *shared);
    });
    // The designer's page extras record and preview in the presentation.
    context.designerCinema = makeDesignerCinemaPeers(shared, context.specialPages);
    if (context.specialPages)
        context.specialPages->cinema = context.designerCinema.get();
}

void openDesignerCinema(AppContext& app, QWidget* context, BookEditorProvider& book,
                        const std::optional<QString>& sceneId)
{
    CinemaScreenOptions options;
    options.startSceneId = sceneId;
    // A row plays its own page at once; the whole book keeps its countdown.
    options.noCountdown = sceneId.has_value();
    openCinemaScreen(context, book, options, app.cinemaEnv ? *app.cinemaEnv : CinemaScreenEnv{});
}

void openAppCinema(AppContext& app, QWidget* context, BookEditorProvider& book, const CinemaScreenOptions& options,
                   std::function<void()> closed)
{
    openCinemaScreen(context, book, options, app.cinemaEnv ? *app.cinemaEnv : CinemaScreenEnv{}, std::move(closed));
}

namespace {

/// Runs `then` once the presentation has gone and its own event loop (the
/// one it was shown in) has returned: the page that opened it may only be
/// replaced after that, or the returning call would land in a deleted page.
void whenCinemaLeft(QPointer<QObject> owner, std::shared_ptr<const ActiveCinemaExit> exit, int cinemaLoopLevel,
                    std::function<void()> then)
{
    if (!owner)
        return;
    if (!exit->isOpen() && QThread::currentThread()->loopLevel() < cinemaLoopLevel) {
        then();
        return;
    }
    QTimer::singleShot(20, owner, [owner, exit, cinemaLoopLevel, then = std::move(then)]() mutable {
        whenCinemaLeft(owner, exit, cinemaLoopLevel, std::move(then));
    });
}

} // namespace

void installCinemaNextBook(AppContext& context, QObject* owner,
                           std::function<void(const QString& bookId)> openBookWithCinema)
{
    auto* host = context.cinemaEnv ? dynamic_cast<AppCinemaHost*>(context.cinemaEnv->host.get()) : nullptr;
    if (!host)
        return;
    QPointer<QObject> guard = owner;
    std::shared_ptr<const ActiveCinemaExit> active = context.cinemaEnv->activeExit;
    host->setNextBookOpener([guard, active, open = std::move(openBookWithCinema)](const QString& bookId) {
        const std::function<void()> exit = active ? active->exit() : nullptr;
        if (!exit) {
            if (guard)
                QTimer::singleShot(0, guard, [open, bookId] { open(bookId); });
            return;
        }
        const int level = QThread::currentThread()->loopLevel();
        exit();
        whenCinemaLeft(guard, active, level, [open, bookId] { open(bookId); });
    });
}
