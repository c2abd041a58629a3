#include "screens/book_jobs/book_translation.h"

#include "data/project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_versions_controller.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

const QList<TranslationTarget>& translationTargets()
{
    static const QList<TranslationTarget> targets = {
        {QStringLiteral("de"), QStringLiteral("Deutsch")},   {QStringLiteral("en"), QStringLiteral("English")},
        {std::nullopt, QStringLiteral("Français")},          {std::nullopt, QStringLiteral("Español")},
        {std::nullopt, QStringLiteral("Italiano")},          {std::nullopt, QStringLiteral("Nederlands")},
        {std::nullopt, QStringLiteral("Português")},         {std::nullopt, QStringLiteral("Polski")},
        {std::nullopt, QStringLiteral("Türkçe")},
    };
    return targets;
}

QFuture<std::optional<TranslationTarget>> pickTranslationTarget(QWidget* context)
{
    const AppLocalizations& t = uiTexts(context);
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("translationTargetDialog"));
    dialog->setWindowTitle(t.bookFrameSheetTranslate());
    auto* layout = new QVBoxLayout(dialog);
    addJobDialogHeading(layout, QStringLiteral("🌐  ") + t.bookFrameSheetTranslate(), dialog);
    layout->addWidget(new QLabel(t.bookJobsTargetLanguage(), dialog));
    auto* box = new QComboBox(dialog);
    box->setObjectName(QStringLiteral("targetLanguage"));
    for (const TranslationTarget& target : translationTargets())
        box->addItem(target.name);
    layout->addWidget(box);
    addJobDialogButtons(layout, t.bookFrameSheetTranslate(), dialog);
    dialog->setMinimumWidth(360);
    return openJobChoice<TranslationTarget>(dialog, [box] { return translationTargets().value(box->currentIndex()); });
}

namespace {

/// One text through the service; a blank text comes back as it is, unasked.
QFuture<QString> translatedText(const BookTranslationServices& s, const TranslationTarget& target, const QString& text,
                                bool markup = false)
{
    if (text.trimmed().isEmpty())
        return QtFuture::makeReadyFuture(text);
    return s.host->translate(markup, target.name, text);
}

/// The copy goes through an archive file in a folder of its own that is
/// gone afterwards, written and then read picture by picture, so a big book
/// is never held whole in memory. The dialog's status shows how far each
/// half got, and its "Abbrechen" stops either half (nothing is left behind).
/// Writing needs the book; when it goes meanwhile, the copy is dropped.
FutureTask<Project> copyThroughArchiveFile(QPointer<BookEditorProvider> book, std::shared_ptr<BookTranslationHost> host,
                                           QPointer<BookJobProgressDialog> dialog)
{
    QTemporaryDir staging;
    if (!staging.isValid())
        throw RepositoryException(QStringLiteral("Für die Kopie ließ sich kein Arbeitsordner anlegen: %1")
                                      .arg(staging.errorString()));
    const QString path = staging.filePath(QStringLiteral("kopie.zip"));
    const QString status = dialog ? dialog->status() : QString();
    auto writing = std::make_shared<ArchiveProgress>();
    auto reading = std::make_shared<ArchiveProgress>();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog)
            return;
        const bool cancel = dialog->cancelRequested();
        writing->cancelRequested = cancel;
        reading->cancelRequested = cancel;
        // Writing is the first half of the way, reading the second.
        dialog->setStatus(status + jobProgressSuffix(writing->permille() + reading->permille(), 2000));
    });
    poll.start(100);
    // Each step's future is named before it is awaited: no temporary that
    // owns something (a lambda, a shared pointer) lives across a suspension.
    const QFuture<void> written = book->versions().writeBookArchiveFile(path, writing);
    co_await awaitFuture(book, written);
    const QFuture<Project> imported = host->importArchiveFile(path, reading);
    co_return co_await awaitFuture(QCoreApplication::instance(), imported);
}

