#pragma once

#include "data/schema/tables.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct ArchiveProgress;

/// A saved state of a book: an archive file in the book's `versions` folder,
/// listed in `versions/index.json`.
struct BookVersion {
    QString id;
    QString label;
    DateTime createdAt;
    qint64 sceneCount = 0;

    /// "version__<id>.zip".
    QString fileName() const { return fileNameFor(id); }
    static QString fileNameFor(const QString& id) { return QStringLiteral("version__") + id + QStringLiteral(".zip"); }
    Json toJson() const;
    /// Reads one index entry; nullopt when "id" is no string or another value
    /// has the wrong type. A missing label is empty, a missing or unreadable
    /// time is the zero instant, a fractional scene count is truncated.
    static std::optional<BookVersion> fromJson(const Json& value);

    bool operator==(const BookVersion&) const = default;
};

/// Disk use of one sub-folder of the images root.
struct ProjectStorageEntry {
    QString folderName;
    /// The book's title, "Autorenfotos" for the author photo folder, or
    /// "(verwaister Ordner)" when no book has that id.
    QString title;
    qint64 bytes = 0;

    bool operator==(const ProjectStorageEntry&) const = default;
};

/// Disk use of the images root: one entry per non-empty folder, largest first.
struct ImageStorageUsage {
    qint64 totalBytes = 0;
    std::vector<ProjectStorageEntry> projects;

    bool operator==(const ImageStorageUsage&) const = default;
};

/// Whole books as files: the saved versions of a book, the import of a book
/// archive, and the disk use and place of the images root.
class ArchiveStore {
public:
    virtual ~ArchiveStore() = default;

    // Saved book versions.
    virtual std::vector<BookVersion> loadBookVersions(const QString& bookId) = 0;
    /// Writes a book archive into the file at the path it is given: complete
    /// or not at all, and throwing on failure or cancel.
    using ArchiveFileWriter = std::function<void(const QString& path)>;
    /// Stores a new version: `writeArchive` writes its archive straight into
    /// the version's file, and only a complete file enters the list.
    virtual BookVersion saveBookVersion(const QString& bookId, const ArchiveFileWriter& writeArchive,
                                        const QString& label, qint64 sceneCount) = 0;
    /// The archive file of a saved version; throws RepositoryException when it is gone.
    virtual QString bookVersionFile(const QString& bookId, const QString& versionId) = 0;
    virtual void deleteBookVersion(const QString& bookId, const QString& versionId) = 0;

    // Book archive.
    /// Creates a new book from the bytes of a book archive and returns its row.
    virtual Project importProjectArchive(const QByteArray& archive) = 0;
    /// The same from the archive file at `path`, read entry by entry, so a
    /// book of any size imports within a small, fixed amount of memory.
    /// `progress` (may be null) counts the unpacked bytes; a cancel raised
    /// there stops the import with Cancelled and leaves nothing behind.
    virtual Project importProjectArchiveFile(const QString& path, ArchiveProgress* progress = nullptr) = 0;

    // Storage.
    virtual ImageStorageUsage imageStorageUsage() = 0;
    /// Switches to a new images root, optionally moving the book folders there.
    virtual void setImagesRoot(const QString& newPath, bool moveExisting) = 0;
};
