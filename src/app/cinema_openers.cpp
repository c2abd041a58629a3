#include "app/cinema_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/shutdown_controller.h"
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
    env.appSettings = [app] {
        return app->settingsProvider ? CinemaAppSettings::from(*app->settingsProvider) : CinemaAppSettings{};
    };
    env.bookOrder = [app] { return app->projectList ? cinemaShelfOrder(*app->projectList) : QStringList(); };
    env.makeWakeLock = [] { return makeSystemWakeLock(); };
    env.makeRecorder = [app] {
        return app->makeAudioRecorder ? app->makeAudioRecorder() : makeMediaAudioRecorder();
    };
    // Presenting and read-only sessions show the book but never change it.
    env.canEditBook = [app] { return !app->cloud || app->cloud->canEdit(); };
    env.precacheImages = [](const QStringList& paths) {
        for (const QString& path : paths)
            ImageCache::instance().request(path, CinemaSession::kPrecacheWidth, qApp,
                                           [](const QImage&, QSize) {});
    };
    // The realtime connection starts after the openers are installed, so it is read at each use.
    env.remoteAvailable = [app] { return app->realtime != nullptr; };
    env.hostRemote = [app](RemoteControlService::CommandHandler onCommand) {
        return RemoteControlService::host(std::move(onCommand), app->realtime);
    };
    env.showPairing = [](QWidget* parent, const QString& code) { showRemotePairingSheet(parent, code); };
    env.showSettings = [prefs = context.prefs.get()](QWidget* parent, const CinemaScreenEnv::SettingsHandlers& handlers,
                                                     std::function<void()> closed) {
        CinemaSettingsSheetOptions options;
        options.settings = handlers.settings;
        options.perBook = handlers.perBook;
        options.bookReadOnly = !handlers.perBookEditable;
        options.onChanged = handlers.onChanged;
        options.onPerBookChanged = handlers.onPerBookChanged;
        options.onMusicPreview = handlers.onMusicPreview;
        options.prefs = prefs;
        showCinemaSettingsSheet(parent, std::move(options),
                                [closed = std::move(closed)](const CinemaSettingsSheetResult&) { closed(); });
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

void installCinemaPresentationHooks(ShutdownController& shutdown, std::shared_ptr<const ActiveCinemaExit> exit)
{
    if (!exit)
        return;
    shutdown.setPresentationHooks([exit] { return exit->isOpen(); },
                                  [exit] {
                                      if (const std::function<void()> leave = exit->exit())
                                          leave();
                                  });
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
    if (!context.cinemaEnv)
        return;
    CinemaScreenEnv& env = *context.cinemaEnv;
    QPointer<QObject> guard = owner;
    std::shared_ptr<const ActiveCinemaExit> active = env.activeExit;
    env.openBookInCinema = [guard, active, open = std::move(openBookWithCinema)](const QString& bookId) {
        const std::function<void()> exit = active ? active->exit() : nullptr;
        if (!exit) {
            if (guard)
                QTimer::singleShot(0, guard, [open, bookId] { open(bookId); });
            return;
        }
        const int level = QThread::currentThread()->loopLevel();
        exit();
        whenCinemaLeft(guard, active, level, [open, bookId] { open(bookId); });
    };
}
