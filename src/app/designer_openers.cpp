#include "app/designer_openers.h"

#include "app/annotation_list_opener.h"
#include "app/cinema_openers.h"
#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/storybook_designer/designer_screen.h"
#include "services/pdf/pdf_export_service.h"

#include <QPointer>

namespace {

/// A scene page over the designer: its back button returns to the designer,
/// a move to the neighbour scene replaces it there.
void wireDesignerScenePage(StorybookDesignerScreen* designer, SceneEditorScreen* page)
{
    QPointer<StorybookDesignerScreen> host(designer);
    QObject::connect(page, &SceneEditorScreen::closeRequested, page, [host, page] {
        if (host)
            host->closePage(page);
    });
    QObject::connect(page, &SceneEditorScreen::replaceRequested, page, [host, page](SceneEditorScreen* next) {
        if (!host) {
            delete next;
            return;
        }
        wireDesignerScenePage(host, next);
        host->replacePage(page, next);
    });
}

DesignerEnv designerEnvFor(AppContext* app)
{
    DesignerEnv env;
    env.prefs = app->prefs.get();
    env.specialPages = app->specialPages;
    env.viewerPeers = app->imageViewerPeers.get();
    env.shelfBooks = [app]() {
        std::vector<Project> books;
        if (app->projectList)
            for (const ProjectSummary& s : app->projectList->projects())
                books.push_back(s.project);
        return books;
    };
    env.useFindGame = [app] { return app->settingsProvider && app->settingsProvider->useFindGame(); };
    env.openSceneEditor = [app](QWidget* where, BookEditorProvider& book, const QString& sceneId) {
        StorybookDesignerScreen* designer = StorybookDesignerScreen::of(where);
        if (!designer || !book.sceneById(sceneId))
            return;
        auto* page = new SceneEditorScreen(book, sceneId, appSceneEditorEnv(*app, book));
        wireDesignerScenePage(designer, page);
        designer->pushPage(page);
    };
    if (app->pdfExport)
        env.findTextCuts = [app](BookEditorProvider& book) -> QFuture<QList<PdfTextCut>> {
            if (!app->pdfExport)
                return QtFuture::makeReadyFuture(QList<PdfTextCut>());
            // The texts are set as the print sets them: same scenes, same
            // shares and ornaments.
            const CinemaSettings cinema =
                app->prefs ? book.details().effectiveCinemaSettings(*app->prefs) : CinemaSettings{};
            PdfBuildArgs args;
            args.combinedImageShare = cinema.combinedImageShare;
            args.flourish = cinema.flourish;
            args.showFlourish = cinema.showFlourish;
            args.project = book.project();
            const std::vector<Scene> scenes = book.bookScenes();
            args.scenes = QList<Scene>(scenes.begin(), scenes.end());
            std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
            args.fileForName = [weak](const std::optional<QString>& name) -> std::optional<QString> {
                const std::shared_ptr<BookEditorProvider> b = weak.lock();
                return b ? b->fileForName(name) : std::nullopt;
            };
            return app->pdfExport->findTextCuts(std::move(args));
        };
    const Navigator& o = app->navigator;
    if (o.offers<CinemaRoute>())
        env.openCinema = [app](QWidget* where, BookEditorProvider& book, const std::optional<QString>& start) {
            openDesignerCinema(*app, where, book, start);
        };
    if (o.offers<PdfPreviewRoute>())
        env.exportPdf = [app](QWidget* where, BookEditorProvider& book) {
            if (app->navigator.offers<PdfPreviewRoute>())
                app->navigator.open(where, PdfPreviewRoute{&book});
        };
    if (o.offers<SceneListPdfRoute>())
        env.sceneListPdf = [app](QWidget* where, BookEditorProvider& book) {
            if (app->navigator.offers<SceneListPdfRoute>())
                app->navigator.open(where, SceneListPdfRoute{&book});
        };
    return env;
}

} // namespace

void installDesignerOpeners(AppContext& context)
{
    AppContext* app = &context;
    context.navigator.add<DesignerRoute>([app](QWidget* where, const DesignerRoute& route) {
        showStorybookDesigner(where, *route.book, designerEnvFor(app), route.sceneId);
    });
}
