#pragma once

#include "models/drafts.h"
#include "services/openai/story_tools_types.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

/// The steps of the new book wizard, in their order.
enum class WizardStep { format, story, details, characters, scenes };

/// What the wizard's busy cover says, by priority (the first that applies
/// wins).
enum class WizardBusy { none, customText, loadingExisting, generatingIdeas, splitting, applying, creating };

/// The flags the busy message is decided from.
struct WizardBusyFlags {
    bool hasBusyText = false;
    bool loadingExisting = false;
    bool generatingIdeas = false;
    bool splitting = false;
    bool creating = false;
    bool editMode = false;
};

/// One subject offered after the AI read the story.
enum class WizardSubjectKind { character, place, element };
struct WizardSuggestion {
    WizardSubjectKind kind = WizardSubjectKind::character;
    QString name;
    QString description;
    bool operator==(const WizardSuggestion&) const = default;
};

/// The widget-free rules of the new book wizard: steps, enabling, texts that
/// are computed, list edits. Stateless.
namespace wizard {

/// Create mode has five steps; edit mode leaves out the characters step.
QList<WizardStep> steps(bool editMode);
/// Non-empty pieces between runs of white space.
int wordCount(const QString& story);
/// Whether the primary button may act on `step`.
bool canAdvance(WizardStep step, int words, const QString& title, int draftCount, bool splitting);
WizardBusy busyState(const WizardBusyFlags& flags);

/// `setting` (trimmed) first, then the old entries not equal to it, at most 10;
/// an empty setting leaves the history as it is.
QStringList rememberSetting(const QStringList& history, const QString& setting);
constexpr int kSettingHistoryMax = 10;

/// The new subjects of an AI answer: names trimmed; empty names and names
/// whose lower-case form is in `knownLower` (any kind) are left out; order
/// characters, places, elements, each in the answer's order.
QList<WizardSuggestion> newSuggestions(const ExtractedSubjects& found, const QSet<QString>& knownLower);

/// Protagonist flags of the characters list. At most one is set.
std::vector<bool> markProtagonist(std::vector<bool> flags, int index, bool on);
/// The flags after character `index` was removed: when it was the
/// protagonist and others remain, the first remaining one becomes it.
std::vector<bool> removeCharacter(std::vector<bool> flags, int index);
/// The flags after appending a character: protagonist only when the list was
/// empty.
std::vector<bool> addCharacter(std::vector<bool> flags);

/// `text` split at `position`: the left part without trailing, the right
/// part without leading white space; none when either part would be empty.
std::optional<std::pair<QString, QString>> splitAt(const QString& text, int position);
/// `upper` without trailing white space, `joint` (a blank line unless
/// given), `lower` without leading white space. A split is undone by
/// passing the white space it cut out (empty inside a word).
QString mergeTexts(const QString& upper, const QString& lower, const QString& joint = QStringLiteral("\n\n"));

/// A trimmed text read as a whole number; none when it is no number.
std::optional<int> parseNumber(const QString& text);
/// The scene count a split keeps at most: the smaller of a max scene count
/// of at least 1 and a page count above 0; none when neither is given.
std::optional<int> sceneCap(const QString& maxScenes, const QString& maxPages);

/// "name: description" per entry with a name, joined by "; ".
QString subjectContext(const QList<std::pair<QString, QString>>& entries);

/// The drafts whose text is not blank, trimmed, with empty titles.
QList<SceneDraft> collectDrafts(const QList<std::pair<QString, QString>>& textsAndIdeas);

/// Whether the subject `name` (trimmed; at least 2 characters) occurs in
/// `text` as a whole word, case-insensitively and literally.
bool nameOccursIn(const QString& name, const QString& text);

/// The twenty fixed setting suggestions of the details step, in their order.
const QStringList& settingSuggestions();

/// "first name" and "name" joined and trimmed, or "(ohne Namen)".
QString authorMenuLabel(const QString& firstName, const QString& name, const QString& noNameText);

} // namespace wizard
