#include "app/settings_openers.h"

#include "app/app_context.h"
#include "providers/cloud_provider.h"
#include "screens/pod_settings/pod_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/settings_service.h"
#include "utils/worker_task.h"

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
    deps.makePodSettings = [ctx](QWidget* parent) -> QWidget* {
        PodSettingsScreen::Deps pod;
        pod.pod = ctx->podProvider();
        pod.prefs = ctx->prefs.get();
        return new PodSettingsScreen(pod, parent);
    };
    return deps;
}

void installSettingsOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    context.showSettings = [ctx](QWidget* where) {
        showSettingsScreen(where, settingsScreenDepsOf(*ctx), ctx->prefs.get());
    };
    context.bookEditorOpeners.settings = context.showSettings;
}
