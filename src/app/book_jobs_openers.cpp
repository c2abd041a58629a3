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

BookImageJobServices imageJobServicesOf(AppContext& context)
{
    BookImageJobServices s;
    s.confirm = defaultJobConfirm(context.prefs.get());
    StoryToolsService* tools = context.storyTools.get();
    if (tools)
        s.altText = [tools](const QByteArray& image, BookLanguage language) { return tools->altText(image, language); };
    SettingsProvider* settings = context.settingsProvider.get();
    s.aiAvailable = [settings] { return settings && settings->aiAvailable(); };
    s.usage = context.aiUsage.get();
    s.removeCloudImages = cloudImageRemoval(context);
    return s;
}

void installBookJobOpeners(AppContext& context)
{
    Navigator& o = context.navigator;
    AppContext* app = &context;

    if (context.storyTools && context.projectList && context.repository && context.executor) {
        registerRoute<TranslateBookRoute>(o, [app](QWidget* view, BookEditorProvider& book) {
            BookTranslationServices s;
            StoryToolsService* tools = app->storyTools.get();
            ProjectListProvider* shelf = app->projectList.get();
            s.translate = [tools](bool markup, const QString& language, const QString& text) {
                return tools->translateText(markup, language, text);
            };
            s.importArchiveFile = [shelf](const QString& path, std::shared_ptr<ArchiveProgress> progress) {
                return shelf->importArchiveFile(path, std::move(progress));
            };
            s.refreshShelf = [shelf] { return shelf->refresh(); };
            s.repository = app->projectRepository();
            s.executor = app->executor.get();
            s.confirm = defaultJobConfirm(app->prefs.get());
            translateBookAsCopy(view, book, s);
        });
    }
    if (context.openAi) {
        registerRoute<NarrateBookRoute>(o, [app](QWidget* view, BookEditorProvider& book) {
            TtsService* tts = app->tts();
            if (!tts)
                return;
            BookNarrationServices s;
            s.speak = [tts](const QString& text, const QString& voice, double speed, const QString& instructions) {
                return tts->speak(text, voice, speed, instructions);
            };
            SettingsProvider* settings = app->settingsProvider.get();
            s.characterVoices = [settings] { return settings && settings->characterVoices(); };
            narrateWholeBook(view, book, s);
        });
    }
    // A job runs on from the event loop after its entry has returned; it
    // reports its own outcome, so the entry does not wait for its future.
    using ImageJob = QFuture<void> (*)(QWidget*, BookEditorProvider&, const BookImageJobServices&);
    const auto imageJob = [app](ImageJob job) {
        return [app, job](QWidget* view, BookEditorProvider& book) { job(view, book, imageJobServicesOf(*app)); };
    };
    if (context.storyTools)
        registerRoute<AltTextsRoute>(o, imageJob(&generateBookAltTexts));
    registerRoute<RestyleAllRoute>(o, imageJob(&regenerateBookInStyle));
    registerRoute<RenderPrintQualityRoute>(o, imageJob(&renderBookPrintQuality));
    registerRoute<UpscaleAllImagesRoute>(o, imageJob(&upscaleBookImages));
    registerRoute<ConvertPngToJpgRoute>(o, imageJob(&convertBookPngToJpg));
    registerRoute<ShowImageSizeRoute>(o, imageJob(&showBookImageSize));
}
