#include "providers/author_list_provider.h"

AuthorListProvider::AuthorListProvider(ProjectRepository& repository, QObject* parent)
    : LiveTableHolder(parent), m_repository(repository), m_watch(repository.watchAuthors())
{
    follow(m_watch.get(), QStringLiteral("watchAuthors failed: "), [this] {
        if (m_watch->latest())
            m_entries = *m_watch->latest();
    });
}

AuthorListProvider::~AuthorListProvider() = default;

void AuthorListProvider::dispose()
{
    m_watch.reset();
}

Author AuthorListProvider::create(AuthorFields fields)
{
    fields.pseudonym.clear();
    return m_repository.createAuthor(fields);
}

void AuthorListProvider::update(const Author& author)
{
    m_repository.updateAuthor(author);
}

void AuthorListProvider::remove(const QString& id)
{
    m_repository.deleteAuthor(id);
}

QString AuthorListProvider::importPhoto(const QString& path)
{
    return m_repository.importAuthorPhoto(path);
}

QString AuthorListProvider::savePhotoBytes(const QByteArray& bytes)
{
    return m_repository.saveAuthorPhotoBytes(bytes);
}

std::optional<QString> AuthorListProvider::resolvePhoto(const std::optional<QString>& photoFile)
{
    return m_repository.resolveAuthorPhoto(photoFile);
}
