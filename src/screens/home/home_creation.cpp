// The ways a book comes onto the shelf: the new-book sheet, the wizard, an
// empty book, a demo book, the AI demo story and an archive import.

#include "screens/home/home_screen.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_service.h"
#include "utils/constants.h"
#include "widgets/archive_progress_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "utils/async.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QRandomGenerator>
#include <QSet>
#include <memory>

namespace {

// Built once on the first call and then returned by reference. generateAiRasko() indexes into the
// list without a check for emptiness, so at least one premise has to stay in it.
const QStringList& raskoPremises()
{
    static const QStringList premises{
        QStringLiteral("Rasko findet beim Buddeln im Garten einen geheimnisvollen alten Schatz."),
        QStringLiteral("Rasko hilft seinem Frauchen, ein verlorenes Hundehalsband in Kieselbrunn wiederzufinden."),
        QStringLiteral("Rasko will mit den großen Hunden am Mühlweiher um die Wette schwimmen."),
        QStringLiteral("Rasko verfolgt ein freches Eichhörnchen quer durch das herbstliche Kieselbrunn."),
        QStringLiteral("Rasko rettet eine kleine Ente, die sich am Mühlweiher verirrt hat."),
        QStringLiteral("Rasko möchte beim Almabtrieb im Tannenland unbedingt der mutigste Hund sein."),
        QStringLiteral("Rasko entdeckt im Schnee vor den Bergen eine Spur, die zu einem neuen Freund führt."),
    };
    return premises;
}

// Background for the story text: generateAiRasko() appends it to the chosen premise. It stays in
// German because that request asks for a story in BookLanguage::de.
const QString kRaskoHeroSheet = QStringLiteral(
    "Rasko ist ein kleiner Abenteuer-Rauhaardackel mit graubraunem, drahtigem Fell, hellen Pfoten, braunen Ohren und "
    "schwarzem Schwanz, aus Kieselbrunn im Tannenland. Er liebt Menschen und schleckt sie ab, bewundert große Hunde mit "
    "Schlappohren (Golden Retriever, Vizsla, Bayerischer Gebirgsschweißhund) und möchte selbst einmal so groß sein, "
    "buddelt gern nach Mäusen, jagt am Mühlweiher Enten, bellt nach Eichhörnchen und Katzen. Sein Herrchen fährt "
    "Stand-Up-Paddle am Mühlweiher, sein Frauchen bastelt Hundehalsbänder.");
// The short form of the hero's looks, stored as the character's description in the finished book.
// A change of his appearance has to be made here and in kRaskoHeroSheet, or text and character
// drift apart.
const QString kRaskoHeroDescription = QStringLiteral(
    "ein kleiner Abenteuer-Rauhaardackel mit graubraunem, drahtigem Fell, hellen Pfoten, braunen Ohren und schwarzem "
    "Schwanz");
const QString kRaskoSetting = QStringLiteral("Kieselbrunn im Tannenland");
const QString kRaskoTitle = QStringLiteral("Rasko – ein neues Abenteuer");

/// Keeps one cost batch open while it lives, so every way out closes it.
class HomeCostBatch {
public:
    // Opens the batch at once; the destructor closes it. generateAiRasko() keeps the object in a
    // shared pointer inside its continuations, so the batch spans asynchronous steps and not just
    // one function.
    explicit HomeCostBatch(AiUsageProvider* usage) : m_usage(usage)
    {
        if (m_usage)
            m_usage->beginCostBatch();
    }
    ~HomeCostBatch()
    {
        if (m_usage)
            m_usage->endCostBatch();
    }
    // A copy would end the batch a second time for a single begin, so sharing goes through a
    // shared pointer instead.
    HomeCostBatch(const HomeCostBatch&) = delete;
    HomeCostBatch& operator=(const HomeCostBatch&) = delete;

private:
    // The provider may be destroyed while a story is still being written. The pointer then turns
    // null and the destructor skips the closing call.
    QPointer<AiUsageProvider> m_usage;
};

/// The open progress dialog of the AI story; closes itself when it goes.
QDialog* homeProgressDialog(QWidget* parent, const QString& text)
{
    auto* dialog = new QDialog(parent);
    // close() also deletes the dialog, and so does the end of its parent. Callers therefore hold
    // it in a QPointer and test that before closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(createSpinnerArc(28, 3, dialog));
    layout->addWidget(new QLabel(text, dialog), 1);
    // open() returns at once instead of running a nested event loop, so the caller can go on to
    // start the work the dialog stands for.
    dialog->open();
    return dialog;
}

} // namespace

