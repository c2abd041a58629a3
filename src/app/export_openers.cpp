#include "app/export_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/new_book_wizard_launch.h"
#include "app/pdf_preview_openers.h"
#include "app/root_view.h"
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "screens/book_versions/book_versions_screen.h"
#include "screens/export_hub/export_hub.h"
#include "screens/film_export/film_export_flow.h"
#include "screens/home/home_screen.h"
#include "services/audiobook/audiobook_export_service.h"
#include "services/epub/epub_export_service.h"
#include "services/settings/settings_service.h"

#include <QPointer>

namespace {

/// The film over the app's cloud, PDF and settings holders; the print order
/// through its route, offered once that route is there.
class AppExportHubHost final : public ExportHubHost {
public:
    explicit AppExportHubHost(AppContext& app) : m_app(app), m_navigator(app.navigator) {}

    void runFilmExport(QWidget* where, BookEditorProvider& book, double secondsPerPage) override
    {
        FilmExportDeps f;
        f.cloud = m_app.cloud.get();
        f.pdf = m_app.pdfExport.get();
        f.prefs = m_app.prefs.get();
        f.settings = m_app.settingsProvider.get();
        ::runFilmExport(where, book, secondsPerPage, f);
    }
    bool offersPrintOrder() const override { return m_navigator.offers<OrderPrintedBookRoute>(); }
    void orderPrintedBook(QWidget* where, BookEditorProvider& book) override
    {
        m_navigator.open(where, OrderPrintedBookRoute{&book});
    }

private:
    AppContext& m_app;
    Navigator m_navigator;
};

/// The hub's holders from the context, read at the moment an export starts
/// (the cloud and print holders are made by the root view).
ExportHubDeps exportHubDepsOf(AppContext& context)
{
    static AudiobookExportService audiobooks;
    static EpubExportService epubs;
    ExportHubDeps deps;
    deps.settings = context.settings.get();
    deps.settingsProvider = context.settingsProvider.get();
    deps.cloud = context.cloud.get();
    deps.pod = context.podProvider();
    deps.audiobook = &audiobooks;
    deps.epub = &epubs;
    deps.host = std::make_shared<AppExportHubHost>(context);
    addPdfPreviewHubDeps(deps, context.pdfPreview);
    return deps;
}

/// Leaves every page above the shelf.
void backToShelfOf(QWidget* window)
{
    if (!window)
        return;
    if (auto* routes = window->findChild<RouteHost*>())
        while (routes->count() > 1)
            routes->pop();
}

} // namespace

void installExportOpeners(AppContext& context)
{
    AppContext* ctx = &context;
    Navigator& o = context.navigator;
    registerRoute<ExportHubRoute>(o, [ctx](QWidget* where, BookEditorProvider& book) {
        exporthub::openExport(where, book, exportHubDepsOf(*ctx));
    });
    registerRoute<ExportArchiveRoute>(o, [ctx](QWidget* where, BookEditorProvider& book) {
        exporthub::exportArchive(where, book, exportHubDepsOf(*ctx));
    });
    registerRoute<ExportConsentRoute>(o, [ctx](QWidget* where) { return exporthub::ensureExportConsent(where, ctx->settings.get()); });
    registerRoute<VersionsRoute>(o, [ctx](QWidget* where, BookEditorProvider& book) {
        BookVersionsScreen::Deps deps;
        deps.book = book.shared_from_this();
        deps.projects = ctx->projectList.get();
        QPointer<QWidget> window = where->window();
        BookVersionsScreen* screen = BookVersionsScreen::open(window, ctx->prefs.get(), std::move(deps));
        // A restored state is a new book on the shelf: the editor of this one goes.
        if (screen)
            QObject::connect(screen, &BookVersionsScreen::restored, screen, [window] { backToShelfOf(window); });
    });
    registerRoute<EditInWizardRoute>(o, [ctx](QWidget* where, const QString& bookId) {
        QPointer<QWidget> window = where->window();
        showNewBookWizard(window, *ctx, bookId, [window](const QString& readyId) {
            // The edited book reopens fresh over the shelf.
            if (!window)
                return;
            backToShelfOf(window);
            if (auto* home = window->findChild<HomeScreen*>())
                home->openBookById(readyId);
        });
        return QtFuture::makeReadyFuture();
    });
}
