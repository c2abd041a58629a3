/*
 * Writes the wizard's result to the repository, either as a new book or over an existing one, and
 * opens the wizard in a modal. createBook() and applyToProject() read the widgets on the UI thread
 * and queue the writes on the RepositoryExecutor; while the wizard is open, both paths end in
 * afterWrites(), which links the subjects and then calls finishWith() or failWrite(). m_creating
 * marks a write in progress and blocks a second one. The write chain holds the wizard through a
 * QPointer, so it runs on when the wizard is closed.
 */
#include "screens/wizard/new_book_wizard.h"
#include "screens/wizard/wizard_subjects_page.h"

#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/author_list_provider.h"
#include "providers/project_list_provider.h"
#include "providers/repository_call.h"
#include "services/wizard/wizard_ai.h"
#include "utils/async.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QString wizardWriteFailed() { return uiTexts(nullptr).wizardWriteFailed(); }

} // namespace

// Ends a failed write and leaves the wizard open. Clearing m_creating lets the guards in
// createBook(), applyToProject() and replaceBook() pass again, so the user can retry.
void NewBookWizardScreen::failWrite(std::exception_ptr error)
{
    m_creating = false;
    m_busyText.reset();
    refresh();
    showSnack(this, uiTexts(this).sceneEditorError(errorSnackText(error)), SnackKind::error,
              std::chrono::milliseconds(8000));
}

// Announces the book, then closes the surrounding modal with its id, which reaches the closing
// callback in showNewBookWizard(). Outside a modal only the signal goes out. m_creating stays set,
// so no second write can start from a finished wizard.
void NewBookWizardScreen::finishWith(const QString& bookId)
{
    m_busyText.reset();
    emit bookReady(bookId);
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish(bookId);
}

// Follows the queued writes without blocking, links the subjects if linkAfter is set, then
// finishes. A failure in either stage goes to failWrite() and ends the chain there.
void NewBookWizardScreen::afterWrites(const QString& bookId, QFuture<void> writes, bool linkAfter)
{
    // The writes go on when the wizard closes meanwhile (they are queued on
    // the repository's worker); only the view updates are bound to it.
    QPointer<NewBookWizardScreen> self(this);
    ProjectRepository* repository = m_deps.repository;
    RepositoryExecutor* executor = m_deps.executor;
    // The context is the application object, not the wizard, so the continuation runs on the main
    // thread even after the wizard is destroyed. It takes the future itself because Qt skips a
    // continuation without that parameter when the future holds an exception.
    writes.then(QCoreApplication::instance(), [self, repository, executor, bookId, linkAfter](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block; it is called to
            // rethrow an exception stored by the worker.
            done.waitForFinished();
        } catch (...) {
            if (self)
                self->failWrite(std::current_exception());
            return;
        }
        if (!linkAfter) {
            if (self)
                self->finishWith(bookId);
            return;
        }
        if (self) {
            self->m_busyText = uiTexts(self).wizardBusyLinkingSubjects();
            self->refresh();
        }
        // Started only once the earlier writes have succeeded, since linking gets just the book id
        // and has to work from what is stored.
        QFuture<void> linking = runRepositoryCall(
            *executor, [repository, bookId] { wizardwriter::autoLinkSubjects(*repository, bookId); },
            wizardWriteFailed());
        linking.then(QCoreApplication::instance(), [self, bookId](QFuture<void> linked) {
            try {
                linked.waitForFinished();
            } catch (...) {
                if (self)
                    self->failWrite(std::current_exception());
                return;
            }
            if (self)
                self->finishWith(bookId);
        });
    });
}

