#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "screens/scene_editor/scene_image_tools.h"
#include "widgets/resizable_views.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class BookEditorProvider;
class CollapsibleCard;
class ImagePanel;
struct ImagePanelActions;
class ImageResolutionText;
class ImageTimelineController;
class LayoutPrefs;
class LayoutVisibilityProvider;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsProvider;
class TimerSource;

/// What decides which actions the picture column hands to its image panel.
struct SceneImageKeyInputs {
    bool locked = false;
    bool preview = false;
    bool aiAvailable = false;
    bool aiButtonsEnabled = false;
    bool cameraAvailable = false;
    bool hasTrayPicker = false;
    bool hasDraftRedraw = false;
    bool hasAnatomyCheck = false;
    bool hasHideCharacter = false;
    bool hasSketch = false;
    bool hasStyleAnalyzer = false;
    bool hasDescriber = false;
};

/// The menu keys the editor offers its image panel; the panel itself adds
/// "a picture is there" (and for the AI entries "not generating").
QStringList sceneImageOfferedKeys(const SceneImageKeyInputs& in);

/// The export file name without extension: title (else "Szene " + position)
/// with all but letters, digits, "_", umlauts, "ß", space and "-" removed,
/// trimmed; "szene" when nothing is left.
QString sceneImageExportName(const QString& title, int position);

/// The tray name of a scene's picture: its trimmed title, else "Szene " + position.
QString sceneImageItemName(const QString& title, int position);

/// The image sets offered as preview tabs for the scene: the active set and
/// every other set where the scene has a picture, in the book's order; empty
/// when fewer than two.
std::vector<ImageSet> scenePreviewTabs(const BookEditorProvider& book, const QString& sceneId);

/// The scene editor's picture column: the illustration card (picture with
/// its actions, image-set preview tabs, image format), the image history card
/// and the subjects card below. It follows the book on every change; the
/// previewed image set lives only here and is never stored.
class SceneImagePane : public QWidget {
    Q_OBJECT
public:
    SceneImagePane(BookEditorProvider& book, LayoutPrefs* prefs, LayoutVisibilityProvider* visibility,
                   const SettingsProvider* settings, SceneImageHooks hooks, QWidget* subjectsCard,
                   TimerSource* timers = nullptr, QWidget* parent = nullptr);
    ~SceneImagePane() override;

    /// Another scene: the preview ends and the history follows.
    void setScene(const QString& sceneId);
    const QString& sceneId() const { return m_sceneId; }
    /// Whether the scene's text or image idea is not blank.
    void setCanGenerate(bool canGenerate);
    void refresh();

    // The image-set preview.
    /// The previewed set; none without a choice, for the active set or a vanished set.
    std::optional<ImageSet> previewSet() const;
    /// Previews the set; the active set's id (or none) ends the preview.
    void choosePreview(const std::optional<QString>& setId);
    /// "Set aktivieren": the previewed set becomes the book's active set.
    QFuture<void> activatePreviewedSet();
    QStringList tabLabels() const;

    // Actions.
    QFuture<void> deleteImage();
    void exportImage();
    void copyImage();
    QFuture<void> pasteImage();
    QFuture<void> undo();
    QFuture<void> capture();
    QFuture<void> pickFile();
    QFuture<void> imageFromTray();
    void openLightbox();

    // Parts, for tests.
    ImagePanel* panel() const { return m_panel; }
    /// Null until another set's picture is first previewed.
    ImagePanel* previewPanel() const { return m_previewPanel; }
    QLabel* previewEmpty() const { return m_previewEmpty; }
    QWidget* tabsRow() const { return m_tabs; }
    QLabel* previewHint() const { return m_previewHint; }
    QPushButton* activateButton() const { return m_activate; }
    QComboBox* formatBox() const { return m_format; }
    CollapsibleCard* historyCard() const { return m_history; }
    QWidget* illustrationCard() const { return m_illustration; }
    QString historyTitle() const;
    const SceneImageHooks& hooks() const { return m_hooks; }
    /// Replaces what the column borrows (the editor wires its own flows after building).
    void setHooks(SceneImageHooks hooks);
    bool aiAvailable() const;

private:
    /// Removes the scene's image once the delete question was answered, first
    /// moving it into the tray when asked and there is one.
    QFuture<void> removeImage(const QString& sceneId, bool intoTray);
    void build();
    void fillLightboxDefaults();
    void rebuildTabs();
    void refreshPreview();
    void buildPreviewParts();
    void rebuildHistory();
    /// Puts up the history card for the current count unless it is up already.
    void placeHistoryCard();
    ImagePanelActions panelActions();
    /// The panel's actions run on the scene shown.
    void connectPanel(ImagePanel* panel);
    void runPanelAction(const QString& key);
    std::optional<QString> currentImage() const;
    bool cameraAvailable();
    int position() const;

    BookEditorProvider& m_book;
    LayoutPrefs* m_prefs;
    LayoutVisibilityProvider* m_visibility;
    const SettingsProvider* m_settings;
    SceneImageHooks m_hooks;
    TimerSource* m_timers;
    QString m_sceneId;
    bool m_canGenerate = false;
    std::optional<QString> m_previewId;
    bool m_membershipAsked = false;
    std::optional<bool> m_camera;
    QString m_previewKey;
    std::optional<std::optional<QString>> m_previewFile;
    std::unique_ptr<ImageTimelineController> m_timelineController;
    QString m_historyTitle;
    /// A history card is being built; a rebuild asked for meanwhile runs after it.
    bool m_buildingHistory = false;
    bool m_historyStale = false;
    QString m_tabsKey;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_illustration = nullptr;
    ImageResolutionText* m_resolution = nullptr;
    QWidget* m_tabs = nullptr;
    QLabel* m_previewHint = nullptr;
    QPushButton* m_activate = nullptr;
    QWidget* m_previewLine = nullptr;
    ImagePanel* m_panel = nullptr;
    ImagePanel* m_previewPanel = nullptr;
    QLabel* m_previewEmpty = nullptr;
    QWidget* m_previewLoading = nullptr;
    QComboBox* m_format = nullptr;
    QWidget* m_historyHost = nullptr;
    QPointer<CollapsibleCard> m_history;
    QWidget* m_subjects = nullptr;
};
