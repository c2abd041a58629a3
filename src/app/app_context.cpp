/*
 * Owns the program's services and state holders, and takes them down in a fixed order. Most
 * members are filled from outside; the speech service, the print-on-demand holder and the realtime
 * client are made here on request and then kept. The destructor first stops the holders, then
 * waits for running work, and only then releases objects from the users down to what they use. The
 * theme store merely forwards to the settings service.
 */
#include "app/app_context.h"
#include "services/pod/pod_order_committer.h"
#include "services/pod/pod_order_journal.h"
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "services/pod/fx_rate_service.h"
#include "services/pod/pod_upload_service.h"
#include "services/cloud/admin_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/profile_service.h"
#include "services/payment/payment_service.h"
#include "services/sync/backend_client.h"
#include "services/sync/sync_service.h"
#include "services/remote/realtime_client.h"
#include "providers/layout_visibility_provider.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "widgets/image_viewer.h"
#include "widgets/prompt_composer.h"
#include "widgets/screen_hooks.h"
#include "screens/storybook_designer/extra_pages_env.h"

#include "data/app_database.h"
#include "data/backup_service.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/open_book_registry.h"
#include "providers/feedback_badge_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "services/cloud/feedback_service.h"
#include "services/openai/tts_service.h"
#include "services/screenshot/screenshot_controller.h"
#include "services/cloud/managed_ai_service.h"
#include "services/settings/cached_secure_store.h"
#include "services/cloud/managed_image_service.h"
#include "services/cloud/managed_key_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "services/proofreading/language_tool_service.h"
#include "services/pdf/pdf_export_service.h"
#include "services/sync/backend_client.h"
#include "utils/timer_source.h"
#include "providers/author_list_provider.h"
#include "providers/isbn_pool_provider.h"

#include <QNetworkAccessManager>
#include <QThreadPool>

std::optional<QString> SettingsThemeStore::getPaletteId()
{
    return m_settings.getPaletteId();
}

std::optional<QString> SettingsThemeStore::getThemeMode()
{
    return m_settings.getThemeMode();
}

QString SettingsThemeStore::getUiFont()
{
    return m_settings.getUiFont();
}

void SettingsThemeStore::setPaletteId(const QString& id)
{
    m_settings.setPaletteId(id);
}

void SettingsThemeStore::setThemeMode(const QString& mode)
{
    m_settings.setThemeMode(mode);
}

void SettingsThemeStore::setUiFont(const QString& font)
{
    m_settings.setUiFont(font);
}

// Only these two objects exist from the beginning; the other owning pointers stay null until
// something fills them. Constructor and destructor are defined here because the header only
// forward-declares the owned types, and unique_ptr needs the complete type to delete.
AppContext::AppContext()
    : openBooks(std::make_unique<OpenBookRegistry>())
    , pdfPreview(std::make_shared<PdfPreviewDeps>())
{
}

// Works in three phases: dispose, wait, reset. Members without a reset here are destroyed after
// the body in reverse order of declaration. So m_tts, declared last, goes before the openAi it
// refers to, and the database follows the services declared after it. Moving a member in the
// header can therefore change the shutdown.
AppContext::~AppContext()
{
    // Holders that watch the repository go first, the database last.
    if (feedbackBadge)
        feedbackBadge->dispose();
    if (projectList)
        projectList->dispose();
    if (authorList)
        authorList->dispose();
    if (isbnPool)
        isbnPool->dispose();
    // A live query, list reload or backup may still be running on a worker
    // and reads through the repository and the database; both must outlive it.
    if (executor)
        executor->waitForIdle();
    // Waits for the whole global pool, so a long task started elsewhere in the program also delays
    // quitting.
    QThreadPool::globalInstance()->waitForDone();
    feedbackBadge.reset();
    openBooks.reset();
    settingsProvider.reset();
    projectList.reset();
    authorList.reset();
    isbnPool.reset();
    aiUsage.reset();
    theme.reset();
    themeSettings.reset();
    // The cloud holder runs its syncs and loads over the services below.
    if (cloud)
        cloud->dispose();
    // Must come before the reset of sync, which the cloud holder may still use until it is gone.
    cloud.reset();
    // The sync engine works on the repository and the database.
    sync.reset();
    // Released only now that the lists, the open books and the sync engine above are gone.
    repository.reset();
    settings.reset();
    backup.reset();
    executor.reset();
}

ProjectRepository* AppContext::projectRepository() const
{
    return repository.get();
}

// Without a cloud holder nobody counts as blocked.
bool AppContext::accountBlocked() const
{
    return cloud && cloud->isAccountBlocked();
}

// As long as openAi is null this returns null and tries again at the next call. Once made, the
// service is kept and refers to that openAi object, which must not be replaced afterwards.
TtsService* AppContext::tts()
{
    if (!m_tts && openAi)
        m_tts = std::make_unique<TtsService>(*openAi);
    return m_tts.get();
}

void AppContext::startRealtime()
{
    // A second call keeps the existing client, so those who share it stay on one connection.
    if (realtime)
        return;
    // Without a usable address (no TLS to another machine) the remote
    // control stays unavailable.
    if (const std::optional<QUrl> endpoint = RealtimeClient::endpointFor(cloudConfig)) {
        realtime = std::make_shared<RealtimeClient>(*endpoint);
    }
}

// The choice is made once. If the first call comes before the settings exist, the provider without
// services stays for the rest of the run, so settings and backendClient have to be in place by
// then.
PodProvider* AppContext::podProvider()
{
    if (!pod) {
        if (settings) {
            pod = std::make_unique<PodProvider>(*settings, backendClient, TimerSource::system());
            pod->init();  // loads, refreshes and starts the order watch on its own
        } else {
            pod = std::make_unique<PodProvider>();
        }
    }
    return pod.get();
}

// For 1200 tokens, a cost of "0,01 €" and no summary, the text is "KI-Textaktion: ~1200 Tokens ·
// ca. 0,01 €". The two spaces before "ca." arise because the head ends with one and the next part
// begins with one.
QString aiCostHintText(qint64 tokens, const QString& formattedCost, bool summary)
{
    const QString head = summary
        ? QStringLiteral("Pummelwicht fertig · ~%1 Tokens gesamt · ").arg(tokens)
        : QStringLiteral("KI-Textaktion: ~%1 Tokens · ").arg(tokens);
    // The cost is appended rather than passed through arg(), so a percent sign in it stays as it
    // is.
    return head + QStringLiteral(" ca. ") + formattedCost;
}
