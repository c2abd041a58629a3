// The print files of an order: whether an earlier order's files can be
// used again, building the interior and wrap cover in the service's
// geometry, flattening, uploading, Lulu's file check and the removal of
// the uploaded files. Every wait checks that the screen is still open.

#include "screens/pod_order/pod_order_state.h"

#include "data/safe_paths.h"
#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_bookkeeping.h"
#include "services/pod/pod_service.h"
#include "services/pod/pod_upload_service.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/date_time.h"
#include "utils/future_task.h"
#include "utils/pdf_flatten.h"
#include "utils/timer_source.h"
#include "utils/worker_task.h"
#include "widgets/mascot_animation.h"
#include "widgets/pod_order_log_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"
#include "utils/user_error_text.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// Files of one book's image folder, resolved without touching the book
/// holder: the builds call it on their own thread.
PdfFileForName imageLookup(const BookEditorProvider& book)
{
    // The folder is found by asking for a made-up name and keeping the directory of the answer: a
    // reply of /books/7/probe.png gives /books/7. The probe file need not exist, because
    // absolutePath() works on the path text alone. No reply leaves dir empty, and the lookup then
    // finds nothing.
    const std::optional<QString> probe = book.fileForName(QStringLiteral("probe.png"));
    const QString dir = probe ? QFileInfo(*probe).absolutePath() : QString();
    // The callable holds its own copy of the folder path and no reference to the book, so it stays
    // usable on another thread and after the book has changed.
    return [dir](const std::optional<QString>& name) -> std::optional<QString> {
        // A name that is not a plain segment is answered with nothing instead of a path, so names
        // stored in a book cannot lead out of its image folder.
        if (dir.isEmpty() || !name || !safepaths::isPlainSegment(*name))
            return std::nullopt;
        return QDir(dir).filePath(*name);
    };
}

QList<Scene> scenesOf(const BookEditorProvider& book)
{
    const std::vector<Scene> scenes = book.bookScenes();
    return QList<Scene>(scenes.begin(), scenes.end());
}

/// A wait on `work` that a progress report inside it can end early with
/// Cancelled: the reports arrive from timers and queued calls, where
/// an exception must not escape, so they end the wait instead.
template <class T>
class PodCancellableWait {
public:
    // The promise and the done flag live on the heap, shared with the handler that watch()
    // installs, so the wait still ends correctly after this object has been destroyed.
    explicit PodCancellableWait() : m_promise(std::make_shared<QPromise<T>>()), m_done(std::make_shared<bool>(false))
    {
        // Started at once, so a future taken before watch() already counts as running and is not
        // mistaken for one without work.
        m_promise->start();
    }

    // Passes the outcome of `work` on to future(). This handler and cancel() compete through the
    // done flag: the first one settles the promise and the later one does nothing.
    void watch(QFuture<T> work)
    {
        auto* watcher = new QFutureWatcher<T>();
        auto promise = m_promise;
        auto done = m_done;
        // With qApp as context the handler runs in the application's main thread. The done flag is
        // a plain bool without a lock, so cancel() has to be called on that thread too.
        QObject::connect(watcher, &QFutureWatcherBase::finished, qApp, [watcher, promise, done, work] {
            // Deleted later, not here, because the watcher is still emitting the signal that runs
            // this handler.
            watcher->deleteLater();
            // After a cancel the late result or error of the work is dropped; the promise has been
            // finished already and must not be settled twice.
            if (*done)
                return;
            *done = true;
            try {
                // The work has finished, so this does not block. The call is there to rethrow an
                // exception stored in the future, which the catch below passes on.
                QFuture<T> f = work;
                f.waitForFinished();
                // A void future has no result to count, so its cancelled state is asked directly.
                if constexpr (std::is_void_v<T>) {
                    if (f.isCanceled())
                        throw Cancelled();
                } else {
                    // A cancelled future can be finished without holding a result, and result()
                    // must not be called on it then. It is turned into Cancelled, so waiters see a
                    // single kind of cancel.
                    if (f.resultCount() == 0)
                        throw Cancelled();
                    promise->addResult(f.result());
                }
            } catch (...) {
                // Kept as an exception_ptr, so the waiting coroutine gets the exception with its
                // own type and can tell Cancelled from other errors.
                promise->setException(std::current_exception());
            }
            // Reached after a result as well as after an exception. Without it the waiter would
            // never wake.
            promise->finish();
        });
        // Set only after the connection is made, so the finished signal of work that is already
        // done is not missed.
        watcher->setFuture(work);
    }

    // Ends only the wait. The work itself is not told to stop and may run on; its outcome is then
    // ignored by the handler in watch().
    void cancel()
    {
        if (*m_done)
            return;
        *m_done = true;
        m_promise->setException(std::make_exception_ptr(Cancelled()));
        m_promise->finish();
    }

    QFuture<T> future() const { return m_promise->future(); }

private:
    std::shared_ptr<QPromise<T>> m_promise;
    std::shared_ptr<bool> m_done;
};

/// Megabytes with one decimal and a decimal point, as the log writes them.
QString logMb(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

// Compared with the size as the log shows it. Exceeding it leads to a warning in the log and does
// not stop the upload.
constexpr double kUploadLimitMb = 500;
// An eighth of an inch: 25.4 / 8 = 3.175 mm.
constexpr double kLuluBleedMm = 3.175;

} // namespace

PdfFileForName podImageLookup(const BookEditorProvider& book) { return imageLookup(book); }

// --- inputs ------------------------------------------------------------------

QWidget* PodOrderState::host() const { return qobject_cast<QWidget*>(parent()); }

ImprintInfo PodOrderPrintFiles::imprint() const
{
    // Without a settings provider the build goes on with a default imprint instead of failing.
    return m_state.services().settingsProvider ? m_state.services().settingsProvider->imprint() : ImprintInfo{};
}

CinemaSettings PodOrderPrintFiles::presentationSettings(BookEditorProvider* editor) const
{
    // A null editor means the book of this order. The settings are worked out from that book's
    // details together with the layout preferences, and are the defaults when there are no
    // preferences.
    const BookEditorProvider& book = editor ? *editor : m_state.book();
    return m_state.services().prefs ? book.details().effectiveCinemaSettings(*m_state.services().prefs) : CinemaSettings{};
}

int PodOrderPrintFiles::imageSceneCount() const
{
    // Counts scenes with an image file set, not files on disk: three scenes of which two name an
    // image give 2. The file check passes this number to printFilePlan() as n.
    int n = 0;
    for (const Scene& scene : m_state.book().bookScenes())
        if (scene.imageFile)
            ++n;
    return n;
}

