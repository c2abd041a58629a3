#pragma once

#include "data/archive_progress.h"
#include "data/schema/tables.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QuaZip;

/// The book archive: a ZIP file with `book.json`, the scene texts, the images
/// and a reading copy. Reading it and the rules of its `book.json`.
namespace bookarchive {

/// How a "project" key of `book.json` is read on import.
enum class KeyRule {
    Title,         ///< string, trimmed; empty gives "Importiertes Buch"
    Text,          ///< string; absent or null keeps the default
    TextOrNull,    ///< string or null, taken over
    Integer,       ///< integer only (4.0 is refused)
    IntegerOrNull, ///< integer or null, taken over
    CutInteger,    ///< any number, cut to an integer
    Number,        ///< any number
    Boolean,
    ImageEntry,    ///< string or null: the name of an image entry
};

/// One key of the "project" object; `written` tells whether the writer puts it in.
struct ProjectKey {
    const char* key;
    KeyRule rule;
    bool written;
};

/// Every "project" key in the writer's order, followed by the keys only the reader knows.
const std::vector<ProjectKey>& projectKeys();

/// Bounds for unpacking, so a hostile archive cannot exhaust memory or disk.
struct ArchiveLimits {
    /// Bytes unpacked from all entries together.
    qint64 maxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    int maxEntries = 10000;
    /// `book.json` is read into memory and parsed, so it has a bound of its own.
    qint64 maxBookJsonBytes = qint64(64) * 1024 * 1024;
};

/// A ZIP archive opened for reading, one entry at a time: the directory is
/// read once, and every entry is inflated on its own when asked for, into a
/// bounded buffer or straight into a device. Read from a file, only the
/// directory and one chunk are held in memory; read from bytes, those bytes.
///
/// Entry names that are absolute, climb out with "..", or hold a backslash,
/// a colon or control characters are hostile: they are left out of the file
/// entries (with a log line) and fail only when something asks for them.
/// A later entry of the same name replaces an earlier one; directory entries
/// are skipped. Every failure is a RepositoryException with a German message.
class ArchiveReader {
public:
    /// Throws for an unreadable or damaged ZIP and for more entries than allowed.
    explicit ArchiveReader(const QByteArray& zipBytes, const ArchiveLimits& limits = {});
    /// Reads the archive file at `path`; throws as above, and when it cannot be opened.
    ArchiveReader(const QString& path, const ArchiveLimits& limits);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    /// The usable file entries, in archive order.
    const QStringList& names() const { return m_names; }
    /// The hostile entry names that were left out.
    const QStringList& hostileNames() const { return m_hostileNames; }
    bool contains(const QString& name) const;
    /// Whether `name` can be read: false for none and for names of no entry;
    /// throws for a hostile name, since something refers to it.
    bool usable(const std::optional<QString>& name) const;
    /// The declared size of an entry (0 for an unknown name).
    qint64 declaredSize(const QString& name) const;

    /// The whole entry, refused with `tooLarge` beyond `maxBytes`.
    QByteArray read(const QString& name, qint64 maxBytes, const QString& tooLarge);
    /// The whole entry within the archive's budget.
    QByteArray read(const QString& name);
    /// Inflates the entry into `out` in chunks; `progress` (may be null)
    /// counts them and stops the copy when a cancel was asked for.
    void copyTo(const QString& name, QIODevice& out, ArchiveProgress* progress = nullptr);

    /// The message for an archive beyond its unpacked budget.
    QString tooLargeMessage() const;

private:
    struct Entry;
    template <class Sink>
    void inflate(const QString& name, qint64 maxBytes, const QString& tooLarge, Sink&& sink);
    void readDirectory();

    QByteArray m_bytes;
    ArchiveLimits m_limits;
    qint64 m_unpacked = 0;
    QStringList m_names;
    QStringList m_hostileNames;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<QuaZip> m_zip;
};

/// A scene as read from `book.json` (id, book id and times not yet set).
struct ImportedScene {
    Scene scene;
    std::optional<QString> image;
    /// The scene's subject links as "<kind>:<id>" with the subjects' ids in
    /// the book the archive was written from (empty in older archives).
    QStringList links;
};

/// A character, place or element as read from `book.json`.
struct ImportedSubject {
    /// The subject's id in the book the archive was written from, when the
    /// writer put it in; the cover links name subjects by it.
    std::optional<QString> sourceId;
    QString name;
    QString description;
    QString aliases;
    QString note;
    QString category;
    bool isProtagonist = false;
    bool containsText = false;
    QString textContent;
    std::optional<QString> image;
};

/// The content of `book.json`. The project row has no id and no times yet.
struct ImportedBook {
    Project project;
    std::optional<QString> cover;
    std::optional<QString> backCover;
    std::optional<QString> authorPhoto;
    std::vector<ImportedScene> scenes;
    std::vector<ImportedSubject> characters;
    std::vector<ImportedSubject> places;
    std::vector<ImportedSubject> elements;
};

/// Reads `book.json`. Throws RepositoryException (German message) for text
/// that is not JSON, a top level or "project" that is no object (text that
/// does not start with "{" is refused before parsing), or a value of the
/// wrong JSON type.
ImportedBook readBookJson(const QByteArray& utf8);

/// The extension for a file written from an image entry: the entry name's
/// extension with its dot, ".png" when it has none. Throws RepositoryException
/// for an extension that is not plain letters and digits.
QString imageExtension(const QString& entryName);

/// Cover links (`coverRefs`, `backRefs`: a JSON array of "kind:id" texts)
/// with the ids of the source book replaced through `newIds` ("kind:oldId" to
/// "kind:newId"); links to no known subject are dropped. A blank or
/// unreadable text stays as it is.
QString remapSubjectLinks(const QString& links, const QHash<QString, QString>& newIds);

/// The slug of a title for entry and file names ("ohne_titel" when nothing is left).
QString slug(const QString& text);

/// "szenen/seite_<NN>" plus "_<slug>" for a non-blank title; `position` counts from 1.
QString sceneEntryBase(int position, const QString& title);

} // namespace bookarchive
