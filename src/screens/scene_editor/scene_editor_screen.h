#pragma once

#include "screens/scene_editor/scene_editor_host.h"
#include "screens/scene_editor/scene_image_tools.h"
#include "models/ai_records.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/scene_editor/scene_narration.h"
#include "screens/scene_editor/scene_revision.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BookEditorProvider;
class CloudProvider;
class LayoutPrefs;
class PromptBlockGuides;
class LayoutVisibilityProvider;
class QAbstractButton;
class QKeyEvent;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ResizableSplit;
class SceneImagePane;
class SceneSubjectsCard;
class SceneTextPane;
class SettingsProvider;
class BusyOverlay;
class AiUsageProvider;
class SceneIllustrator;

/// What the scene editor uses beside the open book: the preference stores,
/// the app-wide holders and the host that opens screens of other features. A
/// null holder counts as its neutral state (nobody signed in, AI settings
/// off, an in-memory preference store); without a host, or for a screen it
/// does not offer, the entry is left out.
struct SceneEditorEnv {
    LayoutPrefs* prefs = nullptr;
    /// The building blocks' picture guides of the prompt dialog; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    LayoutVisibilityProvider* visibility = nullptr;
    const CloudProvider* cloud = nullptr;
    const SettingsProvider* settings = nullptr;
    /// The notes list, the designer, the coach, the account and settings
    /// screens and the picture column's tray picker, find-the-figure screen
    /// and drawing screen.
    std::shared_ptr<SceneEditorHost> host;
    /// "Bild erstellen" in the phone bar: the scene's illustration request.
    std::function<void(QWidget* context, const QString& sceneId)> generateImage;
    /// The Hunspell dictionaries; none: the system's folder. A folder without
    /// dictionaries turns the spell check off.
    std::optional<QString> spellDictionaryDir;
    /// What the picture column borrows (generation, tray picker, drawing, AI services).
    SceneImageHooks imageHooks;

    // The illustration and suggestion flows of the editor.
    /// The AI text calls of the suggestions, the mascot's revision and the
    /// rewrite after an annotation; none (or a call not offered): that feature
    /// is left out or its chips stay disabled.
    std::shared_ptr<SceneTextAi> textAi;
    /// The figure check of one picture; empty: no automatic figure check.
    std::function<QFuture<QList<AnatomyIssue>>(const QByteArray& image, const QString& characterContext)>
        checkAnatomy;
    /// Prices in the prompt dialog.
    const AiUsageProvider* usage = nullptr;

    // Editorial annotations.
    // The scene narration.
    /// The narration row's speech call and switches.
    SceneNarrationEnv narration;
    /// The grammar check of the page text (language tag, untrimmed text);
    /// empty: no grammar chip.
    std::function<QFuture<QList<LanguageToolMatch>>(const QString& language, const QString& text)> checkGrammar;
};

/// Where the own page opens: the caret offset or the passage to select in the
/// page text, and the scroll position of the stacked layout.
struct SceneEditorOpening {
    std::optional<int> highlightOffset;
    QString highlightQuote;
    double scrollOffset = 0;
};

/// The editor of one scene of the open book: title, page type, page text and
/// image idea, the subjects linked to the picture, the navigation between
/// scenes and the editor's keys. Every edit goes to the book state at once,
/// which writes it after its debounce; the editor holds no unsaved text.
///
/// Embedded in the book editor it lives across scene changes (`showScene`);
/// with `onSceneSelected` set it reports neighbour moves through it instead
/// of changing the scene itself. Its keys (Ctrl+S, Ctrl+L, Ctrl+Left/Right,
/// Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y) win over any binding of the pages around it
/// while the keyboard focus is inside the editor: an application filter made
/// with the editor (so after the pages' own) takes them, at the
/// shortcut-override stage and as key presses, before window-wide shortcuts,
/// application-wide key handlers and the focused field see them.
class SceneEditorBody : public QWidget {
    Q_OBJECT
public:
    SceneEditorBody(BookEditorProvider& book, const QString& sceneId, QWidget* parent = nullptr);
    SceneEditorBody(BookEditorProvider& book, const QString& sceneId, const SceneEditorEnv& env,
                    const SceneEditorOpening& opening = {}, QWidget* parent = nullptr);
    ~SceneEditorBody() override;

