// Looking at and saving the print files of the order: the interior and cover
// previews, the wrap cover with its guide lines and the saved PDFs.

#include "screens/pod_order/pod_order_previews.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "screens/pdf_preview/preview_checks.h"
#include "screens/pod_order/pod_order_state.h"
#include "screens/pod_order/pod_wrap_cover_preview.h"
#include "screens/pod_order/sku_builder_frame.h"
#include "services/pdf/pdf_export_service.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/future_task.h"
#include "utils/worker_task.h"
#include "widgets/confirm_dialog.h"
#include "widgets/file_dialogs.h"
#include "widgets/flow_layout.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

/// The wrap cover is looked at, not printed: 110 dpi is sharp enough on screen.
constexpr double kPodWrapPreviewDpi = 110;
/// A quarter inch: the safe distance from the trim in the interior guides.
constexpr double kPodSafeMm = 6.35;

// Opens the interior preview once the publisher data is there. The state and the widget are held
// as QPointers because either can be destroyed while the coroutine waits.
FutureTask<void> podPreviewInteriorRun(QPointer<PodOrderState> self, QPointer<QWidget> where)
{
    // Only the expected page count needs the publisher page here; the
    // builder collects everything else for each build itself.
    const PodPublisherRenderData publisher = co_await awaitFuture(self.data(), self->geometry().publisherRenderData(self->printFiles().imprint()));
    // Everything checked before the wait may have changed during it, so the state and the widget
    // are tested again before they are used.
    if (!self || self->isClosed() || !where)
        co_return;
    const AppLocalizations& t = self->texts();
    // Without a print trim the page size of the book serves as the trim for the guides.
    const PageSizeMm trim = self->geometry().printTrim().value_or(self->geometry().pageMm());

    // The expected count leaves out both covers, in line with a preview that starts without them,
    // and adds the publisher page only if it has entries.
    InteriorCountOptions count;
    count.includeCover = false;
    count.includeBackCover = false;
    count.hasPublisherPage = !publisher.entries.isEmpty();
    const std::vector<Scene> scenes = self->book().bookScenes();

    PdfPreviewParams params;
    params.provider = &self->book();
    params.title = t.podPrevInteriorTitle();
    params.fileName = t.podPrevInteriorFile();
    params.documentLayoutOptions = true;
    params.prefsPrefix = QStringLiteral("pod.interior");
    // The preview always starts without cover pages; what the user places in
    // it is stored under the prefix and read back for the saved interior.
    PreviewLayout initial;
    initial.showPageNumbers = true;
    params.initialLayout = initial;
    params.expectedPageCount = PdfExportService::interiorPageCount(
        self->book().project(), QList<Scene>(scenes.begin(), scenes.end()), count);
    params.safeZoneGuides = SafeZoneGuides{self->geometry().printBleedMm(), kPodSafeMm, trim.height, trim.width};
    params.flattenOnExport = true;
    // The preview calls this for its builds, possibly after the order form has gone. The weak
    // pointer then yields a cancelled future instead of a call on a destroyed state.
    params.documentBuilder = [self](const PreviewLayout& chosen) -> QFuture<QByteArray> {
        if (!self)
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled()));
        // The layout is filled by position, so these values must follow the order of the struct's
        // fields; two flags swapped by mistake would still compile.
        return self->previewParts().buildInterior(PodInteriorLayout{chosen.backCoverAtStart, chosen.coverAtEnd,
                                                                    chosen.includeBackCover, chosen.includeCover,
                                                                    chosen.showPageNumbers});
    };
    self->previewParts().openPreview(where, std::move(params));
}

/// Page 1 as PNG bytes and its aspect ratio; empty bytes for a PDF without pages.
QFuture<std::pair<QByteArray, double>> podRasterWrap(const QByteArray& pdf)
{
    // Rendering runs in a worker task. The bytes are captured by value, so they stay valid after
    // the caller's array is gone.
    return runWorkerTask([pdf]() {
        const std::optional<QImage> image = podwrap::rasterFirstPage(pdf, kPodWrapPreviewDpi);
        if (!image)
            return std::pair<QByteArray, double>();
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!image->save(&out, "PNG"))
            throw UserError(uiTexts(nullptr).podOrderPreviewSaveFailed());
        // The width is converted to double before dividing: 1500 by 1000 pixels gives 1.5, where
        // integer division would give 1. The max keeps a height of 0 from becoming a divisor.
        return std::pair<QByteArray, double>(png, double(image->width()) / std::max(1, image->height()));
    });
}

