/*
 * Turns picture bytes into the form they are stored in, and reads, writes, copies and deletes
 * files. New versions pass through storageForm(), which may hand the encoding to a worker, and
 * then writeFile(); imports are copied or decoded to PNG by writeImport(). Reads, writes and
 * copies report failure as a RepositoryException built by fileError(), while deletions log it and
 * carry on. The functions share no state.
 */
#include "data/repository_files.h"

#include "data/repository_exception.h"
#include "data/safe_paths.h"
#include "utils/image_codec.h"
#include "utils/worker_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace repofiles {
namespace {

// `what` is a German participle that completes the sentence, such as "gelesen". The three-argument
// arg() fills all places in one pass, so a path that itself contains "%2" stays intact.
RepositoryException fileError(const QString& what, const QString& path, const QString& reason)
{
    return RepositoryException(
        QStringLiteral("Die Datei „%1“ konnte nicht %2 werden: %3").arg(QDir::toNativeSeparators(path), what, reason));
}

} // namespace

QFuture<QByteArray> encodeAsync(QByteArray (*encode)(const QByteArray&), const QByteArray& bytes)
{
    return runWorkerTask([encode, bytes] { return encode(bytes); });
}

QByteArray encodeOnWorker(QByteArray (*encode)(const QByteArray&), const QByteArray& bytes)
{
    return encodeAsync(encode, bytes).result();
}

namespace {

StoredImage storedFromEncoded(const QByteArray& bytes, QByteArray encoded, const QString& requestedExtension)
{
    // The encoder hands the input back when it cannot decode or encode it.
    if (encoded.isEmpty() || encoded == bytes)
        return {bytes, requestedExtension};
    return {std::move(encoded), QStringLiteral(".jpg")};
}

} // namespace

StoredImage storageForm(const QByteArray& bytes, const QString& requestedExtension, bool lossy)
{
    // Checked before `lossy`, so JPEG bytes are not compressed a second time; they get ".jpg" even
    // when ".png" was requested.
    if (imagecodec::isJpegBytes(bytes))
        return {bytes, QStringLiteral(".jpg")};
    if (!lossy)
        return {bytes, requestedExtension};
    return storedFromEncoded(bytes, encodeOnWorker(&imagecodec::encodeStorageJpeg, bytes), requestedExtension);
}

QFuture<StoredImage> storageFormAsync(const QByteArray& bytes, const QString& requestedExtension, bool lossy)
{
    // These two cases need no encoding, so storageForm() answers at once without a worker. The
    // condition must keep matching its early returns, or the call would wait for the encoder here.
    if (imagecodec::isJpegBytes(bytes) || !lossy)
        return QtFuture::makeReadyFuture(storageForm(bytes, requestedExtension, lossy));
    return encodeAsync(&imagecodec::encodeStorageJpeg, bytes).then([bytes, requestedExtension](QByteArray encoded) {
        return storedFromEncoded(bytes, std::move(encoded), requestedExtension);
    });
}

QString writeStoredVersion(const QString& folder, const QString& prefix, const QString& id,
                           const QByteArray& bytes, const QString& requestedExtension, bool lossy)
{
    const StoredImage stored = storageForm(bytes, requestedExtension, lossy);
    const QString fileName = prefix + QStringLiteral("__") + id + stored.extension;
    // Prefix "cover", id "7" and ".jpg" give "cover__7.jpg". child() throws before anything is
    // written when one of the parts brings in a separator.
    writeFile(safepaths::child(folder, fileName), stored.bytes);
    return fileName;
}

QString lowerExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts no extension: ".cover" gives an empty result, "Bild.final.PNG" gives
    // ".png".
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

bool isTiffExtension(const QString& extension)
{
    return extension == QLatin1String(".tif") || extension == QLatin1String(".tiff");
}

QString extensionOrPng(const QString& path)
{
    const QString extension = lowerExtension(path);
    return extension.isEmpty() ? QStringLiteral(".png") : extension;
}

