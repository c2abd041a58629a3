#pragma once

#include "models/ai_records.h"
#include "models/book_setup.h"
#include "services/openai/story_tools_types.h"

#include <QSet>

// Requests and answer readers of proofreading, the character consistency
// check, readability and titles: pure functions.
namespace storytools {

/// The page prompt's labels of the chosen page categories, in fixed order.
QStringList proofPageLabels(const QSet<ProofCategory>& categories);
PromptPair proofPagePrompt(const QStringList& labels, BookLanguage language, const ProofSceneItem& item);
PromptPair proofConsistencyPrompt(BookLanguage language, const QList<ProofSceneItem>& items);
Json findingsRequest(const PromptPair& prompt);
/// Throws AiAnswerFormatException on a malformed answer.
QList<ProofFinding> readFindings(const QString& content, qint64 defaultScene);
/// One pair of enclosing quotation marks removed.
QString stripQuotes(const QString& text);

QString consistencySystemPrompt(const QString& description, const QString& name, BookLanguage language);
Json consistencyRequest(const QString& system, const QString& name, const QString& referenceUrl,
                        const QString& illustrationUrl, qint64 number);
/// Nullopt when the answer is skipped (no object, or wrongly typed values).
std::optional<CharacterConsistencyFinding> readConsistency(const QString& content, const SceneIllustration& scene);

Json readabilityRequest(BookLanguage language, const QList<ReadabilityPage>& pages, const QString& wholeText,
                        const QString& targetAge);
ReadabilityReport readReadability(const QString& content, const QString& targetAge);

Json titlesRequest(const QString& characters, BookLanguage language, const QString& story, const QString& summary);
QList<TitleProposal> readTitles(const QString& content);
Json sceneTitlesRequest(BookLanguage language, const QString& sceneText);
QStringList readSceneTitles(const QString& content);

inline constexpr int kTitleCount = 8;
inline constexpr int kSceneTitleCount = 5;
/// Longest story sent whole to the title and marketing requests.
inline constexpr qsizetype kShortStoryLimit = 4000;

} // namespace storytools
