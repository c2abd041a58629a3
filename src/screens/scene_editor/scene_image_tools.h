#pragma once

#include "screens/scene_editor/scene_editor_host.h"
#include "widgets/ai_availability.h"
#include "widgets/image_ai_actions.h"
#include "widgets/image_lightbox.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BookEditorProvider;
class CloudProvider;
class ImageDescriber;
class LayoutPrefs;

/// The questions and system look-ups of the picture column and its
/// lightbox. The standard answers with the program's dialogs, the system's
/// camera, clipboard and file dialogs; tests hand scripted ones.
class SceneImageQuestions {
public:
    virtual ~SceneImageQuestions() = default;
    /// Whether a camera is there.
    virtual bool cameraAvailable() = 0;
    /// A camera photo's path once the camera screen closed, or none.
    virtual QFuture<std::optional<QString>> capturePhoto(QWidget* context) = 0;
    /// One image file; empty when cancelled.
    virtual QString pickImageFile(QWidget* context, const QString& title) = 0;
    /// The export target; empty when cancelled.
    virtual QString chooseExportPath(QWidget* context, const QString& title, const QString& suggested) = 0;
    /// The delete question once answered: 0 cancel, 1 remove only, 2 move into the tray first.
    virtual QFuture<int> askDelete(QWidget* context) = 0;
    /// The clipboard's picture for paste; null when it holds none.
    virtual QImage readClipboard() = 0;
    /// The colouring confirmation: true for "Erstellen".
    virtual QFuture<bool> confirmColoring(QWidget* context) = 0;
    /// The lightbox's detail prompt dialog: the final prompt or none. An
    /// administrator (by `cloud`) may switch the book's direct call there.
    virtual QFuture<std::optional<QString>> confirmDetailPrompt(QWidget* context, BookEditorProvider& book,
                                                                const CloudProvider* cloud,
                                                                const QString& prompt) = 0;
    /// The lightbox's aspect choice as width and height; none: cancelled.
    virtual QFuture<std::optional<std::pair<int, int>>> chooseAspect(QWidget* context, BookEditorProvider& book,
                                                                     LayoutPrefs* prefs) = 0;
};

/// The program's own answers: the dialogs, the system camera screen, the
/// system clipboard and the desktop file dialogs.
class StandardSceneImageQuestions : public SceneImageQuestions {
public:
    bool cameraAvailable() override;
    QFuture<std::optional<QString>> capturePhoto(QWidget* context) override;
    QString pickImageFile(QWidget* context, const QString& title) override;
    QString chooseExportPath(QWidget* context, const QString& title, const QString& suggested) override;
    QFuture<int> askDelete(QWidget* context) override;
    QImage readClipboard() override;
    QFuture<bool> confirmColoring(QWidget* context) override;
    QFuture<std::optional<QString>> confirmDetailPrompt(QWidget* context, BookEditorProvider& book,
                                                        const CloudProvider* cloud, const QString& prompt) override;
    QFuture<std::optional<std::pair<int, int>>> chooseAspect(QWidget* context, BookEditorProvider& book,
                                                             LayoutPrefs* prefs) override;
};

/// What the scene's picture column borrows from other features; an unset
/// opener leaves its action out.
struct SceneImageHooks {
    /// "Bild erzeugen" / "Neu": the scene's illustration request.
    std::function<void(QWidget* context, const QString& sceneId)> generate;
    /// "Als Entwurf neu".
    std::function<void(QWidget* context, const QString& sceneId)> draftRedraw;
    /// "Anatomie prüfen", started by hand.
    std::function<void(QWidget* context, const QString& sceneId)> checkAnatomy;
    /// The camera, file, clipboard, delete, colouring, detail prompt and
    /// aspect questions; never null.
    std::shared_ptr<SceneImageQuestions> questions = std::make_shared<StandardSceneImageQuestions>();
    /// The style analysis service; unset: "Zeichenstil analysieren" is left out.
    imageai::StyleAnalyzer analyzeStyle;
    /// The description service; null: "Bildinhalt beschreiben" is left out.
    const ImageDescriber* describer = nullptr;
    /// The tray picker, the find-the-figure screen, the drawing screen and
    /// "Jetzt einrichten" under a blocked AI; each left out when not offered.
    std::shared_ptr<SceneEditorHost> host;
    bool offers(SceneEditorHost::Screen screen) const { return host && host->offers(screen); }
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