PodPrintFilePath PodOrderPrintFiles::printFilePath(const std::optional<PrintProduct>& product) const
{
    // The provider is tested first, so a peecho order takes the single file path whatever product
    // is passed.
    if (m_state.activeKind() == PodProviderKind::peecho)
        return PodPrintFilePath::singleFile;
    // Two things are needed for this path: a Lulu service and a trim size known for the product's
    // package id. A package without a known trim falls through to the cover path. podInteriorRun()
    // applies the same trim test, so the interior's geometry and the chosen steps agree.
    if (m_state.pod() && m_state.pod()->luluService() && luluTrimMm(LuluPodService::packageIdOf(product.value_or(m_state.geometry().printProduct()))))
        return PodPrintFilePath::lulu;
    return PodPrintFilePath::cover;
}

PodStepPlan PodOrderPrintFiles::printFilePlan(int n, const std::optional<PrintProduct>& product) const
{
    // The plan follows the same path choice as podFilesRun(). The steps begun there have to match
    // the plan, so a step added to one path belongs in both places.
    switch (printFilePath(product)) {
    case PodPrintFilePath::lulu:
        return podprogress::luluPlan(m_state.texts(), n);
    case PodPrintFilePath::singleFile:
        return podprogress::singleFilePlan(m_state.texts(), n);
    case PodPrintFilePath::cover:
        break;
    }
    return podprogress::coverPlan(m_state.texts(), n);
}

void PodOrderPrintFiles::newUploadAttempt()
{
    // The name is the time in milliseconds and a running number, both in base 36: 1700000000000
    // with the first count gives "loyw3v28-1". The counter lasts as long as the process and keeps
    // two attempts in the same millisecond apart.
    static int counter = 0;
    // The previous value is overwritten, and removeUploads() builds its file names from the
    // current one. Files of an earlier attempt that should go have to be removed before this call.
    uploadAttempt = QString::number(m_state.run().timers().now().toMSecsSinceEpoch(), 36) + QLatin1Char('-') +
                    QString::number(++counter, 36);
}

QString PodOrderPrintFiles::interiorFileName() const
{
    // Built anew from uploadAttempt on each call, so upload and removal agree only while the
    // attempt stays the same. The single file of a peecho order goes under this name too.
    return QStringLiteral("interior-") + uploadAttempt + QStringLiteral(".pdf");
}

QString PodOrderPrintFiles::coverFileName() const { return QStringLiteral("cover-") + uploadAttempt + QStringLiteral(".pdf"); }

