#pragma once

#include "data/archive_progress.h"
#include "data/schema/tables.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;

namespace bookarchive {

/// One row of the archive together with the path of its image file, when
/// the book names one (the writer tests on disk whether it is there).
template <class Row>
struct WithImage {
    Row row;
    std::optional<QString> imageFile;
};

/// Everything a book archive carries, as the open book holds it: rows in
/// memory, image files already resolved to paths inside the book's folder.
struct ArchiveSource {
    Project project;
    std::optional<QString> coverFile;
    std::optional<QString> backCoverFile;
    std::optional<QString> authorPhotoFile;
    /// In book order, hidden scenes included.
    std::vector<WithImage<Scene>> scenes;
    std::vector<WithImage<Character>> characters;
    std::vector<WithImage<StoryEntity>> places;
    std::vector<WithImage<StoryEntity>> elements;
    /// Per scene id, its subject links as "<kind>:<subject id>".
    QHash<QString, QStringList> sceneLinks;
};

/// Writes the book archive the importer (`importProjectArchive`) reads back:
/// images, scene texts, `book.json` and the reading copy `buch.txt`, entry by
/// entry into `out` (open for writing). Pictures that are compressed already
/// (JPEG, PNG, WebP) are stored, everything else deflated. A missing image
/// file is left out and its key is null; a file that exists but cannot be
/// read throws RepositoryException. `progress` (may be null) counts the bytes
/// copied, and a cancel raised there stops the writing with Cancelled.
void writeBookArchive(const ArchiveSource& source, QIODevice& out, ArchiveProgress* progress);
/// The same into a file: complete or not at all (an earlier file at `path`
/// stays as it was on any failure or cancel).
void writeBookArchiveFile(const ArchiveSource& source, const QString& path, ArchiveProgress* progress = nullptr);

/// The image entry name for a file: `base` plus the file name's extension
/// (from the last dot, dot included; nothing when there is none).
QString imageEntryName(const QString& base, const QString& filePath);

} // namespace bookarchive
