#pragma once

#include "models/ai_records.h"
#include "services/openai/story_tools_types.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

class AppLocalizations;
class BookEditorProvider;
struct Character;
struct Scene;

/// The rules of the character consistency check that do not need a view:
/// who can be checked, which pictures are sent, the report order, its
/// summary and the cached report in the UI preferences.
namespace consistencycheck {

/// US dollars one checked picture costs, as estimated for the start view.
constexpr double kCostPerSceneUsd = 0.000339;

/// One line of a report. The scene id names the scene the picture came
/// from, so a later reorder or delete cannot point the line at another
/// scene; reports written without it fall back to the position.
struct ReportEntry {
    CharacterConsistencyFinding finding;
    std::optional<QString> sceneId;
    bool operator==(const ReportEntry&) const = default;
};

/// A cached or fresh report: the pictures sent and the lines in report order.
struct Report {
    int checked = 0;
    QList<ReportEntry> entries;
    bool operator==(const Report&) const = default;
};

/// Characters with a reference file name, in book order (the file is not tested).
std::vector<Character> checkableCharacters(const BookEditorProvider& book);
/// The first protagonist among them, else the first; none without any.
std::optional<QString> initialSelection(const std::vector<Character>& checkable);

/// A scene that is sent: its picture exists on disk now and it links the character.
struct EligibleScene {
    QString sceneId;
    /// Position in the book's scene order, from 1.
    qint64 number = 0;
    QString title;
    QString imageFile;
};
std::vector<EligibleScene> eligibleScenes(BookEditorProvider& book, const QString& characterId);

/// The findings in which the character appears, major first, then minor,
/// ok and absent, each group in the order received; each with the id of
/// the sent scene of its number.
QList<ReportEntry> orderedEntries(const QList<CharacterConsistencyFinding>& findings,
                                  const std::vector<EligibleScene>& sent);

/// The summary line under "Konsistenz-Bericht".
QString summary(const AppLocalizations& l, const Report& report, const QString& characterName);

/// "consistency." + book id + "." + character id.
QString cacheKey(const QString& bookId, const QString& characterId);
QString encodeReport(const Report& report);
/// Lenient: a missing "checked" counts 0, entries that are no objects are
/// skipped, each read as a finding; none when the text is damaged.
std::optional<Report> decodeReport(const QString& text);

/// The scene a line points at: by its id when it has one (none once that
/// scene is gone), else by its position.
std::optional<Scene> sceneOf(const BookEditorProvider& book, const ReportEntry& entry);

} // namespace consistencycheck
