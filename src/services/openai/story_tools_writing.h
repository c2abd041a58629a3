/*
 * Declares the functions that each turn one writing request, with its language and texts, into a
 * PromptPair returned by value. The position of the language argument differs between them, and
 * neighbouring QString arguments can be swapped without a compiler error.
 */
#pragma once

#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"

#include <optional>

// Prompt builders of the writing tools: pure functions.
namespace storytools {

// maxWords stands before minWords; both have the same type, so swapped limits still compile.
PromptPair developPrompt(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                         std::optional<int> minWords, const QString& setting);
PromptPair continuePrompt(const QString& direction, BookLanguage language, const QString& setting,
                          const QString& currentText);
PromptPair plotToSkeletonPrompt(BookLanguage language, const QString& plot, const QString& setting);
PromptPair keywordsToPlotPrompt(BookLanguage language, const QString& keywords, const QString& setting);
PromptPair ideaToKeywordsPrompt(const QString& idea, BookLanguage language, const QString& setting);
PromptPair revisePrompt(const QString& instruction, BookLanguage language, const QString& text);
PromptPair rhymePrompt(BookLanguage language, const QString& text, bool playful);
PromptPair simplerWordPrompt(const QString& context, BookLanguage language, const QString& word);
// The target language is plain text here, not a BookLanguage.
PromptPair translatePrompt(bool keepMarkdown, const QString& targetLanguage, const QString& text);

} // namespace storytools