// Does nothing for a destroyed or closed state, so the coroutines can call it after a wait without
// a check of their own. Inside the lambda self->busy is the state's flag and busy the parameter.
void podSetBusy(const QPointer<PodOrderState>& self, bool busy)
{
    if (self && !self->isClosed())
        self->update([&] { self->busy = busy; });
}

// Builds the wrap cover, turns its first page into a picture and shows that with its measurements.
// The form is busy from the start of the build until the picture is ready or has failed.
FutureTask<void> podPreviewWrapRun(QPointer<PodOrderState> self, QPointer<QWidget> where)
{
    // The spine is refreshed before the measurements are taken, since these read the spine width;
    // in the other order the preview would be drawn with the old one.
    co_await awaitFuture(self.data(), self->geometry().refreshExprestaSpine());
    if (!self || self->isClosed())
        co_return;
    // The measurements use the same cover bleed as the build below, so that the guide lines fit
    // the picture.
    const WrapCoverDimensions dims = PdfExportService::wrapDimensions(
        self->geometry().pageCount(), self->book().project(), self->geometry().spineMm(), self->geometry().coverBleedMm(), self->geometry().caliperMm());
    podSetBusy(self, true);
    std::pair<QByteArray, double> picture;
    // The error is kept as text and reported after the try block, so that success and failure both
    // reach the line that clears the busy flag.
    std::optional<QString> error;
    try {
        const QByteArray pdf = co_await awaitFuture(self.data(), self->previewParts().buildWrapCover(self->geometry().coverBleedMm()));
        picture = co_await awaitFuture(self.data(), podRasterWrap(pdf));
    } catch (...) {
        error = errorSnackText(std::current_exception());
    }
    // The texts come from the widget here, because the state may already be gone while the widget
    // still exists.
    if (error && where)
        showSnack(where, uiTexts(where).podPreviewFailed(*error), SnackKind::error);
    podSetBusy(self, false);
    // The picture is empty after a failure and for a PDF without pages; in both cases no preview
    // opens.
    if (picture.first.isEmpty() || !self || self->isClosed() || !where)
        co_return;
    auto* view = new PodWrapCoverPreview(picture.first, picture.second, dims, self->services().prefs);
    self->previewParts().showWrapCover(where, view);
}

// Builds a PDF, flattens it, asks for a file name and writes it. The builder is taken by value, so
// it and its captures live in the coroutine for as long as the build runs.
FutureTask<void> podSaveRun(QPointer<PodOrderState> self, QPointer<QWidget> where, QString stem,
                            std::function<QFuture<QByteArray>()> build)
{
    podSetBusy(self, true);
    std::optional<QString> error;
    try {
        // The builder is called inside the try block, so an exception thrown before it returns a
        // future is reported like a failed build.
        const QByteArray built = co_await awaitFuture(self.data(), build());
        const QByteArray bytes = co_await awaitFuture(self.data(), self->previewParts().flatten(built));
        // The busy flag needs no reset on this way out, since podSetBusy ignores a destroyed or
        // closed state anyway.
        if (!self || self->isClosed()) {
            co_return;
        }
        const AppLocalizations& t = self->texts();
        // The question comes after building and flattening, so a failed build never asks for a
        // file name.
        const std::optional<QString> chosen = self->previewParts().saveFile(where, t.podPrevSaveTitle(), stem,
                                                             QStringLiteral("PDF (*.pdf)"));
        // An empty choice means the user cancelled, which is not an error: nothing is written and
        // no message appears. The state is tested again because the form may have been closed
        // during the dialog.
        if (chosen && self && !self->isClosed()) {
            const QString path = previewchecks::withPdfSuffix(*chosen);
            // A write failure comes back as text, not as an exception. Throwing it here sends it
            // through the same catch and message as a build failure.
            if (const std::optional<QString> failure = writeFileSafely(path, bytes))
                throw UserError(*failure);
            if (where)
                showSnack(where, t.podPdfSaved(path), SnackKind::info);
        }
    } catch (...) {
        error = errorSnackText(std::current_exception());
    }
    if (error && where)
        showSnack(where, uiTexts(where).podSaveFailed(*error), SnackKind::error);
    // Success, cancelling and failure all arrive here, so the buttons come back in each case.
    podSetBusy(self, false);
}

} // namespace

PodPreviewParts::PodPreviewParts(PodOrderState& state) : m_state(&state)
{
    const PodOrderScreenServices& services = state.services();
    // The order's own PDF service comes first, then the one of the preview services. If neither
    // exists the pointer stays null, and previewCoverPdf then does nothing.
    pdf = services.pdf ? services.pdf : services.preview ? services.preview->pdf : nullptr;
    if (services.preview)
        preflight = services.preview->preflight;
}

