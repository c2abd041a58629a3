#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>
#include <vector>

/// File helpers of the repository: the storage form of picture bytes, the
/// extension rules for imported files and flushed writes and copies.
namespace repofiles {

/// Bytes ready to be written and the extension (with its dot) they get.
struct StoredImage {
    QByteArray bytes;
    QString extension;
};

/// The storage form of picture bytes: JPEG bytes are kept and get ".jpg";
/// other bytes are kept with the requested extension unless `lossy`, which
/// re-encodes them on a worker thread as JPEG (quality 90, transparency onto
/// white) and gives ".jpg" – or keeps them as they are when that fails.
StoredImage storageForm(const QByteArray& bytes, const QString& requestedExtension, bool lossy);

/// Writes the storage form of `bytes` as `<prefix>__<id><ext>` into `folder`
/// (flushed) and returns that file name; throws RepositoryException, also for
/// a prefix or extension that would not give a bare file name.
QString writeStoredVersion(const QString& folder, const QString& prefix, const QString& id,
                           const QByteArray& bytes, const QString& requestedExtension, bool lossy);

/// Runs `encode` on a short-lived worker and hands back its result without
/// waiting, for callers that must not block (the UI thread).
QFuture<QByteArray> encodeAsync(QByteArray (*encode)(const QByteArray&), const QByteArray& bytes);
/// encodeAsync() and waiting for the result: for code that already runs on a
/// worker (the repository's own writes on its executor) and needs the bytes
/// before it can go on; the picture is still never encoded on a UI thread.
QByteArray encodeOnWorker(QByteArray (*encode)(const QByteArray&), const QByteArray& bytes);
/// storageForm() with the re-encoding done on a worker; the future carries
/// the same result, and the caller does not wait for it.
QFuture<StoredImage> storageFormAsync(const QByteArray& bytes, const QString& requestedExtension, bool lossy);

/// The last extension of the path's file name, lower-cased and with its dot;
/// empty when there is none (a leading dot starts no extension).
QString lowerExtension(const QString& path);
/// lowerExtension(), or ".png" when the path has none.
QString extensionOrPng(const QString& path);
/// The extension an imported picture gets: ".png" for TIFF and for none,
/// otherwise lowerExtension().
QString importExtension(const QString& path);
bool isTiffExtension(const QString& extension);
/// The file name without its last extension.
QString withoutExtension(const QString& fileName);

/// The whole file; throws RepositoryException with a German message.
QByteArray readFile(const QString& path);
/// Writes the bytes through a temporary file that is flushed and renamed over
/// `path`; throws RepositoryException.
void writeFile(const QString& path, const QByteArray& bytes);
/// Copies in chunks into a flushed new file, replacing `target`; throws RepositoryException.
void copyFile(const QString& source, const QString& target);
/// Brings everything written into `folder` (and the rest of its file system)
/// to disk in one call, for many files written without a flush of their own;
/// throws RepositoryException when the system reports a failure.
void syncFolderToDisk(const QString& folder);

/// The PNG encoding of a decodable picture; none when it cannot be decoded.
std::optional<QByteArray> decodeToPng(const QByteArray& bytes);
/// Stores an imported picture at `target`: a TIFF source (by its extension)
/// decoded and written as PNG, or its bytes unchanged when it cannot be
/// decoded; any other source is copied.
void writeImport(const QString& source, const QString& target);

} // namespace repofiles

namespace repofiles {

/// Deletes the file when it exists. A failure is logged and reported as
/// false; the caller's rows are already gone, so the file is left as an orphan.
bool removeIfPresent(const QString& path);
/// removeIfPresent() for each bare name inside `folder`; none is skipped and a
/// name that is no bare file name is refused (logged, nothing deleted).
void removeStoredFiles(const QString& folder, const std::vector<std::optional<QString>>& names);
/// Runs `write`; when it throws, the file at `path` (written just before) is
/// removed again so that no file without a row is left behind.
template <class F>
decltype(auto) discardOnFailure(const QString& path, F&& write)
{
    try {
        return write();
    } catch (...) {
        removeIfPresent(path);
        throw;
    }
}

} // namespace repofiles
