/*
 * Keeps a list of authors up to date from a repository watch and passes changes on to the
 * repository. Writes return a future and do not touch the list themselves; the entries are
 * replaced when the watch has a newer result. The repository is held by reference and must outlive
 * this object.
 */
#include "providers/author_list_provider.h"

AuthorListProvider::AuthorListProvider(ProjectRepository& repository, QObject* parent)
    : LiveTableHolder(parent), m_repository(repository), m_watch(repository.watchAuthors())
{
    follow(m_watch.get(), QStringLiteral("watchAuthors failed: "), [this] {
        // Without a result the previous entries stay in place.
        if (m_watch->latest())
            m_entries = *m_watch->latest();
    });
}

AuthorListProvider::~AuthorListProvider() = default;

void AuthorListProvider::dispose()
{
    // The watch goes first and the wait for writes comes after it. From then on m_watch.get() is
    // null.
    m_watch.reset();
    waitForOwnWrites();
}

QFuture<Author> AuthorListProvider::create(AuthorFields fields)
{
    // Whatever pseudonym the caller passes is dropped, so a new author starts without one; update
    // passes the author on unchanged.
    fields.pseudonym.clear();
    // The lambda captures the repository pointer and its own copy of the argument, not `this`, so
    // it depends neither on this object nor on the caller's data. The methods below do the same.
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, fields] { return repository->createAuthor(fields); });
}

QFuture<void> AuthorListProvider::update(const Author& author)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, author] { repository->updateAuthor(author); });
}

QFuture<void> AuthorListProvider::remove(const QString& id)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, id] { repository->deleteAuthor(id); });
}

QFuture<QString> AuthorListProvider::importPhoto(const QString& path)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, path] { return repository->importAuthorPhoto(path); });
}

QFuture<QString> AuthorListProvider::savePhotoBytes(const QByteArray& bytes)
{
    ProjectRepository* repository = &m_repository;
    return callRepository(m_watch.get(), [repository, bytes] { return repository->saveAuthorPhotoBytes(bytes); });
}

std::optional<QString> AuthorListProvider::resolvePhoto(const std::optional<QString>& photoFile)
{
    // Asks the repository directly and returns the answer at once, with no future, unlike the
    // calls above.
    return m_repository.resolveAuthorPhoto(photoFile);
}

#include "moc_author_list_provider.cpp"
