/*
 * Writes the wizard's results into the repository: book fields, places and objects, scenes, and
 * the links between scenes and the subjects their text names. The functions keep no state of their
 * own and work through the repository passed in. autoLinkSubjects reads back what is stored, so
 * scenes, characters and entities have to be saved before it runs.
 */
#include "services/wizard/wizard_book_writer.h"

#include "models/enum_names.h"
#include "models/prompt_choices.h"
#include "services/wizard/wizard_rules.h"
#include "utils/user_error.h"

namespace wizardwriter {

std::optional<WizardExistingBook> loadExisting(ProjectRepository& repository, const QString& bookId)
{
    std::optional<Project> project = repository.loadProject(bookId);
    if (!project)
        return std::nullopt;
    return WizardExistingBook{*project, repository.loadScenes(bookId)};
}

void storeEntities(ProjectRepository& repository, const QString& bookId,
                   const QList<std::pair<QString, QString>>& places, const QList<std::pair<QString, QString>>& objects)
{
    const auto store = [&](const QList<std::pair<QString, QString>>& list, EntityKind kind) {
        for (const auto& [name, description] : list) {
            // An entry without a name is skipped even if it has a description. Equal names are not
            // merged.
            if (name.trimmed().isEmpty())
                continue;
            repository.insertEntity(bookId, kind, description.trimmed(), name.trimmed());
        }
    };
    store(places, EntityKind::place);
    store(objects, EntityKind::element);
}

Project updateBook(ProjectRepository& repository, const Project& existing, const WizardBookFields& fields)
{
    // Starts from a copy, so whatever `fields` does not cover keeps its stored value.
    Project changed = existing;
    changed.title = fields.title;
    changed.author = fields.author;
    changed.stylePrompt = fields.stylePrompt;
    changed.summary = fields.summary;
    changed.setting = fields.setting;
    changed.sourceStory = fields.sourceStory;
    changed.language = enumName(fields.language);
    changed.bookFormat = bookFormatIndex(fields.bookFormat);
    changed.imageAspect = enumName(fields.imageAspect);
    return repository.updateProject(changed);
}

// Inserts the new scenes behind the old ones and deletes the old ones only when all inserts have
// succeeded. With three old and two new scenes, the new ones go in at 3 and 4 and end up at 0 and
// 1.
std::vector<Scene> replaceScenes(ProjectRepository& repository, const QString& bookId, const QList<SceneDraft>& drafts)
{
    // An empty list would otherwise delete all scenes and put nothing in their place.
    if (drafts.isEmpty())
        throw UserError(QStringLiteral("Es gibt keine Szene mit Text – die "
                                       "vorhandenen Szenen bleiben erhalten."));
    const std::vector<Scene> old = repository.loadScenes(bookId);
    const auto behind = static_cast<qint64>(old.size());
    std::vector<Scene> added;
    try {
        for (qsizetype i = 0; i < drafts.size(); ++i)
            added.push_back(repository.insertScene(bookId, behind + i, drafts.at(i)));
    } catch (...) {
        // Takes back the scenes inserted so far; the old ones have not been touched at this point.
        for (const Scene& scene : added) {
            try {
                repository.deleteScene(scene);
            } catch (...) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
    for (const Scene& scene : old)
        repository.deleteScene(scene);
    std::vector<QString> ids;
    for (const Scene& scene : added)
        ids.push_back(scene.id);
    repository.reorderScenes(bookId, ids);
    // The copies in `added` were made before the reordering, so their index is brought in line
    // with their place in the list.
    for (std::size_t i = 0; i < added.size(); ++i)
        added[i].sortIndex = static_cast<qint64>(i);
    return added;
}

// Adds a link wherever a subject's name occurs in a scene's text. It removes none, so links that
// no longer fit the text stay.
void autoLinkSubjects(ProjectRepository& repository, const QString& bookId)
{
    const std::vector<Scene> scenes = repository.loadScenes(bookId);
    const std::vector<Character> characters = repository.loadCharacters(bookId);
    const std::vector<StoryEntity> places = repository.loadEntities(bookId, EntityKind::place);
    const std::vector<StoryEntity> objects = repository.loadEntities(bookId, EntityKind::element);
    if (characters.empty() && places.empty() && objects.empty())
        return;
    for (const Scene& scene : scenes) {
        // A scene without text can name nobody.
        if (scene.sceneText.trimmed().isEmpty())
            continue;
        for (const Character& c : characters) {
            if (wizard::nameOccursIn(c.name, scene.sceneText))
                repository.addSceneRef(bookId, scene.id, QStringLiteral("character"), c.id);
        }
        for (const StoryEntity& p : places) {
            if (wizard::nameOccursIn(p.name, scene.sceneText))
                repository.addSceneRef(bookId, scene.id, QStringLiteral("place"), p.id);
        }
        for (const StoryEntity& o : objects) {
            if (wizard::nameOccursIn(o.name, scene.sceneText))
                repository.addSceneRef(bookId, scene.id, QStringLiteral("element"), o.id);
        }
    }
}

} // namespace wizardwriter
