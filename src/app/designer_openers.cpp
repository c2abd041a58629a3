/*
 * Connects the storybook designer with the rest of the program. installDesignerOpeners registers
 * the route that opens a designer and gives it a host, through which the designer asks what the
 * program offers and opens scene pages, the cinema and the PDF views. The host keeps no state but
 * the context reference and looks up routes and holders at each call, so what is registered later
 * still counts. Scene pages are stacked on the designer and wired to it by wireDesignerScenePage.
 */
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
#include <memory>

namespace {

/// A scene page over the designer: its back button returns to the designer,
/// a move to the neighbour scene replaces it there.
void wireDesignerScenePage(StorybookDesignerScreen* designer, SceneEditorScreen* page)
{
    // The lambdas may run after the designer has been deleted; the guarded pointer is null then,
    // and closing does nothing.
    QPointer<StorybookDesignerScreen> host(designer);
    QObject::connect(page, &SceneEditorScreen::closeRequested, page, [host, page] {
        if (host)
            host->closePage(page);
    });
    QObject::connect(page, &SceneEditorScreen::replaceRequested, page, [host, page](SceneEditorScreen* next) {
        // The signal hands over a new page. Without a designer nobody would take it, so it is
        // deleted here.
        if (!host) {
            delete next;
            return;
        }
        // The next page gets the same wiring before it takes the place of the old one, so that its
        // own back button and further moves work too. The connections of the old page have that
        // page as context object and end with it.
        wireDesignerScenePage(host, next);
        host->replacePage(page, next);
    });
}

/// The designer's reach into the program: the scene page over it, the
/// cinema and the PDF routes, the shelf, the find-game setting and the
/// print's text cuts.
class AppDesignerHost final : public DesignerHost {
public:
    explicit AppDesignerHost(AppContext& app) : m_app(app) {}

    bool offers(Offer offer) const override
    {
        switch (offer) {
        case Offer::sceneEditor:
            return true;
        case Offer::cinema:
            // An offer follows the routes registered at this moment, so the answer can change
            // while the program is still being set up.
            return m_app.navigator.offers<CinemaRoute>();
        case Offer::printPdf:
            return m_app.navigator.offers<PdfPreviewRoute>();
        case Offer::sceneListPdf:
            return m_app.navigator.offers<SceneListPdfRoute>();
        case Offer::textCuts:
            return bool(m_app.pdfExport);
        }
        return false;
    }
    std::vector<Project> shelfBooks() const override
    {
        // The projects are copied, so the caller's list does not follow later changes of the
        // shelf. Without a project list it is empty.
        std::vector<Project> books;
        if (m_app.projectList)
            for (const ProjectSummary& s : m_app.projectList->projects())
                books.push_back(s.project);
        return books;
    }
    bool useFindGame() const override { return m_app.settingsProvider && m_app.settingsProvider->useFindGame(); }
    void openSceneEditor(QWidget* where, BookEditorProvider& book, const QString& sceneId) override
    {
        // The designer is looked up from the widget that asked. Without one, or with a scene id
        // the book does not know, nothing opens.
        StorybookDesignerScreen* designer = StorybookDesignerScreen::of(where);
        if (!designer || !book.sceneById(sceneId))
            return;
        auto* page = new SceneEditorScreen(book, sceneId, appSceneEditorEnv(m_app, book));
        wireDesignerScenePage(designer, page);
        designer->pushPage(page);
    }
    void openCinema(QWidget* where, BookEditorProvider& book, const std::optional<QString>& start) override
    {
        // The route serves only as the sign that the cinema is available; the opening itself goes
        // through openDesignerCinema, which takes the start scene.
        if (m_app.navigator.offers<CinemaRoute>())
            openDesignerCinema(m_app, where, book, start);
    }
    void exportPdf(QWidget* where, BookEditorProvider& book) override
    {
        if (m_app.navigator.offers<PdfPreviewRoute>())
            m_app.navigator.open(where, PdfPreviewRoute{&book});
    }
    void sceneListPdf(QWidget* where, BookEditorProvider& book) override
    {
        if (m_app.navigator.offers<SceneListPdfRoute>())
            m_app.navigator.open(where, SceneListPdfRoute{&book});
    }
    QFuture<QList<PdfTextCut>> findTextCuts(BookEditorProvider& book) override
    {
        // The caller gets a finished future with an empty list, so it can wait for the result in
        // the same way with or without a PDF service.
        if (!m_app.pdfExport)
            return QtFuture::makeReadyFuture(QList<PdfTextCut>());
        // The texts are set as the print sets them: same scenes, same
        // shares and ornaments.
        const CinemaSettings cinema =
            m_app.prefs ? book.details().effectiveCinemaSettings(*m_app.prefs) : CinemaSettings{};
        PdfBuildArgs args;
        args.combinedImageShare = cinema.combinedImageShare;
        args.flourish = cinema.flourish;
        args.showFlourish = cinema.showFlourish;
        args.project = book.project();
        const std::vector<Scene> scenes = book.bookScenes();
        args.scenes = QList<Scene>(scenes.begin(), scenes.end());
        // The search returns a future and may outlast the book's editor. The weak pointer neither
        // keeps the book alive nor dangles: once the book is gone, a name resolves to no file.
        std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
        args.fileForName = [weak](const std::optional<QString>& name) -> std::optional<QString> {
            const std::shared_ptr<BookEditorProvider> b = weak.lock();
            return b ? b->fileForName(name) : std::nullopt;
        };
        return m_app.pdfExport->findTextCuts(std::move(args));
    }

private:
    AppContext& m_app;
};

} // namespace

std::shared_ptr<DesignerHost> appDesignerHost(AppContext& context)
{
    // Each call makes a new host. It refers to the context without owning it, so the context must
    // live longer.
    return std::make_shared<AppDesignerHost>(context);
}

void installDesignerOpeners(AppContext& context)
{
    AppContext* app = &context;
    // One host for every designer, kept by the route that opens them.
    std::shared_ptr<DesignerHost> host = appDesignerHost(context);
    context.navigator.add<DesignerRoute>([app, host](QWidget* where, const DesignerRoute& route) {
        DesignerEnv env;
        env.prefs = app->prefs.get();
        // The environment takes only a bare pointer; the copy of the shared pointer in this lambda
        // keeps the host alive as long as the route is registered.
        env.host = host.get();
        env.specialPages = app->specialPages;
        env.viewerPeers = app->imageViewerPeers.get();
        showStorybookDesigner(where, *route.book, std::move(env), route.sceneId);
    });
}
