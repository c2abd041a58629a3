#pragma once

#include "models/book_setup.h"
#include "models/drafts.h"
#include "screens/wizard/new_book_wizard_questions.h"
#include "services/openai/story_tools_types.h"
#include "services/wizard/wizard_rules.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class WizardAi;

/// What the characters page reads of the wizard around it when it asks the
/// AI for the story's subjects.
class WizardSubjectsSource {
public:
    virtual ~WizardSubjectsSource() = default;

    /// AI may run now.
    virtual bool aiAvailable() const = 0;
    /// The story as it is typed, and its language.
    virtual QString story() const = 0;
    virtual BookLanguage language() const = 0;
};

/// What the characters page takes from the wizard around it.
struct WizardSubjectsLinks {
    /// The wizard: snacks and the suggestion dialog show over it.
    QWidget* host = nullptr;
    std::shared_ptr<WizardAi> ai;
    const WizardSubjectsSource* source = nullptr;
    /// Picks from the suggested subjects (none: the program's dialog).
    NewBookWizardQuestions* questions = nullptr;
};

/// The wizard's characters page: the cards of the characters (one marked as
/// the protagonist), places and objects, and the subjects the AI finds in
/// the story.
class WizardSubjectsPage : public QWidget {
    Q_OBJECT
public:
    WizardSubjectsPage(WizardSubjectsLinks links, QWidget* parent);

    void addCharacter();
    void removeCharacter(int index);
    /// Marks (or unmarks) the protagonist; at most one is marked.
    void setProtagonist(int index, bool on);
    int characterCount() const { return static_cast<int>(m_characters.size()); }
    QLineEdit* characterName(int index) const;
    QPlainTextEdit* characterDescription(int index) const;
    bool isProtagonist(int index) const;
    enum class EntityList { places, objects };
    void addEntity(EntityList list);
    void removeEntity(EntityList list, int index);
    int entityCount(EntityList list) const;
    QLineEdit* entityName(EntityList list, int index) const;
    QPlainTextEdit* entityDescription(EntityList list, int index) const;
    /// Asks the AI for the subjects of the story and offers the new ones;
    /// `automatic` (on the first visit) keeps quiet when none is found.
    void suggestSubjects(bool automatic = false);
    /// The first visit of the page asks for the subjects once.
    void suggestOnFirstVisit();
    bool subjectsSuggested() const { return m_subjectsSuggested; }
    bool isSuggestingSubjects() const { return m_suggestingSubjects; }

    /// The named characters as the book gets them.
    QList<CharacterDraft> characterDrafts() const;
    /// The names typed so far, trimmed, empty ones left out.
    QStringList characterNames() const;
    /// (name, description) of every card, as typed.
    QList<std::pair<QString, QString>> characterPairs() const;
    QList<std::pair<QString, QString>> entityPairs(EntityList list) const;
    /// Shows whether AI may run and a suggestion runs.
    void refresh(bool aiAvailable);

signals:
    /// A suggestion started or ended: the wizard redraws.
    void changed();

private:
    struct CharItem {
        QFrame* card = nullptr;
        QLineEdit* name = nullptr;
        QPlainTextEdit* description = nullptr;
        QCheckBox* protagonist = nullptr;
    };
    struct EntityItem {
        QFrame* card = nullptr;
        QLineEdit* name = nullptr;
        QPlainTextEdit* description = nullptr;
    };

    void rebuild();
    CharItem makeCharacter(const QString& name, const QString& description, bool protagonist);
    EntityItem makeEntity(EntityList list, const QString& name, const QString& description);
    QList<EntityItem>& entities(EntityList list);
    const QList<EntityItem>& entities(EntityList list) const;
    int indexOfCharacter(const QFrame* card) const;
    QSet<QString> knownSubjectNames() const;

    WizardSubjectsLinks m_links;
    QList<CharItem> m_characters;
    QList<EntityItem> m_places;
    QList<EntityItem> m_elements;
    bool m_subjectsSuggested = false;
    bool m_suggestingSubjects = false;
    QPushButton* m_subjectsButton = nullptr;
    QWidget* m_subjectsRing = nullptr;
    QVBoxLayout* m_characterList = nullptr;
};
