#pragma once

#include "services/openai/story_tools_types.h"
#include "services/wizard/wizard_rules.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class LayoutPrefs;
class QPlainTextEdit;
class QPushButton;

/// The choice of found subjects: every row ticked at first; the chosen ones
/// come back in the order they were ticked (a re-ticked row moves to the end).
class SubjectSuggestionsDialog : public QDialog {
    Q_OBJECT
public:
    SubjectSuggestionsDialog(const QList<WizardSuggestion>& suggestions, QWidget* parent = nullptr);
    /// Ticks or unticks the row of `index` (offer order).
    void setTicked(int index, bool ticked);
    QList<WizardSuggestion> selected() const;
    QPushButton* addButton() const { return m_add; }

private:
    QList<WizardSuggestion> m_suggestions;
    QList<int> m_selected;
    QList<class QCheckBox*> m_boxes;
    QPushButton* m_add = nullptr;
};

/// Opens the suggestions and returns at once; `done` gets the ticked ones,
/// none when cancelled.
void showSubjectSuggestionsDialog(QWidget* parent, const QList<WizardSuggestion>& offer,
                                  std::function<void(std::optional<QList<WizardSuggestion>>)> done);

/// "Titel-Ideen": a tap on an entry chooses it; `done` gets it, none when cancelled.
void showTitleIdeasDialog(QWidget* parent, const QList<TitleProposal>& ideas,
                          std::function<void(std::optional<TitleProposal>)> done);

/// The idea screen of the story development; closes with the trimmed idea.
class DevelopStoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit DevelopStoryScreen(const QString& initialIdea, QWidget* parent = nullptr);
    QPlainTextEdit* ideaField() const { return m_idea; }

signals:
    void done(const std::optional<QString>& idea);

private:
    QPlainTextEdit* m_idea;
};

/// Opens the idea screen as the modal screen "wizardDevelop" (560 × 520) and
/// returns at once; `done` gets the idea once it closed (none when
/// cancelled), never once `guard` is gone.
void openDevelopStoryScreen(QWidget* window, LayoutPrefs* prefs, const QString& initialIdea, QObject* guard,
                            std::function<void(const std::optional<QString>&)> done);
