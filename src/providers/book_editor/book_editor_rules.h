#pragma once

#include "data/project_repository.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Pure rules of the open book's state: no storage, no signals.
namespace bookrules {

/// New names for image sets whose trimmed name repeats an earlier set's
/// (case-insensitive): the first free "<name> (n)" from n = 2; none where the
/// name stays. Blank names are never changed.
std::vector<std::optional<QString>> uniqueImageSetNames(const std::vector<ImageSet>& sets);

/// Prompt blocks as stored: none for none and for blank text.
std::optional<QString> storedPromptBlocks(const std::optional<QString>& blocks);

/// Title of a duplicated scene.
QString copyTitle(const QString& title);

/// `position` clamped to 0 .. count.
int clampPosition(int position, int count);

/// The scene ids after moving the one at `from` to `to` (an index into the
/// list without it, clamped); none when `from` is no index of the list.
std::optional<QStringList> movedOrder(const QStringList& ids, int from, int to);

/// Whether a link text "<kind>:<id>" splits into exactly two parts.
std::optional<std::pair<QString, QString>> splitLinkKey(const QString& key);

/// The fields written by the debounced save: title, text, idea, image
/// aspect, prompt blocks and annotations, copied from `from` onto `to`.
void copyDebouncedFields(const Scene& from, Scene& to);

/// "Name (Hauptfigur): description" per character, joined with "; ".
QString characterContext(const std::vector<Character>& characters);
/// "Name: description" per place or element, joined with "; ".
QString entityContext(const std::vector<StoryEntity>& entities);

} // namespace bookrules