    /// Shows another scene: the fields are refilled from the book (without
    /// writing back) and both undo histories start empty. The same id does nothing.
    void showScene(const QString& sceneId);
    const QString& sceneId() const { return m_sceneId; }

    /// What a move to another scene does.
    enum class SceneMoves {
        /// The editor shows the scene itself.
        shownInPlace,
        /// Embedded: the move is reported (`sceneSelected`) and the host decides.
        reported,
        /// Own page: the move is reported with the scroll position
        /// (`navigationRequested`); the page asks its host to replace it.
        navigated,
    };
    void setSceneMoves(SceneMoves moves);

    /// Whether `key` is one of the editor's own keys with exactly its modifiers.
    static bool isEditorKey(const QKeyEvent& key);
    /// Runs the editor's action for `key`; false when it is none of them.
    bool handleEditorKey(const QKeyEvent& key);

    /// Moves `step` places along the book's scene list; stops at both ends.
    void goToNeighbor(int step);
    void goToScene(int index);
    /// The jump sheet over all scenes.
    void openScenePicker();

    // Parts, for the book editor and tests.
    SceneTextPane* textPane() const { return m_textPane; }
    SceneSubjectsCard* subjectsCard() const { return m_subjects; }
    SceneImagePane* imagePane() const { return m_imagePane; }
    QWidget* navHeader() const { return m_navHeader; }
    QWidget* extrasStrip() const { return m_extras; }
    QWidget* phoneBar() const { return m_phoneBar; }
    QAbstractButton* doneToggle() const { return m_doneToggle; }
    QAbstractButton* hideToggle() const { return m_hideToggle; }
    QAbstractButton* prevButton() const { return m_prev; }
    QAbstractButton* nextButton() const { return m_next; }
    QAbstractButton* positionPill() const { return m_pill; }
    QAbstractButton* phonePrevButton() const { return m_phonePrev; }
    QAbstractButton* phoneNextButton() const { return m_phoneNext; }
    QAbstractButton* generateButton() const { return m_generate; }
    QToolButton* layoutMenuButton() const { return m_layoutMenu; }
    /// The centred message instead of the panes, empty while panes show.
    QString messageText() const;
    /// Labels of the chips of the extras strip, in order.
    QStringList extrasLabels() const;
    /// The panes stand side by side (else stacked or none).
    bool isSideBySide() const { return m_mode == PaneMode::split; }
    bool showsImageSide() const;
    bool showsTextSide() const;
    /// Scroll position of the stacked layout (0 side by side).
    double stackedScrollOffset() const;
    ResizableSplit* split() const { return m_split; }
    bool isReviewerMode() const;
    bool isReadOnly() const;
    LayoutVisibilityProvider* visibility() const { return m_visibility; }

