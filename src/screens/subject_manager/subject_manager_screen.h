#pragma once

#include "screens/subject_manager/subject_lists.h"

#include <QWidget>
#include <memory>
#include <optional>

class BookEditorProvider;
class BusyOverlay;
class LayoutPrefs;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class StyleReferenceTile;
struct SubjectRecoveryResult;

/// The rules of the manager screen that need no widget.
namespace subjectmanager {

constexpr int kTabCount = 5;
/// The first tab: `initialTab` when given (kept within the tabs), else the
/// remembered "subjects.activeTab" rounded half away from zero and clamped.
int firstTab(std::optional<int> initialTab, const LayoutPrefs* prefs);
/// The message after a recovery: success with the three counts, or none found
/// (restored scene links alone count as nothing).
QString recoveryMessage(const SubjectRecoveryResult& result, bool* found = nullptr);

} // namespace subjectmanager

/// What the manager opens of the program besides the book; the app
/// implements it once, tests hand a fake.
class SubjectManagerHost {
public:
    virtual ~SubjectManagerHost() = default;
    /// "Aus anderem Buch übernehmen" is offered.
    virtual bool offersCopySubjects() const = 0;
    /// The number copied, none when cancelled.
    virtual QFuture<std::optional<int>> copySubjects(QWidget* parent, BookEditorProvider& book) = 0;
    /// The tray view of tab "Ablage"; null: an empty-state panel meanwhile.
    virtual QWidget* trayView(QWidget* parent, BookEditorProvider& book) = 0;
    /// "Figuren, Orte & Gegenstände aus der Geschichte erkennen" is offered.
    virtual bool offersSubjectDetection() const = 0;
    virtual void detectSubjects(QWidget* parent, BookEditorProvider& book) = 0;
};

/// What the manager needs of the app besides the book.
struct SubjectManagerEnv {
    LayoutPrefs* prefs = nullptr;
    /// None: no copy, an empty-state panel for the tray and no detection.
    std::shared_ptr<SubjectManagerHost> host;
    /// What the cards, galleries, the lightbox and the style tab borrow; its
    /// dialogs also ask the recovery and delete questions.
    SubjectViewHooks viewHooks;
    const SettingsProvider* settings = nullptr;
};

/// The archive ("Archiv") of one book: characters, places, objects, the tray
/// and the art style in five tabs, with the story beside them and the
/// screen-wide copy and recovery actions. Keeps only view state.
class SubjectManagerScreen : public QWidget {
    Q_OBJECT
public:
    SubjectManagerScreen(BookEditorProvider& book, std::optional<int> initialTab, SubjectManagerEnv env,
                         QWidget* parent = nullptr);

    int currentTab() const;
    void setCurrentTab(int index);
    QTabBar* tabBar() const { return m_tabs; }
    SubjectList* list(int tab) const;
    /// The floating button of the tab shown, null on "Ablage" and "Stil".
    QPushButton* floatingButton() const;
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* recoverButton() const { return m_recover; }
    QToolButton* storyButton() const { return m_storyToggle; }
    QToolButton* detectButton() const { return m_detect; }
    bool storyShown() const { return m_showStory; }
    StyleReferenceTile* styleTile() const { return m_styleTile; }
    QPlainTextEdit* storyText() const { return m_story; }

    void toggleStory();
    void recoverFromBackup();
    void copyFromOtherBook();
    /// Runs the floating button of the shown tab.
    void addNew();
    /// The detection of the story's subjects.
    void detectSubjects();

signals:
    /// Close button or Ctrl+Backspace.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool offersDetection() const { return m_env.host && m_env.host->offersSubjectDetection(); }
    /// The recovery once it was confirmed.
    void recoverNow();
    void refresh();
    void restoreStoryScroll();
    void placeFab();

    BookEditorProvider& m_book;
    SubjectManagerEnv m_env;
    bool m_showStory = false;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    SubjectList* m_lists[3] = {};
    QPushButton* m_fab = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_recover = nullptr;
    QToolButton* m_storyToggle = nullptr;
    QToolButton* m_detect = nullptr;
    QWidget* m_storyPanel = nullptr;
    QPlainTextEdit* m_story = nullptr;
    BusyOverlay* m_busy = nullptr;
    QWidget* m_body = nullptr;
    StyleReferenceTile* m_styleTile = nullptr;
};
