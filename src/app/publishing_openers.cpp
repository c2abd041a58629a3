/*
 * Builds what the author manager, ISBN pool, publisher programme and marketing kit need from the
 * context. Small adapters turn the screens' requests into calls on the story tools, the camera and
 * the PDF service. The author manager and the marketing kit become routes, each registered only if
 * the service behind it exists, while the other two are reached by direct calls.
 */
#include "app/publishing_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/settings_provider.h"
#include "screens/author_manager/author_manager_screen.h"
#include "screens/camera/camera_capture_screen.h"
#include "screens/isbn_admin/isbn_admin_screen.h"
#include "screens/publisher_programme/publisher_programme_screen.h"
#include "screens/marketing_kit/marketing_kit_screen.h"
#include "services/pdf/working_docs/marketing_pdf_service.h"
#include "services/openai/story_tools_marketing.h"
#include "providers/book_editor/book_editor_provider.h"
#include "data/repository_executor.h"
#include "widgets/screen_hooks.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"
#include "widgets/book_info_dialog.h"
#include "utils/async.h"

AuthorManagerDeps authorManagerDepsOf(AppContext& context)
{
    AuthorManagerDeps deps;
    deps.edit.authors = context.authorList.get();
    deps.edit.prefs = context.prefs.get();
    return deps;
}

namespace {

/// The ISBN pool over the story tools' reading (when there are story tools),
/// the system camera and the book information dialog.
class AppIsbnAdminHost final : public IsbnAdminHost {
public:
    explicit AppIsbnAdminHost(StoryToolsService* tools) : m_tools(tools) {}

    // False without story tools. extractIsbns uses the pointer unchecked, so a caller has to ask
    // here first.
    bool readsPhotos() const override { return m_tools; }
    QFuture<QStringList> extractIsbns(const QByteArray& image) override { return m_tools->extractIsbns(image); }
    bool cameraAvailable() const override { return CameraCapture::isCameraAvailable(); }
    QFuture<std::optional<QString>> capturePhoto(QWidget* parent) override
    {
        // The camera reports through a callback; answerLater turns that into the future the
        // interface asks for.
        return answerLater<std::optional<QString>>(
            [parent](auto done) { CameraCapture::capturePhoto(parent, std::move(done)); });
    }
    void showBookInfo(QWidget* parent, const QString& isbn) override { showBookInfoDialog(parent, isbn, {}); }

private:
    // Not owned, and null when the context had no story tools as the deps were built.
    StoryToolsService* m_tools;
};

} // namespace

IsbnAdminDeps isbnAdminDepsOf(AppContext& context)
{
    IsbnAdminDeps deps;
    deps.pool = context.isbnPool.get();
    deps.shelf = context.projectList.get();
    deps.settings = context.settingsProvider.get();
    deps.prefs = context.prefs.get();
    deps.host = std::make_shared<AppIsbnAdminHost>(context.storyTools.get());
    return deps;
}

void openPublisherProgramme(AppContext& context, QWidget* parent, const PublisherProgrammeArgs& args)
{
    PublisherProgrammeDeps deps;
    deps.shelf = context.projectList.get();
    deps.repository = context.projectRepository();
    deps.executor = context.executor.get();
    deps.settings = context.settingsProvider.get();
    deps.prefs = context.prefs.get();
    // Covers need both the repository and the executor; if either is missing, deps.covers is left
    // as it was made.
    if (ProjectRepository* repository = deps.repository; repository && deps.executor) {
        // A local copy for the lambda, since deps itself is moved into the screen below.
        RepositoryExecutor* executor = deps.executor;
        deps.covers = [repository, executor](const QString& projectId, const std::optional<QString>& name) {
            // The lookup goes through the executor. Id and name are captured by value because the
            // caller's references may have ended before it runs.
            return executor->run([repository, projectId, name] { return repository->resolveImage(projectId, name); });
        };
    }
    showPublisherProgramme(parent, std::move(deps), args);
}

namespace {

/// The marketing kit written by the story tools; its PDF by the stateless PDF service.
class AppMarketingWriter final : public MarketingKitWriter {
public:
    explicit AppMarketingWriter(StoryToolsService& tools) : m_tools(tools) {}

    QFuture<MarketingKit> generate(const MarketingRequest& r) override
    {
        // Filled by position, so the order must follow the members of MarketingBook; two values of
        // the same type could change places without a compile error.
        storytools::MarketingBook b{r.characters, r.story, r.summary, r.title, r.scope, r.author, r.subtitle};
        return m_tools.generateMarketingKit(b, r.kdp, r.language, r.platform, r.tone);
    }
    QFuture<QStringList> items(const MarketingRequest& r, const QString& instruction) override
    {
        // The argument order differs from marketingText, which begins with the author, so a new
        // parameter has to be placed in each call separately.
        return m_tools.marketingItems(r.characters, instruction, r.language, r.story, r.summary, r.title);
    }
    QFuture<QString> text(const MarketingRequest& r, const QString& instruction) override
    {
        return m_tools.marketingText(r.author, r.characters, instruction, r.language, r.story, r.summary, r.title);
    }
    QFuture<QByteArray> buildPdf(const MarketingRequest& r, const MarketingKit& kit) override
    {
        // The service holds no state of its own; one instance serves every export.
        static MarketingPdfService pdf;
        return pdf.buildPdf(r.author, r.title, kit, r.language, r.platform, r.tone);
    }

private:
    // A writer is made only where story tools exist, and they must outlive it.
    StoryToolsService& m_tools;
};

} // namespace

void installPublishingOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    // Without an author list the route stays unregistered, so asking the navigator for it tells
    // whether the screen can open.
    if (context.authorList)
        registerRoute<AuthorManagerRoute>(context.navigator, [ctx](QWidget* where) {
            showAuthorManager(where, authorManagerDepsOf(*ctx), ctx->prefs.get());
        });
    if (StoryToolsService* tools = context.storyTools.get()) {
        // The story tools are fixed at installation, whereas the prefs are read from the context
        // at each opening. Replacing the context's story tools afterwards would leave this route
        // with the old pointer.
        registerRoute<MarketingKitRoute>(context.navigator, [ctx, tools](QWidget* parent, BookEditorProvider& book) {
            MarketingKitDeps deps;
            deps.book = &book;
            deps.prefs = ctx->prefs.get();
            deps.writer = std::make_shared<AppMarketingWriter>(*tools);
            showMarketingKit(parent, std::move(deps));
        });
    }
}
