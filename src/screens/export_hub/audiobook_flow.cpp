/*
 * Exports the narration of a book into a folder the user picks. exportAudiobook gathers the
 * recordings, has missing files confirmed and hands over to writeAudiobook, which asks for the
 * folder, starts the export service and shows a busy dialog until the service's future ends. One
 * shared promise runs through these steps and each way out has to finish it, because the caller
 * waits on its future. The window is held in a QPointer and tested again after each wait, since it
 * may be closed in the meantime.
 */
#include "screens/export_hub/audiobook_flow.h"
#include "services/pdf/export_inventory.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/export_hub/export_dialogs.h"
#include "services/audiobook/audiobook_export_service.h"
#include "utils/user_error.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// The result dialog: its message and "Ordner öffnen", optionally "Abspielen", and "OK".
void showAudiobookResult(QWidget* context, const QString& title, const QString& message, const QString& folder,
                         const std::optional<QString>& joined, std::shared_ptr<ExportHubDialogs> dialogs)
{
    // The dialog is opened without blocking and deletes itself on closing, so its handlers own
    // copies of the paths and of the dialogs object.
    const AppLocalizations& t = uiTexts(context);
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("audiobookResult"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(title, dialog));
    auto* text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("audiobookMessage"));
    // Plain text keeps a title or path containing "<" or "&" from being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto add = [&](const QString& label, const char* name, std::function<void()> run) {
        auto* button = new QPushButton(label, dialog);
        button->setObjectName(QString::fromLatin1(name));
        // The action runs before the dialog closes. "OK" passes an empty function, so its button
        // does nothing but close.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, run] {
            if (run)
                run();
            dialog->accept();
        });
        buttons->addWidget(button);
        return button;
    };
    add(t.audiobookOpenFolder(), "audiobookOpenFolder", [dialogs, folder] { dialogs->openPath(folder); });
    if (joined)
        add(QStringLiteral("▶ ") + t.audiobookPlay(), "audiobookPlay", [dialogs, file = *joined] {
            dialogs->openPath(file);
        });
    add(QStringLiteral("OK"), "audiobookOk", {})->setDefault(true);
    layout->addLayout(buttons);
    dialog->open();
}

// Status line for one step of the service. The counts are used for reading only; joining and
// encoding ignore them.
QString audiobookStepText(const AppLocalizations& t, AudiobookStep step, int done, int total)
{
    switch (step) {
    case AudiobookStep::read: return t.audiobookReading(done, total);
    case AudiobookStep::join: return t.audiobookJoining();
    case AudiobookStep::encode: return t.audiobookEncoding();
    }
    // Reached only with a value outside the enumerators; the status line is then empty.
    return {};
}

} // namespace

// Looks each listed scene up again by its id and reads the hidden flag and file name from that
// copy. Scenes that are no longer found, are hidden or have no file on disk are skipped without a
// message, so the list can be shorter than the scene list or empty. Two scenes naming the same
// file add it twice.
QStringList audiobookRecordings(const BookEditorProvider& book)
{
    QStringList out;
    for (const Scene& listed : book.scenes()) {
        const std::optional<Scene> scene = book.sceneById(listed.id);
        if (!scene || scene->hidden)
            continue;
        const std::optional<QString> path = book.fileForName(scene->audioFile);
        if (path && QFileInfo(*path).isFile())
            out << *path;
    }
    return out;
}

// Divides by 1024 × 1024, so 3670016 bytes give "3.5". QString::number ignores the locale, which
// keeps the point in a German interface too.
QString audiobookMegabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