QString PodOrderPrintFiles::md5Hex(const QByteArray& bytes)
{
    // 32 lowercase hex digits. Serves both the checksums returned with the uploaded files and the
    // book fingerprint, so another format would also stop stored fingerprints from matching.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QFuture<QByteArray> PodOrderPrintFiles::flattenPdf(QByteArray pdf)
{
    // Runs on a worker, since flattening a whole book would hold up the interface. The bytes are
    // moved into the task, which then owns them.
    return runWorkerTask([pdf = std::move(pdf)] { return flattenPdfTransparency(pdf); });
}

// --- fingerprint and reuse ----------------------------------------------------

std::optional<QString> PodOrderPrintFiles::productKey() const
{
    // With a Lulu service the package id stands for the product, and a code typed into the field
    // plays no part.
    if (m_state.pod() && m_state.pod()->luluService())
        return LuluPodService::packageIdOf(m_state.geometry().printProduct());
    const PodProviderKind kind = m_state.activeKind();
    const QString code = m_state.productCodes().skuCtrl.trimmed();
    // For these two providers the trimmed code is the key. A blank field, or another provider,
    // gives no key, which fingerprintOf() writes as "null".
    if ((kind == PodProviderKind::expresta || kind == PodProviderKind::peecho) && !code.isEmpty())
        return code;
    return std::nullopt;
}

quint32 PodOrderPrintFiles::textHash(const QString& text)
{
    // This is 32-bit FNV-1a over the UTF-8 bytes: XOR with the byte, then multiply, wrapping
    // modulo 2^32. Empty text keeps the start value 2166136261; "a" gives 3826002220. The result
    // enters stored fingerprints, so it must stay the same across program runs, which the seeded
    // qHash would not promise.
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // char may be signed. Without the cast a byte above 0x7F would be sign-extended and would
        // flip the upper bits of the hash as well.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

QString PodOrderPrintFiles::fingerprintOf(const Project& project, const QList<Scene>& scenes,
                                     const std::optional<QString>& key, int pages, const PodInteriorLayout& layout)
{
    // A missing value gets a word of its own, so that "no image" and "empty name" give different
    // fingerprints.
    const auto orNull = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // The fingerprint is compared with those saved in earlier orders. Changing the order of the
    // fields, a separator or a format here makes every earlier order look different, and its files
    // are then no longer offered for reuse.
    QString text = project.id + QLatin1Char('|') + project.updatedAt.toIso8601() + QLatin1Char('|') +
                   orNull(project.coverImageFile) + QLatin1Char('|') + orNull(project.backCoverImageFile) +
                   QLatin1Char('|') + orNull(key) + QLatin1Char('|') + QString::number(pages) + QLatin1Char('|');
    // Five switches are joined without separators. That stays unambiguous because neither "true"
    // nor "false" is the beginning of the other.
    text += flag(layout.includeCover) + flag(layout.coverAtEnd) + flag(layout.includeBackCover) +
            flag(layout.backCoverAtStart) + flag(layout.showPageNumbers) + QLatin1Char('|');
    for (const Scene& scene : scenes) {
        // One entry per scene in book order, so moving a scene changes the result. With id s1, no
        // image, layout L, page mode P, no blank page and empty text it reads
        // "s1:null:L:P:false:2166136261;". The text goes in as a hash to keep the string short.
        text += scene.id + QLatin1Char(':') + orNull(scene.imageFile) + QLatin1Char(':') + scene.layout +
                QLatin1Char(':') + scene.pageMode + QLatin1Char(':') + flag(scene.blankBefore) + QLatin1Char(':') +
                QString::number(textHash(scene.sceneText)) + QLatin1Char(';');
    }
    return md5Hex(text.toUtf8());
}

QString PodOrderPrintFiles::bookFingerprint(const std::optional<QString>& key, int pages) const
{
    return fingerprintOf(m_state.book().project(), scenesOf(m_state.book()), key, pages, m_state.geometry().interiorLayout());
}

namespace {

// Gives true when the order may go on, with the old files or with new ones, and false when it
// should stop. The record is taken by value, because the coroutine outlives the call that started
// it.
FutureTask<bool> podReuseRun(QPointer<PodOrderState> state, PodOrderRecord earlier)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    const QString date = formatDateDotted(earlier.createdAt);
    const PodOrderPrintFiles::ReuseAnswer answer =
        co_await awaitFuture(state.data(), s.printFiles().askReuse(QStringLiteral("podReuseDialog"), t.podFilesReuseTitle(),
                                                      t.podReuseMessage(earlier.id, date), t.podFilesReuseUse(), 460));
    // Closing the dialog counts as cancelling: neither falls through to a rebuild the user did not
    // ask for.
    if (s.isClosed() || answer == PodOrderPrintFiles::ReuseAnswer::none || answer == PodOrderPrintFiles::ReuseAnswer::cancel)
        co_return false;
    if (answer == PodOrderPrintFiles::ReuseAnswer::reuse) {
        // The choice is handed on through reuseFrom. On a rebuild this coroutine leaves it
        // untouched, and true is returned in both cases.
        s.update([&] { s.printFiles().reuseFrom = earlier; });
        if (s.log)
            s.log->info(t.podFilesLogReused(earlier.id, date), t.podFilesLogStepFiles());
    }
    co_return true;
}

} // namespace

// The future gives false only if the user backs out of the question. If there is nothing to offer
// it is ready at once with true and no dialog appears.
QFuture<bool> PodOrderPrintFiles::offerFileReuse(const QString& fingerprint)
{
    std::optional<PodOrderRecord> earlier;
    if (m_state.pod()) {
        for (const PodOrderRecord& record : m_state.pod()->orders()) {
            // A record qualifies only if it holds the printable id, package id and page count that
            // stand for its files, comes from the active provider and has exactly this
            // fingerprint.
            if (!record.printableId || !record.packageId || !record.pageCount || record.provider != m_state.activeKind() ||
                record.fingerprint != fingerprint)
                continue;
            // Compared in upper case, so "Rejected" and "REJECTED" both rule the record out. Files
            // of an order that was refused, failed or was cancelled are not offered again.
            const QString label = record.statusLabel.toUpper();
            if (label == QLatin1String("REJECTED") || label == QLatin1String("ERROR") ||
                label == QLatin1String("CANCELED"))
                continue;
            // The first match in the order of orders() wins; later matches are not looked at.
            earlier = record;
            break;
        }
    }
    // The ready answer is true here even when the screen has closed, so callers still have to test
    // isClosed() after the wait.
    if (!earlier || m_state.isClosed() || m_state.noRepeatInSandbox())
        return QtFuture::makeReadyFuture(true);
    return podReuseRun(QPointer<PodOrderState>(&m_state), *earlier);
}

QFuture<PodOrderPrintFiles::ReuseAnswer> PodOrderPrintFiles::askReuse(const QString& dialogName, const QString& title,
                                                             const QString& message, const QString& useLabel,
                                                             int textWidth)
{
    const AppLocalizations& t = m_state.texts();
    // Created on the heap and not deleted here, because the function returns while the dialog is
    // still open.
    auto* dialog = new QDialog(m_state.host());
    dialog->setObjectName(dialogName);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(dialogHeading(title, dialog));
    auto* text = new QLabel(message, dialog);
    text->setWordWrap(true);
    // Plain text, so characters in the message that look like markup are shown as they are.
    text->setTextFormat(Qt::PlainText);
    text->setFixedWidth(textWidth);
    column->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    // The button box's own accepted and rejected signals are not connected. The roles only settle
    // how the buttons are arranged; closing the dialog is left to the click handlers below.
    QPushButton* cancel = buttons->addButton(t.podFilesCancel(), QDialogButtonBox::RejectRole);
    QPushButton* rebuild = buttons->addButton(t.podFilesReuseRebuild(), QDialogButtonBox::ActionRole);
    QPushButton* reuse = buttons->addButton(useLabel, QDialogButtonBox::AcceptRole);
    // Enter takes the earlier files, which saves a build and an upload.
    reuse->setDefault(true);
    // The answer is the dialog's result code; Escape and closing give none.
    const auto answerWith = [dialog](QPushButton* button, ReuseAnswer answer) {
        // The enumerator's value becomes the dialog's result code and is turned back into a
        // ReuseAnswer at the end. Escape ends a QDialog with code 0, so the value 0 has to remain
        // the one for no answer.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, answer] { dialog->done(int(answer)); });
    };
    answerWith(cancel, ReuseAnswer::cancel);
    answerWith(rebuild, ReuseAnswer::rebuild);
    answerWith(reuse, ReuseAnswer::reuse);
    column->addWidget(buttons);
    return dialogResultCode(dialog).then([](int result) { return ReuseAnswer(result); });
}

// --- building -------------------------------------------------------------------

namespace {

// Each optional field of `build` replaces one value of the current order, and a field left unset
// is filled from the state. The same run thus serves the order's own book and another editor's.
FutureTask<QByteArray> podInteriorRun(QPointer<PodOrderState> state, PodInteriorBuild build,
                                      QPointer<PdfExportService> pdf)
{
    // Thrown inside the coroutine, so the caller receives it through the future like a failure of
    // the build itself.
    if (!pdf)
        throw UserError(uiTexts(nullptr).podOrderPdfUnavailable());
    // A plain pointer that is kept across the three waits below, so the editor passed in has to
    // live at least until the build is handed over.
    BookEditorProvider* book = build.editor ? build.editor : &state->book();
    const QStringList details = co_await awaitFuture(state.data(), book->details().authorDetailSummary());
    const QString bio = co_await awaitFuture(state.data(), book->details().authorBioForExport());
    const ImprintInfo imprint = build.imprint.value_or(state->printFiles().imprint());
    const PodPublisherRenderData publisher = co_await awaitFuture(state.data(), state->geometry().publisherRenderData(imprint, book));
    // Asked a second time, because the service can be destroyed during the waits above, which sets
    // this QPointer to null.
    if (!pdf)
        throw UserError(uiTexts(nullptr).podOrderPdfUnavailable());
    const CinemaSettings presentation = build.presentation.value_or(state->printFiles().presentationSettings(book));
    const PodInteriorLayout layout = build.layout.value_or(state->geometry().interiorLayout());
    // Settled once and used for the trim below. With an override, the trim belongs to the
    // overriding product, not to the one chosen on the screen.
    const PrintProduct product = build.product.value_or(state->geometry().printProduct());

    PdfBuildArgs args;
    args.authorBio = bio;
    args.authorDetails = details;
    args.combinedImageShare = presentation.combinedImageShare;
    args.eggColorful = presentation.eggColorful;
    args.flourish = presentation.flourish;
    args.showFlourish = presentation.showFlourish;
    args.imprint = imprint;
    // Read after the loads, so a change handed to the book meanwhile is in.
    args.project = book->project();
    // The folder is resolved here, on the calling thread. The build gets only the finished lookup
    // and need not ask the book.
    args.fileForName = imageLookup(*book);
    args.scenes = scenesOf(*book);

    PdfBuildOptions options;
    options.publisherCatalogue = publisher.entries;
    options.publisherHeading = imprint.publisherHeading;
    options.publisherShowCovers = imprint.publisherShowCovers;
    options.resolvePublisherCover = publisher.cover;
    options.includeCover = layout.includeCover;
    options.coverAtEnd = layout.coverAtEnd;
    options.includeBackCover = layout.includeBackCover;
    options.backCoverAtStart = layout.backCoverAtStart;
    options.showPageNumbers = layout.showPageNumbers;
    options.forceBackCover = build.forceBackCover;
    // The values podFilesRun() puts into the build come first. A build that sets neither field
    // uses the page count and page multiple of the current geometry.
    options.padToPages = build.padToPages.value_or(state->geometry().pageCount());
    options.pageMultiple = build.pageMultiple.value_or(state->geometry().pageMultiple());
    options.jpegQuality = build.jpegQuality;
    options.onProgress = build.onProgress;
    // The Lulu trim with an eighth of an inch of bleed, else the service's bleed and trim.
    const std::optional<PageSizeMm> luluTrim =
        state->pod() && state->pod()->luluService() ? luluTrimMm(LuluPodService::packageIdOf(product)) : std::nullopt;
    // Both trim sides and the bleed are set together from one source, so a Lulu trim is not
    // combined with another service's bleed.
    if (luluTrim) {
        options.bleedMm = kLuluBleedMm;
        options.trimWidthMm = luluTrim->width;
        options.trimHeightMm = luluTrim->height;
    } else {
        options.bleedMm = state->geometry().bleedMm();
        // If the geometry knows no trim, both sides keep the defaults of PdfBuildOptions.
        if (const std::optional<PageSizeMm> trim = state->geometry().printTrim()) {
            options.trimWidthMm = trim->width;
            options.trimHeightMm = trim->height;
        }
    }
    // Arguments and options are moved into the build; nothing here may read them afterwards.
    co_return co_await awaitFuture(state.data(), pdf->buildPdf(std::move(args), std::move(options)));
}

} // namespace

QFuture<QByteArray> PodOrderPrintFiles::buildInteriorPdf(PodInteriorBuild build)
{
    return podInteriorRun(QPointer<PodOrderState>(&m_state), std::move(build), QPointer<PdfExportService>(m_state.services().pdf));
}

QFuture<QByteArray> PodOrderPrintFiles::buildWrapCoverPdf(PodWrapCoverBuild build)
{
    // This function is not a coroutine, so the error is put into a future instead of being thrown.
    // The caller then meets it at the same await as a failed build.
    if (!m_state.services().pdf)
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).podOrderPdfUnavailable().toStdString())));
    BookEditorProvider& book = build.editor ? *build.editor : m_state.book();
    PdfWrapCoverOptions options;
    // The page count can be given separately because Lulu may count other pages than planned.
    // Spine and bleed follow the same rule: a given value first, else the geometry's.
    options.pageCount = build.pageCount.value_or(m_state.geometry().pageCount());
    options.project = book.project();
    options.publisherName = build.imprint.value_or(imprint()).publisherName;
    options.fileForName = imageLookup(book);
    options.spineWidthMm = build.spineMm.value_or(m_state.geometry().spineMm());
    options.bleedMm = build.bleedMm.value_or(m_state.geometry().bleedMm());
    // The caliper has no override and is taken from the current geometry, also for another
    // editor's book.
    options.caliperMm = m_state.geometry().caliperMm();
    // Passed on as they are, without a fallback from the geometry. podFilesRun() fills them on the
    // Lulu path and leaves them unset on the cover path.
    options.trimWidthMm = build.trimWidthMm;
    options.trimHeightMm = build.trimHeightMm;
    return m_state.services().pdf->buildWrapCoverPdf(std::move(options));
}

