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

PodOrderGeometryInput PodOrderState::geometryInput() const
{
    PodOrderGeometryInput in;
    in.kind = activeKind();
    in.luluServiceActive = pod() && pod()->luluService() != nullptr;
    in.productCode = skuCtrl.trimmed();
    in.binding = binding;
    in.paper = paper;
    in.epubliPaper = epubliPaper;
    in.epubliInteriorBleedText = epubliInteriorBleedCtrl;
    in.epubliCoverBleedText = epubliCoverBleedCtrl;
    in.rawPageCount = rawPageCount();
    in.bookSceneCount = static_cast<int>(m_book.bookScenes().size());
    in.pageMm = pageMm();
    in.bookSpineMm = m_book.project().spineWidthMm;
    in.cachedSpine = exprestaSpine;
    if (const auto repeat = reprint()) {
        in.reprintPageCount = static_cast<int>(*repeat->pageCount);
        in.reprintProductCode = repeat->packageId;
    }
    in.quantityText = qtyCtrl;
    in.proof = proof;
    return in;
}

bool PodOrderState::isEpubli() const { return activeKind() == PodProviderKind::epubli; }

std::optional<PeechoOffering> PodOrderState::peechoOffering() const
{
    return podgeometry::peechoOffering(geometryInput());
}

QString PodOrderState::bindingCode() const { return podgeometry::bindingCode(geometryInput()); }

int PodOrderState::rawPageCount() const
{
    const std::vector<Scene> scenes = m_book.bookScenes();
    InteriorCountOptions options;
    options.includeBackCover = false;
    return interiorPageCount(m_book.project(), QList<Scene>(scenes.begin(), scenes.end()), options);
}

int PodOrderState::minPages() const { return podgeometry::minPages(geometryInput()); }
int PodOrderState::pageMultiple() const { return podgeometry::pageMultiple(geometryInput()); }
int PodOrderState::pageCount() const { return podgeometry::pageCount(geometryInput()); }
int PodOrderState::paddingPages() const { return podgeometry::paddingPages(geometryInput()); }
double PodOrderState::caliperMm() const { return podgeometry::caliperMm(geometryInput()); }
double PodOrderState::spineMm() const { return podgeometry::spineMm(geometryInput()); }
double PodOrderState::bleedMm() const { return podgeometry::bleedMm(geometryInput()); }
double PodOrderState::coverBleedMm() const { return podgeometry::coverBleedMm(geometryInput()); }
double PodOrderState::printBleedMm() const { return podgeometry::printBleedMm(geometryInput()); }
std::optional<PageSizeMm> PodOrderState::printTrim() const { return podgeometry::printTrim(geometryInput()); }

PageSizeMm PodOrderState::pageMm() const
{
    const Project& project = m_book.project();
    return sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
}

QString PodOrderState::trimSize() const { return podgeometry::trimSizeText(pageMm()); }

PodInteriorLayout PodOrderState::interiorLayout() const
{
    LayoutPrefs* prefs = m_services.prefs;
    if (!prefs)
        return podgeometry::interiorLayout(0, 0, true);
    return podgeometry::interiorLayout(prefs->fraction(QStringLiteral("pod.interior.coverPos"), 0),
                                       prefs->fraction(QStringLiteral("pod.interior.backCoverPos"), 0),
                                       prefs->flag(QStringLiteral("pod.interior.pageNumbers"), true));
}

bool PodOrderState::hasCover() const { return m_book.project().coverImageFile.has_value(); }

bool PodOrderState::hasBackContent() const
{
    const Project& project = m_book.project();
    return project.backCoverImageFile.has_value() || !effectiveBackCoverText(project).isEmpty();
}

PrintProduct PodOrderState::printProduct() const { return podgeometry::printProduct(geometryInput()); }

int PodOrderState::qty() const { return podgeometry::quantity(qtyCtrl, proof); }

QStringList PodOrderState::blockers() const { return podgeometry::blockers(geometryInput(), texts()); }

QFuture<void> PodOrderState::refreshExprestaSpine()
{
    ExprestaPodService* expresta = pod() ? pod()->exprestaService() : nullptr;
    const QString code = skuCtrl.trimmed();
    if (!expresta || code.isEmpty())
        return QtFuture::makeReadyFuture();
    const int pages = pageCount();
    if (exprestaSpine && exprestaSpine->productCode == code && exprestaSpine->pageCount == pages)
        return QtFuture::makeReadyFuture();
    QPointer<PodOrderState> self(this);
    return expresta->spineWidth(printProduct()).then(qApp, [self, pages, code](QFuture<std::optional<double>> done) {
        std::optional<double> answer;
        try {
            answer = done.result();
        } catch (...) {
            // The service answers nothing on failure; the spine then follows the paper.
        }
        if (!answer || !self || self->isClosed())
            return;
        self->update([&] { self->exprestaSpine = PodCachedSpine{*answer, pages, code}; });
    });
}

namespace {

FutureTask<PodPublisherRenderData> podPublisherRun(ImprintInfo imprint, QPointer<BookEditorProvider> editor)
{
    PodPublisherRenderData data;
    if (!editor || !editor->project().showPublisherPage)
        co_return data;
    data.entries = co_await awaitFuture(editor.data(), editor->details().publisherCatalogue());
    auto covers = std::make_shared<QHash<QString, std::optional<QString>>>();
    if (imprint.publisherShowCovers) {
        for (const PublisherEntry& entry : data.entries) {
            if (!editor)
                break;
            covers->insert(entry.projectId, co_await awaitFuture(editor.data(), editor->covers().resolveBookImage(
                                                                                    entry.projectId, entry.coverImageFile)));
        }
    }
    data.cover = [covers](const QString& bookId) { return covers->value(bookId); };
    co_return data;
}

} // namespace

QFuture<PodPublisherRenderData> PodOrderState::publisherRenderData(ImprintInfo imprint, BookEditorProvider* editor)
{
    return podPublisherRun(std::move(imprint), QPointer<BookEditorProvider>(editor ? editor : &m_book));
}
