#pragma once

#include "data/project_repository.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Pure rules of the book's style references and image sets: no storage, no signals.
namespace imagerules {

/// The text elements of a JSON list, in order; empty for blank or unreadable
/// text and for anything that is not a list.
QStringList decodeFileList(const QString& text);
/// The JSON list text of the names; none for an empty list.
std::optional<QString> encodeFileList(const QStringList& names);

/// The book's style reference names: the list column when it holds a JSON
/// list, else the single column as a one-name list, else none.
QStringList styleReferenceNames(const Project& project);
/// Sets the list column and the single column (its first name) together.
void setStyleReferenceNames(Project& project, const QStringList& names);

/// The name to store for a wished set name: trimmed; when another set (not
/// `exceptId`) has it in any case, the first free "<name> (n)" for n = 2 … 99,
/// else the trimmed name. A blank name stays blank.
QString uniqueSetName(const std::vector<ImageSet>& sets, const QString& name,
                      const std::optional<QString>& exceptId = std::nullopt);

/// The scene id a file name begins with ("<sceneId>__…"), when "__" stands
/// after the first character.
std::optional<QString> sceneIdOfFileName(const QString& name);

/// The set's member among a slot's rows: the scene version (oldest first in,
/// of equal times the later row), the cover version (newest first in, of equal
/// times the earlier row), the reference picture (last in the gallery) that
/// carries the set's id; none when no row does.
std::optional<ImageVersion> setMemberVersion(const std::vector<ImageVersion>& oldestFirst, const QString& setId);
std::optional<AssetImageVersion> setMemberAsset(const std::vector<AssetImageVersion>& newestFirst,
                                                const QString& setId);
std::optional<ReferenceImage> setMemberReference(const std::vector<ReferenceImage>& galleryOrder,
                                                 const QString& setId);

} // namespace imagerules