// --- building and uploading ------------------------------------------------------

namespace {

/// The uploaded file's link; the upload's progress goes into the step.
QFuture<QString> podUpload(PodOrderState& state, const QByteArray& bytes, const QString& name, const QString& bookId)
{
    // The callbacks below can be called after the screen has gone, so they hold a guarded pointer
    // instead of the reference.
    QPointer<PodOrderState> self(&state);
    return state.services().upload->uploadPdf(
        bytes, [self] { return !self || self->run().cancelRequested; }, name,
        [self](qint64 sent, qint64 total) {
            if (self)
                self->run().transferProgress(sent, total);
        },
        bookId);
}

/// A PDF build whose progress reports become the step's fraction; a cancel
/// ends the wait at the next report.
QFuture<QByteArray> podTrackedBuild(PodOrderState& state, PodInteriorBuild build)
{
    // Shared with the progress callback, which needs the wait object for as long as the build may
    // still report.
    auto wait = std::make_shared<PodCancellableWait<QByteArray>>();
    QPointer<PodOrderState> self(&state);
    // Replaces a progress callback already set in `build`.
    build.onProgress = [self, wait](const PdfBuildProgress& report) {
        if (!self)
            return;
        try {
            // stepProgress() throws Cancelled once the user has cancelled. The exception is caught
            // here and ends the wait, and the coroutine waiting for the PDF receives it there.
            self->run().stepProgress(podprogress::pdfOverallFraction(report));
        } catch (const Cancelled&) {
            wait->cancel();
        }
    };
    // The callback has to be in place before this, as the build is moved away here and may begin
    // to report.
    wait->watch(state.printFiles().buildInteriorPdf(std::move(build)));
    return wait->future();
}

} // namespace

QFuture<QByteArray> PodOrderPrintFiles::trackedInteriorBuild(PodInteriorBuild build)
{
    return podTrackedBuild(m_state, std::move(build));
}

