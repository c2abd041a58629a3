// The print geometry of the screen's own book, asked afresh on every call.

#include "screens/pod_order/pod_order_state.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/pod_provider.h"
#include "services/pdf/pdf_interior_count.h"
#include "services/pod/expresta_pod_service.h"
#include "services/pod/peecho_pod_service.h"
#include "services/settings/layout_prefs.h"
#include "models/back_cover_text.h"
#include "utils/future_task.h"

#include <QHash>

// Gathers the order screen's current choices and the book's measurements into one
// PodOrderGeometryInput and hands it to the podgeometry functions, which do the arithmetic. Since
// the input is rebuilt for each query, a changed choice needs no invalidation. The exception is
// exprestaSpine: refreshExprestaSpine asks the service for it and stores the answer with the
// product code and page count it was asked for. A coroutine at the end collects the catalogue
// entries and cover images for the publisher page.
PodOrderGeometryInput PodOrderGeometry::geometryInput() const
{
    PodOrderGeometryInput in;
    in.kind = m_state.activeKind();
    // A missing provider counts as an inactive service, so the geometry can be asked before one is
    // set.
    in.luluServiceActive = m_state.pod() && m_state.pod()->luluService() != nullptr;
    in.productCode = m_state.productCodes().skuCtrl.trimmed();
    in.binding = m_state.binding;
    in.paper = m_state.paper;
    in.epubliPaper = m_state.epubliPaper;
    in.epubliInteriorBleedText = m_state.epubli().epubliInteriorBleedCtrl;
    in.epubliCoverBleedText = m_state.epubli().epubliCoverBleedCtrl;
    // rawPageCount() and pageMm() read the book directly. They must never call a getter that goes
    // through geometryInput(), or the two would recurse without end.
    in.rawPageCount = rawPageCount();
    in.bookSceneCount = static_cast<int>(m_state.book().bookScenes().size());
    in.pageMm = pageMm();
    in.bookSpineMm = m_state.book().project().spineWidthMm;
    // Passed on as stored, even when the code or page count it was fetched for no longer matches
    // the current choice.
    in.cachedSpine = exprestaSpine;
    if (const auto repeat = m_state.reprint()) {
        in.reprintPageCount = static_cast<int>(*repeat->pageCount);
        in.reprintProductCode = repeat->packageId;
    }
    in.quantityText = m_state.qtyCtrl;
    in.proof = m_state.proof;
    return in;
}

bool PodOrderGeometry::isEpubli() const { return m_state.activeKind() == PodProviderKind::epubli; }

std::optional<PeechoOffering> PodOrderGeometry::peechoOffering() const
{
    return podgeometry::peechoOffering(geometryInput());
}

QString PodOrderGeometry::bindingCode() const { return podgeometry::bindingCode(geometryInput()); }

// Counts the interior pages from the project and its scenes, with the back cover switched off. The
// named local gives begin() and end() the same container.
int PodOrderGeometry::rawPageCount() const
{
    const std::vector<Scene> scenes = m_state.book().bookScenes();
    InteriorCountOptions options;
    options.includeBackCover = false;
    return interiorPageCount(m_state.book().project(), QList<Scene>(scenes.begin(), scenes.end()), options);
}

// Each getter here builds a full input and so recounts the interior. Code that needs many of these
// values at once pays for that count every time.
int PodOrderGeometry::minPages() const { return podgeometry::minPages(geometryInput()); }
int PodOrderGeometry::pageMultiple() const { return podgeometry::pageMultiple(geometryInput()); }
int PodOrderGeometry::pageCount() const { return podgeometry::pageCount(geometryInput()); }
int PodOrderGeometry::paddingPages() const { return podgeometry::paddingPages(geometryInput()); }
double PodOrderGeometry::caliperMm() const { return podgeometry::caliperMm(geometryInput()); }
double PodOrderGeometry::spineMm() const { return podgeometry::spineMm(geometryInput()); }
double PodOrderGeometry::bleedMm() const { return podgeometry::bleedMm(geometryInput()); }
double PodOrderGeometry::coverBleedMm() const { return podgeometry::coverBleedMm(geometryInput()); }
double PodOrderGeometry::printBleedMm() const { return podgeometry::printBleedMm(geometryInput()); }
std::optional<PageSizeMm> PodOrderGeometry::printTrim() const { return podgeometry::printTrim(geometryInput()); }

PageSizeMm PodOrderGeometry::pageMm() const
{
    const Project& project = m_state.book().project();
    return sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
}

