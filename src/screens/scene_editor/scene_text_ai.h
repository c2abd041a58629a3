#pragma once

#include "models/book_setup.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>

class StoryToolsService;

/// The AI text calls of the scene editor: the idea and title suggestions,
/// the mascot's revision and rhymes, and the rewrite after an annotation.
/// A call not offered leaves its feature out.
class SceneTextAi {
public:
    enum class Call { illustrationIdea, sceneTitles, revise, rhyme };
    virtual ~SceneTextAi() = default;

    virtual bool offers(Call call) const = 0;
    virtual QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects,
                                                     BookLanguage language, const QString& places,
                                                     const QString& sceneText, const QString& setting,
                                                     const QString& absent, const QString& bible) = 0;
    virtual QFuture<QStringList> suggestSceneTitles(BookLanguage language, const QString& sceneText) = 0;
    virtual QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) = 0;
    virtual QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful) = 0;
};

/// The program's story tools, offering every call; `tools` outlives the answer.
std::shared_ptr<SceneTextAi> sceneTextAiFrom(const StoryToolsService& tools);

/// Whether `ai` is there and offers `call`.
inline bool sceneTextAiOffers(const std::shared_ptr<SceneTextAi>& ai, SceneTextAi::Call call)
{
    return ai && ai->offers(call);
}
