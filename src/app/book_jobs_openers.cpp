/*
 * Connects the whole-book jobs to the app's services. Small host classes translate each job's
 * interface into calls on the story tools, the speech service, the shelf, the settings and the
 * cloud clean-up, and installBookJobOpeners() registers routes that build such a host whenever an
 * entry is opened. Which of the service-dependent routes exist is decided once, at installation,
 * so those services must already be in the context by then. The route handlers keep a plain
 * pointer to the context, which must outlive them.
 */
#include "app/book_jobs_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/image_set_openers.h"
#include "data/drift_project_repository.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/book_jobs/book_image_jobs.h"
#include "screens/book_jobs/book_narration.h"
#include "screens/book_jobs/book_translation.h"
#include "services/openai/story_tools_service.h"
#include "services/openai/tts_service.h"

namespace {

/// The picture jobs over the app's description service, settings and cloud holder.
class AppImageJobHost final : public BookImageJobHost {
public:
    // The cloud removal function is fetched once per host, while the settings and story tools are
    // looked up in the context on each call.
    explicit AppImageJobHost(AppContext& app) : m_app(app), m_removeCloud(cloudImageRemoval(app)) {}

    QFuture<QString> altText(const QByteArray& image, BookLanguage language) override
    {
        // The description entry is only offered with the story tools.
        return m_app.storyTools->altText(image, language);
    }
    bool aiAvailable() const override
    {
        // Without a settings provider the answer is false, so a missing service reads the same as
        // AI being unavailable.
        SettingsProvider* settings = m_app.settingsProvider.get();
        return settings && settings->aiAvailable();
    }
    QFuture<void> removeCloudImages(const QString& bookId, const QStringList& fileNames) override
    {
        return m_removeCloud(bookId, fileNames);
    }

private:
    AppContext& m_app;
    std::function<QFuture<void>(const QString&, const QStringList&)> m_removeCloud;
};

/// The translation over the story tools and the shelf.
class AppTranslationHost final : public BookTranslationHost {
public:
    // Holds plain references, so both services must outlive the host, which a running job may keep
    // alive through its shared pointer.
    AppTranslationHost(StoryToolsService& tools, ProjectListProvider& shelf) : m_tools(tools), m_shelf(shelf) {}

    QFuture<QString> translate(bool markup, const QString& language, const QString& text) override
    {
        return m_tools.translateText(markup, language, text);
    }
    QFuture<Project> importArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress) override
    {
        return m_shelf.importArchiveFile(path, std::move(progress));
    }
    QFuture<void> refreshShelf() override { return m_shelf.refresh(); }
    QFuture<std::optional<TranslationTarget>> pickTarget(QWidget* context) override
    {
        return pickTranslationTarget(context);
    }

private:
    StoryToolsService& m_tools;
    ProjectListProvider& m_shelf;
};

/// The narration over the speech service and the settings.
class AppNarrationHost final : public BookNarrationHost {
public:
    // The speech service is required, but the settings may be null; characterVoices() then answers
    // false.
    AppNarrationHost(TtsService& tts, SettingsProvider* settings) : m_tts(tts), m_settings(settings) {}

    QFuture<QByteArray> speak(const QString& text, const QString& voice, double speed,
                              const QString& instructions) override
    {
        return m_tts.speak(text, voice, speed, instructions);
    }
    bool characterVoices() const override { return m_settings && m_settings->characterVoices(); }
    QFuture<std::optional<QString>> pickVoice(QWidget* context, const QString& currentVoice, int itemCount) override
    {
        return pickNarrationVoice(context, currentVoice, itemCount);
    }

private:
    TtsService& m_tts;
    SettingsProvider* m_settings;
};

} // namespace

// Each call builds a fresh host, so two jobs share no host object. The host is shared-owned by the
// result, whereas the usage pointer stays owned by the context and is null when no usage service
// exists.
BookImageJobServices imageJobServicesOf(AppContext& context)
{
    BookImageJobServices s;
    s.confirm = defaultJobConfirm(context.prefs.get());
    s.host = std::make_shared<AppImageJobHost>(context);
    s.usage = context.aiUsage.get();
    return s;
}

void installBookJobOpeners(AppContext& context)
{
    Navigator& o = context.navigator;
    AppContext* app = &context;

    // Checked here because the handler dereferences the story tools and the project list without
    // testing them again. These services must therefore stay in the context for as long as the
    // route can be opened.
    if (context.storyTools && context.projectList && context.repository && context.executor) {
        registerRoute<TranslateBookRoute>(o, [app](QWidget* view, BookEditorProvider& book) {
            BookTranslationServices s;
            s.host = std::make_shared<AppTranslationHost>(*app->storyTools, *app->projectList);
            s.repository = app->projectRepository();
            s.executor = app->executor.get();
            s.confirm = defaultJobConfirm(app->prefs.get());
            translateBookAsCopy(view, book, s);
        });
    }
    // The client decides whether the route exists, but the speech service is asked for at each
    // opening; if there is none at that moment, the handler returns and no narration starts.
    if (context.openAi) {
        registerRoute<NarrateBookRoute>(o, [app](QWidget* view, BookEditorProvider& book) {
            TtsService* tts = app->tts();
            if (!tts)
                return;
            narrateWholeBook(view, book, std::make_shared<AppNarrationHost>(*tts, app->settingsProvider.get()));
        });
    }
    // A job runs on from the event loop after its entry has returned; it
    // reports its own outcome, so the entry does not wait for its future.
    using ImageJob = QFuture<void> (*)(QWidget*, BookEditorProvider&, const BookImageJobServices&);
    // Turns a job function into a route handler. For example, imageJob(&upscaleBookImages) yields
    // a handler that calls upscaleBookImages(view, book, services), with the services gathered at
    // the moment of opening and not at installation. The job pointer is captured by value, so the
    // handler does not depend on this local lambda.
    const auto imageJob = [app](ImageJob job) {
        return [app, job](QWidget* view, BookEditorProvider& book) { job(view, book, imageJobServicesOf(*app)); };
    };
    // This condition protects AppImageJobHost::altText(), which uses the story tools without a
    // null check.
    if (context.storyTools)
        registerRoute<AltTextsRoute>(o, imageJob(&generateBookAltTexts));
    // These routes are registered whatever services exist; a job that needs AI can ask the host's
    // aiAvailable() instead.
    registerRoute<RestyleAllRoute>(o, imageJob(&regenerateBookInStyle));
    registerRoute<RenderPrintQualityRoute>(o, imageJob(&renderBookPrintQuality));
    registerRoute<UpscaleAllImagesRoute>(o, imageJob(&upscaleBookImages));
    registerRoute<ConvertPngToJpgRoute>(o, imageJob(&convertBookPngToJpg));
    registerRoute<ShowImageSizeRoute>(o, imageJob(&showBookImageSize));
}
