#include "app/settings_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/publishing_openers.h"
#include "screens/author_manager/author_manager_screen.h"
#include "screens/isbn_admin/isbn_admin_screen.h"
#include "providers/cloud_provider.h"
#include "screens/pod_settings/pod_settings_screen.h"
#include "screens/settings/settings_cloud_card.h"
#include "screens/settings/settings_grammar_tile.h"
#include "screens/settings/settings_imprint_card.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_storage_card.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/settings_service.h"
#include "utils/worker_task.h"
#include "widgets/ai_availability.h"

SettingsScreenDeps settingsScreenDepsOf(AppContext& context)
{
    SettingsScreenDeps deps;
    deps.options.settings = context.settingsProvider.get();
    deps.options.prefs = context.prefs.get();
    deps.options.visibility = context.layoutVisibility.get();
    deps.options.cloud = context.cloud.get();
    deps.options.screenshots = context.screenshots.get();
    deps.openAi = context.openAi.get();
    if (SettingsService* service = context.settings.get()) {
        // The secure store may still be answering its first load; the read
        // never waits on the UI thread.
        deps.readApiKey = [service] {
            return runWorkerTask<std::optional<QString>>([service] { return service->getApiKey(); });
        };
    }
    AppContext* ctx = &context;
    deps.makeImprintCard = [ctx](QWidget* parent) -> QWidget* {
        if (!ctx->settingsProvider || !ctx->settings)
            return nullptr;
        ImprintCardDeps imprint;
        imprint.settings = ctx->settingsProvider.get();
        imprint.service = ctx->settings.get();
        imprint.prefs = ctx->prefs.get();
        return new ImprintCard(std::move(imprint), parent);
    };
    deps.makeCloudCard = [ctx](QWidget* parent) -> QWidget* {
        if (!ctx->cloud || !ctx->settingsProvider || !ctx->prefs)
            return nullptr;
        return new CloudAccountCard(*ctx->cloud, *ctx->settingsProvider, *ctx->prefs, parent);
    };
    deps.makeStorageCard = [ctx](QWidget* parent) -> QWidget* {
        ProjectRepository* repository = ctx->projectRepository();
        if (!repository || !ctx->executor || !ctx->settings)
            return nullptr;
        StorageCardDeps storage;
        storage.repository = repository;
        storage.executor = ctx->executor.get();
        storage.settings = ctx->settings.get();
        storage.prefs = ctx->prefs.get();
        return new StorageCard(std::move(storage), parent);
    };
    deps.options.makeGrammarTile = [ctx](QWidget* parent) -> QWidget* {
        if (!ctx->settings || !ctx->languageTool)
            return nullptr;
        return new LanguageToolConfigTile(*ctx->settings, *ctx->languageTool, parent);
    };
    deps.makePodSettings = [ctx](QWidget* parent) -> QWidget* {
        PodSettingsScreen::Deps pod;
        pod.pod = ctx->podProvider();
        pod.prefs = ctx->prefs.get();
        return new PodSettingsScreen(pod, parent);
    };
    if (ctx->authorList)
        deps.showAuthorManager = [ctx](QWidget* where) {
            showAuthorManager(where, authorManagerDepsOf(*ctx), ctx->prefs.get());
        };
    // The settings list the ISBN pool only while the cloud backend is configured.
    if (ctx->isbnPool && ctx->cloudConfig.isComplete())
        deps.showIsbnAdmin = [ctx](QWidget* where) { showIsbnAdmin(where, isbnAdminDepsOf(*ctx)); };
    return deps;
}

void installSettingsOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    context.showSettings = [ctx](QWidget* where) {
        showSettingsScreen(where, settingsScreenDepsOf(*ctx), ctx->prefs.get());
    };
    registerRoute<SettingsRoute>(context.navigator, context.showSettings);
    // A missing key's "Key eintragen" opens the settings at the key field.
    AiAccess access = appAiAccess();
    access.showKeySettings = [ctx](QWidget* where) {
        SettingsScreenDeps deps = settingsScreenDepsOf(*ctx);
        deps.focusApiKey = true;
        showSettingsScreen(where, std::move(deps), ctx->prefs.get());
    };
    setAppAiAccess(std::move(access));
}
