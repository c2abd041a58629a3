/*
 * Builds the PDF preview's deps from the context and registers the routes that open previews. The
 * deps live in one shared object in the context, which the source story route and the hub's host
 * read when a preview opens. The book PDF and scene list routes hand over to the export hub, which
 * reaches the previews through the host made here.
 */
#include "app/pdf_preview_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "data/drift_project_repository.h"
#include "models/imprint_info.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/settings_provider.h"
#include "screens/export_hub/export_hub.h"
#include "screens/pdf_preview/cover_pdf_preview.h"
#include "screens/pdf_preview/pdf_export_format_dialog.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/print_preflight.h"
#include "screens/pdf_preview/scene_list_pdf.h"
#include "screens/pdf_preview/source_story_pdf.h"
#include "services/settings/layout_prefs.h"

#include <QPointer>

namespace {

/// The book PDF from the format dialog: the interior in the chosen format,
/// with the covers when both were chosen.
void openBookPdfPreview(QWidget* where, BookEditorProvider& book, const PdfPreviewRequest& request,
                        const PdfPreviewDeps& deps)
{
    PdfPreviewParams params;
    params.provider = &book;
    params.isBookExport = true;
    params.pageFormatName = request.paperFormat;
    PreviewLayout layout;
    // These two stay false, so the request alone decides on covers: frontCoverAtStart true with
    // backCoverAtEnd false gives a layout with just the front cover included.
    layout.backCoverAtStart = false;
    layout.coverAtEnd = false;
    layout.includeCover = request.frontCoverAtStart;
    layout.includeBackCover = request.backCoverAtEnd;
    layout.showPageNumbers = request.pageNumbers;
    params.initialLayout = layout;
    params.flattenOnExport = request.flattenOnSave;
    params.prefsPrefix = request.prefsPrefix;
    openPdfPreview(where, std::move(params), deps);
}

/// The preview's reach into the program: the account, the imprint, the
/// images of other books and the spine editor.
class AppPdfPreviewHost final : public PdfPreviewHost {
public:
    explicit AppPdfPreviewHost(AppContext& app) : m_app(app) {}

    bool accountBlocked() const override
    {
        return m_app.accountBlocked();
    }
    ImprintInfo imprint() const override
    {
        // Without settings the preview gets a default-made imprint instead of a failure.
        return m_app.settingsProvider ? m_app.settingsProvider->imprint() : ImprintInfo{};
    }
    std::optional<QString> resolveImage(const QString& bookId, const std::optional<QString>& name) const override
    {
        // A missing repository is answered like a missing image, with an empty optional.
        if (!m_app.repository)
            return std::nullopt;
        return m_app.repository->resolveImage(bookId, name);
    }
    QFuture<void> editSpine(QWidget* where, BookEditorProvider& book) override
    {
        // Without a registered spine route nothing opens. The future is ready as soon as open
        // returns and carries no news of what was done in the spine editor.
        if (m_app.navigator.offers<SpineDesignRoute>())
            m_app.navigator.open(where, SpineDesignRoute{&book});
        return QtFuture::makeReadyFuture();
    }

private:
    // The deps share this host, so the context must outlive every holder of them.
    AppContext& m_app;
};

PdfPreviewDeps previewDepsOf(AppContext& context)
{
    // Starts from the standard deps, so whatever is not set below keeps its default.
    PdfPreviewDeps deps = PdfPreviewDeps::standard();
    deps.prefs = context.prefs.get();
    deps.pdf = context.pdfExport.get();
    deps.visibility = context.layoutVisibility.get();
    deps.preflight = context.printPreflight;
    deps.host = std::make_shared<AppPdfPreviewHost>(context);
    return deps;
}

} // namespace

namespace {

/// The hub's PDF exports through the program's PDF preview.
class AppExportPdfHost final : public ExportPdfHost {
public:
    explicit AppExportPdfHost(std::shared_ptr<const PdfPreviewDeps> preview) : m_preview(std::move(preview)) {}

    QFuture<std::optional<PdfExportChoice>> pickPdfFormat(QWidget* where, BookEditorProvider& book) override
    {
        return pickPdfExportFormat(where, book.project());
    }
    void openPdfPreview(QWidget* where, BookEditorProvider& book, const PdfPreviewRequest& request) override
    {
        openBookPdfPreview(where, book, request, *m_preview);
    }
    void coverPdfPreview(QWidget* where, BookEditorProvider& book) override
    {
        pushCoverPdfPreview(where, book, m_preview);
    }
    // The leading :: calls the free function; without it the name would find this method.
    void openSceneListPdf(QWidget* where, BookEditorProvider& book, const SceneListPdfRequest& request) override
    {
        ::openSceneListPdf(where, book, request, *m_preview);
    }

private:
    // Shared, not copied: a preview opened later uses the deps as they are by then.
    std::shared_ptr<const PdfPreviewDeps> m_preview;
};

} // namespace

void addPdfPreviewHubDeps(ExportHubDeps& deps, std::shared_ptr<const PdfPreviewDeps> preview)
{
    deps.pdfPreview = std::make_shared<AppExportPdfHost>(std::move(preview));
}

// context.pdfPreview must already point to an object, because the new deps are assigned into it
// and the pointer stays the same. Code that took the shared pointer earlier, like the print order
// services, thus sees the filled deps. The layout visibility has to exist before this call, as its
// raw pointer is copied.
void installPdfPreviewOpeners(AppContext& context)
{
    *context.pdfPreview = previewDepsOf(context);
    // The route's own share keeps the deps alive without going through the context.
    std::shared_ptr<const PdfPreviewDeps> preview = context.pdfPreview;
    registerRoute<SourceStoryPdfRoute>(context.navigator,
                                       [preview](QWidget* where, BookEditorProvider& book, const QString& text) {
                                           openSourceStoryPdf(where, book, text, *preview);
                                       });
    AppContext* app = &context;
    // The book editor's and the designer's PDF export: consent, format
    // dialog (its changed margins stored by the hub's flow), then the preview.
    const auto hubDeps = [app] {
        // Made at each opening, so the services are those the context holds at that moment.
        ExportHubDeps deps;
        deps.settings = app->settings.get();
        deps.settingsProvider = app->settingsProvider.get();
        deps.cloud = app->cloud.get();
        addPdfPreviewHubDeps(deps, app->pdfPreview);
        return deps;
    };
    registerRoute<PdfPreviewRoute>(context.navigator, [hubDeps](QWidget* where, BookEditorProvider& book) {
        exporthub::openPdf(where, book, hubDeps());
    });
    registerRoute<SceneListPdfRoute>(context.navigator, [hubDeps](QWidget* where, BookEditorProvider& book) {
        exporthub::exportSceneList(where, book, hubDeps());
    });
}
