#pragma once

#include "widgets/key_handlers.h"

#include <QDialog>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <functional>
#include <optional>

class LayoutPrefs;
class QCheckBox;
class QPushButton;

/// Choices of one yes/no question.
struct ConfirmOptions {
    /// Text of the confirming button; empty: "Löschen".
    QString confirmLabel;
    /// The confirming button in the error colours.
    bool destructive = true;
    /// Offers "Nicht mehr fragen"; the answer is then remembered under
    /// "confirmSkip." + this key.
    QString dontAskAgainKey;
    /// Shown under the message; the dialog takes ownership.
    QWidget* extraContent = nullptr;
    /// Text of the button that answers no; empty: "Abbrechen".
    QString cancelLabel;
};

/// The question itself: title, message, optional skip line and two buttons.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& message, const QString& title, const ConfirmOptions& options,
                  QWidget* parent = nullptr);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// The "Nicht mehr fragen" box, null without a key.
    QCheckBox* dontAskBox() const { return m_dontAsk; }
    /// The whole clickable line around the box, null without a key.
    QWidget* dontAskLine() const { return m_dontAskLine; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QCheckBox* m_dontAsk = nullptr;
    QWidget* m_dontAskLine = nullptr;
};

/// Asks before an action that deletes, replaces, costs or takes long, without
/// waiting in a nested event loop: the dialog opens window-modal and
/// `answered` gets the answer once it closes. With a key whose skip flag is
/// set it answers true at once without asking; the flag is set only when the
/// user confirms with "Nicht mehr fragen" ticked. Escape or closing the
/// dialog answers false. `prefs` is needed only with a key. Nothing is called
/// when `guard` is gone by then, or when the dialog is destroyed unanswered
/// with its parent.
void askConfirm(QWidget* parent, LayoutPrefs* prefs, const QString& message, const QString& title,
                ConfirmOptions options, QObject* guard, std::function<void(bool)> answered);

/// The preference key of a confirmation's skip flag.
QString confirmSkipKey(const QString& dontAskAgainKey);

/// A label with the first occurrence of its letter underlined (case ignored);
/// without the letter the label is plain. The label text is never read as markup.
class MnemonicText : public QLabel {
    Q_OBJECT
public:
    MnemonicText(const QString& label, QChar mnemonic, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    /// Index of the underlined character, -1 when none.
    int underlinedIndex() const { return m_index; }

private:
    QString m_label;
    int m_index = -1;
};

/// A popup menu whose entries carry text values; `choose` opens it and
/// answers the value of the entry picked by mouse or letter key.
class ValueMenu : public QMenu {
    Q_OBJECT
public:
    explicit ValueMenu(QWidget* parent = nullptr);

    QAction* addValueAction(const QString& value, const QIcon& icon, const QString& text, bool enabled = true);
    /// Closes the menu with `value` as its result.
    void finish(const QString& value);
    std::optional<QString> result() const { return m_result; }
    /// Shows the menu at `pos` (global) and returns at once; `chosen` gets
    /// the picked value, or none when dismissed, after the menu has closed.
    /// Nothing is called when `guard` is gone by then.
    void chooseThen(const QPoint& pos, QObject* guard, std::function<void(std::optional<QString>)> chosen);

private:
    std::optional<QString> m_result;
};

/// Lets one letter pick a value of the open menu: while it lives, a key press
/// of that letter (Shift allowed; Ctrl, Alt and Meta not) closes the menu with
/// the value and goes no further. Fires at most once; a disabled one never.
class MenuMnemonic : public QObject {
    Q_OBJECT
public:
    MenuMnemonic(QChar letter, QString value, bool enabled, ValueMenu* menu);

    bool hasFired() const { return m_fired; }
    /// The key handler itself: answers whether it took the key.
    bool handleKey(QKeyEvent& event);

private:
    QChar m_letter;
    QString m_value;
    bool m_enabled;
    bool m_fired = false;
    ValueMenu* m_menu;
    KeyHandlerRegistration m_registration;
};

/// The entry "Löschen" (value "delete", letter l) in the error colour.
QAction* deletePopupMenuItem(ValueMenu* menu, bool enabled = true, const QString& label = {});
/// The entry "In Zwischenablage kopieren" (value "copy"), without a letter.
QAction* copyPopupMenuItem(ValueMenu* menu, const QString& label = {});
/// A disabled heading in capitals that separates groups of entries.
QAction* menuSectionHeader(ValueMenu* menu, const QString& label);

/// Letter keys for the buttons of a dialog: a key press without Ctrl, Alt or
/// Meta whose letter is one of `letters` (lower case) is signalled, unless a
/// text field of the application has the focus (typing into a field never
/// triggers an action).
class DialogMnemonics : public QObject {
    Q_OBJECT
public:
    DialogMnemonics(const QString& letters, QWidget* dialog);

    bool handleKey(QKeyEvent& event);

signals:
    void triggered(QChar letter);

private:
    QString m_letters;
    QWidget* m_dialog;
    KeyHandlerRegistration m_registration;
};

/// Whether `w` is (inside) a text input field.
bool isTextInputWidget(const QWidget* w);
