#pragma once

#include "models/book_status.h"
#include "widgets/shared_icons.h"

#include <QDialog>
#include <QFuture>
#include <optional>

class BookEditorProvider;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

/// The glyph shown for a status icon name.
QString bookFrameGlyph(const QString& iconName);

/// Sets `sheet` unless the widget has it already. A new sheet polishes the
/// widget again and measures its text anew (a colour glyph is decoded for
/// that each time); the page refreshes often, its looks change seldom.
void setStyleSheetIfChanged(QWidget* widget, const QString& sheet);

/// The book status chip of the title bar; its menu lists the five states
/// with a check at the current one and "Vorschlag" at the suggested one.
class BookStatusMenu : public EmojiToolButton {
    Q_OBJECT
public:
    BookStatusMenu(BookEditorProvider& book, QWidget* parent = nullptr);
    void refresh();
    /// The menu as it is built on opening (tests read it).
    QMenu* buildMenu();

signals:
    /// The author picked a state in the menu.
    void statusChosen(BookStatus status);

private:
    BookEditorProvider& m_book;
};

/// The text status chip; choosing a state stores it (refused while locked).
class TextStatusMenu : public EmojiToolButton {
    Q_OBJECT
public:
    TextStatusMenu(BookEditorProvider& book, QWidget* parent = nullptr);
    void refresh();
    QMenu* buildMenu();

private:
    BookEditorProvider& m_book;
};

/// The image set chip (shown from two sets): switches the active set or
/// opens the image sets screen through "Verwalten …".
class ImageSetMenu : public EmojiToolButton {
    Q_OBJECT
public:
    ImageSetMenu(BookEditorProvider& book, QWidget* parent = nullptr);
    void setCompact(bool compact);
    void refresh();
    /// The name on the chip: the active set's, else the first set's; "Set" for an empty name.
    QString shownName() const;
    QMenu* buildMenu();

signals:
    /// "Verwalten …": the image sets screen is wanted.
    void manageRequested();

private:
    BookEditorProvider& m_book;
    bool m_compact = false;
    bool m_countsAsked = false;
};

/// What "Veröffentlichen" chose.
struct PublishChoice {
    bool date = false;
    bool lock = false;
};

/// "Als veröffentlicht markieren": offers to set today's date and to lock the book.
class PublishDialog : public QDialog {
    Q_OBJECT
public:
    PublishDialog(bool offerDate, bool offerLock, QWidget* parent = nullptr);
    /// None while open or after "Abbrechen".
    std::optional<PublishChoice> choice() const { return m_choice; }
    QCheckBox* dateBox() const { return m_date; }
    QCheckBox* lockBox() const { return m_lock; }
    QPushButton* publishButton() const { return m_publish; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    bool m_offerDate;
    bool m_offerLock;
    QCheckBox* m_date = nullptr;
    QCheckBox* m_lock = nullptr;
    QPushButton* m_publish;
    QPushButton* m_cancel;
    std::optional<PublishChoice> m_choice;
};

/// Publishes in the fixed order: status, then the date (now, local time),
/// then the lock. A book that is already locked keeps its lock while the
/// date is written (the details write is refused on a locked book).
QFuture<void> applyPublishChoice(BookEditorProvider& book, const PublishChoice& choice);
