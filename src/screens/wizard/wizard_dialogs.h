#pragma once

#include "services/openai/story_tools_types.h"
#include "services/wizard/wizard_rules.h"

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>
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

/// Opens the suggestions and returns at once; the answer is the ticked ones,
/// none when cancelled.
QFuture<std::optional<QList<WizardSuggestion>>> showSubjectSuggestionsDialog(QWidget* parent,
                                                                             const QList<WizardSuggestion>& offer);

/// "Titel-Ideen": a tap on an entry chooses it; the answer is that entry, none when cancelled.
QFuture<std::optional<TitleProposal>> showTitleIdeasDialog(QWidget* parent, const QList<TitleProposal>& ideas);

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
/// returns at once; the answer is the idea once it closed (none when
/// cancelled); it is cancelled when `guard` goes first.
QFuture<std::optional<QString>> openDevelopStoryScreen(QWidget* window, LayoutPrefs* prefs, const QString& initialIdea,
                                                       QObject* guard);
