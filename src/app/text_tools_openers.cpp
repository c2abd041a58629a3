/*
 * Registers the routes for the story bible, readability, name ideas, title ideas, prompt coach and
 * proofreading, and supplies the hosts through which those screens reach the app. The text tools
 * share one host that looks the story tools up at each request and answers with a failed future
 * when there are none. Proofreading gets its own host at each opening, which also meters the AI
 * usage and opens scenes over the findings. Both hosts refer to the app context without owning it,
 * so the context has to outlive them.
 */
#include "app/text_tools_openers.h"

#include "app/annotation_list_opener.h"
#include "app/app_context.h"
#include "app/metered_host.h"
#include "widgets/navigation/route_registration.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/cloud_provider.h"
#include "screens/proofread/proofreading_screen.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/text_tools/idea_dialogs.h"
#include "screens/text_tools/prompt_coach_dialog.h"
#include "screens/text_tools/readability_dialog.h"
#include "screens/text_tools/story_bible_dialog.h"
#include "screens/text_tools/text_tools_widgets.h"
#include "services/openai/story_tools_service.h"
#include "services/pdf/working_docs/story_bible_pdf_service.h"
#include "widgets/modal_screen.h"

#include <QPointer>
#include <memory>

namespace {

/// The proofreading's AI run, cost summary, role and scene editor over the app.
class AppProofreadingHost final : public MeteredHost<ProofreadingHost> {
public:
    // The tools, the usage provider and the cloud are read once here, so this host keeps working
    // with what the context held when it was built.
    explicit AppProofreadingHost(AppContext& app)
        : MeteredHost(app.aiUsage.get()), m_app(app), m_tools(app.storyTools.get()), m_cloud(app.cloud.get())
    {
    }
    // proofread() uses the tools without testing them, so it may only be called while this is
    // true.
    bool canProofread() const override { return m_tools; }
    QFuture<QList<ProofFinding>> proofread(const QSet<ProofCategory>& categories, BookLanguage language,
                                           const QList<ProofSceneItem>& items,
                                           std::shared_ptr<ProofreadProgress> progress) override
    {
        // Both callbacks hold a share of progress, so it stays alive as long as the service keeps
        // either of them, even if the caller has let go of it.
        return m_tools->proofreadBook(
            categories, language, [progress] { progress->consistencyBegan(); },
            [progress](int index, int count) { progress->pageRead(index, count); }, items);
    }
    // Without a cloud provider there is no role to restrict editing, so it is allowed. The guarded
    // pointer gives the same answer once the provider has been destroyed.
    bool canEdit() const override { return !m_cloud || m_cloud->canEdit(); }
    void openScene(ProofreadingScreen& screen, const QString& sceneId, const QString& quote) override
    {
        // The scene opens on the same book holder, over the findings, which stay.
        // The finding's passage is marked where the scene opens.
        SceneEditorOpening opening;
        opening.highlightQuote = quote;
        auto* page = new SceneEditorScreen(screen.book(), sceneId, appSceneEditorEnv(m_app, screen.book()), opening);
        // The page does not know the modal around it, so the modal is looked up when closing is
        // requested; if there is none, the request has no effect.
        QObject::connect(page, &SceneEditorScreen::closeRequested, page, [page] {
            if (ModalScreen* modal = ModalScreen::of(page))
                modal->finish();
        });
        // The modal is opened on the window of the proofreading screen, so that screen remains
        // underneath with its findings.
        openModalScreen(screen.window(), page, QStringLiteral("proofreadScene"), m_app.prefs.get(), nullptr, {}, 900,
                        760);
    }

private:
    AppContext& m_app;
    StoryToolsService* m_tools;
    QPointer<CloudProvider> m_cloud;
};

/// The text tools' requests over the app's story tools; without them every
/// request fails with the tools' German message.
class AppTextToolsHost final : public TextToolsHost {
public:
    explicit AppTextToolsHost(AppContext& app) : m_app(app) {}

