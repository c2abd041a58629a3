#pragma once

#include "models/prompt_choices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class LayoutPrefs;

/// The app-wide stores of the prompt dialog in the UI preferences: the
/// confirmed prompts (newest first), the blocks used last and the named block
/// templates. Unreadable stored text never fails; it reads as nothing.
namespace prompthistory {

inline constexpr int maxEntries = 15;

/// A named set of building blocks.
struct BlockTemplate {
    QString name;
    PromptChoices blocks;
    bool operator==(const BlockTemplate&) const = default;
};

/// The stored prompts that are texts with something besides white space,
/// each as stored; unreadable or non-list text gives none.
QStringList readHistory(const LayoutPrefs& prefs);
/// Stores `prompt` at the head of `history` (the list read at opening),
/// without entries exactly equal to it, cut to 15 entries.
void rememberPrompt(LayoutPrefs& prefs, const QStringList& history, const QString& prompt);

/// The blocks confirmed last, or none when nothing readable is stored.
std::optional<PromptChoices> readLastBlocks(const LayoutPrefs& prefs);
void writeLastBlocks(LayoutPrefs& prefs, const PromptChoices& choices);

/// The stored templates in order. An element that is no object, has no
/// name (after trimming), a name that is no text or blocks that are no
/// object is skipped; the others stay readable.
QList<BlockTemplate> readTemplates(const LayoutPrefs& prefs);
/// Replaces the stored list. A stored value that could not be read as a
/// list is first kept under the ".unreadable" key, so nothing is lost.
void writeTemplates(LayoutPrefs& prefs, const QList<BlockTemplate>& templates);
/// Drops templates whose name equals `name` ignoring case, appends the new
/// one last and stores the list.
void saveTemplate(LayoutPrefs& prefs, const QString& name, const PromptChoices& blocks);
/// Drops every template with exactly that name and stores the list.
void deleteTemplate(LayoutPrefs& prefs, const QString& name);

} // namespace prompthistory