QString importExtension(const QString& path)
{
    const QString extension = extensionOrPng(path);
    return isTiffExtension(extension) ? QStringLiteral(".png") : extension;
}

QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Expects a bare file name. Unlike lowerExtension() it does not strip folders, so "a.b/bild"
    // would be cut at the folder's dot. "a.b.png" becomes "a.b", and ".cover" stays whole.
    return dot <= 0 ? fileName : fileName.left(dot);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("gelesen"), path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so error() has to tell a
    // complete file from a truncated one.
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("gelesen"), path, file.errorString());
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // The temporary file replaces `path` only in commit(). An earlier failure ends the chain, and
    // the destructor then discards the temporary file, leaving an existing file at `path` as it
    // was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(QStringLiteral("geschrieben"), path, file.errorString());
}

void syncFolderToDisk(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw fileError(QStringLiteral("auf die Platte geschrieben"), folder, QString::fromLocal8Bit(strerror(errno)));
#if defined(__linux__)
    // One flush of the file system instead of one per file: the journal is
    // committed once, however many pictures were written.
    const bool ok = ::syncfs(fd) == 0;
#else
    ::sync();
    const bool ok = true;
#endif
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw fileError(QStringLiteral("auf die Platte geschrieben"), folder, QString::fromLocal8Bit(strerror(error)));
}

void copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("gelesen"), source, in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw fileError(QStringLiteral("geschrieben"), target, out.errorString());
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray part = in.read(chunk);
        // Checked before the part is written. A throw here or below leaves `out` uncommitted, so
        // `target` keeps its former content.
        if (in.error() != QFileDevice::NoError)
            throw fileError(QStringLiteral("gelesen"), source, in.errorString());
        if (out.write(part) != part.size())
            throw fileError(QStringLiteral("geschrieben"), target, out.errorString());
    }
    if (!out.commit())
        throw fileError(QStringLiteral("geschrieben"), target, out.errorString());
}

std::optional<QByteArray> decodeToPng(const QByteArray& bytes)
{
    QBuffer input;
    // setData() has to come before open(), since an open QBuffer refuses it. The reader gets no
    // file name and detects the format from the bytes.
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer output(&png);
    if (!output.open(QIODevice::WriteOnly) || !image.save(&output, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

void writeImport(const QString& source, const QString& target)
{
    if (!isTiffExtension(lowerExtension(source))) {
        copyFile(source, target);
        return;
    }
    const QByteArray bytes = readFile(source);
    writeFile(target, decodeToPng(bytes).value_or(bytes));
}

} // namespace repofiles

namespace repofiles {

bool removeIfPresent(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test: such a link
    // is still deleted. An absent file counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder passes this guard, because remove() deletes the link and not the folder
    // behind it.
    if (info.isDir() && !info.isSymLink()) {
        qWarning("Nicht gelöscht: „%s“ ist ein Ordner.", qUtf8Printable(QDir::toNativeSeparators(path)));
        return false;
    }
    QFile file(path);
    if (file.remove())
        return true;
    qWarning("Datei „%s“ konnte nicht gelöscht werden: %s", qUtf8Printable(QDir::toNativeSeparators(path)),
             qUtf8Printable(file.errorString()));
    return false;
}

void removeStoredFiles(const QString& folder, const std::vector<std::optional<QString>>& names)
{
    for (const auto& name : names) {
        if (!name || name->isEmpty())
            continue;
        const QString path = safepaths::childOrEmpty(folder, *name);
        if (path.isEmpty()) {
            qWarning("Datei nicht gelöscht: „%s“ ist kein einfacher Dateiname.", qUtf8Printable(*name));
            continue;
        }
        // The result can be ignored: removeIfPresent() has already logged a failure, and the
        // remaining names still get their turn.
        removeIfPresent(path);
    }
}

} // namespace repofiles
