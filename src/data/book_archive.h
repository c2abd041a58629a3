#pragma once

#include "data/schema/tables.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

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

/// Bounds for unpacking, so a hostile archive cannot exhaust memory.
struct ArchiveLimits {
    qint64 maxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    int maxEntries = 10000;
};

/// Entry name to entry bytes, over all file entries (a later entry of the
/// same name replaces an earlier one). Throws RepositoryException for an
/// unreadable or damaged ZIP, an entry name that is absolute or climbs out
/// with "..", or an archive beyond the limits.
QHash<QString, QByteArray> readEntries(const QByteArray& zipBytes, const ArchiveLimits& limits = {});

/// A scene as read from `book.json` (id, book id and times not yet set).
struct ImportedScene {
    Scene scene;
    std::optional<QString> image;
};

/// A character, place or element as read from `book.json`.
struct ImportedSubject {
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
/// that is not JSON, a top level or "project" that is no object, or a value
/// of the wrong JSON type.
ImportedBook readBookJson(const QByteArray& utf8);

/// The extension for a file written from an image entry: the entry name's
/// extension with its dot, ".png" when it has none. Throws RepositoryException
/// for an extension that is not plain letters and digits.
QString imageExtension(const QString& entryName);

/// The slug of a title for entry and file names ("ohne_titel" when nothing is left).
QString slug(const QString& text);

/// "szenen/seite_<NN>" plus "_<slug>" for a non-blank title; `position` counts from 1.
QString sceneEntryBase(int position, const QString& title);

} // namespace bookarchive
