#pragma once

#include "screens/book_editor/book_editor_layout.h"
#include "widgets/navigation/navigator.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AppLocalizations;
class BookEditorProvider;
class QDialog;
class QMenu;
class QWidget;

/// One line of the book menu ("Mehr"), its "Erweitert" submenu or the
/// ask-the-mascot dialog: an action (its key runs it), a header, a divider
/// or the submenu entry.
struct BookMenuEntry {
    enum class Kind { action, header, divider, submenu };
    Kind kind = Kind::action;
    QString key;
    QString title;
    QString subtitle;
    /// Right-hand hint ("Strg+L").
    QString hint;
    QString glyph;
    /// The accent of the icon (and of the title where stated); 0: the default text colour.
    QRgb accent = 0;
    /// A count beside the title (feedback, orders); 0: none.
    int badge = 0;

    bool operator==(const BookMenuEntry&) const = default;
};

/// What the menu shows, read when it opens.
struct BookMenuState {
    bool lektorat = false;
    bool tester = false;
    /// The toolbar buttons that took a slot in this build.
    QList<EditorAction> shownButtons;
    bool cinemaModule = true;
    bool writeAssistantModule = true;
    bool marketingModule = true;
    bool consistencyModule = true;
    bool proofreadingSetting = true;
    bool voiceSetting = true;
    bool printOrdering = false;
    int feedbackBadge = 0;
    int ordersBadge = 0;
    /// Whose routes tell whether a key has a target here (bookMenuHasTarget);
    /// a key without one stays hidden. None: every key has one.
    const Navigator* navigator = nullptr;
};

/// A modal screen a menu key opens: the id its size is remembered under and its largest size.
struct BookMenuModal {
    QString id;
    int maxWidth = 820;
    int maxHeight = 720;
    bool operator==(const BookMenuModal&) const = default;
};
/// The modal screen of a key ("proofread", "consistency", "marketing",
/// "versions", "feedback", "orders", "order", "settings"); none for the others.
std::optional<BookMenuModal> bookMenuModal(const QString& key);

/// Every key the dispatcher knows, in the order it compares them.
const QStringList& bookMenuKeys();

/// Whether `key` has a target among the openers (the shortcut help always has one).
bool bookMenuHasTarget(const Navigator& navigator, const QString& key);

/// The main menu's lines in order, dividers and headers included.
QList<BookMenuEntry> bookMenuEntries(const AppLocalizations& t, const BookMenuState& state);
/// The "Erweitert" submenu's lines.
QList<BookMenuEntry> advancedMenuEntries(const AppLocalizations& t, const BookMenuState& state);
/// The ask-the-mascot dialog's rows: 4 to 6 while every target is there
/// (`navigator` as in BookMenuState).
QList<BookMenuEntry> pumAskEntries(const AppLocalizations& t, bool consistencyOffered, bool narrationOffered,
                                   const Navigator* navigator);

/// A popup menu made of `entries` (the submenu entry takes `submenu`);
/// choosing a line calls `choose` with its key after the menus have closed.
QMenu* buildBookMenuPopup(QWidget* parent, const QList<BookMenuEntry>& entries,
                          const QList<BookMenuEntry>& submenu, std::function<void(const QString&)> choose);

/// The ask-the-mascot dialog (opened, not executed); a row closes it first,
/// then calls `choose` with its key.
QDialog* showPumAskDialog(QWidget* parent, const QList<BookMenuEntry>& rows, std::function<void(const QString&)> choose);

/// The dialogs of the editor itself that menu keys open.
class BookMenuHost {
public:
    virtual ~BookMenuHost() = default;
    /// The keyboard shortcut help ("shortcuts").
    virtual void showShortcuts() = 0;
    /// The ask-the-mascot dialog ("pumAsk").
    virtual void showPumAsk() = 0;
};

/// What the dispatcher runs a key with: the editor's context and its book.
struct BookMenuEnv {
    QWidget* context = nullptr;
    BookEditorProvider* book = nullptr;
    const Navigator* navigator = nullptr;
    std::optional<QString> selectedSceneId;
    /// None: "shortcuts" and "pumAsk" have no target.
    BookMenuHost* host = nullptr;
};

/// Runs the action of `key`; an unknown key (or one without a target) does
/// nothing and answers false.
bool runBookMenuKey(const BookMenuEnv& env, const QString& key);

/// The book context of a feedback entry: the book, and the selected scene
/// with its 1-based position when that scene exists.
FeedbackContext bookFeedbackContext(const BookEditorProvider& book, const std::optional<QString>& selectedSceneId);

/// Re-splits the story with the wizard: "Das Buch ist schreibgeschützt." on a
/// locked book; else writes pending saves, then opens the wizard in edit mode
/// while the context still lives. The future ends when that is done.
QFuture<void> runBookAssistant(QWidget* context, BookEditorProvider& book, const Navigator& navigator);

/// The export consent first; only when given and the context still lives, the print order screen.
QFuture<void> orderPrintedBook(QWidget* context, BookEditorProvider& book, const Navigator& navigator);
