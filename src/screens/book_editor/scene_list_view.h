#pragma once

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/editor_common/book_print_size.h"
#include "widgets/confirm_dialog.h"
#include "widgets/navigation/navigator.h"
#include "widgets/prompt_dialog.h"
#include "widgets/scene_card.h"

#include <QByteArray>
#include <QFuture>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AiAccess;
class AiUsageProvider;
class CloudProvider;
class SceneIllustrator;
class SettingsProvider;
class LayoutPrefs;
class PromptBlockGuides;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class AnnotationHint;
class SceneListModel;
class SceneTileList;

/// The scene list's questions, answered at once; tests hand their own.
class SceneListQuestions {
public:
    virtual ~SceneListQuestions() = default;

    /// The yes/no question.
    virtual bool confirm(QWidget* parent, const QString& message, const QString& title,
                         const ConfirmOptions& options) = 0;
    /// The rename question: the new title, none when cancelled.
    virtual std::optional<QString> askSceneTitle(QWidget* parent, const QString& current) = 0;
};

/// What the scene list needs from its surroundings. A route the navigator
/// does not offer withholds its entry; without questions the standard
/// dialogs ask.
struct SceneListEnv {
    /// UI preferences ("bookEditor.onlyMissing", "book.<id>.lastScene", skip flags).
    LayoutPrefs* prefs = nullptr;
    /// Null: nobody signed in (no reviewer session, editing allowed).
    CloudProvider* cloud = nullptr;
    /// The building blocks' picture guides of the prompt dialog; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    /// Whether AI may run; none: the window's AI access check.
    const AiAccess* access = nullptr;

    /// The screens the list opens over the book: the designer of a tile, the
    /// book-wide annotation list ("Anzeigen" of the annotation hint) and the
    /// search bar's picture jobs (upscaling every scene picture below 300 dpi,
    /// shown only while there is one; the pictures below print resolution
    /// redrawn in print quality; the printable scene list).
    Navigator navigator;
    /// The page those screens open over (their messages and progress go
    /// there); none: the list itself.
    QPointer<QWidget> routeContext;
    SceneListQuestions* questions = nullptr;

    // The list's own illustration flow.
    const SettingsProvider* settings = nullptr;
    const AiUsageProvider* usage = nullptr;
    /// Lets the author pick a tray picture: its file, none when there is none
    /// (the picker explains) or nothing was chosen. Empty: no tray entry.
    std::function<QFuture<std::optional<QString>>(QWidget* context)> pickTrayImage;
    /// The prompt dialog (tests answer it); empty: the standard one.
    std::function<std::optional<QString>(QWidget* parent, const QString& prompt, const QString& title,
                                         PromptDialogOptions options)>
        promptDialog;
};

/// Opens the rename dialog "Szene umbenennen" window-modally and returns at
/// once; the answer, once it closed, is the trimmed text on "Speichern",
/// none on "Abbrechen" (cancelled when the dialog went with `parent`). Enter
/// does not submit.
QFuture<std::optional<QString>> showRenameSceneDialog(QWidget* parent, const QString& current);

/// The scene list of the book editor: a search bar with the only-missing
/// filter (or, in selection mode, the selection bar with the bulk actions)
/// over the lazily painted list of scene tiles. Every change goes to the
/// book state; the list follows the book state's notifications, repainting
/// only the tiles whose scene changed.
class SceneListView : public QWidget {
    Q_OBJECT
public:
    SceneListView(BookEditorProvider& book, QWidget* parent = nullptr);
    SceneListView(BookEditorProvider& book, SceneListEnv env, QWidget* parent = nullptr);
    ~SceneListView() override;

    void setEnv(SceneListEnv env);
    /// Embedded beside the scene editor (wide layout): a tap makes the scene
    /// current; otherwise the current frame is not drawn.
    void setEmbedded(bool embedded);
    bool isEmbedded() const { return m_embedded; }

    /// Marks the scene current (framed) without telling anybody; remembers it.
    void setCurrentScene(const QString& sceneId);
    QString currentSceneId() const { return m_currentId; }

    /// Appends an empty scene, makes it current and scrolls to it; nothing on a locked book.
    void addScene();
    /// Asks for a new title of the scene (F2 for the current scene).
    void renameScene(const QString& sceneId);

    // Search and filter.
    void setSearchText(const QString& text);
    QString searchText() const;
    void setOnlyMissing(bool on);
    bool onlyMissing() const { return m_onlyMissing; }
    bool isFiltered() const;

    // Selection mode.
    bool isSelectionMode() const { return m_selectionMode; }
    QStringList selectedIds() const { return m_selectedIds; }
    void toggleSceneSelection(const QString& sceneId);
    void exitSceneSelection();
    /// "Alle auswählen" / "Auswahl aufheben".
    void toggleSelectAll();
    void bulkSetReviewed(bool value);
    void bulkSetHidden(bool value);
    void bulkGenerate();
    void bulkDelete();

