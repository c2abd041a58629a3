#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;
class ThemeProvider;

class QLabel;
class QMenu;
class QStackedWidget;

/// The welcome guide's closing choice.
enum class WelcomeAction { none, demoBook, wizard, blankBook };

/// The welcome guide ("Wegweiser"): eight illustrated pages through the
/// program's main areas, with a step line, page dots and paging buttons.
/// With `showActions` the last page offers the first-book choices, else only
/// "Los geht's!". Every way of closing (button, Escape, a click beside it)
/// ends with an answer; closing without a choice answers `none`.
class WelcomeGuide : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 8;

    WelcomeGuide(bool showActions, QWidget* parent = nullptr);

    /// The page area's height for a window height: half of it, kept within 260 … 440.
    static int pageAreaHeight(int windowHeight);

    int currentPage() const { return m_page; }
    void next();
    void back();
    /// Closes with `action` as the answer.
    void finish(WelcomeAction action);
    WelcomeAction answer() const { return m_answer; }

    QLabel* stepLabel() const { return m_step; }
    QLabel* titleLabel() const { return m_title; }
    /// "Überspringen" on the first page, "Zurück" on the others.
    QPushButton* leftButton() const { return m_left; }
    /// Hidden on the last page.
    QPushButton* nextButton() const { return m_next; }
    /// "Erstes Buch anlegen" (with actions) or "Los geht's!" (without); shown on the last page only.
    QPushButton* finishButton() const { return m_finish; }
    /// The menu of the first-book choices (null without actions).
    QMenu* firstBookMenu() const { return m_menu; }
    QWidget* pageArea() const;
    /// The title of page `index`.
    QString pageTitle(int index) const;

private:
    void showPage(int index);

    bool m_showActions;
    int m_page = 0;
    WelcomeAction m_answer = WelcomeAction::none;
    QLabel* m_title = nullptr;
    QLabel* m_step = nullptr;
    QStackedWidget* m_pages = nullptr;
    QList<QWidget*> m_dots;
    QPushButton* m_left = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QMenu* m_menu = nullptr;
    QStringList m_pageTitles;
};

// Each of the dialogs below opens window-modal and returns at once; its
// future ends with the answer when it closes, and is cancelled when the
// parent goes first.

/// Shows the guide.
QFuture<WelcomeAction> showWelcomeDialog(QWidget* parent, bool showActions);

/// The three ways to start a new book; answers "wizard", "assistant" or "blank".
QFuture<std::optional<QString>> showNewBookSheet(QWidget* parent);

/// "Leeres Buch anlegen": the title field (pre-filled "Neues Buch"); Enter or
/// "Anlegen" answers the trimmed text, "Abbrechen" none.
class BlankBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit BlankBookDialog(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* createButton() const { return m_create; }
    /// The trimmed text once submitted.
    std::optional<QString> answer() const { return m_answer; }
    void submit();

private:
    QLineEdit* m_field;
    QPushButton* m_create;
    std::optional<QString> m_answer;
};
QFuture<std::optional<QString>> showBlankBookDialog(QWidget* parent);

/// One entry of the demo chooser.
struct DemoChoice {
    QString title;
    QString teaser;
    /// A book of that title is on the shelf already.
    bool exists = false;
};
/// "Beispielbuch wählen": the demos (an existing one disabled, "Bereits
/// angelegt") and the new AI story; answers the index or -1 for the AI story.
QFuture<std::optional<int>> showDemoChooser(QWidget* parent, const QList<DemoChoice>& demos);

/// "Buch umbenennen": the field "Titel" pre-filled with `current` and
/// focused; "Speichern" answers the trimmed text, "Abbrechen" none.
QFuture<std::optional<QString>> askRenameTitle(QWidget* parent, const QString& current);
