#include "screens/book_jobs/book_translation.h"

#include "data/project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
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

std::optional<TranslationTarget> pickTranslationTarget(QWidget* context)
{
    const AppLocalizations& t = uiTexts(context);
    QDialog dialog(context ? context->window() : nullptr);
    dialog.setObjectName(QStringLiteral("translationTargetDialog"));
    dialog.setWindowTitle(t.bookFrameSheetTranslate());
    auto* layout = new QVBoxLayout(&dialog);
    addJobDialogHeading(layout, QStringLiteral("🌐  ") + t.bookFrameSheetTranslate(), &dialog);
    layout->addWidget(new QLabel(t.bookJobsTargetLanguage(), &dialog));
    auto* box = new QComboBox(&dialog);
    box->setObjectName(QStringLiteral("targetLanguage"));
    for (const TranslationTarget& target : translationTargets())
        box->addItem(target.name);
    layout->addWidget(box);
    addJobDialogButtons(layout, t.bookFrameSheetTranslate(), &dialog);
    dialog.setMinimumWidth(360);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return translationTargets().value(box->currentIndex());
}

namespace {

/// One text through the service; a blank text comes back as it is, unasked.
QString translateJobText(const BookTranslationServices& s, const TranslationTarget& target, const QString& text,
                         bool markup = false)
{
    if (text.trimmed().isEmpty())
        return text;
    return waitForJobStep(s.translate(markup, target.name, text));
}

/// The copy goes through an archive file in a folder of its own that is
/// gone afterwards, written and then read picture by picture, so a big book
/// is never held whole in memory. The dialog's status shows how far each
/// half got, and its "Abbrechen" stops either half (nothing is left behind).
Project copyThroughArchiveFile(BookEditorProvider& book, const BookTranslationServices& s,
                               const QPointer<BookJobProgressDialog>& dialog)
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
    waitForJobStep(book.writeBookArchiveFile(path, writing));
    return waitForJobStep(s.importArchiveFile(path, reading));
}

} // namespace

void translateBookAsCopy(QWidget* context, BookEditorProvider& book, const BookTranslationServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    const std::optional<TranslationTarget> target = s.pickTarget ? s.pickTarget(context) : pickTranslationTarget(context);
    if (!target || !view)
        return;
    ConfirmOptions options;
    options.confirmLabel = t.bookFrameSheetTranslate();
    options.destructive = false;
    if (!s.confirm(context, t.translateConfirm(target->name), t.bookFrameSheetTranslate(), options) || !view)
        return;

    ProjectRepository* repo = s.repository;
    QPointer<BookJobProgressDialog> progress;
    bool imported = false;
    try {
        waitForJobStep(book.flushPendingSaves());
        // The editor (and with it the book state) may have gone meanwhile.
        if (!view)
            return;
        progress = new BookJobProgressDialog(t.bookFrameSheetTranslate(), t.bookJobsTranslateBookData(), view);
        Project copy = copyThroughArchiveFile(book, s, progress);
        imported = true;
        const QString copyId = copy.id;
        std::vector<Scene> scenes = waitForJobStep(s.executor->run([repo, copyId] { return repo->loadScenes(copyId); }));
        const int count = static_cast<int>(scenes.size());
        auto cancelled = [&progress] { return progress && progress->cancelRequested(); };
        for (int i = 0; i < count && !cancelled(); ++i) {
            if (progress)
                progress->setStatus(t.bookJobsTranslatePage(i + 1, count));
            Scene scene = scenes[static_cast<std::size_t>(i)];
            scene.sceneText = translateJobText(s, *target, scene.sceneText, true);
            scene.title = translateJobText(s, *target, scene.title);
            if (scene.containsText)
                scene.textContent = translateJobText(s, *target, scene.textContent);
            waitForJobStep(s.executor->run([repo, scene] { repo->updateScene(scene); }));
        }
        if (!cancelled()) {
            if (progress)
                progress->setStatus(t.bookJobsTranslateBookData());
            const QString title = translateJobText(s, *target, copy.title);
            copy.subtitle = translateJobText(s, *target, copy.subtitle);
            copy.backCoverText = translateJobText(s, *target, copy.backCoverText);
            copy.dedicationText = translateJobText(s, *target, copy.dedicationText);
            copy.authorBio = translateJobText(s, *target, copy.authorBio, true);
            copy.title = t.translateTitleSuffix(title, target->name);
            if (target->code)
                copy.language = *target->code;
            copy = waitForJobStep(s.executor->run([repo, copy] { return repo->updateProject(copy); }));
        }
        waitForJobStep(s.refreshShelf());
        if (progress)
            progress->finish();
        if (view)
            showSnack(view, t.translateDone(copy.title), SnackKind::success);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The copy stays on the shelf in the state it reached.
        if (imported && s.refreshShelf) {
            try {
                waitForJobStep(s.refreshShelf());
            } catch (...) {
            }
        }
        if (progress)
            progress->finish();
        if (view)
            showSnack(view, errorSnackText(error), SnackKind::error);
    }
}
