#pragma once

#include "data/project_repository.h"
#include "providers/live_table_holder.h"

#include <QFuture>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

/// Live view of the publisher's ISBN pool with thin operations on it; the
/// list changes only through the live query.
class IsbnPoolProvider : public LiveTableHolder {
    Q_OBJECT
public:
    explicit IsbnPoolProvider(ProjectRepository& repository, QObject* parent = nullptr);
    ~IsbnPoolProvider() override;

    /// Ordered by ISBN.
    const std::vector<IsbnPoolData>& entries() const { return m_entries; }
    /// Entries not assigned to a book (no id or an empty one), in list order.
    std::vector<IsbnPoolData> free() const;

    /// The list shows the change once the live query has run again.
    QFuture<IsbnPoolData> add(const QString& isbn);
    /// Ends with how many were added (blanks and duplicates are skipped).
    QFuture<int> addMany(const std::vector<QString>& numbers, const QString& note = {});
    /// Assigns the number to a book, or frees it when `projectId` is none.
    QFuture<void> assign(const IsbnPoolData& entry, const std::optional<QString>& projectId, const QString& title = {});
    QFuture<void> update(const IsbnPoolData& entry);
    QFuture<void> remove(const QString& id);
    void dispose();

private:
    ProjectRepository& m_repository;
    std::unique_ptr<IsbnPoolQuery> m_watch;
    std::vector<IsbnPoolData> m_entries;
};