namespace {

/// Lulu's check of one file with its ticks; a cancel ends the wait at the next tick.
QFuture<LuluValidation> podAwaitCheck(PodOrderState& state, LuluPodService& lulu, const LuluValidation& started,
                                      bool cover, const QString& label)
{
    auto wait = std::make_shared<PodCancellableWait<LuluValidation>>();
    QPointer<PodOrderState> self(&state);
    // The tick callback has the same shape as in podTrackedBuild(): validationTick() throws on a
    // cancel, and that ends the wait. Lulu's check itself is not called off.
    wait->watch(lulu.awaitValidation(started, cover, [self, wait, label](std::chrono::milliseconds elapsed) {
        if (!self)
            return;
        try {
            self->run().validationTick(label, elapsed);
        } catch (const Cancelled&) {
            wait->cancel();
        }
    }));
    return wait->future();
}

// Gives no value when the screen was closed, the Lulu service went away or Lulu did not accept a
// file. A cancel and failures of a build, upload or request come out as exceptions instead, so
// callers have to handle both.
FutureTask<std::optional<PodPrintFiles>> podFilesRun(QPointer<PodOrderState> state, ImprintInfo imprint,
                                                     CinemaSettings presentation, PodPrintFileOverrides overrides)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    // The single file has its own run, with its own upload check and attempt name. The overrides
    // are not passed to it.
    if (s.activeKind() == PodProviderKind::peecho)
        co_return co_await awaitFuture(state.data(), s.printFiles().buildAndUploadPeechoFile(imprint, presentation));
    // Asked before anything is built, so the user does not wait for a PDF that could not be
    // uploaded.
    if (!s.services().upload)
        throw PodException(UnavailablePodUploadService::cloudSetupMessage());

    BookEditorProvider& book = overrides.editor ? *overrides.editor : s.book();
    const QString bookId = book.project().id;
    const PrintProduct product = overrides.product.value_or(s.geometry().printProduct());
    // The path is settled once for the whole run, so the interior, cover and checks below do not
    // end up on different paths.
    const bool luluPath = s.printFiles().printFilePath(overrides.product) == PodPrintFilePath::lulu;
    const QString packageId = luluPath ? LuluPodService::packageIdOf(product) : QString();
    const double bleed = luluPath ? kLuluBleedMm : s.geometry().bleedMm();
    // When books of a cart are built one after another through an editor override, they share one
    // attempt. Their files have equal names under different book ids, which is what podRemoveRun()
    // counts on. A run for the order's own book gets fresh names.
    if (!overrides.editor || s.printFiles().uploadAttempt.isEmpty())
        s.printFiles().newUploadAttempt();

    // The interior.
    s.run().beginStep(podprogress::buildPdfsLabel(t));
    PodInteriorBuild build;
    build.editor = &book;
    build.imprint = imprint;
    build.presentation = presentation;
    build.product = product;
    // The same page count is the starting value of `pages` further down, so the interior is padded
    // to the count the cover is planned for.
    build.padToPages = overrides.pages.value_or(s.geometry().pageCount());
    build.pageMultiple = overrides.pageMultiple.value_or(s.geometry().pageMultiple());
    build.jpegQuality = 85;
    QByteArray interior = co_await awaitFuture(state.data(), podTrackedBuild(s, std::move(build)));
    if (s.isClosed())
        co_return std::nullopt;
    // Tested before flattening so that the log reports the file as it was built. The result only
    // decides on the warning; flattening follows in either case.
    if (pdfHasTransparency(interior) && s.log)
        s.log->warn(t.podFilesLogTransparency(), t.podFilesLogTransparencyAdvice());
    interior = co_await awaitFuture(state.data(), PodOrderPrintFiles::flattenPdf(std::move(interior)));
    if (s.isClosed())
        co_return std::nullopt;

    // The size is that of the flattened file, the one that is uploaded.
    const QString interiorDetail = t.podFilesInteriorDetail(podprogress::fmtMb(interior.size()));
    s.run().stepDetail(interiorDetail);
    s.run().beginStep(podprogress::uploadPdfsLabel(t));
    // Set a second time because beginStep() has opened a new step in between; the size appears
    // with the finished build and with the upload.
    s.run().stepDetail(interiorDetail);
    if (s.log) {
        s.log->info(t.podFilesLogInteriorSize(logMb(interior.size())));
        // The rounded log figure is compared, so the warning agrees with the number printed:
        // 500.04 MB is logged as 500.0 and gives none, 500.1 does.
        if (logMb(interior.size()).toDouble() > kUploadLimitMb)
            s.log->warn(t.podFilesLogInteriorTooLarge(logMb(interior.size()), qint64(kUploadLimitMb)),
                        podAdviceFor(QStringLiteral("maximum allowed size")));
    }
    // Taken from exactly the bytes that are uploaded, after flattening and before the buffer is
    // cleared.
    const QString interiorMd5 = PodOrderPrintFiles::md5Hex(interior);
    const QString interiorUrl =
        co_await awaitFuture(state.data(), podUpload(s, interior, s.printFiles().interiorFileName(), bookId));
    // Lets go of the interior, which can be large, before the cover is built.
    interior.clear();
    // Read straight after this upload, because it tells of the last one and the cover's upload
    // follows later.
    if (const auto reason = s.services().upload->lastFallbackReason(); reason && s.log)
        s.log->warn(t.podFilesLogResumableRefused(*reason), t.podFilesLogResumableAdvice());
    if (s.isClosed())
        co_return std::nullopt;
    // The planned count. On the Lulu path it is replaced below by the number Lulu finds in the
    // file.
    int pages = overrides.pages.value_or(s.geometry().pageCount());