    // The illustration and suggestion flows.
    SceneIllustrator* illustrator() const { return m_illustrator; }
    SceneSuggestions* suggestions() const { return m_suggestions; }

signals:
    /// The scene shown changed (embedded) or was refilled.
    void sceneShown(const QString& sceneId);
    /// Embedded: a move to another scene.
    void sceneSelected(const QString& sceneId);
    /// Own page: a move to another scene.
    void navigationRequested(const QString& sceneId, double scrollOffset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class PaneMode { none, split, stacked, message };

    void build();
    void buildNavHeader();
    void buildExtrasStrip();
    void buildPhoneBar();
    void buildPanes();
    void refresh();
    void refreshNavHeader();
    void refreshExtras();
    void refreshPhoneBar();
    void relayoutPanes();
    void applyOpening();
    void saveNow();
    bool offers(SceneEditorHost::Screen screen) const;
    int currentIndex() const;
    int windowWidth() const;

    BookEditorProvider& m_book;
    QString m_sceneId;
    SceneEditorEnv m_env;
    SceneEditorOpening m_opening;
    std::unique_ptr<LayoutPrefs> m_ownPrefs;
    std::unique_ptr<LayoutVisibilityProvider> m_ownVisibility;
    LayoutPrefs* m_prefs = nullptr;
    LayoutVisibilityProvider* m_visibility = nullptr;
    SceneMoves m_moves = SceneMoves::shownInPlace;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_navHeader = nullptr;
    QWidget* m_navDivider = nullptr;
    QAbstractButton* m_doneToggle = nullptr;
    QAbstractButton* m_hideToggle = nullptr;
    QWidget* m_flipper = nullptr;
    QAbstractButton* m_prev = nullptr;
    QAbstractButton* m_pill = nullptr;
    QAbstractButton* m_next = nullptr;
    QToolButton* m_layoutMenu = nullptr;
    bool m_layoutMenuEmbedded = false;
    QWidget* m_extras = nullptr;
    QWidget* m_extrasChips = nullptr;
    QAbstractButton* m_designerButton = nullptr;
    QStringList m_extrasLabels;
    QWidget* m_panesHost = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_phoneBar = nullptr;
    QAbstractButton* m_phonePrev = nullptr;
    QAbstractButton* m_generate = nullptr;
    QAbstractButton* m_phoneNext = nullptr;

    SceneTextPane* m_textPane = nullptr;
    QWidget* m_imageSide = nullptr;
    SceneSubjectsCard* m_subjects = nullptr;
    QWidget* m_arrangement = nullptr;
    ResizableSplit* m_split = nullptr;
    // The side-by-side arrangement the panes are built in, until the first
    // arrangement takes it or puts the panes elsewhere.
    ResizableSplit* m_builtSplit = nullptr;
    QScrollArea* m_stackedScroll = nullptr;
    PaneMode m_mode = PaneMode::none;
    QString m_arrangementKey;
    bool m_openingApplied = false;
    SceneImagePane* m_imagePane = nullptr;

    void setupIllustration();
    void wireImagePane();
    SceneIllustrator* m_illustrator = nullptr;
    SceneSuggestions* m_suggestions = nullptr;

    // Editorial annotations.
    void wireAnnotations();
    // The text revision and the narration row under the page text.
public:
    SceneRevision* revision() const { return m_revision; }
    SceneRevisionRow* revisionRow() const { return m_revisionRow; }
    SceneNarrationSlot* narration() const { return m_narration; }

private:
    void setupRevision();
    void refreshRevisionRow();
    void setupNarration();
    SceneRevision* m_revision = nullptr;
    SceneRevisionRow* m_revisionRow = nullptr;
    SceneNarrationSlot* m_narration = nullptr;
};

/// The scene editor as a page of its own (narrow book editor, annotation
/// list, proofreading, designer): an app bar with the scene's number, the
/// editor body for one scene and the saving cover. A move to another scene
/// asks the host to put a fresh page in its place (`replaceRequested`,
/// without the closing flush); when the page goes otherwise it starts
/// writing the pending edits without waiting.
class SceneEditorScreen : public QWidget {
    Q_OBJECT
public:
    SceneEditorScreen(BookEditorProvider& book, const QString& sceneId, const SceneEditorEnv& env = {},
                      const SceneEditorOpening& opening = {}, QWidget* parent = nullptr);
    ~SceneEditorScreen() override;

    const QString& sceneId() const { return m_sceneId; }
    SceneEditorBody* body() const { return m_body; }
    QString titleText() const;
    QAbstractButton* backButton() const { return m_back; }
    QMenu* appMenu() const { return m_menu; }
    BusyOverlay* busyOverlay() const { return m_overlay; }

signals:
    /// The back button: the host pops the page (which then flushes).
    void closeRequested();
    /// A neighbour move: the host replaces this page with `next` (it takes
    /// ownership) and deletes this one; this page then skips its flush.
    void replaceRequested(SceneEditorScreen* next);

private:
    void refresh();

    std::shared_ptr<BookEditorProvider> m_keepBook;
    BookEditorProvider& m_book;
    QString m_sceneId;
    SceneEditorEnv m_env;
    SceneEditorBody* m_body = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_back = nullptr;
    QMenu* m_menu = nullptr;
    BusyOverlay* m_overlay = nullptr;
    bool m_replaced = false;
};
