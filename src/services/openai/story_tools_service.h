#pragma once

#include "models/ai_records.h"
#include "models/book_setup.h"
#include "models/marketing_kit.h"
#include "models/story_bible.h"
#include "services/openai/image_describer.h"
#include "services/openai/story_tools_core.h"
#include "services/openai/story_tools_marketing.h"
#include "services/openai/story_tools_types.h"

#include <QFuture>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class OpenAiClient;
class OpenAiChatStream;

/// The one stateless service behind every AI text, vision and structured-output
/// operation on a book. It holds only the shared OpenAiClient (and the image
/// encoder for vision requests); every operation is one or more chat
/// completions whose errors reach the caller unchanged, unless an operation
/// reads a malformed answer as its empty result.
class StoryToolsService : public ImageDescriber {
public:
    using Progress = std::function<void(int index, int count)>;

    /// Without an image encoder, vision requests use imagecodec::openAiImageDataUrl.
    explicit StoryToolsService(OpenAiClient& client, ImageDataUrl imageDataUrl = {});

    // Shared call paths.
    QFuture<QString> chat(const QString& system, const QString& user, const char* model = nullptr) const;
    std::unique_ptr<OpenAiChatStream> streamText(const QString& system, const QString& user) const;

    // Writing tools.
    QFuture<QString> developStory(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                                  std::optional<int> minWords, const QString& setting) const;
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) const;
    QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful = false) const;
    QFuture<QString> simplerWord(const QString& context, BookLanguage language, const QString& word) const;
    /// A blank text comes back unchanged without a request.
    QFuture<QString> translateText(bool keepMarkdown, const QString& targetLanguage, const QString& text) const;

    // Subjects, story bible and names.
    QFuture<ExtractedSubjects> extractSubjects(BookLanguage language, const QString& story) const;
    QFuture<StoryBible> generateStoryBible(const QString& characters, BookLanguage language,
                                           const QString& story) const;
    QFuture<QStringList> checkBibleContradictions(const StoryBible& bible, BookLanguage language,
                                                  const QString& story) const;
    QFuture<QList<NameProposal>> generateNames(const QString& context, const QString& wish, const QString& kind,
                                               BookLanguage language) const;

    // Image understanding and prompt suggestions.
    QFuture<QString> describeImage(const QByteArray& image, const QString& knownSubjects, BookLanguage language,
                                   DescribeMode mode) const override;
    QFuture<StyleAnalysis> analyzeStyle(const QByteArray& image) const;
    QFuture<QString> altText(const QByteArray& image, BookLanguage language) const;
    QFuture<QStringList> readImageTexts(const QByteArray& image) const;
    QFuture<QStringList> extractIsbns(const QByteArray& image) const;
    QFuture<PromptCoaching> coachImagePrompt(const QString& bibleContext, const QString& characters,
                                             const QString& idea, BookLanguage language,
                                             const QString& sceneText) const;
    QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects,
                                             BookLanguage language, const QString& places, const QString& sceneText,
                                             const QString& setting, const QString& absent = {},
                                             const QString& bible = {}) const;
    QFuture<QString> suggestCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                        const QString& stylePrompt, bool hasStyleReferences) const;
    QFuture<QString> suggestBackCoverPrompt(ColorMode colorMode, BookLanguage language, const QString& story,
                                            const QString& stylePrompt, bool hasStyleReferences) const;
    QFuture<QString> summarizeBlurb(BookLanguage language, const QString& story, const QString& title) const;

    // Readability and titles.
    QFuture<ReadabilityReport> analyzeReadability(BookLanguage language, const QList<ReadabilityPage>& pages,
                                                  const QString& wholeText, const QString& targetAge) const;
    QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language,
                                                const QString& story, const QString& summary) const;
    QFuture<QStringList> suggestSceneTitles(BookLanguage language, const QString& sceneText) const;

    /// One request per scene, strictly in order, then one consistency request
    /// for two or more scenes. A failing request fails the run with a
    /// ProofreadingInterrupted that carries the findings made before it.
    QFuture<QList<ProofFinding>> proofreadBook(const QSet<ProofCategory>& categories, BookLanguage language,
                                               std::function<void()> onConsistencyStage, Progress onPage,
                                               const QList<ProofSceneItem>& items) const;
    /// One request per illustration, strictly in order; an unreadable answer
    /// skips its illustration. A failing request fails the run with a
    /// ConsistencyCheckInterrupted that carries the findings made before it.
    QFuture<QList<CharacterConsistencyFinding>> checkCharacterConsistency(
        const QString& description, const QString& name, BookLanguage language, Progress onProgress,
        const QByteArray& referenceImage, const QList<SceneIllustration>& illustrations) const;

    /// Anatomical errors of the figures in one illustration (empty when none):
    /// one figure search, crops on a background worker, one check per figure.
    QFuture<QList<AnatomyIssue>> checkAnatomy(const QByteArray& image, const QString& characterContext) const;

    // Marketing.
    QFuture<MarketingKit> generateMarketingKit(const storytools::MarketingBook& book, bool kdp,
                                               BookLanguage language, MarketingPlatform platform,
                                               MarketingTone tone) const;
    QFuture<QStringList> marketingItems(const QString& characters, const QString& instruction,
                                        BookLanguage language, const QString& story, const QString& summary,
                                        const QString& title) const;
    QFuture<QString> marketingText(const QString& author, const QString& characters, const QString& instruction,
                                   BookLanguage language, const QString& story, const QString& summary,
                                   const QString& title) const;

private:
    QFuture<Json> send(const Json& body) const;
    QFuture<QString> content(const Json& body) const;
    QString dataUrl(const QByteArray& image) const;

    OpenAiClient& m_client;
    ImageDataUrl m_imageDataUrl;
};
