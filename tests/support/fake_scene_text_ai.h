/*
 * Routes each AI text call to a std::function member that the test assigns, and derives from the
 * same members which calls are offered. Setting `titles` alone, say, makes offers() true for
 * sceneTitles and false for the other three. Arguments are passed on in unchanged order and the
 * callback's future is returned as it is, so the test decides whether a call is finished, pending
 * or failed.
 */
#pragma once

#include "screens/scene_editor/scene_text_ai.h"

#include <functional>

/// The scene editor's AI text calls with a test's answers; a call a test
/// leaves unset is not offered.
class FakeSceneTextAi : public SceneTextAi {
public:
    std::function<QFuture<QString>(const QString& characters, const QString& objects, BookLanguage language,
                                   const QString& places, const QString& sceneText, const QString& setting,
                                   const QString& absent, const QString& bible)>
        idea;
    std::function<QFuture<QStringList>(BookLanguage language, const QString& sceneText)> titles;
    std::function<QFuture<QString>(const QString& instruction, BookLanguage language, const QString& text)> revise;
    std::function<QFuture<QString>(BookLanguage language, const QString& text, bool playful)> rhyme;

    bool offers(Call call) const override
    {
        switch (call) {
        case Call::illustrationIdea:
            return bool(idea);
        case Call::sceneTitles:
            return bool(titles);
        case Call::revise:
            return bool(revise);
        case Call::rhyme:
            return bool(rhyme);
        }
        // Without a default label a compiler can warn here when Call gains a value; until that
        // value has a case, it counts as not offered.
        return false;
    }
    QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects, BookLanguage language,
                                             const QString& places, const QString& sceneText, const QString& setting,
                                             const QString& absent, const QString& bible) override
    {
        // An empty std::function throws std::bad_function_call here rather than returning a failed
        // future, so `idea` must be set before the call; the same holds for the three calls below.
        return idea(characters, objects, language, places, sceneText, setting, absent, bible);
    }
    QFuture<QStringList> suggestSceneTitles(BookLanguage language, const QString& sceneText) override
    {
        return titles(language, sceneText);
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) override
    {
        return revise(instruction, language, text);
    }
    QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful) override
    {
        return rhyme(language, text, playful);
    }
};
