#pragma once

#include "screens/book_editor/book_editor_layout.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_menu.h"

#include "screens/scene_editor/scene_editor_screen.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <optional>

class BookEditorProvider;
class BookStatusMenu;
class BusyOverlay;
class CloudProvider;
class ImageSetMenu;
class OverflowMenuIcon;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ResizableSplit;
class SceneEditorBody;
class SceneListView;
class ShortcutScope;
class TextStatusMenu;

/// The workspace of one open book over the holder its loader owns: the
/// title bar with lock, status chips, save state and the action buttons
/// that fit, the scene list alone or beside the embedded scene editor, the
/// phone bar on narrow windows, the floating "Szene hinzufügen" and the
/// page's keyboard shortcuts. Every change of the book marks the cloud dirty.
class BookEditorView : public QWidget, public BookMenuHost {
    Q_OBJECT
public:
    BookEditorView(BookEditorProvider& book, const BookEditorDeps& deps, bool startInCinema, bool withAssistant,
                   QWidget* parent = nullptr);
    ~BookEditorView() override;

    BookEditorProvider& book() const { return m_book; }
    EditorWidthClass widthClass() const;
    bool isLektorat() const;
    /// False in a read-only session: the editor then acts as for a locked book.
    bool canEdit() const;
    QList<EditorAction> shownActions() const { return m_shown; }
    bool showsSplit() const { return m_split; }
    const std::optional<QString>& selectedSceneId() const { return m_selectedSceneId; }
    /// The selected scene when it exists, else the first scene, else none.
    std::optional<QString> shownSceneId() const;
    void selectScene(const QString& sceneId);
    /// A scene chosen in the list: selected, and on narrow windows opened as its own page.
    void activateScene(const QString& sceneId);

    QToolButton* lockButton() const { return m_lock; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    QToolButton* moreButton() const { return m_more; }
    QToolButton* actionButton(EditorAction action) const;
    BookStatusMenu* statusMenu() const { return m_statusMenu; }
    TextStatusMenu* textStatusMenu() const { return m_textStatusMenu; }
    ImageSetMenu* imageSetMenu() const { return m_imageSetMenu; }
    QLabel* saveStatusLabel() const { return m_saveStatus; }
    QLabel* titleLabel() const { return m_title; }
    /// Null until a narrow window first shows it.
    QWidget* phoneBar() const { return m_phoneBar; }
    QPushButton* addSceneButton() const { return m_fab; }
    BusyOverlay* busyOverlay() const { return m_overlay; }
    ResizableSplit* splitView() const { return m_splitView; }
    QWidget* sceneList() const { return m_list; }
    QWidget* sceneEditor() const { return m_editor; }
    QWidget* emptyEditorState() const { return m_empty; }
    ShortcutScope* shortcuts() const { return m_shortcuts; }
    /// The publish dialog while it is open.
    QDialog* publishDialog() const { return m_publishDialog; }

    /// The phone bar's shown buttons, by tooltip, in order.
    QStringList phoneBarEntries() const;
    /// The phone sheet's entries (dividers as empty strings).
    QStringList phoneSheetEntries() const;
    /// The "Mehr" menu as it opens now.
    QMenu* buildBookMenu();
    /// What the menu shows now (role, settings, toolbar slots, targets).
    BookMenuState bookMenuState() const;
    /// Runs a book menu key with the editor's context; unknown keys do nothing.
    void handleBookMenu(const QString& key);
    /// The ask-the-mascot dialog.
    void showPumAsk() override;

    void changeStatus(BookStatus status);
    void toggleLock();
    void addScene();
    void saveNow();
    void showShortcuts() override;
    void runAction(EditorAction action);
    void launchCinema(const std::optional<QString>& startSceneId);

signals:
    /// The back arrow of the title bar.
    void closeRequested();
    /// A status change, lock change or publish flow ended (tests wait for it).
    void flowFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTitleBar(QWidget* bar);
    void buildBody(QWidget* host);
    void buildPhoneBar();
    void buildJobProgress();
    void bindShortcuts();
    void refresh();
    void refreshBody();
    /// Whether the body's width (or, before it is laid out, its parent's) shows the list beside the editor.
    bool bodyShowsSplit() const;
    void refreshEditorPane();
    void placeFab();
    void openSceneScreen(const QString& sceneId);
    SceneEditorEnv sceneEditorEnv();
    void wireSceneScreen(SceneEditorScreen* screen);
    void firstFrame();
    void showIntro();
    void showPhoneSheet();
    void openBookProperties();
    EditorActionAvailability availability() const;
    bool editingAllowed() const;

    BookEditorProvider& m_book;
    BookEditorDeps m_deps;
    bool m_startInCinema;
    bool m_withAssistant;
    QString m_projectId;
    std::optional<QString> m_selectedSceneId;
    QPointer<CloudProvider> m_cloud;
    QList<EditorAction> m_shown;
    bool m_split = false;
    bool m_firstFrameDone = false;

    BusyOverlay* m_overlay = nullptr;
    QWidget* m_content = nullptr;
    QToolButton* m_backButton = nullptr;
    QToolButton* m_lock = nullptr;
    QLabel* m_title = nullptr;
    BookStatusMenu* m_statusMenu = nullptr;
    TextStatusMenu* m_textStatusMenu = nullptr;
    ImageSetMenu* m_imageSetMenu = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QWidget* m_cloudStatus = nullptr;
    QLabel* m_saveStatus = nullptr;
    QList<QToolButton*> m_actionButtons;
    QToolButton* m_more = nullptr;
    OverflowMenuIcon* m_moreIcon = nullptr;

    QStackedWidget* m_bodyStack = nullptr;
    QWidget* m_singlePage = nullptr;
    QWidget* m_singleHost = nullptr;
    QWidget* m_splitPage = nullptr;
    ResizableSplit* m_splitView = nullptr;
    QWidget* m_leftHost = nullptr;
    QWidget* m_rightHost = nullptr;
    QWidget* m_fullPage = nullptr;
    QWidget* m_list = nullptr;
    QStackedWidget* m_editorPane = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_editor = nullptr;
    std::optional<QString> m_editorSceneId;

    QWidget* m_bottomProgress = nullptr;
    QProgressBar* m_bottomBar = nullptr;
    QLabel* m_bottomLabel = nullptr;
    QWidget* m_phoneBar = nullptr;
    QList<QPair<QPushButton*, QString>> m_phoneButtons;
    QPushButton* m_fab = nullptr;
    ShortcutScope* m_shortcuts = nullptr;
    QPointer<QDialog> m_publishDialog;
    QWidget* m_infoCard = nullptr;
};