    QByteArray cover;
    if (luluPath) {
        const QString checkLabel = podprogress::luluInteriorCheckLabel(t);
        s.run().beginStep(checkLabel);
        LuluPodService* lulu = s.pod() ? s.pod()->luluService() : nullptr;
        if (!lulu)
            co_return std::nullopt;
        const LuluValidation started = co_await awaitFuture(state.data(), lulu->validateInterior(packageId, interiorUrl));
        // The service is fetched again after each wait instead of keeping the old pointer, since
        // it may have changed or gone meanwhile. isClosed() is asked first, so a closed screen is
        // left before pod() is used.
        if (s.isClosed() || !(lulu = s.pod()->luluService()))
            co_return std::nullopt;
        const LuluValidation checked = co_await awaitFuture(state.data(), podAwaitCheck(s, *lulu, started, false, checkLabel));
        if (s.isClosed())
            co_return std::nullopt;
        // checkLuluValidation() has removed the uploads and told the user when it gives false, so
        // this run only has to end without a value.
        const bool passed = co_await awaitFuture(state.data(), s.printFiles().checkLuluValidation(checked));
        if (!passed || s.isClosed())
            co_return std::nullopt;
        // From here on Lulu's count rules. If 32 pages were planned and Lulu reports 34, the cover
        // size, the wrap, the cover check and the returned count use 34.
        if (checked.pageCount)
            pages = *checked.pageCount;

        s.run().beginStep(podprogress::luluCoverSizeLabel(t));
        if (!(lulu = s.pod()->luluService()))
            co_return std::nullopt;
        // The cover size depends on the page count, which is why the Lulu cover is built only
        // after the interior has been uploaded and checked.
        const LuluCoverGeometry geometry = co_await awaitFuture(state.data(), lulu->coverGeometry(packageId, pages));
        if (s.isClosed())
            co_return std::nullopt;
        s.run().beginStep(podprogress::buildCoverLabel(t));
        PodWrapCoverBuild wrap;
        wrap.editor = &book;
        wrap.imprint = imprint;
        wrap.pageCount = pages;
        wrap.spineMm = geometry.spineMm();
        // The allowance Lulu gives for the cover is used as its bleed here, not the interior's
        // 3.175 mm.
        wrap.bleedMm = geometry.allowanceMm();
        wrap.trimWidthMm = geometry.trimWidthMm;
        wrap.trimHeightMm = geometry.trimHeightMm;
        cover = co_await awaitFuture(state.data(), s.printFiles().buildWrapCoverPdf(wrap));
    } else {
        s.run().beginStep(podprogress::buildCoverLabel(t));
        // Has to come before spineMm() is read below, so that the wrap gets the refreshed spine.
        // With another editor's book the refresh is skipped.
        if (!overrides.editor)
            co_await awaitFuture(state.data(), s.geometry().refreshExprestaSpine());
        if (s.isClosed())
            co_return std::nullopt;
        if (s.geometry().exprestaSpine && s.activeKind() == PodProviderKind::expresta && s.log)
            s.log->info(t.podFilesLogExprestaSpine(QString::number(s.geometry().exprestaSpine->spineMm, 'f', 2)));
        PodWrapCoverBuild wrap;
        wrap.editor = &book;
        wrap.imprint = imprint;
        wrap.pageCount = pages;
        // On this path the spine comes from the geometry and not from an answer to the uploaded
        // interior.
        wrap.spineMm = s.geometry().spineMm();
        wrap.bleedMm = bleed;
        cover = co_await awaitFuture(state.data(), s.printFiles().buildWrapCoverPdf(wrap));
    }
    if (s.isClosed())
        co_return std::nullopt;
    // Only a note in the log, while the interior's transparency gives a warning with advice.
    if (pdfHasTransparency(cover) && s.log)
        s.log->info(t.podFilesLogCoverTransparency());
    cover = co_await awaitFuture(state.data(), PodOrderPrintFiles::flattenPdf(std::move(cover)));
    if (s.isClosed())
        co_return std::nullopt;
    const QString coverDetail = t.podFilesCoverDetail(podprogress::fmtMb(cover.size()));
    s.run().stepDetail(coverDetail);
    if (s.log)
        s.log->info(t.podFilesLogCoverSize(logMb(cover.size())));
    s.run().beginStep(podprogress::uploadCoverLabel(t));
    s.run().stepDetail(coverDetail);
    const QString coverMd5 = PodOrderPrintFiles::md5Hex(cover);
    // Stored under the same book id and attempt as the interior, so one removal covers both files.
    const QString coverUrl = co_await awaitFuture(state.data(), podUpload(s, cover, s.printFiles().coverFileName(), bookId));
    cover.clear();
    if (const auto reason = s.services().upload->lastFallbackReason(); reason && s.log)
        s.log->warn(t.podFilesLogResumableRefused(*reason), t.podFilesLogResumableAdvice());
    if (s.isClosed())
        co_return std::nullopt;

    if (luluPath) {
        const QString checkLabel = podprogress::luluCoverCheckLabel(t);
        s.run().beginStep(checkLabel);
        LuluPodService* lulu = s.pod() ? s.pod()->luluService() : nullptr;
        if (!lulu)
            co_return std::nullopt;
        // The cover is checked against the package and the page count Lulu found, the same two
        // values its size was asked for.
        const LuluValidation started =
            co_await awaitFuture(state.data(), lulu->validateCover(pages, packageId, coverUrl));
        if (s.isClosed() || !(lulu = s.pod()->luluService()))
            co_return std::nullopt;
        const LuluValidation checked = co_await awaitFuture(state.data(), podAwaitCheck(s, *lulu, started, true, checkLabel));
        if (s.isClosed())
            co_return std::nullopt;
        const bool passed = co_await awaitFuture(state.data(), s.printFiles().checkLuluValidation(checked));
        if (!passed || s.isClosed())
            co_return std::nullopt;
    }
    // The order of the values matters: interior link and checksum, cover link and checksum, then
    // the page count.
    co_return PodPrintFiles{interiorUrl, interiorMd5, coverUrl, coverMd5, pages};
}

// Builds one PDF that holds front cover, pages and back cover, and uploads it. There is no
// separate wrap cover and no check by the service afterwards.
FutureTask<std::optional<PodPrintFiles>> podSingleFileRun(QPointer<PodOrderState> state, ImprintInfo imprint,
                                                          CinemaSettings presentation)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    if (!s.services().upload)
        throw PodException(UnavailablePodUploadService::cloudSetupMessage());
    s.printFiles().newUploadAttempt();
    s.run().beginStep(podprogress::buildPdfsLabel(t));
    // A copy of the user's layout in which only the cover positions are fixed: front cover first,
    // back cover last. The page number setting stays as chosen.
    PodInteriorLayout layout = s.geometry().interiorLayout();
    layout.includeCover = true;
    layout.coverAtEnd = false;
    layout.includeBackCover = true;
    layout.backCoverAtStart = false;
    PodInteriorBuild build;
    build.imprint = imprint;
    build.presentation = presentation;
    build.layout = layout;
    build.forceBackCover = true;
    // The covers count as two pages of this file: a book of 40 pages is padded to 42.
    build.padToPages = s.geometry().pageCount() + 2;
    // Keeps the page count even, so that each leaf has a front and a back.
    build.pageMultiple = 2;
    build.jpegQuality = 85;
    QByteArray file = co_await awaitFuture(state.data(), podTrackedBuild(s, std::move(build)));
    if (s.isClosed())
        co_return std::nullopt;
    if (pdfHasTransparency(file) && s.log)
        s.log->info(t.podFilesLogSingleTransparency());
    file = co_await awaitFuture(state.data(), PodOrderPrintFiles::flattenPdf(std::move(file)));
    if (s.isClosed())
        co_return std::nullopt;
    const QString detail = t.podFilesSingleDetail(podprogress::fmtMb(file.size()));
    s.run().stepDetail(detail);
    if (s.log)
        s.log->info(t.podFilesLogSingleFile(s.geometry().pageCount() + 2, podprogress::fmtMb(file.size())));
    s.run().beginStep(podprogress::uploadPdfsLabel(t));
    s.run().stepDetail(detail);
    const QString md5 = PodOrderPrintFiles::md5Hex(file);
    // Uses the interior's name, so removeUploads() finds this file without a rule of its own.
    const QString url =
        co_await awaitFuture(state.data(), podUpload(s, file, s.printFiles().interiorFileName(), s.book().project().id));
    if (s.isClosed())
        co_return std::nullopt;
    // The cover link and checksum stay empty, as the file contains the covers. The page count is
    // the book's own, without the two cover pages: 40 in the example above, not 42.
    co_return PodPrintFiles{url, md5, QString(), QString(), s.geometry().pageCount()};
}

} // namespace

