#pragma once

#include "widgets/ai_availability.h"
#include "widgets/image_ai_actions.h"
#include "widgets/image_lightbox.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class BookEditorProvider;
class ImageDescriber;
class LayoutPrefs;

/// What the scene's picture column borrows from other features; an unset
/// opener leaves its action out (or falls back to the plain desktop dialog
/// where one exists).
struct SceneImageHooks {
    /// "Bild erzeugen" / "Neu": the scene's illustration request.
    std::function<void(QWidget* context, const QString& sceneId)> generate;
    /// "Als Entwurf neu".
    std::function<void(QWidget* context, const QString& sceneId)> draftRedraw;
    /// "Anatomie prüfen", started by hand.
    std::function<void(QWidget* context, const QString& sceneId)> checkAnatomy;
    /// A camera photo's path, or none; unset: the system camera screen.
    std::function<void(QWidget* context, std::function<void(std::optional<QString>)> done)> capturePhoto;
    /// Whether a camera is there; unset: the system's camera list.
    std::function<bool()> cameraAvailable;
    /// One image file; empty when cancelled. Unset: the desktop file dialog.
    std::function<QString(QWidget* context, const QString& title)> pickImageFile;
    /// A tray picture of the book, or none (the picker explains an empty tray).
    std::function<QFuture<std::optional<QString>>(QWidget* context, BookEditorProvider& book)> pickTrayImage;
    /// The export target; empty when cancelled. Unset: the desktop save dialog.
    std::function<QString(QWidget* context, const QString& title, const QString& suggested)> chooseExportPath;
    /// The delete question: 0 cancel, 1 remove only, 2 move into the tray first. Unset: the dialog.
    std::function<int(QWidget* context)> askDelete;
    /// "Jetzt einrichten" under a blocked AI.
    std::function<void(QWidget* context)> showSettings;
    /// Clipboard image reader for paste; unset: the system clipboard.
    std::function<QImage()> readClipboard;
    /// The style analysis service; unset: "Zeichenstil analysieren" is left out.
    imageai::StyleAnalyzer analyzeStyle;
    /// The description service; null: "Bildinhalt beschreiben" is left out.
    const ImageDescriber* describer = nullptr;
    /// The find-the-figure screen for the scene; unset: left out.
    std::function<void(QWidget* context, BookEditorProvider& book, const QString& sceneId)> openHideCharacter;
    /// The drawing screen over `background`: answers the drawn PNG through
    /// `done` once it closes, or none when left without applying.
    std::function<void(QWidget* context, const QString& background, const QString& title,
                       std::function<void(std::optional<QByteArray>)> done)>
        sketch;
    /// The colouring confirmation; unset: the dialog. True for "Erstellen".
    std::function<bool(QWidget* context)> confirmColoring;
    /// The lightbox's detail prompt dialog: the final prompt or none. Unset: the prompt dialog.
    std::function<std::optional<QString>(QWidget* context, const QString& prompt)> confirmDetailPrompt;
    /// The lightbox's aspect choice as width and height; none: cancelled. Unset: the aspect dialog.
    std::function<std::optional<std::pair<int, int>>(QWidget* context)> chooseAspect;
    /// What the lightbox borrows (image editor, description).
    LightboxHooks lightbox;
    /// The AI checks; none: the window's.
    const AiAccess* access = nullptr;
};

/// The AI and drawing tools on a scene's current picture. Each starts from
/// the scene's current image and does nothing without one; each shows its
/// message only while `context` lives.
namespace sceneimagetools {

/// After "Erstellen": a colouring page as a new version of the scene ("Ausmalbild erstellt.").
QFuture<void> createColoringPage(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                                 const SceneImageHooks& hooks);
/// Opens the find-the-figure screen; returns at once.
void hideCharacter(QWidget* context, BookEditorProvider& book, const QString& sceneId, const SceneImageHooks& hooks);
/// The style analysis with its result dialog, whose adopt writes the book's style prompt.
QFuture<void> analyzeStyle(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                           const SceneImageHooks& hooks);
/// The description dialog with all the book's subject names.
QFuture<void> describeImage(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                            const SceneImageHooks& hooks);
/// Drawing on the picture; the result becomes an "annotate" version.
QFuture<void> annotate(QWidget* context, BookEditorProvider& book, const QString& sceneId,
                       const SceneImageHooks& hooks);

} // namespace sceneimagetools
