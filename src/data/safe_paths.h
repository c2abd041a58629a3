#pragma once

#include <QString>

/// Building paths under the images root from stored or imported names.
///
/// Book ids and the file names kept in rows are single path segments; these
/// helpers make sure such a name can never reach a file outside its folder.
namespace safepaths {

/// True for one plain path segment: not empty, not "." or "..", no "/" or "\",
/// no control characters (NUL included) and no ":".
bool isPlainSegment(const QString& name);

/// `folder` joined with `segment`; throws RepositoryException with a German
/// message when the segment is not plain.
QString child(const QString& folder, const QString& segment);

/// `folder` joined with `segment`, or an empty text when the segment is not plain.
QString childOrEmpty(const QString& folder, const QString& segment);

/// The path with redundant separators, "." and ".." resolved (no trailing separator).
QString normalized(const QString& path);

/// True when `path` lies strictly below `folder` once both are normalised and,
/// when both exist, also after resolving symbolic links (both checks must hold).
bool isStrictlyInside(const QString& path, const QString& folder);

/// True when the two paths name the same folder (normalised, and after
/// resolving links when both exist).
bool isSameFolder(const QString& a, const QString& b);

/// Deletes `folder` with everything inside, but only when it is a real
/// directory (not a link) whose parent is `root`. Returns false when nothing
/// was deleted because the check failed or the folder is missing; throws
/// RepositoryException when the deletion itself failed.
bool removeFolderBelow(const QString& root, const QString& folder);

} // namespace safepaths
