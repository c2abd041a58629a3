/*
 * Asks the AI layer for the characters, places and elements of a story, offers the ones the book
 * lacks as ticked rows, and adds the chosen ones to the book. The dialog runs the request, filters
 * the answer, and rebuilds its body for each state: loading, error, nothing new, or the list.
 * Ticks live in a set of string keys rather than in the boxes, and confirming turns that set back
 * into suggestions. The opening function waits for the dialog to finish, then has the entries
 * created strictly one after another and reports the count in a snack bar.
 */
#include "screens/subject_detection/subject_detection_dialog.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "services/wizard/wizard_rules.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace subjectdetection {

// The set does not record the kind, so a place named like an existing character counts as known.
// Names compared with it have to be lower-cased too.
QSet<QString> existingNames(const BookEditorProvider& book)
{
    QSet<QString> names;
    for (const Character& c : book.characters())
        names.insert(c.name.trimmed().toLower());
    for (EntityKind kind : {EntityKind::place, EntityKind::element})
        for (const StoryEntity& e : book.subjects().entitiesOf(kind))
            names.insert(e.name.trimmed().toLower());
    return names;
}

ExtractedSubjects newSubjects(const ExtractedSubjects& found, const QSet<QString>& existingLower)
{
    // The wizard's filter is the same rule over one flat list; its kinds put
    // the suggestions back into their groups, order kept.
    ExtractedSubjects out;
    for (const WizardSuggestion& s : wizard::newSuggestions(found, existingLower)) {
        const SubjectSuggestion item{s.name, s.description};
        // There is no default branch: a kind without a case of its own would be dropped here
        // without notice.
        switch (s.kind) {
        case WizardSubjectKind::character:
            out.characters.push_back(item);
            break;
        case WizardSubjectKind::place:
            out.places.push_back(item);
            break;
        case WizardSubjectKind::element:
            out.elements.push_back(item);
            break;
        }
    }
    return out;
}

// The kind word keeps equal names of different kinds apart: "character:Luna" and "place:Luna" are
// ticked separately. The name is neither trimmed nor lower-cased, so each side has to build its
// key from the same received text.
QString selectionKey(const QString& kindWord, const QString& name)
{
    return kindWord + QLatin1Char(':') + name;
}

namespace {

// Ties a kind word to the list it stands for, so that making keys and looking them up walk the
// same groups with the same words.
struct DetectedGroup {
    const char* kindWord;
    QList<SubjectSuggestion> ExtractedSubjects::*list;
};
constexpr DetectedGroup kDetectedGroups[] = {{"character", &ExtractedSubjects::characters},
                                             {"place", &ExtractedSubjects::places},
                                             {"element", &ExtractedSubjects::elements}};

} // namespace

QSet<QString> allKeys(const ExtractedSubjects& subjects)
{
    QSet<QString> keys;
    for (const DetectedGroup& g : kDetectedGroups)
        for (const SubjectSuggestion& s : subjects.*(g.list))
            keys.insert(selectionKey(QString::fromLatin1(g.kindWord), s.name));
    return keys;
}

// Two suggestions of one kind with equal names share a key, so either both are taken or neither
// is.
ExtractedSubjects chosen(const ExtractedSubjects& subjects, const QSet<QString>& selection)
{
    ExtractedSubjects out;
    for (const DetectedGroup& g : kDetectedGroups)
        for (const SubjectSuggestion& s : subjects.*(g.list))
            if (selection.contains(selectionKey(QString::fromLatin1(g.kindWord), s.name)))
                (out.*(g.list)).push_back(s);
    return out;
}

