// App-wide authors with their photos, and the ISBN pool.

#include "data/drift_project_repository.h"

#include "data/repository_files.h"
#include "data/repository_rows.h"
#include "data/safe_paths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Manages authors, their photos and a pool of ISBNs, none of which belong to a single book. Photos
// are stored separately from the author rows: an import only writes the file and returns its name,
// which the caller then has to save in the author's photoFile. The watch methods hand out queries
// that are tied to table names, and the write calls name the tables they change. Deletions leave a
// tombstone in the same write as the removed row.
const QString kAuthors = QStringLiteral("authors");
const QString kIsbnPool = QStringLiteral("isbn_pool");
const QString kPeopleTombstones = QStringLiteral("sync_tombstones");

} // namespace

// Makes differently written numbers comparable by dropping whitespace and hyphens and raising
// letters, so "12-34 x" and "1234X" both give "1234X". Nothing is validated, and the result is
// meant for comparing, not for storing.
QString isbnComparisonKey(const QString& isbn)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"));
    return QString(isbn).remove(separators).toUpper();
}

// ---------------------------------------------------------------- authors

std::vector<Author> DriftAppWideStore::loadAuthors()
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.authors(), QStringLiteral("ORDER BY name ASC, rowid ASC"));
    });
}

std::unique_ptr<AuthorsQuery> DriftAppWideStore::watchAuthors()
{
    // The lambda captures this, so the store has to outlive the returned query.
    return std::make_unique<AuthorsQuery>(*m_notifier, QSet<QString>{kAuthors}, [this] { return loadAuthors(); });
}

Author DriftAppWideStore::createAuthor(const AuthorFields& fields)
{
    const DateTime time = now();
    // Filled by position and thus bound to the field order of Author; the last two values are the
    // creation and change times, equal for a new row.
    const Author author{newId(),         fields.name, fields.firstName,  fields.pseudonym,
                        fields.photoFile, fields.birthYear, fields.bio, fields.birthPlace,
                        fields.residence, fields.gender, time,         time};
    write({kAuthors}, [&](SqliteConnection& c) { records::insert(c, author); });
    return author;
}

Author DriftAppWideStore::updateAuthor(const Author& author)
{
    const Author copy = author.copyWith({.updatedAt = now()});
    // Unlike updateProject, this has no error path for a row that no longer exists.
    write({kAuthors}, [&](SqliteConnection& c) { reporows::replaceOrInsert(c, copy); });
    return copy;
}

void DriftAppWideStore::deleteAuthor(const QString& authorId)
{
    // Declared outside the write because the photo name is still needed once the row is gone.
    std::optional<Author> existing;
    write({kAuthors, kPeopleTombstones, QStringLiteral("projects")}, [&](SqliteConnection& c) {
        // Must come before the DELETE, after which the photo name could no longer be read.
        auto rows = records::select(c, m_db.authors(), QStringLiteral("WHERE id = ?"), {authorId});
        if (!rows.empty())
            existing = std::move(rows.front());
        c.execute(QStringLiteral("DELETE FROM authors WHERE id = ?"), {authorId});
        recordTombstone(c, kAuthors, authorId);
        // Only the author link of the books changes, not their change stamp.
        c.execute(QStringLiteral("UPDATE projects SET author_id = NULL WHERE author_id = ?"), {authorId});
    });
    // The file goes only after the write has succeeded. An unknown author id leaves existing
    // empty, and no file is touched.
    if (existing && existing->photoFile)
        repofiles::removeStoredFiles(imagesDir(QString::fromLatin1(authorsFolderName)), {existing->photoFile});
}

QString DriftAppWideStore::importAuthorPhoto(const QString& sourcePath)
{
    const QString folder = imagesDir(QString::fromLatin1(authorsFolderName));
    const QString name = QStringLiteral("author__") + newId() + repofiles::importExtension(sourcePath);
    repofiles::writeImport(sourcePath, safepaths::child(folder, name));
    return name;
}

// Stores the bytes as they are under a .png name, so they have to be PNG data already.
QString DriftAppWideStore::saveAuthorPhotoBytes(const QByteArray& bytes)
{
    const QString folder = imagesDir(QString::fromLatin1(authorsFolderName));
    const QString name = QStringLiteral("author__") + newId() + QStringLiteral(".png");
    repofiles::writeFile(safepaths::child(folder, name), bytes);
    return name;
}

// Gives a path only for a file that really exists. A null or empty name, an unreadable path and a
// missing file all end in nullopt, so callers need just one check before showing a placeholder.
std::optional<QString> DriftAppWideStore::resolveAuthorPhoto(const std::optional<QString>& fileName)
{
    if (!fileName || fileName->isEmpty())
        return std::nullopt;
    const QString path = readablePath(imagesDir(QString::fromLatin1(authorsFolderName)), *fileName);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

// ---------------------------------------------------------------- ISBN pool

std::unique_ptr<IsbnPoolQuery> DriftAppWideStore::watchIsbnPool()
{
    return std::make_unique<IsbnPoolQuery>(*m_notifier, QSet<QString>{kIsbnPool}, [this] {
        return read([&](SqliteConnection& c) {
            return records::select(c, m_db.isbnPool(), QStringLiteral("ORDER BY isbn ASC, rowid ASC"));
        });
    });
}

// Trims the number but keeps its hyphens, and does not look for duplicates; that check happens in
// addIsbns.
IsbnPoolData DriftAppWideStore::createIsbn(const QString& isbn, const QString& note)
{
    const DateTime time = now();
    const IsbnPoolData entry{newId(), isbn.trimmed(), note.trimmed(), std::nullopt, QString(), time, time};
    write({kIsbnPool}, [&](SqliteConnection& c) { records::insert(c, entry); });
    return entry;
}

// Returns how many numbers were really added. With "12-3" in the pool, the list "123", " 4-5 ",
// "45", "-" gives 1: "123" is known, "4-5" is stored, "45" repeats it, and "-" has an empty key.
int DriftAppWideStore::addIsbns(const std::vector<QString>& isbns, const QString& note)
{
    // All numbers of one call are added, or none.
    return write({kIsbnPool}, [&](SqliteConnection& c) {
        QSet<QString> known;
        c.query(QStringLiteral("SELECT isbn FROM isbn_pool"), {},
                [&](const SqlRow& row) { known.insert(isbnComparisonKey(row.text(0))); });
        int added = 0;
        for (const QString& text : isbns) {
            const QString trimmed = text.trimmed();
            const QString key = isbnComparisonKey(trimmed);
            if (key.isEmpty() || known.contains(key))
                continue;
            // Catches repeats within the same list, since the pool was read only once, before the
            // loop.
            known.insert(key);
            // Opens a write of its own inside the running one, so adding all or none depends on
            // the inner write being part of the outer.
            createIsbn(trimmed, note);
            ++added;
        }
        return added;
    });
}

IsbnPoolData DriftAppWideStore::updateIsbn(const IsbnPoolData& entry)
{
    const IsbnPoolData copy = entry.copyWith({.updatedAt = now()});
    write({kIsbnPool}, [&](SqliteConnection& c) { reporows::replaceOrInsert(c, copy); });
    return copy;
}

void DriftAppWideStore::deleteIsbn(const QString& id)
{
    write({kIsbnPool, kPeopleTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM isbn_pool WHERE id = ?"), {id});
        recordTombstone(c, kIsbnPool, id);
    });
}
