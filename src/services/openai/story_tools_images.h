#pragma once

#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"

// Requests and readers of image understanding and image prompt suggestions:
// pure functions. Vision requests take the image as a data URL.
namespace storytools {

Json describeImageRequest(const QString& dataUrl, const QString& knownSubjects, BookLanguage language,
                          DescribeMode mode);
Json analyzeStyleRequest(const QString& dataUrl);
/// Prose or an unreadable object gives the whole answer as `detailed`.
StyleAnalysis readStyle(const QString& content);
Json altTextRequest(const QString& dataUrl, BookLanguage language);
Json readImageTextsRequest(const QString& dataUrl);
Json extractIsbnsRequest(const QString& dataUrl);
/// Trimmed non-empty lines of an answer.
QStringList answerLines(const QString& content);

Json coachImagePromptRequest(const QString& bibleContext, const QString& characters, const QString& idea,
                             BookLanguage language, const QString& sceneText);
PromptCoaching readCoaching(const QString& content);

PromptPair illustrationIdeaPrompt(const QString& characters, const QString& objects, BookLanguage language,
                                  const QString& places, const QString& sceneText, const QString& setting,
                                  const QString& absent, const QString& bible);
PromptPair coverPrompt(ColorMode colorMode, BookLanguage language, const QString& story, const QString& stylePrompt,
                       bool hasStyleReferences);
PromptPair backCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                           const QString& stylePrompt, bool hasStyleReferences);
PromptPair blurbPrompt(BookLanguage language, const QString& story, const QString& title);

} // namespace storytools