namespace {

/// One entry to create: a character (no kind) or an entity of the kind.
struct PendingSubject {
    std::optional<EntityKind> kind;
    SubjectSuggestion suggestion;
};

// Creates the entry at index `done` and calls itself with the next index once that has finished.
// `done` is therefore both the position in the list and the number created so far. The shared
// pointers carried from step to step keep the book, the list and the promise alive until the chain
// ends.
void createNextSubject(std::shared_ptr<BookEditorProvider> book, std::shared_ptr<QList<PendingSubject>> pending,
                       int done, std::shared_ptr<QPromise<int>> promise)
{
    // Also the way out for an empty list, which answers 0 at once.
    if (done >= pending->size()) {
        promise->addResult(done);
        promise->finish();
        return;
    }
    const PendingSubject& next = pending->at(done);
    QFuture<void> step;
    // An exception thrown by the call itself becomes a failed future, so it reaches the same
    // handler as a failure that arrives later.
    try {
        if (next.kind) {
            step = book->subjects().addEntity(*next.kind, next.suggestion.description, next.suggestion.name);
        } else {
            CharacterDraft draft;
            draft.name = next.suggestion.name;
            draft.description = next.suggestion.description;
            draft.isProtagonist = false;
            step = book->subjects().addCharacter(draft);
        }
    } catch (...) {
        step = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    // Taking the future instead of its value makes the continuation run after a failure as well.
    // With qApp as context, it runs in the application's thread.
    step.then(qApp, [book, pending, done, promise](QFuture<void> finished) {
        try {
            // Does not block, since the future is already finished; it is called to rethrow a
            // stored exception.
            finished.waitForFinished();
        } catch (...) {
            // Ends the chain without undoing anything. If the second of three entries fails,
            // `done` is 1: the first stays in the book and the third is never tried.
            promise->setException(std::make_exception_ptr(
                CreationStopped(errorSnackText(std::current_exception()), done)));
            promise->finish();
            return;
        }
        createNextSubject(book, pending, done + 1, promise);
    });
}

} // namespace

QFuture<int> createSubjects(BookEditorProvider& book, const ExtractedSubjects& subjects)
{
    // The suggestions are copied into a list of their own, so the caller's may go away while the
    // creation is still running.
    auto pending = std::make_shared<QList<PendingSubject>>();
    for (const SubjectSuggestion& s : subjects.characters)
        pending->push_back({std::nullopt, s});
    for (const SubjectSuggestion& s : subjects.places)
        pending->push_back({EntityKind::place, s});
    for (const SubjectSuggestion& s : subjects.elements)
        pending->push_back({EntityKind::element, s});
    auto promise = std::make_shared<QPromise<int>>();
    QFuture<int> future = promise->future();
    // The promise has to be started before the chain, because the first call may already finish
    // it. The book must be owned by a shared_ptr, or shared_from_this() throws.
    promise->start();
    createNextSubject(book.shared_from_this(), pending, 0, promise);
    return future;
}

} // namespace subjectdetection

