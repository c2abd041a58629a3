#pragma once

#include "data/project_repository.h"
#include "models/book_setup.h"
#include "models/drafts.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

/// A book the wizard re-runs on, with its scenes in order.
struct WizardExistingBook {
    Project project;
    std::vector<Scene> scenes;
};

/// The book fields the wizard writes into an existing book.
struct WizardBookFields {
    QString title;
    QString author;
    QString stylePrompt;
    QString summary;
    QString setting;
    QString sourceStory;
    BookLanguage language = BookLanguage::de;
    BookFormat bookFormat = BookFormat::bilderbuch;
    ImageAspect imageAspect = ImageAspect::landscape;
};

/// The repository work of the new book wizard. Blocking: callers run it on
/// the repository's worker. Failures of the repository pass on.
namespace wizardwriter {

std::optional<WizardExistingBook> loadExisting(ProjectRepository& repository, const QString& bookId);

/// Stores places, then objects (name and description, both trimmed; empty names
/// skipped).
void storeEntities(ProjectRepository& repository, const QString& bookId,
                   const QList<std::pair<QString, QString>>& places, const QList<std::pair<QString, QString>>& objects);

/// Changes exactly title, author, style, summary, setting, story, language,
/// format and image aspect; the rest of the book stays.
Project updateBook(ProjectRepository& repository, const Project& existing, const WizardBookFields& fields);

/// Puts `drafts` in place of the book's scenes. The new scenes are stored
/// first, behind the old ones; only then are the old ones deleted and the
/// new ones numbered from 0. When storing a new scene fails, the new scenes
/// stored so far are removed again and the old ones stay untouched.
/// Refuses an empty list (the book would lose every scene).
std::vector<Scene> replaceScenes(ProjectRepository& repository, const QString& bookId, const QList<SceneDraft>& drafts);

/// Links every character, place and object to each scene whose text names it
/// as a whole word (see wizard::nameOccursIn).
void autoLinkSubjects(ProjectRepository& repository, const QString& bookId);

} // namespace wizardwriter
