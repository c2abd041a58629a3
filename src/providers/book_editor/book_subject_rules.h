#pragma once

#include "models/story_bible.h"

#include <QString>
#include <QStringList>

// Pure rules of the book's subjects and cover links: no storage, no signals.
namespace bookrules {

/// The link keys of a stored cover link list (a JSON array of texts). Blank,
/// unreadable or non-list text gives no keys; non-text elements are dropped.
QStringList parseRefList(const QString& stored);

/// The stored list with `key` removed when present, else appended.
QString toggledRefList(const QString& stored, const QString& key);

/// Per line: "Name: appearance" of each bible character with an appearance,
/// "Name: description" of each object with one, "- entry" of each fixed fact;
/// trimmed. Places, timeline and tone are left out.
QString bibleDigest(const StoryBible& bible);

} // namespace bookrules
