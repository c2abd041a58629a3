/*
 * Keeps a copy of the pool that only the live query refreshes, while each write goes to the
 * repository as a background call. A write leaves m_entries alone, so its effect is seen here when
 * the watch next delivers a list. dispose ends the watch and then waits for writes.
 */
#include "providers/isbn_pool_provider.h"

IsbnPoolProvider::IsbnPoolProvider(ProjectRepository& repository, QObject* parent)
    : LiveTableHolder(parent), m_repository(repository), m_watch(repository.watchIsbnPool())
{
    follow(m_watch.get(), QStringLiteral("watchIsbnPool failed: "), [this] {
        // Without a result the old list stays, rather than being replaced by an empty one.
        if (m_watch->latest())
            m_entries = *m_watch->latest();
    });
}

IsbnPoolProvider::~IsbnPoolProvider() = default;

void IsbnPoolProvider::dispose()
{
    m_watch.reset();
    waitForOwnWrites();
}

std::vector<IsbnPoolData> IsbnPoolProvider::free() const
{
    std::vector<IsbnPoolData> out;
    for (const auto& entry : m_entries) {
        if (!entry.assignedProjectId || entry.assignedProjectId->isEmpty())
            out.push_back(entry);
    }
    return out;
}

QFuture<IsbnPoolData> IsbnPoolProvider::add(const QString& isbn)
{
    // The work captures this pointer and copies of the arguments, not the holder, so it never
    // touches m_entries.
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, isbn] { return repository->createIsbn(isbn, QString()); });
}

QFuture<int> IsbnPoolProvider::addMany(const std::vector<QString>& numbers, const QString& note)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, numbers, note] { return repository->addIsbns(numbers, note); });
}

QFuture<void> IsbnPoolProvider::assign(const IsbnPoolData& entry, const std::optional<QString>& projectId,
                                       const QString& title)
{
    IsbnPoolData changed = entry;
    changed.assignedProjectId = projectId;
    // Freeing an entry also clears its title: assign(entry, nullopt, "Atlas") sends no project and
    // an empty title.
    changed.assignedTitle = projectId ? title : QString();
    return update(changed);
}

QFuture<void> IsbnPoolProvider::update(const IsbnPoolData& entry)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, entry] { repository->updateIsbn(entry); });
}

QFuture<void> IsbnPoolProvider::remove(const QString& id)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, id] { repository->deleteIsbn(id); });
}

#include "moc_isbn_pool_provider.cpp"