QFuture<std::optional<PodPrintFiles>> PodOrderPrintFiles::buildAndUploadPrintFiles(ImprintInfo imprint,
                                                                              CinemaSettings presentation,
                                                                              PodPrintFileOverrides overrides)
{
    return podFilesRun(QPointer<PodOrderState>(&m_state), std::move(imprint), std::move(presentation), overrides);
}

QFuture<std::optional<PodPrintFiles>> PodOrderPrintFiles::buildAndUploadPeechoFile(ImprintInfo imprint,
                                                                              CinemaSettings presentation)
{
    return podSingleFileRun(QPointer<PodOrderState>(&m_state), std::move(imprint), std::move(presentation));
}

// --- Lulu's verdict, removal and the file check ------------------------------------

void PodOrderPrintFiles::openLog()
{
    // Can be called from a snack bar button long after the run, so log, screen and parent widget
    // are each tested again.
    if (m_state.log && !m_state.isClosed() && m_state.host())
        showPodOrderLogDialog(m_state.host(), *m_state.log);
}

QFuture<int> PodOrderPrintFiles::showRefusal(const QStringList& messages)
{
    const AppLocalizations& t = m_state.texts();
    // Lives on the heap because the function returns before the dialog closes. `dialog` is only a
    // second name for the same object.
    auto* owned = new QDialog(m_state.host());
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("podRefusalDialog"));
    dialog.setWindowTitle(t.podFilesRefusedTitle());
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(dialogHeading(t.podFilesRefusedTitle(), &dialog));
    auto* mascot = new MascotAnimation(QStringLiteral("hoppla"), 120, nullptr, &dialog);
    mascot->setFixedSize(120, 120);
    column->addWidget(mascot, 0, Qt::AlignHCenter);
    auto* intro = new QLabel(t.podFilesRefusedIntro(), &dialog);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // Each message is followed directly by the advice that podAdviceFor() finds for its text.
    for (const QString& message : messages) {
        auto* bullet = new QLabel(t.podFilesRefusedBullet(message), &dialog);
        bullet->setObjectName(QStringLiteral("podRefusalMessage"));
        // Messages can come from Lulu's answer, so they are shown as plain text and not read as
        // markup.
        bullet->setTextFormat(Qt::PlainText);
        bullet->setWordWrap(true);
        QFont bold = bullet->font();
        bold.setBold(true);
        bullet->setFont(bold);
        column->addWidget(bullet);
        auto* advice = new QLabel(t.podFilesRefusedAdvice(podAdviceFor(message)), &dialog);
        advice->setTextFormat(Qt::PlainText);
        advice->setWordWrap(true);
        advice->setContentsMargins(16, 0, 0, 0);
        QFont small = advice->font();
        small = uifont::scaled(small, 0.9);
        advice->setFont(small);
        column->addWidget(advice);
    }
    auto* buttons = new QDialogButtonBox(&dialog);
    if (m_state.log) {
        QPushButton* showLog = buttons->addButton(t.podFilesShowLog(), QDialogButtonBox::ActionRole);
        showLog->setIcon(materialicons::icon(QStringLiteral("receipt_long"), uicolor::primary(&dialog), 18));
        // The dialog is the connection's context, so the handler goes away with it. The log is
        // tested again on the click, because it may have been reset while the dialog was open.
        QObject::connect(showLog, &QPushButton::clicked, owned, [this, owned] {
            if (m_state.log)
                showPodOrderLogDialog(owned, *m_state.log);
        });
    }
    QPushButton* close = buttons->addButton(t.podFilesClose(), QDialogButtonBox::RejectRole);
    // Connected by hand, as the button box's rejected signal is not tied to the dialog.
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog.setMaximumWidth(560);
    return dialogResultCode(owned);
}

namespace {

// Three outcomes: a valid file gives true and changes nothing, a check that is still pending gives
// a snack bar message, and a refusal gives the dialog with reasons. The last two give false after
// removing the uploads.
FutureTask<bool> podVerdictRun(QPointer<PodOrderState> state, LuluValidation validation)
{
    if (validation.isValid())
        co_return true;
    PodOrderState& s = *state;
    // Comes before any message, so the files are not left online while the user reads the dialog.
    co_await awaitFuture(state.data(), s.printFiles().removeUploads());
    if (s.isClosed())
        co_return false;
    const AppLocalizations& t = s.texts();
    // Still pending after the wait for the check means that time ran out, not that the file was
    // refused, so no refusal dialog is shown.
    if (validation.isPending()) {
        s.update([&] { s.status.reset(); });
        if (s.log)
            s.log->warn(t.podFilesValidationTimeout(), podAdviceFor(QStringLiteral("validating")));
        // The snack bar's button may be pressed when the screen no longer exists, so its handler
        // keeps a guarded pointer.
        QPointer<PodOrderState> self = state;
        showSnack(s.host(), t.podFilesValidationTimeout(), SnackKind::error, std::chrono::seconds(8),
                  t.podFilesShowLog(), [self] {
                      if (self)
                          self->printFiles().openLog();
                  });
        co_return false;
    }
    s.update([&] { s.status.reset(); });
    QStringList messages = validation.errors;
    // Without any reason from Lulu the bare status becomes the message, so that the dialog and the
    // log are not empty.
    if (messages.isEmpty())
        messages.append(t.podFilesLuluStatus(validation.status));
    if (s.log) {
        for (const QString& message : messages)
            s.log->error(message);
    }
    // Waits until the dialog is closed; only then does the caller learn of the refusal and end its
    // run.
    co_await awaitFuture(state.data(), s.printFiles().showRefusal(messages));
    co_return false;
}

} // namespace

QFuture<bool> PodOrderPrintFiles::checkLuluValidation(LuluValidation validation)
{
    return podVerdictRun(QPointer<PodOrderState>(&m_state), std::move(validation));
}

