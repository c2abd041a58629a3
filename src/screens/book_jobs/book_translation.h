#pragma once

#include "data/archive_progress.h"
#include "screens/book_jobs/book_job_support.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class BookEditorProvider;
class ProjectRepository;
class RepositoryExecutor;
struct Project;

/// One language a book can be translated into: the name the request names,
/// and the book language code where the program has one.
struct TranslationTarget {
    std::optional<QString> code;
    QString name;
};

/// The nine targets, "Deutsch" first (the preselected one).
const QList<TranslationTarget>& translationTargets();

/// What the translation job asks of the program; the app implements it,
/// tests put a fake in.
class BookTranslationHost {
public:
    virtual ~BookTranslationHost() = default;
    /// One text into `language` (the target's display name); `markup` keeps the inline markup.
    virtual QFuture<QString> translate(bool markup, const QString& language, const QString& text) = 0;
    /// Imports the archive file at the path as a new book of the shelf, entry
    /// by entry; `progress` counts the bytes and can cancel. Answers its row.
    virtual QFuture<Project> importArchiveFile(const QString& path, std::shared_ptr<ArchiveProgress> progress) = 0;
    /// Reloads the shelf.
    virtual QFuture<void> refreshShelf() = 0;
    /// The target language; none on "Abbrechen". The program asks with pickTranslationTarget.
    virtual QFuture<std::optional<TranslationTarget>> pickTarget(QWidget* context) = 0;
};

/// What the translation job gets.
struct BookTranslationServices {
    std::shared_ptr<BookTranslationHost> host;
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    JobConfirm confirm;
};

/// The language dialog: "Zielsprache" with the nine names; none on "Abbrechen".
QFuture<std::optional<TranslationTarget>> pickTranslationTarget(QWidget* context);

/// Copies the open book through its archive into a new book and translates
/// the copy, scene by scene and then its book data; the open book stays as
/// it is. "Abbrechen" stops between scenes, what was done stays. Returns at
/// once; the future ends with the job.
QFuture<void> translateBookAsCopy(QWidget* context, BookEditorProvider& book, const BookTranslationServices& services);