/// The job itself. Once the copy exists it no longer needs the open book
/// nor its view: the copy is finished (and the shelf refreshed) even when
/// the editor closes meanwhile; only the messages then have nowhere to go.
FutureTask<void> translateCopyJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookTranslationServices s)
{
    const AppLocalizations& t = uiTexts(view);
    // An answer that is there at once goes on at once.
    const QFuture<std::optional<TranslationTarget>> picked = s.host->pickTarget(view);
    std::optional<TranslationTarget> target;
    if (picked.isFinished())
        target = picked.result();
    else
        target = co_await awaitFuture(view, picked);
    if (!target || !view)
        co_return;
    ConfirmOptions options;
    options.confirmLabel = t.bookFrameSheetTranslate();
    options.destructive = false;
    if (!co_await askJobConfirm(s.confirm, view, t.translateConfirm(target->name), t.bookFrameSheetTranslate(), options)
        || !view || !book)
        co_return;

    QObject* const app = QCoreApplication::instance();
    ProjectRepository* repo = s.repository;
    JobProgress progress;
    bool imported = false;
    Project copy;
    std::exception_ptr error;
    try {
        co_await awaitFuture(book, book->saving().flushPendingSaves());
        // The editor (and with it the book state) may have gone meanwhile.
        if (!view || !book)
            co_return;
        progress.open(t.bookFrameSheetTranslate(), t.bookJobsTranslateBookData(), view);
        const QFuture<Project> copied = copyThroughArchiveFile(book, s.host, progress.dialog());
        copy = co_await awaitFuture(app, copied);
        imported = true;
        const QString copyId = copy.id;
        const QFuture<std::vector<Scene>> loaded = s.executor->run([repo, copyId] { return repo->loadScenes(copyId); });
        std::vector<Scene> scenes = co_await awaitFuture(app, loaded);
        const int count = static_cast<int>(scenes.size());
        for (int i = 0; i < count && !progress.cancelRequested(); ++i) {
            progress.setStatus(t.bookJobsTranslatePage(i + 1, count));
            Scene scene = scenes[static_cast<std::size_t>(i)];
            scene.sceneText = co_await awaitFuture(app, translatedText(s, *target, scene.sceneText, true));
            scene.title = co_await awaitFuture(app, translatedText(s, *target, scene.title));
            if (scene.containsText)
                scene.textContent = co_await awaitFuture(app, translatedText(s, *target, scene.textContent));
            const QFuture<void> saved = s.executor->run([repo, scene] { repo->updateScene(scene); });
            co_await awaitFuture(app, saved);
        }
        if (!progress.cancelRequested()) {
            progress.setStatus(t.bookJobsTranslateBookData());
            const QString title = co_await awaitFuture(app, translatedText(s, *target, copy.title));
            copy.subtitle = co_await awaitFuture(app, translatedText(s, *target, copy.subtitle));
            copy.backCoverText = co_await awaitFuture(app, translatedText(s, *target, copy.backCoverText));
            copy.dedicationText = co_await awaitFuture(app, translatedText(s, *target, copy.dedicationText));
            copy.authorBio = co_await awaitFuture(app, translatedText(s, *target, copy.authorBio, true));
            copy.title = t.translateTitleSuffix(title, target->name);
            if (target->code)
                copy.language = *target->code;
            const QFuture<Project> stored = s.executor->run([repo, copy] { return repo->updateProject(copy); });
            copy = co_await awaitFuture(app, stored);
        }
        co_await awaitFuture(app, s.host->refreshShelf());
    } catch (...) {
        error = std::current_exception();
    }
    if (error && imported) {
        // The copy stays on the shelf in the state it reached.
        try {
            co_await awaitFuture(app, s.host->refreshShelf());
        } catch (...) {
        }
    }
    progress.finish();
    if (!view)
        co_return;
    if (error)
        showSnack(view, errorSnackText(error), SnackKind::error);
    else
        showSnack(view, t.translateDone(copy.title), SnackKind::success);
}

} // namespace

QFuture<void> translateBookAsCopy(QWidget* context, BookEditorProvider& book, const BookTranslationServices& s)
{
    return translateCopyJob(context, &book, s);
}