SubjectDetectionDialog::SubjectDetectionDialog(const SubjectDetectionEnv& env, const QString& story,
                                               QSet<QString> existingNames, BookLanguage language, QWidget* parent)
    : QDialog(parent)
    , m_env(env)
    , m_story(story)
    , m_existing(std::move(existingNames))
    , m_language(language)
{
    setObjectName(QStringLiteral("subjectDetectionDialog"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setWindowTitle(l.detectSubjTitle());
    auto* column = new QVBoxLayout(this);
    column->addWidget(dialogHeading(l.detectSubjTitle(), this));
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // min(window − 80, 480) wide, always 460 high.
    applyDialogWidth(m_body, 480, parent ? parent->window() : nullptr, 460);
    column->addWidget(m_body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_cancel->setObjectName(QStringLiteral("detectCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_create = new QPushButton(this);
    m_create->setObjectName(QStringLiteral("detectCreate"));
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this] { confirm(); });
    buttons->addWidget(m_create);
    column->addLayout(buttons);
    // Comes last because it builds the first view, which needs the body layout and both buttons.
    run();
}

void SubjectDetectionDialog::run()
{
    // Set before the rebuild, so that a retry replaces the error with the progress view and
    // disables the create button.
    m_loading = true;
    m_error.reset();
    rebuild();
    // The answer carries this number. If a second run starts while the first is pending, the first
    // returns with 1, finds 2 and is dropped.
    const int id = ++m_runId;
    QPointer<SubjectDetectionDialog> self(this);
    QFuture<ExtractedSubjects> request;
    try {
        // Thrown inside the try block, so missing AI ends in the same error view, with its retry
        // button, as a failed request.
        if (!m_env.extract)
            throw UserError(uiTexts(this).detectSubjNoAi());
        request = m_env.extract(m_language, m_story);
    } catch (...) {
        request = QtFuture::makeExceptionalFuture<ExtractedSubjects>(std::current_exception());
    }
    // Hops through the event loop, so a ready answer never lands inside the constructor.
    request.then(qApp, [self, id](QFuture<ExtractedSubjects> done) {
        QMetaObject::invokeMethod(
            qApp,
            [self, id, done]() mutable {
                // The guarded pointer is null once the dialog has been destroyed, so it has to be
                // tested before the run number is read through it.
                if (!self || self->m_runId != id)
                    return;
                try {
                    // result() rethrows the request's failure, which the catch below turns into
                    // the message to show.
                    self->m_result = subjectdetection::newSubjects(done.result(), self->m_existing);
                    // Every new suggestion starts out ticked.
                    self->m_selection = subjectdetection::allKeys(*self->m_result);
                } catch (...) {
                    self->m_error = errorSnackText(std::current_exception());
                }
                self->m_loading = false;
                self->rebuild();
            },
            Qt::QueuedConnection);
    });
}

// Serves both a click on a box and a call from code. The set is updated first, then the boxes are
// brought in line with it.
void SubjectDetectionDialog::setSelected(const QString& key, bool on)
{
    if (on)
        m_selection.insert(key);
    else
        m_selection.remove(key);
    // Equal names share one key, so every box of that key follows.
    for (QCheckBox* box : findChildren<QCheckBox*>())
        if (box->property("selectionKey").toString() == key && box->isChecked() != on) {
            // Keeps the box's toggled signal from calling back into this method.
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    refreshCreate();
}

void SubjectDetectionDialog::confirm()
{
    if (!m_result) {
        reject();
        return;
    }
    // Has to be stored before accept(), since the handler of the finished signal reads the answer.
    m_answer = subjectdetection::chosen(*m_result, m_selection);
    accept();
}

void SubjectDetectionDialog::refreshCreate()
{
    // Counts keys, not rows. The button stays disabled while a request runs, without a result, and
    // when nothing is ticked.
    m_create->setText(uiTexts(this).subjectsCreateWithCount(m_selection.size()));
    m_create->setEnabled(!m_loading && m_result && !m_selection.isEmpty());
}

void SubjectDetectionDialog::rebuild()
{
    if (m_content) {
        // Out of the tree at once, so lookups never meet the former view.
        m_content->hide();
        m_content->setParent(nullptr);
        // Deletion is deferred because the retry button sits inside this content: its click leads
        // here, and deleting it directly would destroy the sender in the middle of its own signal.
        m_content->deleteLater();
    }
    m_content = buildContent();
    m_bodyLayout->addWidget(m_content);
    // The content is made after the buttons below it: Tab reads it first.
    tabAfter(m_content, {m_cancel, m_create});
    refreshCreate();
}

// The order of the checks decides which view wins: loading hides an earlier error, and an error
// comes before any result.
QWidget* SubjectDetectionDialog::buildContent()
{
    const AppLocalizations& l = uiTexts(this);
    auto* box = new QWidget(m_body);
    auto* layout = new QVBoxLayout(box);
    const auto centred = [box](const QString& text) {
        auto* label = new QLabel(text, box);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    if (m_loading) {
        layout->addStretch(1);
        auto* bar = new QProgressBar(box);
        // A range of 0 to 0 makes the bar a busy indicator, as the request reports no progress.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(200);
        layout->addWidget(bar, 0, Qt::AlignHCenter);
        QLabel* text = centred(l.detectSubjAnalysing());
        text->setObjectName(QStringLiteral("detectLoading"));
        layout->addWidget(text);
        layout->addStretch(1);
        return box;
    }
    if (m_error) {
        layout->addStretch(1);
        QLabel* icon = centred(QStringLiteral("⚠"));
        QFont f = icon->font();
        f = uifont::scaled(f, 2.2);
        icon->setFont(f);
        icon->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::error(this).name()));
        layout->addWidget(icon);
        QLabel* text = centred(*m_error);
        text->setObjectName(QStringLiteral("detectError"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
        auto* retry = new QPushButton(QStringLiteral("↻  ") + l.homeRetry(), box);
        retry->setObjectName(QStringLiteral("detectRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { run(); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        return box;
    }
    // Reached as well when the AI found subjects but the book already has all of them.
    if (!m_result || m_result->isEmpty()) {
        QLabel* text = centred(l.wizardNoNewSubjects());
        text->setObjectName(QStringLiteral("detectEmpty"));
        layout->addWidget(text, 1);
        return box;
    }
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent, because the scroll area takes ownership of it in setWidget().
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    // These kind words have to equal those in kDetectedGroups. With a different word, the boxes
    // would show as unticked and their keys would never match when the answer is put together.
    addGroup(rows, l.wizardGroupCharacters(), QStringLiteral("☺"), QStringLiteral("character"), m_result->characters);
    addGroup(rows, l.wizardGroupPlaces(), QStringLiteral("◉"), QStringLiteral("place"), m_result->places);
    addGroup(rows, l.wizardGroupObjects(), QStringLiteral("◆"), QStringLiteral("element"), m_result->elements);
    rows->addStretch(1);
    auto* scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    return box;
}

void SubjectDetectionDialog::addGroup(QVBoxLayout* layout, const QString& title, const QString& symbol,
                                      const QString& kindWord, const QList<SubjectSuggestion>& suggestions)
{
    if (suggestions.isEmpty())
        return;
    // The layout is already installed on the list widget, so this yields the parent for the
    // heading and rows.
    QWidget* parent = layout->parentWidget();
    auto* heading = new QLabel(symbol + QStringLiteral("  ") + title, parent);
    heading->setObjectName(QStringLiteral("detectGroup_") + kindWord);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
    for (const SubjectSuggestion& s : suggestions) {
        const QString key = subjectdetection::selectionKey(kindWord, s.name);
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(4, 0, 0, 2);
        column->setSpacing(0);
        auto* check = new QCheckBox(s.name, row);
        // setSelected() finds the boxes that belong to a key through this property.
        check->setProperty("selectionKey", key);
        // Set before the signal is connected, so building the rows does not run setSelected() for
        // each ticked box.
        check->setChecked(m_selection.contains(key));
        connect(check, &QCheckBox::toggled, this, [this, key](bool on) { setSelected(key, on); });
        column->addWidget(check);
        if (!s.description.isEmpty()) {
            auto* sub = new QLabel(s.description, row);
            sub->setWordWrap(true);
            sub->setContentsMargins(24, 0, 0, 0);
            sub->setStyleSheet(QStringLiteral("color:%1;").arg(uicolor::muted(this).name()));
            column->addWidget(sub);
        }
        layout->addWidget(row);
    }
}

void showSubjectDetectionDialog(QWidget* parent, BookEditorProvider& book, const SubjectDetectionEnv& env)
{
    if (!parent)
        return;
    auto* dialog = new SubjectDetectionDialog(env, book.project().sourceStory, subjectdetection::existingNames(book),
                                              book.details().bookLanguage(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> caller(parent);
    // Keeps the book alive while the dialog is open, even if its other owners let go of it.
    auto held = book.shared_from_this();
    // With `parent` as the context object, the connection ends with that widget, and nothing is
    // created after it is gone.
    QObject::connect(dialog, &QDialog::finished, parent, [caller, held, dialog](int code) {
        if (code != QDialog::Accepted || !caller)
            return;
        // A copy, because the dialog deletes itself on closing, while the creation may go on after
        // that.
        const ExtractedSubjects picked = dialog->answer();
        // If the caller disappears during the creation, the remaining entries are still made; just
        // the message is left out.
        subjectdetection::createSubjects(*held, picked).then(qApp, [caller](QFuture<int> done) {
            if (!caller)
                return;
            const AppLocalizations& l = uiTexts(caller);
            // result() rethrows a failure. CreationStopped is caught ahead of the general case
            // because it also knows how many entries were made, and its message stays for 8
            // seconds.
            try {
                showSnack(caller, l.subjectsEntriesCreated(done.result()));
            } catch (const subjectdetection::CreationStopped& stopped) {
                showSnack(caller, l.detectSubjCreateFailed(stopped.created(), stopped.userMessage()),
                          SnackKind::error, std::chrono::milliseconds(8000));
            } catch (...) {
                showSnack(caller, errorSnackText(std::current_exception()), SnackKind::error);
            }
        });
    });
    // open() shows the dialog modally and returns at once, so everything that follows has to
    // happen in the finished handler.
    dialog->open();
}

#include "moc_subject_detection_dialog.cpp"