std::optional<QString> PodPreviewParts::saveFile(QWidget* parent, const QString& title, const QString& suggested,
                                                 const QString& filter)
{
    return FileDialogs::standard().saveFile(parent, title, suggested, filter);
}

void PodPreviewParts::openPreview(QWidget* context, PdfPreviewParams params)
{
    // The shared pointer keeps the preview services alive during the call. Without them the
    // preview opens with default dependencies.
    const std::shared_ptr<const PdfPreviewDeps> preview = m_state ? m_state->services().preview : nullptr;
    openPdfPreview(context, std::move(params), preview ? *preview : PdfPreviewDeps{});
}

void PodPreviewParts::showWrapCover(QWidget* context, PodWrapCoverPreview* view)
{
    // The view is also the context of its own connection, so the connection ends with it. The
    // enclosing modal screen is looked up at the time of the click, because the view is not inside
    // one yet when this line runs.
    QObject::connect(view, &PodWrapCoverPreview::closeRequested, view, [view] {
        if (ModalScreen* modal = ModalScreen::of(view))
            modal->finish();
    });
    openModalScreen(context->window(), view, QStringLiteral("wrapCoverPreview"),
                    m_state ? m_state->services().prefs : nullptr, nullptr, {}, 1280, 860);
}

QFuture<QByteArray> PodPreviewParts::flatten(const QByteArray& pdf)
{
    return PodOrderPrintFiles::flattenPdf(pdf);
}

QFuture<QByteArray> PodPreviewParts::buildInterior(const PodInteriorLayout& layout)
{
    // A missing state is answered with a cancelled future, so that the caller's await ends instead
    // of waiting for a build that never starts.
    if (!m_state)
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled()));
    PodInteriorBuild build;
    // Apart from the layout the build keeps its defaults; an upload's extra settings are not set
    // here.
    build.layout = layout;
    return m_state->printFiles().buildInteriorPdf(build);
}

QFuture<QByteArray> PodPreviewParts::buildWrapCover(double bleedMm)
{
    if (!m_state)
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled()));
    PodWrapCoverBuild build;
    build.bleedMm = bleedMm;
    return m_state->printFiles().buildWrapCoverPdf(build);
}

QFuture<bool> PodPreviewParts::confirm(QWidget* parent, const QString& title, const QString& message,
                                       const QString& confirm)
{
    ConfirmOptions options;
    options.confirmLabel = confirm;
    // The question is marked as not destructive, so it is not presented as a dangerous step.
    options.destructive = false;
    return confirmLater(parent, m_state ? m_state->services().prefs : nullptr, message, title, options);
}

// Creates the parts on first use and returns the same object from then on, so a reference to it
// stays valid while the state keeps it.
PodPreviewParts& PodOrderState::previewParts()
{
    if (!m_previewParts)
        m_previewParts = std::make_unique<PodPreviewParts>(*this);
    return *m_previewParts;
}

QString PodOrderState::fileStem() const
{
    const QString title = m_book.project().title;
    // The title is trimmed just for the test: one of three spaces counts as empty and gives
    // "Buch", while any other goes untrimmed into the file name helper.
    return title.trimmed().isEmpty() ? QStringLiteral("Buch") : previewchecks::fileBaseFromTitle(title);
}

QFuture<void> PodOrderState::previewInterior(QWidget* context)
{
    // A closed state returns a finished future, so callers can wait on the result without a
    // special case.
    if (m_closed)
        return QtFuture::makeReadyFuture();
    return podPreviewInteriorRun(QPointer<PodOrderState>(this), QPointer<QWidget>(context));
}

QFuture<void> PodOrderState::previewCoverPdf(QWidget* context)
{
    PodPreviewParts& parts = previewParts();
    // The cover builder below calls the PDF service directly, so without one there is nothing to
    // preview.
    if (m_closed || !context || !parts.pdf)
        return QtFuture::makeReadyFuture();
    PdfPreviewParams params;
    params.provider = &m_book;
    params.title = texts().podPrevCoverTitle();
    params.coverFileBase = fileStem();
    params.hasBackCover = geometry().hasBackContent();
    params.allowWrapCover = false;
    params.documentLayoutOptions = false;
    params.prefsPrefix = QStringLiteral("pdfPreview");
    params.flattenOnExport = true;
    // The builder gets copies of what it needs and no pointer to the order state, so it can go on
    // working after the form is closed. The PDF service is a raw pointer and must outlive the
    // preview.
    PdfExportService* pdf = parts.pdf;
    const QString publisher = printFiles().imprint().publisherName;
    // A weak pointer lets the book be closed while the preview is open. The builder locks it for
    // the length of a call and reports an error when the book is gone.
    std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    PdfFileForName files = podImageLookup(m_book);
    params.coverBuilder = [pdf, publisher, weak, files](const CoverBuildArgs& a) -> QFuture<QByteArray> {
        const std::shared_ptr<BookEditorProvider> b = weak.lock();
        if (!b)
            return QtFuture::makeExceptionalFuture<QByteArray>(
                std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).podOrderBookClosed().toStdString())));
        PdfCoverOptions options;
        options.bleed = a.bleed;
        options.frameMm = a.mm;
        options.includeCover = a.includeCover;
        options.includeBack = a.includeBack;
        options.pageWidthMm = a.pageWidthMm;
        options.pageHeightMm = a.pageHeightMm;
        // The project is read on each build, so later edits show up, whereas the publisher name
        // stays as it was when the preview opened.
        options.project = b->project();
        options.publisherName = publisher;
        options.fileForName = files;
        return pdf->buildCoverPdf(options);
    };
    parts.openPreview(context, std::move(params));
    return QtFuture::makeReadyFuture();
}

