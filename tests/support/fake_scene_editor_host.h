/*
 * Stands in for the program around a scene editor and keeps a log that a test can compare
 * afterwards. The `offered` set only answers offers(); the opening calls append to `opened` in
 * call order whether or not their screen is in the set. Nothing waits here: the two calls that
 * return a picture are finished at once, unless the test's own `trayPicture` hands back a pending
 * future.
 */
#pragma once

#include "screens/scene_editor/scene_editor_host.h"

#include <QStringList>
#include <QFuture>
#include <functional>
#include <set>

/// A scene editor host that offers the screens a test lists and writes each
/// opening into `opened` ("annotationList", "designer:<scene>", …); the tray
/// picker and the drawing screen answer through `trayPicture` and `drawing`
/// (unset: none).
class FakeSceneEditorHost : public SceneEditorHost {
public:
    explicit FakeSceneEditorHost(std::set<Screen> offered = {}) : offered(std::move(offered)) {}

    bool offers(Screen screen) const override { return offered.count(screen) > 0; }
    void openAnnotationList(QWidget*, BookEditorProvider&) override { opened << QStringLiteral("annotationList"); }
    void openDesigner(QWidget*, BookEditorProvider&, const QString& sceneId) override
    {
        opened << QStringLiteral("designer:") + sceneId;
    }
    void openCoach(QWidget*, BookEditorProvider&, const QString& sceneId) override
    {
        opened << QStringLiteral("coach:") + sceneId;
    }
    void openHideCharacter(QWidget*, BookEditorProvider&, const QString& sceneId) override
    {
        opened << QStringLiteral("hideCharacter:") + sceneId;
    }
    void showAccountStatus(QWidget*) override { opened << QStringLiteral("accountStatus"); }
    void showSettings(QWidget*) override { opened << QStringLiteral("settings"); }
    QFuture<std::optional<QString>> pickTrayImage(QWidget* context, BookEditorProvider& book) override
    {
        // The empty optional is written out so that the future carries a result meaning no
        // picture; makeReadyFuture() without an argument would give a void future.
        return trayPicture ? trayPicture(context, book) : QtFuture::makeReadyFuture(std::optional<QString>());
    }
    QFuture<std::optional<QByteArray>> sketch(QWidget*, const QString&, const QString& title) override
    {
        // The title is noted before `drawing` runs, so a callback that reads `sketchTitles` finds
        // its own call last.
        sketchTitles << title;
        return QtFuture::makeReadyFuture(drawing ? drawing() : std::optional<QByteArray>());
    }

    std::set<Screen> offered;
    QStringList opened;
    QStringList sketchTitles;
    std::function<QFuture<std::optional<QString>>(QWidget*, BookEditorProvider&)> trayPicture;
    std::function<std::optional<QByteArray>()> drawing;
};
