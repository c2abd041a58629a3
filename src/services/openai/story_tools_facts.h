#pragma once

#include "models/book_setup.h"
#include "models/story_bible.h"
#include "services/openai/story_tools_types.h"

// Requests and answer readers of subjects, story bible and names: pure functions.
namespace storytools {

Json extractSubjectsRequest(BookLanguage language, const QString& story);
/// Throws AiAnswerFormatException on any malformed answer.
ExtractedSubjects readSubjects(const QString& content);

Json storyBibleRequest(const QString& characters, BookLanguage language, const QString& story);
/// The empty bible for a malformed answer.
StoryBible readStoryBible(const QString& content);

Json bibleContradictionsRequest(const StoryBible& bible, BookLanguage language, const QString& story);
QStringList readContradictions(const QString& content);

Json namesRequest(const QString& context, const QString& wish, const QString& kind, BookLanguage language);
/// The empty list for a malformed answer.
QList<NameProposal> readNames(const QString& content);

/// Number of names asked for.
inline constexpr int kNameCount = 8;
/// Longest story sent whole to the bible requests.
inline constexpr qsizetype kBibleStoryLimit = 6000;

} // namespace storytools