    // Tile actions, as the card's callbacks run them.
    void tapScene(const QString& sceneId);
    void insertSceneAt(int index);
    void duplicateScene(const QString& sceneId);
    void deleteSceneWithUndo(const QString& sceneId);
    /// Brings the scene whose deletion waits back (the message's "Rückgängig").
    void undoPendingDelete();
    /// Runs the waiting deletion now.
    void commitPendingDelete();
    void toggleReviewed(const QString& sceneId);
    void toggleHidden(const QString& sceneId);
    /// A dropped tile: moves the scene from its book index to the drop gap.
    void dropTile(const QString& sceneId, int gapRow);
    void dropImage(const QString& sceneId, const QString& file);

    // Flags of the session and the book.
    bool isReviewSession() const;
    /// Not locked and not a read-only session.
    bool canEditBook() const;
    bool tilesReorderable() const;

    // Parts, for the editor frame and tests.
    SceneListModel* model() const { return m_model; }
    QListView* listView() const;
    QLineEdit* searchField() const { return m_search; }
    QToolButton* onlyMissingButton() const { return m_onlyMissingButton; }
    QToolButton* upscaleButton() const { return m_upscaleButton; }
    QToolButton* printQualityButton() const { return m_printQualityButton; }
    QToolButton* sceneListPdfButton() const { return m_sceneListPdfButton; }
    QWidget* searchBar() const { return m_searchBar; }
    /// The selection bar and its parts: null until the selection first starts.
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCount() const { return m_selectionCount; }
    QToolButton* selectAllButton() const { return m_selectAll; }
    /// The bar's buttons 2 to 7 (those shown on a locked book only 2 and 3).
    QList<QToolButton*> bulkButtons() const;
    QLabel* emptyLabel() const { return m_empty; }
    /// The actions the tile of the scene offers right now.
    SceneCardActions tileActions(const QString& sceneId) const;
    /// Runs a tile's action as its click or menu entry does; nothing when the tile does not offer it now.
    void runTileAction(const QString& sceneId, SceneCardAction action);
    /// The card counting the book's open annotations (hidden when there are none).
    AnnotationHint* annotationHint() const { return m_annotationHint; }
    /// The scene whose deletion waits for its undo, empty when none.
    QString pendingDeleteId() const { return m_pendingDelete; }

signals:
    /// A tile was tapped outside selection mode: the scene is to be shown
    /// (embedded: it also became current).
    void sceneActivated(const QString& sceneId);

private:
    void build();
    void buildSelectionBar();
    void rebuild();
    void refreshBars();
    void applyFilter();
    void selectScene(const QString& sceneId);
    void decorate(SceneCardData& card) const;
    QString lastSceneKey() const;
    QWidget* routeContext();
    /// Asks the yes/no question; `onYes` runs once it was answered yes.
    void ask(const QString& message, const QString& title, const ConfirmOptions& options, std::function<void()> onYes);
    /// Runs `action` once the waiting deletion (if any) is written.
    void afterPendingDelete(std::function<void()> action);
    void pasteInto(const QString& sceneId);
    void copyImageOf(const QString& sceneId);
    /// The list's own illustration flow (made on first use).
    SceneIllustrator* illustrator();

    BookEditorProvider& m_book;
    SceneListEnv m_env;
    bool m_embedded = true;
    QString m_currentId;
    bool m_onlyMissing = false;
    bool m_selectionMode = false;
    QStringList m_selectedIds;
    QString m_pendingDelete;
    /// Watches the message of the waiting deletion.
    QMetaObject::Connection m_snackWatch;
    std::optional<Scene> m_pendingScene;

    SceneListModel* m_model = nullptr;
    SceneTileList* m_list = nullptr;
    QStackedWidget* m_bars = nullptr;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_onlyMissingButton = nullptr;
    QToolButton* m_upscaleButton = nullptr;
    QToolButton* m_printQualityButton = nullptr;
    QToolButton* m_sceneListPdfButton = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionCount = nullptr;
    QScrollArea* m_bulkScroll = nullptr;
    QToolButton* m_selectAll = nullptr;
    QToolButton* m_markDone = nullptr;
    QToolButton* m_markOpen = nullptr;
    QToolButton* m_hide = nullptr;
    QToolButton* m_show = nullptr;
    QToolButton* m_generate = nullptr;
    QToolButton* m_delete = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_empty = nullptr;
    SceneIllustrator* m_illustrator = nullptr;
    // The annotation hint above the tiles.
    void refreshAnnotationHint();
    AnnotationHint* m_annotationHint = nullptr;
};