// Asks for the way to make a book and hands over to the wizard or the empty book. A dismissed
// sheet arrives as an empty optional and changes nothing.
void HomeScreen::newBook()
{
    if (!ensureCanEdit())
        return;
    // The answer comes back through the event loop, and the screen may be destroyed by then. The
    // guarded pointer lets the callback notice that.
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->newBookSheet(this), this, [self](std::optional<QString> answer) {
        if (!self || !answer)
            return;
        // showNewBookSheet() answers with "wizard", "assistant" or "blank". The last has no test
        // of its own and lands in the final branch, so a new entry in the sheet needs its own case
        // here.
        if (*answer == QLatin1String("wizard"))
            self->openWizard();
        else if (*answer == QLatin1String("assistant"))
            self->createBlankBook(true);
        else
            self->createBlankBook();
    });
}

void HomeScreen::openWizard()
{
    // Every way into the wizard makes a book, so a read-only session stops here.
    if (!ensureCanEdit())
        return;
    QPointer<HomeScreen> self(this);
    // A directly connected slot runs inside this emit and may take the screen down with it, hence
    // the check before the list is refreshed.
    emit wizardRequested(std::nullopt);
    if (self)
        refreshList();
}

// Runs in two asynchronous steps, first the title and then the creation, and looks again after
// each whether the screen still exists. withAssistant is just carried through to openPage().
void HomeScreen::createBlankBook(bool withAssistant)
{
    if (!ensureCanEdit())
        return;
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->blankTitle(this), this, [self, withAssistant](std::optional<QString> answer) {
        if (!self || !answer)
            return;
        const QString title = answer->trimmed();
        // BlankBookDialog accepts an empty field, so the blank title is stopped here: an input of
        // three spaces trims to nothing and no book is made.
        if (title.isEmpty() || !self->m_deps.projects)
            return;
        NewProject args;
        args.title = title;
        args.font = BookFont::specialElite;
        // The application object as context brings the continuation back to the main thread
        // without tying it to the screen's lifetime; the check of self inside covers a screen that
        // has gone.
        self->m_deps.projects->createProject(args).then(QCoreApplication::instance(), [self, withAssistant](QFuture<Project> made) {
            if (!self)
                return;
            try {
                // result() rethrows whatever made the creation fail, so openPage() is reached only
                // with a stored book.
                const Project book = made.result();
                self->openPage(book.id, false, withAssistant);
            } catch (...) {
                qWarning().noquote() << QStringLiteral("Leeres Buch konnte nicht angelegt werden: ")
                                            + errorSnackText(std::current_exception());
            }
            // Sent after success and after failure, so a listener is not left waiting when the
            // creation fails.
            emit self->operationFinished();
        });
    });
}

void HomeScreen::createDemoProject()
{
    if (!ensureCanEdit())
        return;
    // Titles are compared trimmed and in lower case: a book called " Mein Hund " marks a demo
    // "Mein Hund" as already there.
    QSet<QString> existing;
    for (const ProjectSummary& s : books())
        existing.insert(s.project.title.trimmed().toLower());
    // The choices keep the order of demoStories(), existing ones included, so the answered index
    // can go straight to createDemoAt(). Leaving entries out would shift the numbers.
    QList<DemoChoice> choices;
    for (const DemoStory& demo : demoStories())
        choices.append({demo.title, demo.summary, existing.contains(demo.title.trimmed().toLower())});
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->demoChooser(this, choices), this, [self](std::optional<int> answer) {
        if (!self || !answer)
            return;
        // showDemoChooser() uses -1 for its AI entry, a value no list position can take.
        if (*answer == -1)
            self->offerAiRasko();
        else
            self->createDemoAt(*answer);
    });
}

// Turns a built-in story into the same drafts the AI path produces, so both share
// createBookFrom(). An index outside the list is ignored.
void HomeScreen::createDemoAt(int index)
{
    const QList<DemoStory>& demos = demoStories();
    if (index < 0 || index >= demos.size())
        return;
    const DemoStory& demo = demos.at(index);
    std::vector<SceneDraft> scenes;
    for (int i = 0; i < demo.scenes.size(); ++i)
        scenes.push_back({demo.sceneTitle(i), demo.scenes.at(i).text, demo.scenes.at(i).idea});
    std::vector<CharacterDraft> characters;
    for (const DemoCharacter& c : demo.characters) {
        CharacterDraft d;
        d.name = c.name;
        d.description = c.description;
        d.isProtagonist = c.isProtagonist;
        characters.push_back(d);
    }
    // Objects go before places here. Both lists have the same type, so the compiler would not
    // notice a swap and the entities would get the wrong kind.
    createBookFrom(characters, scenes, demo.objects, demo.places, demo.setting, demo.story(), demo.stylePrompt,
                   demo.summary, demo.title);
}