namespace {

FutureTask<void> podRemoveRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    PodUploadService* upload = s.services().upload;
    // An empty attempt means that no file names have been given out yet, so there is nothing to
    // remove.
    if (!upload || s.printFiles().uploadAttempt.isEmpty())
        co_return;
    // The order's own book comes first, then each further book from the cart once: own book A with
    // cart items A, B, B gives A, B. The ids are gathered before the first wait, so later changes
    // to the cart do not disturb the loop.
    QStringList books{s.book().project().id};
    for (const PodCartItem& item : s.cart().items)
        if (item.editor && !books.contains(item.editor->project().id))
            books.append(item.editor->project().id);
    // Both names are passed for each book, also when the run ended before the cover was uploaded
    // or made a single file.
    const QStringList names{s.printFiles().interiorFileName(), s.printFiles().coverFileName()};
    for (const QString& id : books)
        co_await awaitFuture(state.data(), upload->remove(id, names));
}

FutureTask<void> podCancelCleanupRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    // The progress ends first, so it does not stay on view during the removal.
    s.run().endProgress();
    co_await awaitFuture(state.data(), s.printFiles().removeUploads());
    const AppLocalizations& t = s.texts();
    // Written even if the screen has closed. The status and the snack bar below need an open
    // screen and come after the test.
    if (s.log)
        s.log->info(t.podFilesCancelledLog());
    if (s.isClosed())
        co_return;
    s.update([&] { s.status.reset(); });
    showSnack(s.host(), t.podFilesCancelledSnack());
}

// Builds, uploads and checks the files without placing an order. Whatever the outcome, the uploads
// are removed again before the result is shown.
FutureTask<void> podFileCheckRun(QPointer<PodOrderState> state)
{
    PodOrderState& s = *state;
    const AppLocalizations& t = s.texts();
    if (!s.pod() || !s.pod()->luluService())
        co_return;
    if (!s.services().upload || !s.services().upload->isAvailable()) {
        showSnack(s.host(), t.podFilesCloudRequired(), SnackKind::error);
        co_return;
    }
    // Replaces the log of an earlier run, so the log opened from the messages below belongs to
    // this check.
    s.log.emplace(s.book().project().title, podkind::label(s.activeKind()), s.run().timers());
    s.log->info(t.podFilesCheckOnly(), t.podOrdValidateFiles());
    s.run().beginProgress(s.printFiles().printFilePlan(s.printFiles().imageSceneCount()));
    // Set before the run starts, so that a failure before podFilesRun() makes its own name does
    // not lead the removal below to files of an earlier attempt.
    s.printFiles().newUploadAttempt();
    s.run().showProgressDialog();

    std::optional<PodPrintFiles> files;
    // The outcome is only noted in the handlers and dealt with after them, because C++ does not
    // allow co_await inside a catch block.
    bool cancelled = false;
    std::optional<QString> failure;
    try {
        files = co_await awaitFuture(state.data(), s.printFiles().buildAndUploadPrintFiles(s.printFiles().imprint(), s.printFiles().presentationSettings()));
    } catch (const Cancelled&) {
        // Has a handler of its own ahead of the general one, so a cancel is not reported as an
        // error.
        cancelled = true;
    } catch (const std::exception& e) {
        failure = userErrorText(e, uiTexts(nullptr).uncaughtErrorSnack());
    }
    if (cancelled) {
        co_await awaitFuture(state.data(), s.printFiles().cancelCleanup());
    } else {
        s.run().endProgress();
        // Test files never stay behind: also after a failure they are removed,
        // since a later attempt uses other names and would not replace them.
        co_await awaitFuture(state.data(), s.printFiles().removeUploads());
        // When there is neither a failure nor a value, nothing more is said: the screen has closed
        // or checkLuluValidation() has already told the user.
        if (failure && !s.isClosed()) {
            s.logError(*failure);
            s.update([&] { s.status.reset(); });
            QPointer<PodOrderState> self = state;
            showSnack(s.host(), *failure, SnackKind::error, std::chrono::seconds(8), t.podFilesShowLog(), [self] {
                if (self)
                    self->printFiles().openLog();
            });
        } else if (files && !s.isClosed()) {
            if (s.log)
                s.log->info(t.podFilesCheckPassedLog(files->pageCount));
            s.update([&] { s.status = t.podValidateFilesOkStatus(files->pageCount); });
            // Waits for the dialog to close, so the screen remains busy until then.
            co_await awaitFuture(state.data(), s.printFiles().showAccepted(files->pageCount));
        }
    }
    if (s.log)
        s.log->finish();
    s.run().endProgress();
    // Comes last, after the removal and the closing of any result dialog, so a new run does not
    // start while this one still uses the attempt name and the log.
    s.update([&] { s.busy = false; });
}

} // namespace

QFuture<void> PodOrderPrintFiles::removeUploads() { return podRemoveRun(QPointer<PodOrderState>(&m_state)); }

QFuture<void> PodOrderPrintFiles::cancelCleanup() { return podCancelCleanupRun(QPointer<PodOrderState>(&m_state)); }

QFuture<void> PodOrderPrintFiles::validateFilesOnly() { return podFileCheckRun(QPointer<PodOrderState>(&m_state)); }

QFuture<int> PodOrderPrintFiles::showAccepted(int pages)
{
    const AppLocalizations& t = m_state.texts();
    auto* owned = new QDialog(m_state.host());
    QDialog& dialog = *owned;
    dialog.setObjectName(QStringLiteral("podAcceptedDialog"));
    dialog.setWindowTitle(t.podFilesAcceptedTitle());
    auto* column = new QVBoxLayout(&dialog);
    auto* head = new QHBoxLayout();
    auto* check = new QLabel(&dialog);
    check->setPixmap(materialicons::icon(QStringLiteral("check_circle"), QColor(0x2E, 0x7D, 0x32), 28).pixmap(28, 28));
    head->addWidget(check);
    head->addWidget(dialogHeading(t.podFilesAcceptedTitle(), &dialog), 1);
    column->addLayout(head);
    auto* body = new QHBoxLayout();
    auto* mascot = new MascotAnimation(QStringLiteral("jubel"), 110, nullptr, &dialog);
    mascot->setFixedSize(110, 110);
    body->addWidget(mascot, 0, Qt::AlignTop);
    auto* text = new QLabel(t.podValidateFilesOkMessage(pages), &dialog);
    text->setObjectName(QStringLiteral("podAcceptedText"));
    text->setWordWrap(true);
    text->setMaximumWidth(480);
    body->addWidget(text, 1);
    column->addLayout(body);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(t.podFilesOk(), QDialogButtonBox::AcceptRole);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    column->addWidget(buttons);
    // The code only tells how the dialog was closed. The file check waits for it and ignores the
    // value.
    return dialogResultCode(owned);
}
