#pragma once

#include "models/book_setup.h"
#include "models/drafts.h"
#include "services/openai/story_tools_core.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class OpenAiClient;

/// The scenes of a story and whether the AI made them.
struct StoryAnalysisResult {
    QList<SceneDraft> scenes;
    /// False when the scenes come from the local splitter.
    bool usedAi = false;
};

/// Bounds and audience of an analysis; absent bounds use the prompt's defaults.
struct StoryAnalysisOptions {
    QString audienceHint;
    std::optional<int> maxScenes;
    std::optional<int> maxWordsPerScene;
    std::optional<int> minScenes;
    std::optional<int> minWordsPerScene;
};

/// Asks the chat model to cut a story verbatim into scenes with image ideas,
/// checks that they cover the story and falls back to StorySplitter otherwise.
/// Never fails: any failure gives the local split. Stateless.
class StoryAnalysisService {
public:
    explicit StoryAnalysisService(ChatCall chat) : m_chat(std::move(chat)) {}
    /// Sends through the shared client with its default time-out.
    explicit StoryAnalysisService(OpenAiClient& client);

    QFuture<StoryAnalysisResult> analyzeStory(const QString& story, BookLanguage language,
                                              const StoryAnalysisOptions& options = {}) const;

    static QString systemPrompt(BookLanguage language, const StoryAnalysisOptions& options);
    static Json requestBody(const QString& story, BookLanguage language, const StoryAnalysisOptions& options);
    /// The scenes of an answer; nullopt when it cannot be read as scenes.
    static std::optional<QList<SceneDraft>> readScenes(const Json& answer);
    /// The normalised scene texts add up to 90 % … 120 % of the story.
    static bool coversOriginal(const QString& story, const QList<SceneDraft>& scenes);

private:
    ChatCall m_chat;
};
