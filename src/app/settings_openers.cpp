/*
 * Feeds the settings screen from the app context and puts it behind the navigator's settings
 * route. The dependencies are gathered anew at each opening, so holders created after the route
 * was registered still reach the screen. The plain options are raw pointers taken at that moment,
 * while the areas object and the grammar tile factory keep the context and look at its holders
 * when asked. The context therefore has to outlive the route and an open settings screen.
 */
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

#include <memory>

namespace {

/// The cards and links of the other settings areas over the program's
/// holders; a card whose holders are missing is left out.
class AppSettingsAreas final : public SettingsAreas {
public:
    explicit AppSettingsAreas(AppContext& app) : m_app(app) {}

    QWidget* makeImprintCard(QWidget* parent) override
    {
        // Only the two holders tested here decide whether the card exists; the preferences are
        // passed on even when they are null.
        if (!m_app.settingsProvider || !m_app.settings)
            return nullptr;
        ImprintCardDeps imprint;
        imprint.settings = m_app.settingsProvider.get();
        imprint.service = m_app.settings.get();
        imprint.prefs = m_app.prefs.get();
        return new ImprintCard(std::move(imprint), parent);
    }
    QWidget* makeCloudCard(QWidget* parent) override
    {
        // All three holders are dereferenced for the card's constructor, so each has to be
        // present.
        if (!m_app.cloud || !m_app.settingsProvider || !m_app.prefs)
            return nullptr;
        return new CloudAccountCard(*m_app.cloud, *m_app.settingsProvider, *m_app.prefs, parent);
    }
    QWidget* makeStorageCard(QWidget* parent) override
    {
        ProjectRepository* repository = m_app.projectRepository();
        if (!repository || !m_app.executor || !m_app.settings)
            return nullptr;
        StorageCardDeps storage;
        storage.repository = repository;
        storage.executor = m_app.executor.get();
        storage.settings = m_app.settings.get();
        storage.prefs = m_app.prefs.get();
        return new StorageCard(std::move(storage), parent);
    }
    bool offers(Link link) const override
    {
        // Without a default branch the compiler can warn about a new link that has no case here.
        switch (link) {
        case Link::authorManager:
            return bool(m_app.authorList);
        case Link::podSettings:
            return true;
        case Link::isbnAdmin:
            // The settings list the ISBN pool only while the cloud backend is configured.
            return m_app.isbnPool && m_app.cloudConfig.isComplete();
        }
        return false;
    }
    void showAuthorManager(QWidget* where) override
    {
        // The dependencies are built from the author list, so without one the call does nothing.
        // The leading :: reaches the free function, which this method's own name hides.
        if (m_app.authorList)
            ::showAuthorManager(where, authorManagerDepsOf(m_app), m_app.prefs.get());
    }
    QWidget* makePodSettings(QWidget* parent) override
    {
        PodSettingsScreen::Deps pod;
        pod.pod = m_app.podProvider();
        pod.prefs = m_app.prefs.get();
        return new PodSettingsScreen(pod, parent);
    }
    void showIsbnAdmin(QWidget* where) override
    {
        // Asks the same condition that lists the link: with a pool but an incomplete cloud
        // configuration nothing opens.
        if (offers(Link::isbnAdmin))
            ::showIsbnAdmin(where, isbnAdminDepsOf(m_app));
    }

private:
    AppContext& m_app;
};

} // namespace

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
            // The raw service pointer is copied into the worker's task, so the service must
            // outlive a read that is still running.
            return runWorkerTask<std::optional<QString>>([service] { return service->getApiKey(); });
        };
    }
    AppContext* ctx = &context;
    // The holders are tested when the tile is made, not when the dependencies are built; null
    // means no tile.
    deps.options.makeGrammarTile = [ctx](QWidget* parent) -> QWidget* {
        if (!ctx->settings || !ctx->languageTool)
            return nullptr;
        return new LanguageToolConfigTile(*ctx->settings, *ctx->languageTool, parent);
    };
    deps.areas = std::make_shared<AppSettingsAreas>(context);
    return deps;
}

void showApiKeySettings(AppContext& context, QWidget* where)
{
    SettingsScreenDeps deps = settingsScreenDepsOf(context);
    // Set on freshly built dependencies, so a later opening through the route does not inherit the
    // focus.
    deps.focusApiKey = true;
    showSettingsScreen(where, std::move(deps), context.prefs.get());
}

void installSettingsOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    registerRoute<SettingsRoute>(context.navigator, [ctx](QWidget* where) {
        showSettingsScreen(where, settingsScreenDepsOf(*ctx), ctx->prefs.get());
    });
}
