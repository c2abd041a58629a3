#include "app/cinema_openers.h"

#include "app/app_context.h"
#include "app/shutdown_controller.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/cinema/remote_pairing_sheet.h"
#include "services/cinema/active_cinema_exit.h"
#include "services/cinema/audio_recorder.h"
#include "services/cinema/screen_wake_lock.h"
#include "widgets/image_cache.h"
#include "widgets/screen_hooks.h"

#include <QApplication>

void installCinemaOpeners(AppContext& context)
{
    AppContext* app = &context;
    CinemaScreenEnv env;
    env.prefs = context.prefs.get();
    env.appSettings = [app] {
        return app->settingsProvider ? CinemaAppSettings::from(*app->settingsProvider) : CinemaAppSettings{};
    };
    env.bookOrder = [app] { return app->projectList ? cinemaShelfOrder(*app->projectList) : QStringList(); };
    env.makeWakeLock = [] { return makeSystemWakeLock(); };
    env.makeRecorder = [] { return makeMediaAudioRecorder(); };
    // Presenting and read-only sessions show the book but never change it.
    env.canEditBook = [app] { return !app->cloud || app->cloud->canEdit(); };
    env.precacheImages = [](const QStringList& paths) {
        for (const QString& path : paths)
            ImageCache::instance().request(path, CinemaSession::kPrecacheWidth, qApp,
                                           [](const QImage&, QSize) {});
    };
    env.remoteAvailable = [] { return RemoteControlService::isAvailable(); };
    env.hostRemote = [](RemoteControlService::CommandHandler onCommand) {
        return RemoteControlService::host(std::move(onCommand));
    };
    env.showPairing = [](QWidget* parent, const QString& code) { showRemotePairingSheet(parent, code); };
    setCinemaScreenEnv(std::move(env));

    context.bookEditorOpeners.cinema = [](QWidget* where, BookEditorProvider& book,
                                          const std::optional<QString>& startSceneId) {
        CinemaScreenOptions options;
        options.startSceneId = startSceneId;
        openCinemaScreen(where, book, options);
    };
    ScreenHooks::instance().recordNarration = [](QWidget* parent, BookEditorProvider& book, const QString& sceneId) {
        CinemaScreenOptions options;
        options.startSceneId = sceneId;
        options.recordMode = true;
        openCinemaScreen(parent, book, options);
    };
}

void openDesignerCinema(QWidget* context, BookEditorProvider& book, const std::optional<QString>& sceneId)
{
    CinemaScreenOptions options;
    options.startSceneId = sceneId;
    // A row plays its own page at once; the whole book keeps its countdown.
    options.noCountdown = sceneId.has_value();
    openCinemaScreen(context, book, options);
}

void installCinemaPresentationHooks(ShutdownController& shutdown)
{
    shutdown.setPresentationHooks([] { return bool(activeCinemaExit()); },
                                  [] {
                                      if (const std::function<void()> exit = activeCinemaExit())
                                          exit();
                                  });
}
