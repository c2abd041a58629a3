/*
 * Runs the AI and drawing tools on a scene's picture. Each entry point looks up the picture first
 * and, without a context, a picture or an optional hook it needs, ends at once; those that return
 * a future then return a finished one, so callers can chain on it either way. Dialogs and services
 * come from the hooks, while new pictures go through the book's image controllers. Steps that run
 * after an answer hold their own shared pointer to the book.
 */
#include "screens/scene_editor/scene_image_tools.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "utils/async.h"
#include "widgets/dialog_answer.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_when_done.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// An unknown scene id and a scene without a picture both give none, so callers test a single
// value.
std::optional<QString> sceneToolImage(BookEditorProvider& book, const QString& sceneId)
{
    const std::optional<Scene> scene = book.sceneById(sceneId);
    return scene ? book.sceneImage(*scene) : std::nullopt;
}

QFuture<void> startColoringPage(QWidget* context, BookEditorProvider& book, const QString& sceneId)
{
    QFuture<void> run;
    // A throw while starting becomes a failed future, so it reaches snackWhenDone the same way as
    // a failure during the run.
    try {
        run = book.imageJobs().createColoringPage(sceneId);
    } catch (...) {
        run = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    // The book stays open until the message is shown.
    return snackWhenDone(context, run, [self = book.shared_from_this()](QWidget* caller) {
        return uiTexts(caller).imgAiColoringDone();
    });
}

} // namespace

namespace sceneimagetools {

QFuture<void> createColoringPage(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                                 const SceneImageHooks& hooks)
{
    if (!context || !sceneToolImage(book, sceneId))
        return QtFuture::makeReadyFuture();
    // Only the scene id is carried across the question, not the picture found above.
    const QFuture<bool> asked = hooks.questions->confirmColoring(context);
    auto self = book.shared_from_this();
    return afterAnswer(asked, context, [context, self, sceneId](bool confirmed) {
        return confirmed ? startColoringPage(context, *self, sceneId) : QtFuture::makeReadyFuture();
    });
}

void hideCharacter(QWidget* context, BookEditorProvider& book, const QString& sceneId, const SceneImageHooks& hooks)
{
    // offers() is also false without a host, so the call below needs no null check of its own.
    if (!context || !hooks.offers(SceneEditorHost::Screen::hideCharacter) || !sceneToolImage(book, sceneId))
        return;
    hooks.host->openHideCharacter(context, book, sceneId);
}

QFuture<void> analyzeStyle(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                           const SceneImageHooks& hooks)
{
    const std::optional<QString> file = sceneToolImage(book, sceneId);
    if (!context || !file || !hooks.analyzeStyle)
        return QtFuture::makeReadyFuture();
    return imageai::analyzeImageStyleFile(context, book, hooks.analyzeStyle, *file, hooks.access);
}

QFuture<void> describeImage(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                            const SceneImageHooks& hooks)
{
    const std::optional<QString> file = sceneToolImage(book, sceneId);
    if (!context || !file || !hooks.describer)
        return QtFuture::makeReadyFuture();
    return imageai::describeImageFile(context, book, *hooks.describer, *file, hooks.access);
}

QFuture<void> annotate(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                       const SceneImageHooks& hooks)
{
    const std::optional<QString> file = sceneToolImage(book, sceneId);
    if (!context || !file || !hooks.offers(SceneEditorHost::Screen::sketch))
        return QtFuture::makeReadyFuture();
    QPointer<QWidget> caller(context);
    QFuture<std::optional<QByteArray>> answered =
        hooks.host->sketch(context, *file, uiTexts(context).sceneImgAnnotateTitle());
    auto self = book.shared_from_this();
    // qApp keeps the continuation on the GUI thread and lets it run even if the widget has gone;
    // unwrap() makes the returned future wait for saving too.
    return answered
        .then(qApp,
              [caller, self, sceneId](const std::optional<QByteArray>& drawn) {
                  // A cancelled or empty drawing stores no version, and neither does a finished
                  // one whose widget has been destroyed.
                  if (!drawn || drawn->isEmpty() || !caller)
                      return QtFuture::makeReadyFuture();
                  return snackWhenDone(caller, self->sceneImages().setSceneImageFromBytes(sceneId, *drawn, QStringLiteral("annotate")),
                                       [self](QWidget* shown) { return uiTexts(shown).sceneImgAnnotated(); });
              })
        .unwrap();
}

} // namespace sceneimagetools
