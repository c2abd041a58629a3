#pragma once

#include "models/book_status.h"
#include "services/openai/story_tools_types.h"

#include <QList>
#include <QString>
#include <optional>

class AppLocalizations;
struct Project;

/// The rules of the writing assistant that need no view: dirty check, word
/// count and progress, search, the idea text and the step of each text stage.
namespace storyassist {

/// The texts differ from their saved forms after trimming both (none counts as empty).
bool isDirty(const QString& story, const std::optional<QString>& savedStory, const QString& plot,
             const std::optional<QString>& savedPlot);

/// Words of the trimmed text split at runs of white space; 0 when blank.
int wordCount(const QString& text);

/// The story tab's word line and bar.
struct WordProgress {
    QString label;
    bool inRange = true;
    /// The bar's fill 0…1; none: no bar.
    std::optional<double> fraction;
};
WordProgress wordProgress(const AppLocalizations& texts, int count, std::optional<qint64> minWords,
                          std::optional<qint64> maxWords);

/// Start positions of the non-overlapping matches of `query`, ignoring case,
/// searched in the original text (so positions stay those of `text`).
QList<int> findMatches(const QString& text, const QString& query);

/// "Plot: …", "Notizen: …" and "Stichpunkte: …" lines of the non-blank texts.
QString ideaText(const QString& plot, const QString& notes, const QString& keywords);

/// The field a status step streams into.
enum class StepTarget { keywords, plot, story };

/// The AI step a text stage offers.
struct StatusStep {
    QString label;
    /// Material icon name.
    QString icon;
    PromptPair prompt;
    StepTarget target = StepTarget::story;
    /// The tab shown while it runs (0 plot, 1 story, 2 notes).
    int tab = 1;
    TextStatus next = TextStatus::idee;
};

/// The screen's working texts a step reads.
struct StepInputs {
    QString plot, notes, keywords, story;
};

/// The instruction of "Text überarbeiten".
QString reviseInstruction();

/// The step of `stage` with these texts and book, none when the stage offers none now.
std::optional<StatusStep> statusStep(const AppLocalizations& texts, TextStatus stage, const StepInputs& inputs,
                                     const Project& book);

/// The story with trailing white space removed and one empty line after it,
/// the place a continuation starts.
QString continuationPrefix(const QString& story);

/// "dd.MM.yyyy HH:mm" in local time.
QString versionTimeLabel(const QDateTime& createdAt);
/// The content on one line: line breaks as blanks, trimmed.
QString versionPreview(const QString& content);

} // namespace storyassist
