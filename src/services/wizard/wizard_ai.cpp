/*
 * Forwards the wizard's AI calls to two services held as plain pointers, either of which may be
 * null. Without the story tools a call returns a future that has already failed, so a caller meets
 * the absence in the same place as a failed request. Without the analysis the story is split
 * locally and the call still succeeds. The pointers are not owned, so the services have to outlive
 * this object.
 */
#include "services/wizard/wizard_ai.h"

#include "services/openai/story_tools_service.h"
#include "services/story_splitter.h"
#include "utils/user_error.h"

#include <QFuture>

namespace {
// The error goes into the future and is not thrown, which leaves callers one way of handling it. T
// has to be named at the call, since no parameter lets the compiler deduce it.
template <class T> QFuture<T> wizardAiMissing()
{
    return QtFuture::makeExceptionalFuture<T>(
        std::make_exception_ptr(UserError(QStringLiteral("KI ist nicht verfügbar."))));
}
} // namespace

QFuture<QString> ServiceWizardAi::developStory(const QString& idea, BookLanguage language, std::optional<int> maxWords,
                                               std::optional<int> minWords, const QString& setting)
{
    if (!m_tools)
        return wizardAiMissing<QString>();
    return m_tools->developStory(idea, language, maxWords, minWords, setting);
}

QFuture<ExtractedSubjects> ServiceWizardAi::extractSubjects(BookLanguage language, const QString& story)
{
    if (!m_tools)
        return wizardAiMissing<ExtractedSubjects>();
    return m_tools->extractSubjects(language, story);
}

QFuture<QString> ServiceWizardAi::suggestIllustrationIdea(const QString& characters, const QString& objects,
                                                          BookLanguage language, const QString& places,
                                                          const QString& sceneText, const QString& setting)
{
    if (!m_tools)
        return wizardAiMissing<QString>();
    return m_tools->suggestIllustrationIdea(characters, objects, language, places, sceneText, setting);
}

QFuture<QString> ServiceWizardAi::summarizeBlurb(BookLanguage language, const QString& story, const QString& title)
{
    if (!m_tools)
        return wizardAiMissing<QString>();
    return m_tools->summarizeBlurb(language, story, title);
}

QFuture<QList<TitleProposal>> ServiceWizardAi::suggestTitles(const QString& characters, BookLanguage language,
                                                             const QString& story, const QString& summary)
{
    if (!m_tools)
        return wizardAiMissing<QList<TitleProposal>>();
    return m_tools->suggestTitles(characters, language, story, summary);
}

// Splitting needs no AI, so a null m_analysis gives a ready result here instead of a failure. That
// path uses the story and the scene limits and ignores the language.
QFuture<StoryAnalysisResult> ServiceWizardAi::analyzeStory(const QString& story, BookLanguage language,
                                                           const StoryAnalysisOptions& options)
{
    if (!m_analysis)
        return QtFuture::makeReadyFuture(
            StoryAnalysisResult{StorySplitter::split(story, options.minScenes, options.maxScenes), false});
    return m_analysis->analyzeStory(story, language, options);
}
