#pragma once

#include "widgets/navigation/navigator.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

class BookEditorProvider;
class QWidget;

/// The screens of other features the scene editor opens. A screen not
/// offered leaves its entry out (the list key, the designer chip, the coach
/// button, the menu entries, the picture menu's tray, find-the-figure and
/// drawing entries).
class SceneEditorHost {
public:
    enum class Screen {
        annotationList, ///< Ctrl+L and the annotations' list button: the book-wide notes
        designer, ///< "Im Designer" in the extras strip
        coach, ///< "Coach" of the image idea
        hideCharacter, ///< the find-the-figure screen of the picture menu
        accountStatus, ///< the own page's account entry
        settings, ///< the own page's settings entry and "Jetzt einrichten"
        trayPicker, ///< "Aus Ablage" of the picture menu
        sketch, ///< the drawing screen of "Bild annotieren"
    };
    virtual ~SceneEditorHost() = default;

    virtual bool offers(Screen screen) const = 0;
    virtual void openAnnotationList(QWidget* context, BookEditorProvider& book) = 0;
    virtual void openDesigner(QWidget* context, BookEditorProvider& book, const QString& sceneId) = 0;
    virtual void openCoach(QWidget* context, BookEditorProvider& book, const QString& sceneId) = 0;
    virtual void openHideCharacter(QWidget* context, BookEditorProvider& book, const QString& sceneId) = 0;
    virtual void showAccountStatus(QWidget* context) = 0;
    virtual void showSettings(QWidget* context) = 0;
    /// A tray picture of the book, or none (the picker explains an empty tray).
    virtual QFuture<std::optional<QString>> pickTrayImage(QWidget* context, BookEditorProvider& book) = 0;
    /// The drawing screen over `background`: answers the drawn PNG once it
    /// closes, or none when left without applying.
    virtual QFuture<std::optional<QByteArray>> sketch(QWidget* context, const QString& background,
                                                      const QString& title) = 0;
};

/// The scene editor's host over a window's navigator: a screen is offered
/// while the navigator offers its route; the tray picker and the drawing
/// screen are always there.
class SceneEditorRoutes : public SceneEditorHost {
public:
    explicit SceneEditorRoutes(Navigator navigator) : m_navigator(std::move(navigator)) {}

    bool offers(Screen screen) const override;
    void openAnnotationList(QWidget* context, BookEditorProvider& book) override;
    void openDesigner(QWidget* context, BookEditorProvider& book, const QString& sceneId) override;
    void openCoach(QWidget* context, BookEditorProvider& book, const QString& sceneId) override;
    void openHideCharacter(QWidget* context, BookEditorProvider& book, const QString& sceneId) override;
    void showAccountStatus(QWidget* context) override;
    void showSettings(QWidget* context) override;
    QFuture<std::optional<QString>> pickTrayImage(QWidget* context, BookEditorProvider& book) override;
    QFuture<std::optional<QByteArray>> sketch(QWidget* context, const QString& background,
                                              const QString& title) override;

private:
    Navigator m_navigator;
};
