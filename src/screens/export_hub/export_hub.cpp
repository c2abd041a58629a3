/*
 * Decides which exports a book offers and runs them from the tapped card to the written file or
 * opened preview. openExport shows the sheet and passes the chosen key on to one flow; the flows
 * are chains of futures that ask their questions one after another and stop at the first refusal.
 * Each shares one promise across its steps and must finish it on each way out, or the caller would
 * go on waiting. The window is watched through a QPointer, while the book is held as a plain
 * pointer and has to outlive the flow. Small helpers without any window work out options, file
 * names and changed bleeds.
 */
#include "screens/export_hub/export_hub.h"

#include "l10n/app_localizations.h"
#include "models/cinema_settings.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_versions_controller.h"
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "screens/export_hub/audiobook_flow.h"
#include "screens/epub_export/export_options_dialog.h"
#include "screens/export_hub/export_dialogs.h"
#include "services/pdf/export_inventory.h"
#include "services/settings/settings_service.h"
#include "widgets/archive_progress_dialog.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QUrl>
#include <cmath>

namespace {

using ExportFlowDone = std::shared_ptr<QPromise<void>>;

// Starts the promise before handing it out, so that even a flow ending at its first step has a
// running future to finish. It is shared because several continuations hold it in turn.
ExportFlowDone startExportFlow()
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    return done;
}

// Compares with a tolerance, so rounding noise in a millimetre value doesn't count as a change and
// cause a needless save.
bool exportNumberDiffers(double a, double b)
{
    return std::abs(a - b) > 1e-9;
}

/// The bytes of a build that may also fail before its future exists.
template <class Build>
QFuture<QByteArray> startExportBuild(Build build)
{
    // Turns an exception thrown straight away into a failed future; the caller then has one place
    // for failures, the continuation that closes its progress dialog.
    try {
        return build();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
}

/// Writes the built bytes to `path` (with its extension); the written path,
/// or none after showing "Fehler: …" as an error.
std::optional<QString> saveBuiltExport(QWidget* context, QFuture<QByteArray> built, const QString& path,
                                       const QString& extension)
{
    // Expects a finished future, since result() would otherwise block the UI thread. A failed
    // build rethrows here, and nothing has been written to disk at that point.
    const AppLocalizations& t = uiTexts(context);
    QByteArray bytes;
    try {
        bytes = built.result();
    } catch (...) {
        showSnack(context, t.exportFailed(errorSnackText(std::current_exception())), SnackKind::error);
        return std::nullopt;
    }
    // The returned path can differ from the one chosen, so messages and "open" must use it and not
    // the user's input.
    const QString target = withExportExtension(path, extension);
    const QString error = exporthub::writeExportFile(target, bytes);
    if (!error.isEmpty()) {
        showSnack(context, t.exportFailed(error), SnackKind::error);
        return std::nullopt;
    }
    return target;
}

} // namespace