QString PodOrderGeometry::trimSize() const { return podgeometry::trimSizeText(pageMm()); }

// Without stored preferences the layout uses 0, 0 and true, the same values the lookups below fall
// back to. Keep both sets in step.
PodInteriorLayout PodOrderGeometry::interiorLayout() const
{
    LayoutPrefs* prefs = m_state.services().prefs;
    if (!prefs)
        return podgeometry::interiorLayout(0, 0, true);
    return podgeometry::interiorLayout(prefs->fraction(QStringLiteral("pod.interior.coverPos"), 0),
                                       prefs->fraction(QStringLiteral("pod.interior.backCoverPos"), 0),
                                       prefs->flag(QStringLiteral("pod.interior.pageNumbers"), true));
}

bool PodOrderGeometry::hasCover() const { return m_state.book().project().coverImageFile.has_value(); }

// Either a back cover image or a non-empty effective text is enough.
bool PodOrderGeometry::hasBackContent() const
{
    const Project& project = m_state.book().project();
    return project.backCoverImageFile.has_value() || !effectiveBackCoverText(project).isEmpty();
}

PrintProduct PodOrderGeometry::printProduct() const { return podgeometry::printProduct(geometryInput()); }

int PodOrderGeometry::qty() const { return podgeometry::quantity(m_state.qtyCtrl, m_state.proof); }

QStringList PodOrderGeometry::blockers() const { return podgeometry::blockers(geometryInput(), m_state.texts()); }

// Asks the service for the spine width of the current product and caches it. The future is ready
// at once without a service, without a product code, or when the cache already fits the code and
// page count.
QFuture<void> PodOrderGeometry::refreshExprestaSpine()
{
    ExprestaPodService* expresta = m_state.pod() ? m_state.pod()->exprestaService() : nullptr;
    const QString code = m_state.productCodes().skuCtrl.trimmed();
    if (!expresta || code.isEmpty())
        return QtFuture::makeReadyFuture();
    // Code and page count are fixed before the request, so the answer is stored under what was
    // asked. If the book grows from 120 to 124 pages meanwhile, the answer is kept under 120 and
    // the next refresh misses the cache and asks again.
    const int pages = pageCount();
    if (exprestaSpine && exprestaSpine->productCode == code && exprestaSpine->pageCount == pages)
        return QtFuture::makeReadyFuture();
    QPointer<PodOrderState> self(&m_state);
    // Taking the QFuture instead of its value lets this continuation run after a failure too;
    // result() then throws into the catch below.
    return expresta->spineWidth(printProduct()).then(qApp, [self, pages, code](QFuture<std::optional<double>> done) {
        std::optional<double> answer;
        try {
            answer = done.result();
        } catch (...) {
            // The service answers nothing on failure; the spine then follows the paper.
        }
        // The screen may have closed or gone while the request ran. With no answer the earlier
        // cached spine stays as it was.
        if (!answer || !self || self->isClosed())
            return;
        self->update([&] { self->geometry().exprestaSpine = PodCachedSpine{*answer, pages, code}; });
    });
}

namespace {

// The parameters are taken by value because the coroutine goes on after its caller's arguments are
// gone.
FutureTask<PodPublisherRenderData> podPublisherRun(ImprintInfo imprint, QPointer<BookEditorProvider> editor)
{
    PodPublisherRenderData data;
    if (!editor || !editor->project().showPublisherPage)
        co_return data;
    data.entries = co_await awaitFuture(editor.data(), editor->details().publisherCatalogue());
    auto covers = std::make_shared<QHash<QString, std::optional<QString>>>();
    if (imprint.publisherShowCovers) {
        for (const PublisherEntry& entry : data.entries) {
            // The editor can disappear during the previous wait, so it is checked before each
            // cover. Breaking off keeps the covers found so far.
            if (!editor)
                break;
            covers->insert(entry.projectId, co_await awaitFuture(editor.data(), editor->covers().resolveBookImage(
                                                                                    entry.projectId, entry.coverImageFile)));
        }
    }
    // The callback shares ownership of the table and so outlives this coroutine. An unknown id, or
    // any id when covers are switched off, yields no path.
    data.cover = [covers](const QString& bookId) { return covers->value(bookId); };
    co_return data;
}

} // namespace

// A null editor means the screen's own book.
QFuture<PodPublisherRenderData> PodOrderGeometry::publisherRenderData(ImprintInfo imprint, BookEditorProvider* editor)
{
    return podPublisherRun(std::move(imprint), QPointer<BookEditorProvider>(editor ? editor : &m_state.book()));
}