void HomeScreen::offerAiRasko()
{
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.destructive = false;
    options.confirmLabel = t.homeAiOfferConfirm();
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->confirm(this, t.homeAiOfferMessage(), t.homeAiOfferTitle(), options), this, [self](bool confirmed) {
        if (!self || !confirmed)
            return;
        // Availability is checked after the confirmation, so a user without AI access still sees
        // the offer and then learns what is needed.
        if (self->m_deps.settings && self->m_deps.settings->aiAvailable())
            self->generateAiRasko();
        else
            showSnack(self, uiTexts(self).homeAiKeyNeeded());
    });
}

// Writes a story in three chained requests: develop the text, split it into scenes, then extract
// characters, places and elements from it. The last continuation builds the book from the
// collected parts.
void HomeScreen::generateAiRasko()
{
    StoryToolsService* tools = m_deps.storyTools;
    StoryAnalysisService* analysis = m_deps.storyAnalysis;
    if (!tools || !analysis)
        return;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    // bounded() excludes its upper limit, so seven premises give an index from 0 to 6. The style
    // below is drawn the same way, with an empty prompt if there are no styles.
    const QString premise = raskoPremises().at(int(random.bounded(raskoPremises().size())));
    const QList<BookArtStyle>& styles = AppConstants::bookArtStyles();
    const QString stylePrompt = styles.isEmpty() ? QString() : styles.at(int(random.bounded(styles.size()))).prompt;

    // The last continuation captures this without using it. That capture alone keeps the batch
    // open until the chain is finished and its continuations are released.
    auto batch = std::make_shared<HomeCostBatch>(m_deps.aiUsage);
    QPointer<QDialog> progress = homeProgressDialog(this, uiTexts(this).homeAiProgress());
    QPointer<HomeScreen> self(this);
    // The common end for an error in any of the three requests. If the screen has gone, its child
    // dialog has gone too, so there is nothing left to close or report.
    auto fail = [self, progress](std::exception_ptr error) {
        if (!self)
            return;
        if (progress)
            progress->close();
        showSnack(self, uiTexts(self).homeStoryGenerateFailed(errorSnackText(error)));
        emit self->operationFinished();
    };
    // Results that later steps need again: the first step fills the text, the second the scenes,
    // the third reads both. The continuations run one after another on the main thread, so no lock
    // is needed.
    struct Story {
        QString text;
        QList<SceneDraft> scenes;
    };
    auto story = std::make_shared<Story>();

    // A failure anywhere travels down the chain to its last step.
    tools->developStory(premise + QStringLiteral("\n\n") + kRaskoHeroSheet, BookLanguage::de, 600, 300, kRaskoSetting)
        .then(QCoreApplication::instance(),
              [analysis, story, batch](QFuture<QString> written) {
                  // result() throws if the request failed. The exception leaves this step before
                  // the next request starts and passes into the future that unwrap() flattens.
                  story->text = written.result();
                  return analysis->analyzeStory(story->text, BookLanguage::de);
              })
        .unwrap()
        .then(QCoreApplication::instance(),
              [tools, story](QFuture<StoryAnalysisResult> split) {
                  story->scenes = split.result().scenes;
                  return tools->extractSubjects(BookLanguage::de, story->text);
              })
        .unwrap()
        .then(QCoreApplication::instance(), [self, story, batch, progress, fail, premise, stylePrompt](QFuture<ExtractedSubjects> found) {
            ExtractedSubjects subjects;
            try {
                subjects = found.result();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            if (!self || !self->shown())
                return;
            if (progress)
                progress->close();
            std::vector<CharacterDraft> characters;
            CharacterDraft hero;
            hero.name = QStringLiteral("Rasko");
            hero.description = kRaskoHeroDescription;
            hero.isProtagonist = true;
            // The hero goes in first with his fixed description, whatever the extraction says
            // about him.
            characters.push_back(hero);
            for (const SubjectSuggestion& s : subjects.characters) {
                // The extraction may find the hero as well. Skipping "Rasko" or "RASKO" keeps him
                // from appearing twice, the second time with a different description.
                if (s.name.toLower() == QLatin1String("rasko"))
                    continue;
                CharacterDraft c;
                c.name = s.name;
                c.description = s.description;
                characters.push_back(c);
            }
            QList<DemoSubject> places;
            for (const SubjectSuggestion& s : subjects.places)
                places.append({s.name, s.description});
            QList<DemoSubject> elements;
            for (const SubjectSuggestion& s : subjects.elements)
                elements.append({s.name, s.description});
            std::vector<SceneDraft> scenes(story->scenes.begin(), story->scenes.end());
            self->createBookFrom(characters, scenes, elements, places, kRaskoSetting, story->text, stylePrompt, premise,
                                 kRaskoTitle);
        });
}

// The shared end of the demo and AI paths. Scenes and characters are created together with the
// project; places and elements follow afterwards because they need the new book's id.
void HomeScreen::createBookFrom(const std::vector<CharacterDraft>& characters, const std::vector<SceneDraft>& scenes,
                                const QList<DemoSubject>& elements, const QList<DemoSubject>& places,
                                const QString& setting, const QString& story, const QString& stylePrompt,
                                const QString& summary, const QString& title)
{
    if (!m_deps.projects)
        return;
    NewProject args;
    args.title = title;
    args.stylePrompt = stylePrompt;
    args.summary = summary;
    args.setting = setting;
    args.sourceStory = story;
    args.drafts = scenes;
    args.characters = characters;
    QPointer<HomeScreen> self(this);
    // Copied out of the screen so that the continuation can store the entities without it. Both
    // objects must outlive the running work, since plain pointers give no warning.
    ProjectRepository* repository = m_deps.repository;
    RepositoryExecutor* executor = m_deps.executor;
    m_deps.projects->createProject(args).then(QCoreApplication::instance(), [self, repository, executor, places,
                                                                             elements](QFuture<Project> made) {
        Project book;
        try {
            book = made.result();
        } catch (...) {
            qWarning().noquote() << QStringLiteral("Buch konnte nicht angelegt werden: ")
                                        + errorSnackText(std::current_exception());
            if (self)
                emit self->operationFinished();
            return;
        }
        const QString id = book.id;
        // Used by both ways out below, so the book is opened and the end reported once in either
        // case.
        auto open = [self, id] {
            if (!self)
                return;
            self->openPage(id, false, false);
            emit self->operationFinished();
        };
        if (!repository || !executor || (places.isEmpty() && elements.isEmpty())) {
            open();
            return;
        }
        // Places, then elements, in order, on the repository's worker; the
        // book keeps them even when the screen has gone meanwhile.
        executor
            ->run([repository, id, places, elements] {
                // The lists were captured by value because this runs on another thread after the
                // caller has returned. An exception ends the sequence: a failing place also leaves
                // the elements out.
                for (const DemoSubject& p : places)
                    repository->insertEntity(id, EntityKind::place, p.description, p.name);
                for (const DemoSubject& e : elements)
                    repository->insertEntity(id, EntityKind::element, e.description, e.name);
            })
            .then(QCoreApplication::instance(), [open](QFuture<void> stored) {
                try {
                    // The future is already finished, so this does not block. It is called for its
                    // side effect of rethrowing a stored exception, as a void future has no result
                    // to ask for.
                    stored.waitForFinished();
                } catch (...) {
                    qWarning().noquote() << QStringLiteral("Orte und Gegenstände konnten nicht angelegt werden: ")
                                                + errorSnackText(std::current_exception());
                }
                // Reached after an error too: the book itself is already stored and can be used
                // without these entries.
                open();
            });
    });
}

void HomeScreen::importBook()
{
    if (!ensureCanEdit())
        return;
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->pickArchive(this), this, [self](std::optional<QString> path) {
        if (!self || !path || path->isEmpty() || !self->m_deps.projects)
            return;
        // The archive is read entry by entry on the repository's worker, so
        // neither the window nor the memory carry a whole book at once.
        auto progress = std::make_shared<ArchiveProgress>();
        QPointer<ArchiveProgressDialog> dialog =
            new ArchiveProgressDialog(uiTexts(self).homeImportProgress(), progress, self);
        // The import and the dialog share one progress object, which is how the worker's state
        // reaches the window.
        self->m_deps.projects->importArchiveFile(*path, progress)
            .then(QCoreApplication::instance(), [self, dialog](QFuture<Project> imported) {
                // Runs before the check of self so the dialog goes in every outcome. If the screen
                // has already taken it along, the pointer is null and delete does nothing.
                delete dialog.data();
                if (!self)
                    return;
                try {
                    const Project book = imported.result();
                    showSnack(self, uiTexts(self).homeImported(book.title));
                    self->openPage(book.id, false, false);
                } catch (const Cancelled&) {
                    // Cancelling arrives as an exception as well. Its handler has to stand before
                    // the general one, or a deliberate stop would be reported as a failed import.
                    showSnack(self, uiTexts(self).homeImportCancelled());
                } catch (...) {
                    showSnack(self, uiTexts(self).homeImportFailed(errorSnackText(std::current_exception())));
                }
                emit self->operationFinished();
            });
    });
}
