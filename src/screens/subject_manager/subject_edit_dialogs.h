#pragma once

#include "data/app_database.h"
#include "models/prompt_choices.h"

#include <QDialog>
#include <QFuture>
#include <QStringList>
#include <optional>
#include <vector>

class BookEditorProvider;
class LayoutPrefs;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QLabel;

/// The rules of the edit dialogs that need no widget.
namespace subjectedit {

/// What the character dialog edits.
struct CharacterFields {
    QString name;
    QString description;
    QString aliases;
    QString category;
    QString note;
    bool protagonist = false;
};

/// What the place and object dialog edits.
struct EntityFields {
    QString name;
    QString description;
    bool containsText = false;
    QString textContent;
    QString aliases;
    QString category;
    QString note;
};

/// The book's character categories trimmed, blanks dropped, each once, in
/// UTF-16 code unit order (upper case before lower case).
QStringList categorySuggestions(const std::vector<Character>& characters);

/// Stores the dialog's answer: nothing for a blank name; a new character is
/// added and, when ticked, made the only protagonist; an existing one is
/// updated and made protagonist when ticked and not yet. The dialog never
/// takes the protagonist flag away.
QFuture<void> saveCharacter(BookEditorProvider& book, const std::optional<Character>& existing,
                            CharacterFields fields);
/// The same for a place or object; an unticked text box stores an empty text.
QFuture<void> saveEntity(BookEditorProvider& book, EntityKind kind, const std::optional<StoryEntity>& existing,
                         EntityFields fields);

} // namespace subjectedit

/// "Neue Figur" / "Figur bearbeiten": the text fields of one character.
/// Writes nothing itself; "Speichern" stays off while the name is blank.
class CharacterEditDialog : public QDialog {
    Q_OBJECT
public:
    CharacterEditDialog(const std::optional<Character>& character, bool protagonist, const QStringList& categories,
                        LayoutPrefs* prefs, QWidget* parent = nullptr);

    subjectedit::CharacterFields fields() const;
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* aliasesField() const { return m_aliases; }
    QLineEdit* categoryField() const { return m_category; }
    QPlainTextEdit* noteField() const { return m_note; }
    QCheckBox* protagonistBox() const { return m_protagonist; }
    /// The category menu button, null without suggestions.
    QToolButton* categoryButton() const { return m_categoryButton; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* sizeBox() const { return m_sizeBox; }

private:
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_aliases = nullptr;
    QLineEdit* m_category = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QCheckBox* m_protagonist = nullptr;
    QToolButton* m_categoryButton = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_sizeBox = nullptr;
};

/// "Neuer Eintrag: {s}" / "{s} bearbeiten" for a place or an object.
class EntityEditDialog : public QDialog {
    Q_OBJECT
public:
    EntityEditDialog(EntityKind kind, const std::optional<StoryEntity>& entity, LayoutPrefs* prefs,
                     QWidget* parent = nullptr);

    subjectedit::EntityFields fields() const;
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QCheckBox* containsTextBox() const { return m_containsText; }
    QLineEdit* textContentField() const { return m_textContent; }
    QLineEdit* aliasesField() const { return m_aliases; }
    QLineEdit* categoryField() const { return m_category; }
    QPlainTextEdit* noteField() const { return m_note; }
    QPushButton* saveButton() const { return m_save; }

private:
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_containsText = nullptr;
    QLabel* m_textContentLabel = nullptr;
    QLineEdit* m_textContent = nullptr;
    QLineEdit* m_aliases = nullptr;
    QLineEdit* m_category = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_save = nullptr;
};

/// Opens the character dialog (none: a new character) and stores a
/// "Speichern"; failures show as an error message.
void editCharacter(QWidget* parent, BookEditorProvider& book, LayoutPrefs* prefs,
                   const std::optional<Character>& character);
/// Opens the place or object dialog (none: a new entry of `kind`).
void editEntity(QWidget* parent, BookEditorProvider& book, LayoutPrefs* prefs, EntityKind kind,
                const std::optional<StoryEntity>& entity);
