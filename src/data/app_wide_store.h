#pragma once

#include "data/schema/tables.h"
#include "data/table_watch.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

/// The fields of a new author.
struct AuthorFields {
    QString name;
    QString firstName;
    QString pseudonym;
    QString gender;
    std::optional<qint64> birthYear;
    QString birthPlace;
    QString residence;
    QString bio;
    std::optional<QString> photoFile;
};

using AuthorsQuery = LiveQuery<std::vector<Author>>;
using IsbnPoolQuery = LiveQuery<std::vector<IsbnPoolData>>;

/// The text an ISBN is compared by: without white space and hyphens, upper case.
QString isbnComparisonKey(const QString& isbn);

/// The rows that belong to no single book: the authors with their photos,
/// and the pool of ISBNs.
class AppWideStore {
public:
    virtual ~AppWideStore() = default;

    // Authors (app-wide) and their photos in `<images root>/__authors`.
    /// By name.
    virtual std::vector<Author> loadAuthors() = 0;
    virtual std::unique_ptr<AuthorsQuery> watchAuthors() = 0;
    virtual Author createAuthor(const AuthorFields& fields) = 0;
    /// Writes every column (inserting a new id) with a new `updatedAt`.
    virtual Author updateAuthor(const Author& author) = 0;
    /// Deletes the author and its photo and detaches the books that named it.
    virtual void deleteAuthor(const QString& authorId) = 0;
    virtual QString importAuthorPhoto(const QString& sourcePath) = 0;
    virtual QString saveAuthorPhotoBytes(const QByteArray& bytes) = 0;
    virtual std::optional<QString> resolveAuthorPhoto(const std::optional<QString>& fileName) = 0;

    // ISBN pool (app-wide).
    /// All entries by ISBN text.
    virtual std::unique_ptr<IsbnPoolQuery> watchIsbnPool() = 0;
    virtual IsbnPoolData createIsbn(const QString& isbn, const QString& note) = 0;
    /// Adds the numbers the pool (and the list before them) does not hold yet; returns how many.
    virtual int addIsbns(const std::vector<QString>& isbns, const QString& note) = 0;
    virtual IsbnPoolData updateIsbn(const IsbnPoolData& entry) = 0;
    virtual void deleteIsbn(const QString& id) = 0;
};