    QFuture<StoryBible> generateBible(const QString& characters, BookLanguage language, const QString& text) override
    {
        // The pattern of the requests below: with tools the call is passed straight on, without
        // them the caller gets a future of the same type that has failed. Callers therefore need
        // no separate check, only their usual error handling.
        return tools() ? tools()->generateStoryBible(characters, language, text)
                       : texttools::failedRequest<StoryBible>();
    }
    QFuture<QStringList> checkBible(const StoryBible& bible, BookLanguage language, const QString& text) override
    {
        return tools() ? tools()->checkBibleContradictions(bible, language, text)
                       : texttools::failedRequest<QStringList>();
    }
    QFuture<ReadabilityReport> analyzeReadability(BookLanguage language, const QList<ReadabilityPage>& pages,
                                                  const QString& wholeText, const QString& targetAge) override
    {
        return tools() ? tools()->analyzeReadability(language, pages, wholeText, targetAge)
                       : texttools::failedRequest<ReadabilityReport>();
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) override
    {
        // The revised text only comes back as the result; nothing is written to the book here.
        return tools() ? tools()->reviseText(instruction, language, text) : texttools::failedRequest<QString>();
    }
    QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) override
    {
        return tools() ? tools()->simplerWord(context, language, word) : texttools::failedRequest<QString>();
    }
    QFuture<QList<NameProposal>> generateNames(const QString& context, const QString& wish, const QString& kind,
                                               BookLanguage language) override
    {
        return tools() ? tools()->generateNames(context, wish, kind, language)
                       : texttools::failedRequest<QList<NameProposal>>();
    }
    QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language,
                                                const QString& story, const QString& summary) override
    {
        return tools() ? tools()->suggestTitles(characters, language, story, summary)
                       : texttools::failedRequest<QList<TitleProposal>>();
    }
    QFuture<PromptCoaching> coachImagePrompt(const QString& bibleContext, const QString& characters,
                                             const QString& idea, BookLanguage language,
                                             const QString& sceneText) override
    {
        return tools() ? tools()->coachImagePrompt(bibleContext, characters, idea, language, sceneText)
                       : texttools::failedRequest<PromptCoaching>();
    }
    QFuture<QByteArray> biblePdf(const StoryBible& bible, const QString& title) override
    {
        // Offered with the story tools, as the bible itself is.
        if (!tools())
            return texttools::failedRequest<QByteArray>();
        // A new service for each export, kept alive until its document is built.
        auto service = std::make_shared<StoryBiblePdfService>();
        // The continuation passes the bytes through unchanged. Its purpose is the capture: the
        // local pointer ends with this call, while the lambda holds the service until the build
        // has finished.
        return service->buildPdf(bible, title).then([service](QByteArray bytes) { return bytes; });
    }
    // Asked anew at each call, so a change of role in the cloud provider shows without a new host.
    bool canEdit() const override { return !m_app.cloud || m_app.cloud->canEdit(); }

private:
    // Not stored in a member, because the host is created at registration and used much later;
    // each request sees the tools the context has at that time.
    StoryToolsService* tools() const { return m_app.storyTools.get(); }

    AppContext& m_app;
};

// The environment carries raw pointers only. The host stays owned by the route handlers, so a
// dialog must not use its environment after those are gone.
TextToolsEnv textToolsEnvOf(AppContext& app, TextToolsHost& host)
{
    TextToolsEnv env;
    env.host = &host;
    env.prefs = app.prefs.get();
    return env;
}

} // namespace

void installTextToolsOpeners(AppContext& context)
{
    AppContext* app = &context;
    // One host for every text tool, kept by the routes that open them.
    auto host = std::make_shared<AppTextToolsHost>(context);
    // Each handler copies the shared pointer, so the host lives until the last of these routes is
    // dropped. The environment is built at each opening and so picks up the current preferences.
    registerRoute<StoryBibleRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book) {
        showStoryBibleDialog(where, book, textToolsEnvOf(*app, *host));
    });
    registerRoute<ReadabilityRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book) {
        showReadabilityDialog(where, book, textToolsEnvOf(*app, *host));
    });
    registerRoute<NameIdeasRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book) {
        showNameGeneratorDialog(where, book, textToolsEnvOf(*app, *host));
    });
    registerRoute<TitleIdeasRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book) {
        showTitleSuggestionsDialog(where, book, textToolsEnvOf(*app, *host));
    });
    // An unknown scene id gives an empty optional, and then no dialog opens.
    registerRoute<PromptCoachRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book,
                                                                  const QString& sceneId) {
        // The coach works on the scene as it stands when it opens.
        if (const std::optional<Scene> scene = book.sceneById(sceneId))
            showPromptCoachDialog(where, book, *scene, textToolsEnvOf(*app, *host));
    });
    registerRoute<ProofreadingRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        ProofreadingEnv env;
        env.prefs = app->prefs.get();
        // Built per opening, unlike the shared text tools host, because its constructor fixes the
        // tools, usage and cloud pointers. One made at registration would keep whatever the
        // context held then.
        env.host = std::make_shared<AppProofreadingHost>(*app);
        showProofreadingScreen(where, book, std::move(env));
    });
}
