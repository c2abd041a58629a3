#pragma once

#include "services/openai/story_tools_types.h"
#include "services/wizard/wizard_rules.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

/// Where the wizard asks the user outside its own view, answered at once,
/// and how it reads a picked story file. Tests hand their own; without one
/// the wizard asks with the program's dialogs (without waiting) and reads
/// files with the story file loader.
class NewBookWizardQuestions {
public:
    virtual ~NewBookWizardQuestions() = default;

    virtual std::optional<QString> pickStoryFile(QWidget* parent) = 0;
    /// Reads a story file off the UI thread.
    virtual QFuture<QString> loadStoryFile(const QString& path) = 0;
    virtual std::optional<QString> askIdea(QWidget* parent, const QString& initialIdea) = 0;
    virtual std::optional<QList<WizardSuggestion>> chooseSubjects(QWidget* parent,
                                                                  const QList<WizardSuggestion>& offer) = 0;
    virtual std::optional<TitleProposal> chooseTitle(QWidget* parent, const QList<TitleProposal>& ideas) = 0;
    virtual bool confirmReplace(QWidget* parent, int sceneCount) = 0;
    virtual std::optional<QString> pickStyle(QWidget* parent, const QString& current) = 0;
};