namespace exporthub {

namespace {

/// The folder choice and the writing, once the author agreed.
void writeAudiobook(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps, const QStringList& recordings,
                    const std::shared_ptr<QPromise<void>>& done);

} // namespace

// Ends at once, with a finished future, when there is no window, no audiobook service or no
// recording; only the last case tells the user.
QFuture<void> exportAudiobook(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps)
{
    if (!context || !deps.audiobook)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = uiTexts(context);
    const QStringList recordings = audiobookRecordings(book);
    if (recordings.isEmpty()) {
        showSnack(context, t.audiobookNoRecordings(), SnackKind::error);
        return QtFuture::makeReadyFuture();
    }
    QPointer<QWidget> guard(context);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // A scene whose recording is gone is left out of the audiobook: named
    // first, and the author decides whether to go on.
    BookEditorProvider* b = &book;
    QFuture<bool> asked = confirmMissingFiles(context, book, ExportFileNeeds{false, true});
    // With nothing missing the answer is already there, and the folder choice follows within this
    // same call. Otherwise the question is still open and the flow goes on from its answer.
    if (asked.isFinished() && asked.result()) {
        writeAudiobook(context, book, deps, recordings, done); // nothing missing: straight on
        return done->future();
    }
    asked.then(qApp, [done, guard, b, deps, recordings](bool goOn) {
        // The window is tested along with the answer, as it may have gone while the question stood
        // open.
        if (!goOn || !guard)
            return done->finish();
        writeAudiobook(guard, *b, deps, recordings, done);
    });
    return done->future();
}

namespace {

void writeAudiobook(QWidget* context, BookEditorProvider& book, const ExportHubDeps& deps, const QStringList& recordings,
                    const std::shared_ptr<QPromise<void>>& done)
{
    const AppLocalizations& t = uiTexts(context);
    QPointer<QWidget> guard(context);
    const QString title = book.project().title;
    // The choice comes back as a plain value, so this call waits for the user. The window can
    // vanish during that time, hence the second test of the guard.
    const std::optional<QString> chosen =
        deps.dialogs->chooseFolder(context, t.audiobookFolderTitle());
    if (!chosen || !guard)
        return done->finish();
    // The files go into a subfolder named after the book, not straight into the chosen folder.
    const QString folder = QDir(*chosen).filePath(audiobookFolderName(title));

    QPointer<ExportBusyDialog> progress = new ExportBusyDialog(t.audiobookStarting(), context);
    progress->setObjectName(QStringLiteral("audiobookProgress"));
    progress->open();
    // The service reports from its worker; the status line changes on the UI thread.
    auto onStep = [progress](AudiobookStep step, int n, int total) {
        // Queued calls may still arrive after the dialog has closed and deleted itself; the
        // QPointer is then null and the late step is dropped.
        QMetaObject::invokeMethod(qApp, [progress, step, n, total] {
            if (progress)
                progress->setStatus(audiobookStepText(uiTexts(progress), step, n, total));
        }, Qt::QueuedConnection);
    };
    QFuture<AudiobookExportResult> running;
    // An exception thrown before the service returns a future is turned into a failed future, so
    // the continuation below closes the dialog and reports it like a later failure.
    try {
        running = deps.audiobook->exportBook(title, book.project().author, onStep, folder, recordings);
    } catch (...) {
        running = QtFuture::makeExceptionalFuture<AudiobookExportResult>(std::current_exception());
    }
    // Takes the future and not its result, so that it also runs after a failure; result() then
    // rethrows inside the try block.
    running.then(qApp, [done, guard, progress, dialogs = deps.dialogs](QFuture<AudiobookExportResult> finished) {
        // Closed once, here, whichever way the export ended.
        if (progress)
            progress->finishByFlow();
        if (!guard)
            return done->finish();
        const AppLocalizations& t = uiTexts(guard);
        try {
            const AudiobookExportResult result = finished.result();
            // Without a joined file the recordings were only copied, so the message names their
            // number and folder and "Abspielen" is left out.
            if (!result.joinedFile) {
                showAudiobookResult(guard, t.audiobookCopiedTitle(),
                                    t.audiobookCopiedText(result.recordings, result.folder), result.folder,
                                    std::nullopt, dialogs);
            } else {
                const QFileInfo joined(*result.joinedFile);
                // The reported file is checked on disk before success is announced. The error
                // thrown here lands in the catch below and appears as a failure message.
                if (!joined.isFile())
                    throw UserError(uiTexts(nullptr).exportHubAudiobookFileMissing() + joined.fileName());
                showAudiobookResult(guard, t.audiobookJoinedTitle(),
                                    t.audiobookJoinedText(result.recordings, joined.fileName(),
                                                          audiobookMegabytes(joined.size()), *result.joinedFile),
                                    result.folder, result.joinedFile, dialogs);
            }
        } catch (...) {
            showSnack(guard, t.audiobookFailed(errorSnackText(std::current_exception())), SnackKind::error);
        }
        // The result dialog may still be open at this point: the flow counts as done once the
        // result is shown, not once it is dismissed.
        done->finish();
    });
}

} // namespace

} // namespace exporthub
