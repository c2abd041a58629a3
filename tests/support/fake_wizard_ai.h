/*
 * Plays the story AI without a network and records what it was asked. Each idea request is kept in
 * `ideaCalls` with its own promise until answerIdea() or failIdea() settles it by index. Of the
 * other calls only extractSubjects() can be held, through `heldSubjects`; the rest return finished
 * futures built from the public fields, which a test sets before the call.
 */
#pragma once

#include "services/story_splitter.h"
#include "services/wizard/wizard_ai.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

/// A scriptable WizardAi: idea requests are held until the test answers them
/// (in any order); the other calls answer with what the test set, or are held
/// when `holdOthers` is set.
class FakeWizardAi : public WizardAi {
public:
    // The promise is shared because QPromise can only be moved, while the entries of a QList must
    // be copyable. Keeping it here also keeps the request open: a QPromise destroyed unfinished
    // cancels its future.
    struct IdeaCall {
        QString characters, objects, places, sceneText, setting;
        BookLanguage language = BookLanguage::de;
        std::shared_ptr<QPromise<QString>> promise;
    };

    QFuture<QString> developStory(const QString& idea, BookLanguage, std::optional<int> maxWords,
                                  std::optional<int> minWords, const QString& setting) override
    {
        developIdeas << idea;
        developMax = maxWords;
        developMin = minWords;
        developSetting = setting;
        return answer(developAnswer);
    }
    QFuture<ExtractedSubjects> extractSubjects(BookLanguage, const QString& story) override
    {
        ++extractCalls;
        extractStory = story;
        // Holding wins over `failSubjects`. Each held call replaces `subjectPromise`, so a test
        // that wants two open at once must keep its own copy of the first pointer, or that future
        // is cancelled.
        if (heldSubjects) {
            subjectPromise = std::make_shared<QPromise<ExtractedSubjects>>();
            subjectPromise->start();
            return subjectPromise->future();
        }
        if (failSubjects)
            return answer(std::optional<ExtractedSubjects>());
        return answer(subjects);
    }
    QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects, BookLanguage language,
                                             const QString& places, const QString& sceneText,
                                             const QString& setting) override
    {
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        ideaCalls.push_back({characters, objects, places, sceneText, setting, language, promise});
        // Counted after the push, so the new request is included: with two open, a third gives a
        // peak of 3, and answering one later does not lower it.
        peakIdeas = std::max(peakIdeas, openIdeas());
        return promise->future();
    }
    QFuture<QString> summarizeBlurb(BookLanguage, const QString&, const QString&) override { return answer(blurb); }
    QFuture<QList<TitleProposal>> suggestTitles(const QString& characters, BookLanguage, const QString&,
                                                const QString&) override
    {
        titleCharacters = characters;
        return answer(titles);
    }
    QFuture<StoryAnalysisResult> analyzeStory(const QString& story, BookLanguage,
                                              const StoryAnalysisOptions& options) override
    {
        ++analyzeCalls;
        lastOptions = options;
        // The hook runs after the call is recorded and before `analysis` is read, so it can still
        // choose the result of this very call.
        if (onAnalyze)
            onAnalyze();
        if (analysis)
            return QtFuture::makeReadyFuture(*analysis);
        return QtFuture::makeReadyFuture(StoryAnalysisResult{StorySplitter::split(story), false});
    }

    /// Idea requests not answered yet.
    int openIdeas() const
    {
        // A failed request is finished too, so it no longer counts as open.
        return static_cast<int>(std::count_if(ideaCalls.begin(), ideaCalls.end(),
                                              [](const IdeaCall& c) { return !c.promise->future().isFinished(); }));
    }
    // `call` is the zero-based position in request order. Entries stay in the list after being
    // answered, so an index keeps its meaning; it must be below ideaCalls.size().
    void answerIdea(int call, const QString& idea)
    {
        ideaCalls[call].promise->addResult(idea);
        ideaCalls[call].promise->finish();
    }
    void failIdea(int call)
    {
        ideaCalls[call].promise->setException(std::make_exception_ptr(UserError(QStringLiteral("Netzfehler"))));
        ideaCalls[call].promise->finish();
    }

    QStringList developIdeas;
    std::optional<int> developMax, developMin;
    QString developSetting;
    std::optional<QString> developAnswer = QStringLiteral("Es war einmal ein Igel.");
    ExtractedSubjects subjects;
    bool heldSubjects = false;
    bool failSubjects = false;
    std::shared_ptr<QPromise<ExtractedSubjects>> subjectPromise;
    int extractCalls = 0;
    QString extractStory;
    std::optional<QString> blurb = QStringLiteral("Ein Igel sucht.");
    // An empty list is a successful answer without titles; only resetting the optional makes the
    // call fail.
    std::optional<QList<TitleProposal>> titles = QList<TitleProposal>{};
    QString titleCharacters;
    std::optional<StoryAnalysisResult> analysis;
    StoryAnalysisOptions lastOptions;
    int analyzeCalls = 0;
    std::function<void()> onAnalyze;
    QList<IdeaCall> ideaCalls;
    int peakIdeas = 0;

private:
    template <class T> static QFuture<T> answer(const std::optional<T>& value)
    {
        // Built through a promise because makeReadyFuture() can take a QList as several results,
        // while the titles must arrive as one list.
        if (value) {
            QPromise<T> promise;
            promise.start();
            promise.addResult(*value);
            promise.finish();
            return promise.future();
        }
        return QtFuture::makeExceptionalFuture<T>(
            std::make_exception_ptr(UserError(QStringLiteral("KI-Anfrage fehlgeschlagen"))));
    }
    static QFuture<ExtractedSubjects> answer(const ExtractedSubjects& value)
    {
        return QtFuture::makeReadyFuture(value);
    }
};
