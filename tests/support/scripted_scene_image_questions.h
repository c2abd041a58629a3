/*
 * Each override looks at its own std::function: when that is set, its result is the answer,
 * otherwise the call goes on to the base class with the same arguments. Where a future is asked
 * for, the script runs at once within the call and its result comes back in a finished future. A
 * test fills in the functions, for instance through scriptedQuestions(), before the code under
 * test asks.
 */
#pragma once

#include "screens/scene_editor/scene_image_tools.h"

#include <QFuture>
#include <functional>

/// The picture column's questions with a test's scripted answers; a
/// question left unscripted gets the program's own dialog.
class ScriptedSceneImageQuestions : public StandardSceneImageQuestions {
public:
    std::function<bool()> camera;
    std::function<QString(QWidget*, const QString& title, const QString& suggested)> exportPath;
    std::function<int(QWidget*)> deleteAnswer;
    std::function<QImage()> clipboard;
    std::function<bool(QWidget*)> coloring;
    // Receives the prompt but neither the book nor the cloud. Returning an empty optional is a
    // scripted answer too; the base class is asked only when the function itself is unset.
    std::function<std::optional<QString>(QWidget*, const QString& prompt)> detailPrompt;
    std::function<std::optional<std::pair<int, int>>(QWidget*)> aspect;

    // The base class must be named in the call, as a plain cameraAvailable() would call this
    // override again without end.
    bool cameraAvailable() override { return camera ? camera() : StandardSceneImageQuestions::cameraAvailable(); }
    QString chooseExportPath(QWidget* context, const QString& title, const QString& suggested) override
    {
        return exportPath ? exportPath(context, title, suggested)
                          : StandardSceneImageQuestions::chooseExportPath(context, title, suggested);
    }
    QFuture<int> askDelete(QWidget* context) override
    {
        // The script has finished before the future exists, so no turn of the event loop is needed
        // to get the answer.
        return deleteAnswer ? QtFuture::makeReadyFuture(deleteAnswer(context))
                            : StandardSceneImageQuestions::askDelete(context);
    }
    QImage readClipboard() override { return clipboard ? clipboard() : StandardSceneImageQuestions::readClipboard(); }
    QFuture<bool> confirmColoring(QWidget* context) override
    {
        return coloring ? QtFuture::makeReadyFuture(coloring(context))
                        : StandardSceneImageQuestions::confirmColoring(context);
    }
    QFuture<std::optional<QString>> confirmDetailPrompt(QWidget* context, BookEditorProvider& book,
                                                        const CloudProvider* cloud, const QString& prompt) override
    {
        return detailPrompt ? QtFuture::makeReadyFuture(detailPrompt(context, prompt))
                            : StandardSceneImageQuestions::confirmDetailPrompt(context, book, cloud, prompt);
    }
    QFuture<std::optional<std::pair<int, int>>> chooseAspect(QWidget* context, BookEditorProvider& book,
                                                             LayoutPrefs* prefs) override
    {
        return aspect ? QtFuture::makeReadyFuture(aspect(context))
                      : StandardSceneImageQuestions::chooseAspect(context, book, prefs);
    }
};

/// The scripted questions `hooks` carry (made by a test's fixture).
inline ScriptedSceneImageQuestions& scriptedQuestions(SceneImageHooks& hooks)
{
    // The cast is not checked at run time: `hooks.questions` must be set and must point to a
    // ScriptedSceneImageQuestions, or the behaviour is undefined. The reference is good only while
    // that object lives.
    return static_cast<ScriptedSceneImageQuestions&>(*hooks.questions);
}
