/*
 * Opens the other features' screens for the scene editor by handing route objects to the window's
 * navigator. Each opening that goes through the navigator asks offers() first, so a call for a
 * screen it does not offer does nothing. The tray picker and the drawing screen bypass the
 * navigator and give their answer back as a future.
 */
#include "screens/scene_editor/scene_editor_host.h"

#include "screens/sketch/sketch_screen.h"
#include "utils/async.h"
#include "widgets/ablage_image_picker.h"

bool SceneEditorRoutes::offers(Screen screen) const
{
    switch (screen) {
    case Screen::annotationList:
        return m_navigator.offers<AnnotationListRoute>();
    case Screen::designer:
        return m_navigator.offers<DesignerRoute>();
    case Screen::coach:
        return m_navigator.offers<PromptCoachRoute>();
    case Screen::hideCharacter:
        return m_navigator.offers<HideCharacterRoute>();
    case Screen::accountStatus:
        return m_navigator.offers<AccountStatusRoute>();
    case Screen::settings:
        return m_navigator.offers<SettingsRoute>();
    // These two are opened by direct calls below, not by a route, so the navigator has no say in
    // them.
    case Screen::trayPicker:
    case Screen::sketch:
        return true;
    }
    return false;
}

void SceneEditorRoutes::openAnnotationList(QWidget* context, BookEditorProvider& book)
{
    // The route carries a pointer to the book, not a copy, so the book has to outlive the route's
    // use of it.
    if (offers(Screen::annotationList))
        m_navigator.open(context, AnnotationListRoute{&book});
}

void SceneEditorRoutes::openDesigner(QWidget* context, BookEditorProvider& book, const QString& sceneId)
{
    if (offers(Screen::designer))
        m_navigator.open(context, DesignerRoute{&book, sceneId});
}

void SceneEditorRoutes::openCoach(QWidget* context, BookEditorProvider& book, const QString& sceneId)
{
    if (offers(Screen::coach))
        m_navigator.open(context, PromptCoachRoute{&book, sceneId});
}

void SceneEditorRoutes::openHideCharacter(QWidget* context, BookEditorProvider& book, const QString& sceneId)
{
    if (offers(Screen::hideCharacter))
        m_navigator.open(context, HideCharacterRoute{&book, sceneId});
}

void SceneEditorRoutes::showAccountStatus(QWidget* context)
{
    if (offers(Screen::accountStatus))
        m_navigator.open(context, AccountStatusRoute{});
}

void SceneEditorRoutes::showSettings(QWidget* context)
{
    if (offers(Screen::settings))
        m_navigator.open(context, SettingsRoute{});
}

QFuture<std::optional<QString>> SceneEditorRoutes::pickTrayImage(QWidget* context, BookEditorProvider& book)
{
    return pickAblageImageOrHint(context, book);
}

QFuture<std::optional<QByteArray>> SceneEditorRoutes::sketch(QWidget* context, const QString& background,
                                                             const QString& title)
{
    // The callback `done` is moved on to the sketch screen; what the screen calls it with becomes
    // the future's answer.
    return answerLater<std::optional<QByteArray>>(
        [&](auto done) { showSketchScreen(context, background, title, std::move(done)); });
}
