/*
 * Decides which names and paths may be used below a folder. child() and childOrEmpty() build a
 * path from one segment that isPlainSegment() accepts, while the remaining checks compare whole
 * paths, by their text through normalized() and, where needed, with links resolved on disk.
 */
#include "data/safe_paths.h"

#include "data/repository_exception.h"

#include <QDir>
#include <QFileInfo>

namespace safepaths {

bool isPlainSegment(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Backslash and colon are refused on every platform: "a:b" fails, "a.b" passes.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString child(const QString& folder, const QString& segment)
{
    if (!isPlainSegment(segment))
        throw RepositoryException(QStringLiteral("Ungültiger Datei- oder Ordnername: „%1“.").arg(segment));
    return folder + QLatin1Char('/') + segment;
}

QString childOrEmpty(const QString& folder, const QString& segment)
{
    return isPlainSegment(segment) ? folder + QLatin1Char('/') + segment : QString();
}

QString normalized(const QString& path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (QDir::isRelativePath(clean))
        clean = QDir::cleanPath(QDir::current().absoluteFilePath(clean));
    return clean;
}

namespace {

QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the textual form stands in, so
    // two missing folders do not compare equal as empty strings.
    return canonical.isEmpty() ? normalized(path) : canonical;
}

bool startsWithFolder(const QString& path, const QString& folder)
{
    // The closing slash keeps siblings out: "/a/bilder2" does not lie below "/a/bilder".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

} // namespace

bool isStrictlyInside(const QString& path, const QString& folder)
{
    if (!startsWithFolder(normalized(path), normalized(folder)))
        return false;
    // A link below the folder may point anywhere: when both ends exist on disk,
    // the resolved path must lie below the resolved folder as well.
    const QString realPath = QFileInfo(path).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realPath.isEmpty() || realFolder.isEmpty())
        return true;
    return startsWithFolder(realPath, realFolder);
}

bool isSameFolder(const QString& a, const QString& b)
{
    return normalized(a) == normalized(b) || resolved(a) == resolved(b);
}

bool removeFolderBelow(const QString& root, const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.exists() || info.isSymLink() || !info.isDir())
        return false;
    if (!isPlainSegment(info.fileName()))
        return false;
    const QString parent = normalized(info.absolutePath());
    // Only a direct child of `root` is accepted: for "/a", "/a/b" passes and "/a/b/c" does not.
    // Comparing resolved parents as well admits a root reached through a link.
    if (parent != normalized(root) && resolved(parent) != resolved(root))
        return false;
    // Part of the content may already be gone when this throws; a false result means nothing was
    // deleted.
    if (!QDir(folder).removeRecursively())
        throw RepositoryException(QStringLiteral("Der Ordner „%1“ konnte nicht vollständig gelöscht werden.")
                                      .arg(QDir::toNativeSeparators(folder)));
    return true;
}

} // namespace safepaths
