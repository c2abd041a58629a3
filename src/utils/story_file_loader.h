#pragma once

#include "utils/user_error.h"

#include <QString>

#include <stdexcept>

/// A story file that cannot be read; `message` is shown to the user as is.
class UnsupportedStoryFileException : public UserError {
public:
    explicit UnsupportedStoryFileException(const QString& message) : UserError(message) {}
    const QString& message() const { return userMessage(); }
};

/// A file that cannot be opened or decoded (missing, broken ZIP or PDF).
class StoryFileReadException : public UserError {
public:
    explicit StoryFileReadException(const QString& message) : UserError(message) {}
};

/// Plain text files: strict UTF-8, else Latin-1. A file over
/// StoryFileLoader::kMaxStoryBytes, or one with control characters other
/// than line and page breaks and tabs (binary data), is refused with
/// UnsupportedStoryFileException and a German message.
namespace TextFileLoader {
QString load(const QString& path);
QString decode(const QByteArray& bytes);
/// False when `text` holds NUL or another control character no text file has.
bool looksLikeText(const QString& text);
} // namespace TextFileLoader

/// The text of a story from .txt/.text/.md/.pdf/.docx; old .doc is refused
/// unread. Blocking: callers run it off the UI thread.
namespace StoryFileLoader {
/// The longest story loaded: bytes of a text file, characters of any other.
constexpr qint64 kMaxStoryBytes = 5LL * 1024 * 1024;
bool isSupported(const QString& path);
QString load(const QString& path);
/// Line ends unified, trailing blanks dropped, at most one empty line, trimmed.
QString normalize(const QString& text);
/// The text of a Word document's main part.
QString docxText(const QByteArray& xml);
} // namespace StoryFileLoader