// An empty path means the user cancelled and becomes none. The extension serves just as the
// filter, "*.epub" for instance; the name comes back as typed, and callers add a missing extension
// themselves.
std::optional<QString> PlatformExportDialogs::saveFile(QWidget* parent, const QString& title,
                                                       const QString& extension, const QString& suggestedName)
{
    const QString path = askSaveFileName(parent, title, suggestedName, QStringLiteral("*.%1").arg(extension));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> PlatformExportDialogs::chooseFolder(QWidget* parent, const QString& title)
{
    const QString path = askExistingDirectory(parent, title);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// fromLocalFile turns the path into a proper file URL, so spaces, "#" or "%" in a name aren't
// taken as parts of an address.
void PlatformExportDialogs::openPath(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QFuture<std::optional<SceneListOptions>> PlatformExportDialogs::sceneListOptions(QWidget* parent)
{
    return openSceneListOptionsDialog(parent, parent);
}

// Builds the cards in a fixed order: print, PDF, e-book, film, audiobook. The keys are the
// contract with openExport, which compares them as text, so a new or renamed key has to be changed
// there as well.
QList<ExportOption> exportHubOptions(const AppLocalizations& t, const ExportOptionState& s)
{
    QList<ExportOption> out;
    // Print needs both the enabled print service and a host that offers ordering; either one alone
    // shows no card.
    if (s.printAvailable && s.print)
        out << ExportOption{QStringLiteral("print"), QStringLiteral("🖨"), 0xFF2E7D32, t.exportHubPrint(),
                            t.exportHubPrintSub()};
    if (s.pdf)
        out << ExportOption{QStringLiteral("pdf"), QStringLiteral("📄"), 0xFFD32F2F, t.exportHubPdf(), t.exportHubPdfSub()};
    if (s.epub)
        out << ExportOption{QStringLiteral("epub"), QStringLiteral("📖"), 0xFF1976D2, t.exportHubEpub(),
                            t.exportHubEpubSub()};
    if (s.admin && s.film)
        out << ExportOption{QStringLiteral("film"), QStringLiteral("🎞"), 0xFF7B1FA2, t.exportHubFilm(),
                            t.exportHubFilmSub()};
    // The audiobook card needs the admin role, voice recordings switched on, a visible scene with
    // narration and the service itself.
    if (s.admin && s.voiceSetting && s.visibleNarration && s.audiobook)
        out << ExportOption{QStringLiteral("audiobook"), QStringLiteral("🎧"), 0xFF00897B, t.exportHubAudiobook(),
                            t.exportHubAudiobookSub()};
    return out;
}

// Reads the providers once into plain values. A missing service switches its card off and no
// exception is needed for it.
ExportOptionState exportOptionState(const ExportHubDeps& deps, const BookEditorProvider& book)
{
    ExportOptionState s;
    s.printAvailable = deps.pod && deps.pod->isEnabled();
    s.admin = deps.cloud && deps.cloud->effectiveRole() == UserRole::admin;
    // Without a settings provider voice recordings count as switched on; the admin role, by
    // contrast, counts as absent without a cloud provider.
    s.voiceSetting = !deps.settingsProvider || deps.settingsProvider->useVoiceRecordings();
    s.visibleNarration = false;
    // Looks only at whether a file name is set, not whether the file exists. The card can
    // therefore appear although the flow then finds no recording and says so.
    for (const Scene& scene : book.scenes())
        if (!scene.hidden && scene.audioFile && !scene.audioFile->isEmpty())
            s.visibleNarration = true;
    s.pdf = deps.pdfPreview != nullptr;
    s.epub = deps.epub != nullptr;
    s.film = deps.host != nullptr;
    s.audiobook = deps.audiobook != nullptr;
    s.print = deps.host && deps.host->offersPrintOrder();
    return s;
}

// Compares without regard to case, so "Buch.EPUB" stays as it is. Other endings are kept and added
// to: "Buch.v2" becomes "Buch.v2.epub".
QString withExportExtension(const QString& path, const QString& extension)
{
    const QString suffix = QLatin1Char('.') + extension;
    return path.toLower().endsWith(suffix.toLower()) ? path : path + suffix;
}

// Replaces the characters that Windows forbids in file names, so "Wer? Wo?" becomes "Wer_
// Wo_-Szenenliste".
QString sceneListFileBase(const QString& title)
{
    QString base = title;
    for (const QChar c : QStringLiteral("<>:/\\|?*\""))
        base.replace(c, QLatin1Char('_'));
    base = base.trimmed();
    // Only a blank title falls back to the default name; a title of nothing but forbidden
    // characters has already become underscores.
    if (base.isEmpty())
        base = QStringLiteral("Kinderbuch");
    return base + QStringLiteral("-Szenenliste");
}

// Takes the book's own autoplay time and falls back to 12 seconds when its cinema settings can't
// be decoded.
double filmSecondsPerPage(const Project& project)
{
    const std::optional<CinemaSettings> settings = CinemaSettings::decode(project.cinemaSettings);
    return settings ? settings->autoPlaySeconds : 12.0;
}

// Returns none when the choice matches the book, which spares a save. A change from 3 to 5 mm
// yields an update that carries the flag and the page bleed together, even if only one of them
// differs.
std::optional<BookDetailsUpdate> pdfBleedUpdate(const Project& project, const PdfExportChoice& choice)
{
    // An interior PDF has no cover, so the cover bleed in the choice is neither compared nor
    // stored and the book keeps its own value.
    const bool withCover = choice.target != PdfExportTarget::interior;
    const bool changed = choice.bleedMarginActive != project.bleedMarginActive ||
                         exportNumberDiffers(choice.bleedMarginMm, project.bleedMarginMm) ||
                         (withCover && exportNumberDiffers(choice.coverBleedMarginMm, project.coverBleedMarginMm));
    if (!changed)
        return std::nullopt;
    BookDetailsUpdate update;
    update.bleedMarginActive = choice.bleedMarginActive;
    update.bleedMarginMm = choice.bleedMarginMm;
    if (withCover)
        update.coverBleedMarginMm = choice.coverBleedMarginMm;
    return update;
}

namespace exporthub {

// Returns an empty string on success, else the reason. QSaveFile writes to a temporary file and
// replaces the target on commit, so a failure on the way leaves an existing file as it was.
QString writeExportFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write counts as a failure too, for example on a full disk. The error text is fetched
    // before cancelWriting, so that it describes the write.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? uiTexts(nullptr).exportHubWriteFailed() : error;
    }
    // Some failures of the final replacement carry no text; the general message then keeps the
    // result from looking like success.
    if (!file.commit())
        return file.errorString().isEmpty() ? uiTexts(nullptr).exportHubWriteFailed() : file.errorString();
    return {};
}

// Answers true at once when nothing is missing, even without a window. Otherwise it lists the
// missing files and the answer follows when the dialog closes.
QFuture<bool> confirmMissingFiles(QWidget* context, BookEditorProvider& book, ExportFileNeeds needs)
{
    const std::vector<Scene> scenes = book.bookScenes();
    const QList<MissingExportFile> missing =
        missingExportFiles(book.project(), QList<Scene>(scenes.begin(), scenes.end()),
                           [&book](const std::optional<QString>& name) { return book.fileForName(name); }, needs);
    if (missing.isEmpty())
        return QtFuture::makeReadyFuture(true);
    // Nobody can be asked without a window, so missing files stop the export.
    if (!context)
        return QtFuture::makeReadyFuture(false);
    const AppLocalizations& t = uiTexts(context);
    QStringList lines;
    for (const MissingExportFile& file : missing)
        lines << missingExportFileLine(file);
    ConfirmOptions options;
    options.confirmLabel = t.exportMissingFilesGoOn();
    options.destructive = false;
    auto* dialog = new ConfirmDialog(t.exportMissingFilesMessage(lines.join(QLatin1Char('\n'))),
                                     t.exportMissingFilesTitle(), options, context);
    dialog->setObjectName(QStringLiteral("exportMissingFiles"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // finished fires for the buttons and for closing alike, and anything but acceptance means no.
    // After this function returns the handler alone holds the promise; if the dialog is destroyed
    // without finishing, the promise goes with it and its future is cancelled.
    QObject::connect(dialog, &QDialog::finished, qApp, [promise](int result) {
        promise->addResult(result == QDialog::Accepted);
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

// A consent once stored answers at once, also without a window. With no settings object the notice
// appears on each export, because nothing can be remembered. The settings object has to outlive
// the dialog, as the handler writes to it.
QFuture<bool> ensureExportConsent(QWidget* context, SettingsService* settings)
{
    if (settings && settings->flags().getExportAiConsent())
        return QtFuture::makeReadyFuture(true);
    if (!context)
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto* dialog = new ExportConsentDialog(context);
    QObject::connect(dialog, &QDialog::finished, qApp, [promise, settings](int result) {
        const bool accepted = result == QDialog::Accepted;
        // Only "Verstanden" is remembered; cancel and closing ask again next time.
        if (accepted && settings)
            settings->flags().setExportAiConsent();
        promise->addResult(accepted);
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

// Asks in this order: consent, missing files, format. Only then are changed bleeds stored and the
// preview opened. A refusal at any of these questions ends the flow without a message and without
// a change to the book.
QFuture<void> openPdf(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    ExportFlowDone done = startExportFlow();
    QPointer<QWidget> guard(context);
    BookEditorProvider* b = &book;
    ensureExportConsent(context, deps.settings).then(qApp, [done, guard, b, deps](bool given) {
        // The preview service is tested after the consent, so the notice can be answered and
        // stored even if no preview follows.
        if (!given || !guard || !deps.pdfPreview)
            return done->finish();
        confirmMissingFiles(guard, *b, {}).then(qApp, [done, guard, b, deps](bool goOn) {
        if (!goOn || !guard)
            return done->finish();
        deps.pdfPreview->pickPdfFormat(guard, *b).then(qApp, [done, guard, b, deps](std::optional<PdfExportChoice> choice) {
            if (!choice || !guard)
                return done->finish();
            // Holds the last step for both ways below, with and without a save before it. It
            // copies the choice because it may run long after this continuation has returned.
            const auto open = [done, guard, b, deps, picked = *choice] {
                if (!guard)
                    return done->finish();
                // The cover has its own preview and needs no request; the request below serves the
                // interior and the whole book.
                if (picked.target == PdfExportTarget::cover) {
                    deps.pdfPreview->coverPdfPreview(guard, *b);
                } else {
                    PdfPreviewRequest request;
                    request.paperFormat = picked.formatName;
                    request.flattenOnSave = true;
                    request.prefsPrefix = QStringLiteral("pdfPreview");
                    // The covers are added only for the choice of both; with the interior alone
                    // the two flags stay false.
                    request.frontCoverAtStart = picked.target == PdfExportTarget::both;
                    request.backCoverAtEnd = picked.target == PdfExportTarget::both;
                    request.pageNumbers = b->project().showPageNumbers;
                    deps.pdfPreview->openPdfPreview(guard, *b, request);
                }
                done->finish();
            };
            // Changed bleeds are stored before the preview reads the book.
            if (const std::optional<BookDetailsUpdate> update = pdfBleedUpdate(b->project(), *choice))
                b->details().updateBookDetails(*update).then(qApp, [open](QFuture<void> written) {
                    // The write has already ended here, so waiting doesn't block and merely
                    // rethrows its exception. Without the catch open() would be skipped and the
                    // promise left unfinished.
                    try {
                        written.waitForFinished();
                    } catch (...) {
                        // The preview still opens with what is stored.
                    }
                    open();
                });
            else
                open();
        });
        });
    });
    return done->future();
}

// Asks for consent, missing files, options, layout and target file in turn, then builds the book
// in memory and writes it. The pending saves are flushed before the file dialog. A cancel at any
// question ends the flow quietly, while a failed build or write shows an error.
QFuture<void> exportEpub(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    ExportFlowDone done = startExportFlow();
    QPointer<QWidget> guard(context);
    BookEditorProvider* b = &book;
    ensureExportConsent(context, deps.settings).then(qApp, [done, guard, b, deps](bool given) {
        if (!given || !guard || !deps.epub)
            return done->finish();
        confirmMissingFiles(guard, *b, {}).then(qApp, [done, guard, b, deps](bool goOn) {
        if (!goOn || !guard)
            return done->finish();
        showExportOptionsDialog(guard).then(qApp, [done, guard, b, deps](const std::optional<bool>& go) {
            // Comparing the optional with true treats both a dismissed dialog and a false answer
            // as a refusal.
            if (go != true || !guard)
                return done->finish();
            auto* layoutDialog = new EpubLayoutDialog(guard);
            // Runs for a choice and for a dismissal; the stored choice tells them apart. The
            // dialog's deletion on closing is deferred, so it can still be read here.
            QObject::connect(layoutDialog, &QDialog::finished, qApp, [done, guard, b, deps, layoutDialog](int) {
                const std::optional<EpubLayout> layout = layoutDialog->choice();
                if (!layout || !guard)
                    return done->finish();
                // Without settings the imprint is empty. With them the full imprint is taken and
                // just its publisher replaced by the raw entry; an entry of blanks is trimmed to
                // nothing.
                ImprintInfo imprint = deps.settings ? deps.settings->getImprint() : ImprintInfo{};
                // The e-book names the publisher the author entered, or none:
                // the program's default name is no publisher of the book.
                imprint.publisherName = deps.settings ? deps.settings->getImprintRaw().publisherName.trimmed() : QString();
                // The layout and imprint are copied in, as the layout dialog is gone by the time
                // the saves are through.
                b->saving().flushPendingSaves().then(qApp, [done, guard, b, deps, layout, imprint](QFuture<void> flushed) {
                    try {
                        flushed.waitForFinished();
                    } catch (...) {
                        // A failed write shows its own message; the export goes on from memory.
                    }
                    if (!guard)
                        return done->finish();
                    const AppLocalizations& t = uiTexts(guard);
                    const std::optional<QString> chosen = deps.dialogs->saveFile(
                        guard, t.exportEpubSaveTitle(), QStringLiteral("epub"), b->versions().epubFileName());
                    // The file dialog waits for the user, during which the window may close, so
                    // the guard is tested again before it serves as a parent.
                    if (!chosen || !guard)
                        return done->finish();
                    QPointer<ExportBusyDialog> progress = new ExportBusyDialog(t.exportEpubProgress(), guard);
                    progress->setObjectName(QStringLiteral("epubProgress"));
                    progress->open();
                    // The build function is called within this statement, which is why it may
                    // capture by reference. Only the returned future lives on.
                    QFuture<QByteArray> building =
                        startExportBuild([&] { return b->versions().buildEpub(*deps.epub, imprint, *layout); });
                    building.then(qApp, [done, guard, deps, progress, path = *chosen](QFuture<QByteArray> built) {
                        // The progress dialog is closed first, on success and failure alike;
                        // otherwise it would stay on top of the message that follows.
                        if (progress)
                            progress->finishByFlow();
                        if (!guard)
                            return done->finish();
                        const std::optional<QString> written =
                            saveBuiltExport(guard, built, path, QStringLiteral("epub"));
                        // The error has already been shown by saveBuiltExport, so nothing more is
                        // said here.
                        if (!written)
                            return done->finish();
                        const QString target = *written;
                        const AppLocalizations& t = uiTexts(guard);
                        ConfirmOptions open;
                        open.confirmLabel = t.exportOpen();
                        open.destructive = false;
                        auto* saved = new ConfirmDialog(t.exportEpubSavedText(target), t.exportEpubSavedTitle(), open, guard);
                        saved->setObjectName(QStringLiteral("epubSaved"));
                        saved->setAttribute(Qt::WA_DeleteOnClose);
                        // The flow ends when this dialog is closed, whichever button was used;
                        // only acceptance opens the file first.
                        QObject::connect(saved, &QDialog::finished, qApp, [done, deps, target](int result) {
                            if (result == QDialog::Accepted)
                                deps.dialogs->openPath(target);
                            done->finish();
                        });
                        saved->open();
                    });
                });
            });
            layoutDialog->open();
        });
        });
    });
    return done->future();
}

// Asks neither for consent nor about missing files. It flushes the saves, asks for the target and
// lets the book write the file itself, so no bytes pass through writeExportFile.
QFuture<void> exportArchive(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    ExportFlowDone done = startExportFlow();
    QPointer<QWidget> guard(context);
    BookEditorProvider* b = &book;
    b->saving().flushPendingSaves().then(qApp, [done, guard, b, deps](QFuture<void> flushed) {
        try {
            flushed.waitForFinished();
        } catch (...) {
            // Shown by the book; the archive is built from memory.
        }
        if (!guard)
            return done->finish();
        const AppLocalizations& t = uiTexts(guard);
        const std::optional<QString> chosen =
            deps.dialogs->saveFile(guard, t.exportZipSaveTitle(), QStringLiteral("zip"), b->versions().archiveFileName());
        if (!chosen || !guard)
            return done->finish();
        // Written picture by picture into the file, never whole in memory.
        const QString target = withExportExtension(*chosen, QStringLiteral("zip"));
        // Shared between the dialog and the writer, so it stays valid for whichever of them lasts
        // longer.
        auto progress = std::make_shared<ArchiveProgress>();
        QPointer<ArchiveProgressDialog> dialog = new ArchiveProgressDialog(t.exportZipProgress(), progress, guard);
        QFuture<void> writing = b->versions().writeBookArchiveFile(target, progress);
        writing.then(qApp, [done, guard, dialog, target](QFuture<void> written) {
            // Deletes the dialog directly and before any message. If it has already gone with its
            // window, the pointer is null and the delete does nothing.
            delete dialog.data();
            if (!guard)
                return done->finish();
            // Waiting on the finished future rethrows how the writing ended. Cancelled is caught
            // before the general case, so that a stop by the user appears as information and not
            // as an error.
            try {
                written.waitForFinished();
                showSnack(guard, uiTexts(guard).exportZipSaved(target), SnackKind::info);
            } catch (const Cancelled&) {
                showSnack(guard, uiTexts(guard).exportZipCancelled(), SnackKind::info);
            } catch (...) {
                showSnack(guard, uiTexts(guard).exportFailed(errorSnackText(std::current_exception())),
                          SnackKind::error);
            }
            done->finish();
        });
    });
    return done->future();
}

// Needs the window, the preview and the dialogs, and ends at once if one is missing. It writes no
// file itself: the options and a suggested file name go to the preview.
QFuture<void> exportSceneList(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    if (!context || !deps.pdfPreview || !deps.dialogs)
        return QtFuture::makeReadyFuture();
    ExportFlowDone done = startExportFlow();
    QPointer<QWidget> guard(context);
    BookEditorProvider* b = &book;
    // Answered once the options dialog closed; a dialog gone with its window
    // drops the promise, which ends the flow as cancelled.
    onAnswered(deps.dialogs->sceneListOptions(context), qApp,
                 [done, guard, b, deps](std::optional<SceneListOptions> options) {
        // A dismissed options dialog and a closed window both skip the preview, yet the promise is
        // finished below in either case.
        if (options && guard) {
            SceneListPdfRequest request;
            request.title = uiTexts(guard).exportSceneListTitle();
            request.fileName = sceneListFileBase(b->project().title);
            request.options = *options;
            // Follows the language of the book, whereas the title above comes from the interface
            // texts; the two can differ.
            request.german = b->details().bookLanguage() == BookLanguage::de;
            deps.pdfPreview->openSceneListPdf(guard, *b, request);
        }
        done->finish();
    });
    return done->future();
}

// Shows the sheet and starts the flow of the tapped card. The returned future ends with that flow,
// or at once when the sheet is closed without a choice.
QFuture<void> openExport(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    if (!context)
        return QtFuture::makeReadyFuture();
    ExportFlowDone done = startExportFlow();
    QPointer<QWidget> guard(context);
    BookEditorProvider* b = &book;
    // The available options are worked out once, when the sheet opens; a role or setting changed
    // while it is open doesn't alter the cards.
    auto* sheet = new ExportSheet(exportHubOptions(uiTexts(context), exportOptionState(deps, book)), context);
    QObject::connect(sheet, &QDialog::finished, qApp, [done, guard, b, deps, sheet](int) {
        const QString key = sheet->chosenKey();
        // An empty key means the sheet was closed without a card.
        if (key.isEmpty() || !guard)
            return done->finish();
        // Ties the end of the chosen flow to the promise of this one. The continuation takes the
        // future itself, so it also runs when the flow failed, and the caller isn't left waiting.
        const auto chain = [done](QFuture<void> flow) {
            flow.then(qApp, [done](QFuture<void>) { done->finish(); });
        };
        if (key == QLatin1String("pdf"))
            chain(openPdf(guard, *b, deps));
        else if (key == QLatin1String("epub"))
            chain(exportEpub(guard, *b, deps));
        else if (key == QLatin1String("audiobook"))
            chain(exportAudiobook(guard, *b, deps));
        else if (key == QLatin1String("film") || key == QLatin1String("print")) {
            // Film and print have no flow function of their own, so the consent is asked here; the
            // PDF and e-book flows ask for it themselves. The host is tested again for print, as
            // its offer may have changed since the sheet was built.
            ensureExportConsent(guard, deps.settings).then(qApp, [done, guard, b, deps, key](bool given) {
                if (given && guard) {
                    if (key == QLatin1String("film") && deps.host) {
                        // Only the film asks about missing files here; a print order goes to the
                        // host straight after the consent.
                        confirmMissingFiles(guard, *b, {}).then(qApp, [done, guard, b, deps](bool goOn) {
                            if (goOn && guard)
                                deps.host->runFilmExport(guard, *b, filmSecondsPerPage(b->project()));
                            done->finish();
                        });
                        // Leaves the promise to the answer above. Falling through would finish it
                        // while the question about missing files is still open.
                        return;
                    } else if (key == QLatin1String("print") && deps.host && deps.host->offersPrintOrder())
                        deps.host->orderPrintedBook(guard, *b);
                }
                done->finish();
            });
        } else {
            // A key that matches no flow starts nothing, but the promise still has to end.
            done->finish();
        }
    });
    sheet->open();
    return done->future();
}

} // namespace exporthub