// Copies the fields into a NewProject, creates the book, then stores places and objects and links
// the subjects. The later steps need the id of the new book, so they are queued from the
// continuation of the creation.
void NewBookWizardScreen::createBook()
{
    if (m_creating || !m_deps.repository || !m_deps.executor)
        return;
    const AppLocalizations& l = uiTexts(this);
    m_creating = true;
    m_busyText = l.wizardBusyCreating();
    refresh();

    NewProject args;
    args.title = m_title->text().trimmed();
    args.author = m_author->text().trimmed();
    args.summary = m_summary->toPlainText().trimmed();
    args.setting = m_setting->text().trimmed();
    args.stylePrompt = m_style->toPlainText().trimmed();
    args.sourceStory = m_story->toPlainText().trimmed();
    for (const SceneDraft& d : collectDrafts())
        args.drafts.push_back(d);
    for (const CharacterDraft& draft : m_subjects->characterDrafts())
        args.characters.push_back(draft);
    // Text that does not parse as a number leaves the default of NewProject in place; the two word
    // limits work the same way.
    if (const auto v = wizard::parseNumber(m_maxPages->text()))
        args.maxPages = *v;
    if (const auto v = wizard::parseNumber(m_minWords->text()))
        args.minWords = *v;
    if (const auto v = wizard::parseNumber(m_maxWords->text()))
        args.maxWords = *v;
    args.colorMode = m_colorMode;
    args.imageAspect = m_imageAspect;
    args.bookFormat = m_bookFormat;
    args.font = m_font;
    args.language = m_language;

    const QList<std::pair<QString, QString>> places = m_subjects->entityPairs(WizardSubjectsPage::EntityList::places);
    const QList<std::pair<QString, QString>> objects = m_subjects->entityPairs(WizardSubjectsPage::EntityList::objects);
    // Storing is skipped unless some pair has a non-blank first part. With places ("  ", "old")
    // and objects ("Sword", "") the first pair leaves anyEntity false and the second sets it.
    bool anyEntity = false;
    for (const auto& list : {places, objects}) {
        for (const auto& entry : list)
            anyEntity = anyEntity || !entry.first.trimmed().isEmpty();
    }

    ProjectRepository* repository = m_deps.repository;
    RepositoryExecutor* executor = m_deps.executor;
    // The project list provider creates the book if there is one, otherwise the repository does so
    // on the executor. args is captured by value because the call may run after createBook() has
    // returned.
    QFuture<Project> created =
        m_deps.projectList
            ? m_deps.projectList->createProject(args)
            : runRepositoryCall(
                  *executor, [repository, args] { return repository->createProject(args); }, wizardWriteFailed());
    QPointer<NewBookWizardScreen> self(this);
    created.then(QCoreApplication::instance(),
                 [self, repository, executor, places, objects, anyEntity](QFuture<Project> done) {
                     Project project;
                     try {
                         // result() rethrows a failed creation. Without a project there is no id,
                         // so neither storing nor linking is tried.
                         project = done.result();
                     } catch (...) {
                         if (self)
                             self->failWrite(std::current_exception());
                         return;
                     }
                     const QString bookId = project.id;
                     // The ready future stays in place when there is nothing to store, so
                     // afterWrites() can treat both cases alike.
                     QFuture<void> stored = QtFuture::makeReadyFuture();
                     if (anyEntity) {
                         if (self) {
                             self->m_busyText = uiTexts(self).wizardBusySavingSubjects();
                             self->refresh();
                         }
                         stored = runRepositoryCall(
                             *executor,
                             [repository, bookId, places, objects] {
                                 wizardwriter::storeEntities(*repository, bookId, places, objects);
                             },
                             wizardWriteFailed());
                     }
                     // An open wizard follows the remaining steps through afterWrites(). Without
                     // one, only the linking is left to queue; it is submitted after the storing
                     // but not chained to it, so it relies on the executor keeping that order.
                     if (self)
                         self->afterWrites(bookId, stored, true);
                     else
                         runRepositoryCall(
                             *executor, [repository, bookId] { wizardwriter::autoLinkSubjects(*repository, bookId); },
                             wizardWriteFailed());
                 });
}

