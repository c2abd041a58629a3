#pragma once

#include "data/project_repository.h"
#include "providers/live_table_holder.h"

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

    /// Creates an author; a pseudonym is not set at creation.
    Author create(AuthorFields fields);
    void update(const Author& author);
    void remove(const QString& id);
    QString importPhoto(const QString& path);
    QString savePhotoBytes(const QByteArray& bytes);
    /// The photo's path, none for an empty name or a missing file.
    std::optional<QString> resolvePhoto(const std::optional<QString>& photoFile);
    void dispose();

private:
    ProjectRepository& m_repository;
    std::unique_ptr<AuthorsQuery> m_watch;
    std::vector<Author> m_entries;
};
