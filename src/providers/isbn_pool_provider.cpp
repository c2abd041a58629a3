#include "providers/isbn_pool_provider.h"

IsbnPoolProvider::IsbnPoolProvider(ProjectRepository& repository, QObject* parent)
    : LiveTableHolder(parent), m_repository(repository), m_watch(repository.watchIsbnPool())
{
    follow(m_watch.get(), QStringLiteral("watchIsbnPool failed: "), [this] {
        if (m_watch->latest())
            m_entries = *m_watch->latest();
    });
}

IsbnPoolProvider::~IsbnPoolProvider() = default;

void IsbnPoolProvider::dispose()
{
    m_watch.reset();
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

IsbnPoolData IsbnPoolProvider::add(const QString& isbn)
{
    return m_repository.createIsbn(isbn, QString());
}

int IsbnPoolProvider::addMany(const std::vector<QString>& numbers, const QString& note)
{
    return m_repository.addIsbns(numbers, note);
}

void IsbnPoolProvider::assign(const IsbnPoolData& entry, const std::optional<QString>& projectId, const QString& title)
{
    IsbnPoolData changed = entry;
    changed.assignedProjectId = projectId;
    changed.assignedTitle = projectId ? title : QString();
    m_repository.updateIsbn(changed);
}

void IsbnPoolProvider::update(const IsbnPoolData& entry)
{
    m_repository.updateIsbn(entry);
}

void IsbnPoolProvider::remove(const QString& id)
{
    m_repository.deleteIsbn(id);
}
