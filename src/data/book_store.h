#pragma once

#include "data/schema/tables.h"
#include "data/table_watch.h"
#include "models/book_setup.h"
#include "models/drafts.h"
#include "models/prompt_choices.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

/// One entry of the book list: the book row and its scene counts.
struct ProjectSummary {
    Project project;
    qint64 sceneCount = 0;
    /// Scenes whose image file is set.
    qint64 illustratedSceneCount = 0;

    bool operator==(const ProjectSummary&) const = default;
};

/// The arguments of a new book; every other column takes the new-book defaults.
struct NewProject {
    QString title;
    QString author;
    QString stylePrompt;
    QString summary;
    QString setting;
    QString sourceStory;
    std::vector<SceneDraft> drafts;
    std::vector<CharacterDraft> characters;
    /// None stores `frei`.
    std::optional<BookFormat> bookFormat;
    ColorMode colorMode = ColorMode::color;
    BookFont font = BookFont::nunito;
    /// None stores "landscape".
    std::optional<ImageAspect> imageAspect;
    BookLanguage language = BookLanguage::de;
    std::optional<qint64> maxPages;
    std::optional<qint64> minWords;
    std::optional<qint64> maxWords;
};

using ProjectSummariesQuery = LiveQuery<std::vector<ProjectSummary>>;

/// The book rows and the imprint rows.
class BookStore {
public:
    virtual ~BookStore() = default;

    // The imprint rows (the settings keep row "default").
    virtual std::optional<Imprint> loadImprint(const QString& id) = 0;
    /// Insert or update by id, as one write announced after commit.
    virtual void saveImprint(const Imprint& row) = 0;

    // Books.
    /// Every book with its scene counts, most recently changed first.
    virtual std::vector<ProjectSummary> loadProjectSummaries() = 0;
    /// The summaries as a live query: a new list after every change of the
    /// books or scenes.
    virtual std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() = 0;
    virtual Project createProject(const NewProject& args) = 0;
    virtual std::optional<Project> loadProject(const QString& id) = 0;
    /// Writes every column with a new change stamp. Every update* operation
    /// throws VanishedRowException when its row no longer exists.
    virtual Project updateProject(const Project& project) = 0;
    /// Deletes the book, its rows (by cascade) and its folder.
    virtual void deleteProject(const QString& id) = 0;
};