QFuture<void> PodOrderState::previewCover(QWidget* context)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    return podPreviewWrapRun(QPointer<PodOrderState>(this), QPointer<QWidget>(context));
}

// The common way for interior and cover: the callers supply the suggested name and a builder, and
// podSaveRun does the rest.
QFuture<void> PodOrderState::savePdf(QWidget* context, const QString& stem, std::function<QFuture<QByteArray>()> build)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    return podSaveRun(QPointer<PodOrderState>(this), QPointer<QWidget>(context), stem, std::move(build));
}

QFuture<void> PodOrderState::saveInteriorPdf(QWidget* context)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    // The saved interior is the uploaded one in the layout chosen in the
    // interior preview, without the upload's progress and JPEG setting.
    const PodInteriorLayout layout = geometry().interiorLayout();
    QPointer<PodOrderState> self(this);
    // The layout was read before this point and travels with the builder, so the file has the
    // layout of the moment of the click.
    return savePdf(context, texts().podPrevInteriorStem(fileStem()), [self, layout]() -> QFuture<QByteArray> {
        if (!self)
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled()));
        return self->previewParts().buildInterior(layout);
    });
}

QFuture<void> PodOrderState::saveCoverPdf(QWidget* context)
{
    if (m_closed)
        return QtFuture::makeReadyFuture();
    // The saved cover keeps the spine known now; only the preview refreshes it.
    QPointer<PodOrderState> self(this);
    const double bleed = geometry().bleedMm();
    return savePdf(context, texts().podPrevCoverStem(fileStem()), [self, bleed]() -> QFuture<QByteArray> {
        if (!self)
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled()));
        return self->previewParts().buildWrapCover(bleed);
    });
}

// --- the five buttons ----------------------------------------------------------

PodPreviewActions::PodPreviewActions(PodOrderState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(skuSmallLabel(t.podOrdPreviewCaption(), this, true));
    auto* flow = new FlowLayout(nullptr, 6);
    column->addLayout(flow);
    // Every button passes this widget on as the context for dialogs and messages. The action is
    // moved into the connection, because the parameter ends with the call.
    const auto add = [this, flow](const QString& text, const char* icon, std::function<void(QWidget*)> action) {
        auto* button = new QPushButton(materialicons::icon(QString::fromLatin1(icon), uicolor::primary(this), 18), text,
                                       this);
        button->setFlat(true);
        flow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] { action(this); });
        return button;
    };
    // The handlers keep a plain pointer to the state, so the state must outlive this widget.
    PodOrderState* s = &m_state;
    m_interior = add(t.podOrdPreviewInterior(), "menu_book", [s](QWidget* w) { s->previewInterior(w); });
    m_cover = add(t.podOrdPreviewCover(), "image", [s](QWidget* w) { s->previewCoverPdf(w); });
    m_wrap = add(t.podOrdPreviewWrap(), "grid_on", [s](QWidget* w) { s->previewCover(w); });
    m_saveInterior = add(t.podOrdSaveInterior(), "save", [s](QWidget* w) { s->saveInteriorPdf(w); });
    m_saveCover = add(t.podOrdSaveCover(), "save", [s](QWidget* w) { s->saveCoverPdf(w); });
}

// Has to run after a change of the busy flag, as the buttons do not follow it by themselves. All
// five are locked together, so a second build cannot be started here while a wrap preview or a
// save is running.
void PodPreviewActions::refresh()
{
    for (QPushButton* button : {m_interior, m_cover, m_wrap, m_saveInterior, m_saveCover})
        button->setEnabled(!m_state.busy);
}

#include "moc_pod_order_previews.cpp"