// Replaces the scenes of the existing book after a question that names their number. The count is
// loaded first, then the question is asked, and only a yes leads to replaceBook(), where
// m_creating is set.
void NewBookWizardScreen::applyToProject()
{
    if (m_creating || !m_existing || !m_deps.repository || !m_deps.executor)
        return;
    const AppLocalizations& l = uiTexts(this);
    const QList<SceneDraft> drafts = collectDrafts();
    if (drafts.isEmpty()) {
        // Replacing the scenes by nothing would empty the book.
        showSnack(this, l.wizardNoDraftText(), SnackKind::error);
        return;
    }
    ProjectRepository* repository = m_deps.repository;
    RepositoryExecutor* executor = m_deps.executor;
    const QString bookId = m_existing->project.id;
    QFuture<int> counting = runRepositoryCall(
        *executor, [repository, bookId] { return static_cast<int>(repository->loadScenes(bookId).size()); },
        wizardWriteFailed());
    // Tied to the wizard, unlike the write chain: nothing has been written yet, so the question
    // may lapse with the view.
    onFinished(counting, this, [this, drafts, repository, executor, bookId](QFuture<int> counted) {
        if (cancelledWithoutFailure(counted))
            return;
        int count = 0;
        try {
            count = counted.result();
        } catch (...) {
            failWrite(std::current_exception());
            return;
        }
        // Captures by value because askConfirm() answers through a callback, after this function
        // has returned. The drafts are those collected before the question, while replaceBook()
        // reads the book fields after it.
        const auto replace = [this, drafts, repository, executor, bookId] {
            replaceBook(drafts, repository, executor, bookId);
        };
        if (m_questions) {
            if (m_questions->confirmReplace(this, count))
                replace();
            return;
        }
        askConfirm(this, m_deps.prefs, uiTexts(this).wizardReplaceScenesMessage(count),
                   uiTexts(this).wizardReplaceScenesTitle(),
                   ConfirmOptions{uiTexts(this).wizardReplaceConfirm(), true, {}, nullptr}, this, [replace](bool yes) {
                       if (yes)
                           replace();
                   });
    });
}

void NewBookWizardScreen::replaceBook(const QList<SceneDraft>& drafts, ProjectRepository* repository,
                                      RepositoryExecutor* executor, const QString& bookId)
{
    // Asked again: a write may have begun while the question was open.
    if (m_creating)
        return;
    m_creating = true;
    refresh();
    WizardBookFields fields;
    fields.title = m_title->text().trimmed();
    fields.author = m_author->text().trimmed();
    fields.stylePrompt = m_style->toPlainText().trimmed();
    fields.summary = m_summary->toPlainText().trimmed();
    fields.setting = m_setting->text().trimmed();
    fields.sourceStory = m_story->toPlainText().trimmed();
    fields.language = m_language;
    fields.bookFormat = m_bookFormat;
    fields.imageAspect = m_imageAspect;
    // Copied so that the worker does not touch m_existing, a member of a wizard that may be gone
    // when the call runs.
    const Project existing = m_existing->project;
    // Both steps share one call, in this order: if updateBook() throws, replaceScenes() is not
    // reached and the error arrives in afterWrites().
    QFuture<void> written = runRepositoryCall(
        *executor,
        [repository, existing, fields, drafts] {
            wizardwriter::updateBook(*repository, existing, fields);
            wizardwriter::replaceScenes(*repository, existing.id, drafts);
        },
        wizardWriteFailed());
    afterWrites(bookId, written, true);
}

// ---------------------------------------------------------------- entry point

void showNewBookWizard(QWidget* window, NewBookWizardDeps deps, const std::optional<QString>& projectId,
                       const std::function<void(const QString& bookId)>& onBookReady)
{
    // The author records for the author menu, followed live while the wizard is open.
    std::unique_ptr<AuthorListProvider> authors;
    // An author list is made here only if the caller gave none; deps.authors then points to an
    // object this function has to keep alive.
    if (!deps.authors && deps.repository) {
        authors = std::make_unique<AuthorListProvider>(*deps.repository);
        deps.authors = authors.get();
    }
    // Read out before deps is moved into the screen.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new NewBookWizardScreen(std::move(deps), projectId);
    // The author list lives as long as the wizard and is let go once it closed.
    std::shared_ptr<AuthorListProvider> ownAuthors(std::move(authors));
    openModalScreen(
        window, screen, QStringLiteral("newBookWizard"), prefs, nullptr,
        [ownAuthors, onBookReady](const std::optional<QVariant>& result) {
            // Null when the caller supplied the author list, which is then not disposed here.
            if (ownAuthors)
                ownAuthors->dispose();
            // The value is the id passed on by finishWith(). Closing the wizard without a book id
            // does not call onBookReady.
            if (result && result->isValid() && !result->toString().isEmpty() && onBookReady)
                onBookReady(result->toString());
        },
        820, 860);
}
