#pragma once

#include "data/project_repository.h"
#include "providers/live_table_holder.h"

#include <QFuture>
#include <memory>
#include <optional>
#include <vector>

/// Live view of the author records and their photos, with thin operations;
/// the list changes only through the live query.
class AuthorListProvider : public LiveTableHolder {
    Q_OBJECT
public:
    explicit AuthorListProvider(ProjectRepository& repository, QObject* parent = nullptr);
    ~AuthorListProvider() override;

    /// Ordered by name.
    const std::vector<Author>& entries() const { return m_entries; }

    /// Creates an author; a pseudonym is not set at creation. The list
    /// shows it once the live query has run again.
    QFuture<Author> create(AuthorFields fields);
    QFuture<void> update(const Author& author);
    QFuture<void> remove(const QString& id);
    /// Copies the photo into the images folder; ends with its file name.
    QFuture<QString> importPhoto(const QString& path);
    QFuture<QString> savePhotoBytes(const QByteArray& bytes);
    /// The photo's path, none for an empty name or a missing file (a file
    /// check only, no database read, so it answers at once).
    std::optional<QString> resolvePhoto(const std::optional<QString>& photoFile);
    void dispose();

private:
    ProjectRepository& m_repository;
    std::unique_ptr<AuthorsQuery> m_watch;
    std::vector<Author> m_entries;
};
