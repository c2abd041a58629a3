#pragma once

#include "models/book_setup.h"
#include "models/drafts.h"
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_types.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class StoryToolsService;

/// The AI calls the new book wizard makes; the program's form goes to the
/// story tools and the story analysis, tests put their own answers behind it.
class WizardAi {
public:
    virtual ~WizardAi() = default;
    virtual QFuture<QString> developStory(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                                          std::optional<int> minWords, const QString& setting) = 0;
    virtual QFuture<ExtractedSubjects> extractSubjects(BookLanguage language, const QString& story) = 0;
    virtual QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects,
                                                     BookLanguage language, const QString& places,
                                                     const QString& sceneText, const QString& setting) = 0;
    virtual QFuture<QString> summarizeBlurb(BookLanguage language, const QString& story, const QString& title) = 0;
    virtual QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language,
                                                        const QString& story, const QString& summary) = 0;
    /// Never fails (the analysis falls back to the local split itself).
    virtual QFuture<StoryAnalysisResult> analyzeStory(const QString& story, BookLanguage language,
                                                      const StoryAnalysisOptions& options) = 0;
};

/// WizardAi over the program's story tools and story analysis; a missing
/// service fails its calls (and the analysis gives the local split).
class ServiceWizardAi final : public WizardAi {
public:
    ServiceWizardAi(const StoryToolsService* tools, const StoryAnalysisService* analysis)
        : m_tools(tools)
        , m_analysis(analysis)
    {
    }
    QFuture<QString> developStory(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                                  std::optional<int> minWords, const QString& setting) override;
    QFuture<ExtractedSubjects> extractSubjects(BookLanguage language, const QString& story) override;
    QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects, BookLanguage language,
                                             const QString& places, const QString& sceneText,
                                             const QString& setting) override;
    QFuture<QString> summarizeBlurb(BookLanguage language, const QString& story, const QString& title) override;
    QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage language, const QString& story,
                                                const QString& summary) override;
    QFuture<StoryAnalysisResult> analyzeStory(const QString& story, BookLanguage language,
                                              const StoryAnalysisOptions& options) override;

private:
    const StoryToolsService* m_tools;
    const StoryAnalysisService* m_analysis;
};
