/*
 * Picks the characters and scenes a consistency check can use and turns the findings into a report
 * that can be stored and read back. The position given to each eligible scene is the link:
 * orderedEntries matches it with the scene number of a finding and attaches the scene's id,
 * encodeReport writes that id when there is one, and sceneOf prefers it when a line is opened. No
 * state is kept here, so the list passed to orderedEntries must be the one whose pictures were
 * checked.
 */
#include "screens/consistency_check/consistency_report.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "utils/json.h"

#include <QFileInfo>
#include <algorithm>

namespace consistencycheck {

std::vector<Character> checkableCharacters(const BookEditorProvider& book)
{
    std::vector<Character> out;
    for (const Character& c : book.characters())
        if (c.referenceImageFile && !c.referenceImageFile->isEmpty())
            out.push_back(c);
    return out;
}

std::optional<QString> initialSelection(const std::vector<Character>& checkable)
{
    for (const Character& c : checkable)
        if (c.isProtagonist)
            return c.id;
    if (checkable.empty())
        return std::nullopt;
    return checkable.front().id;
}

std::vector<EligibleScene> eligibleScenes(BookEditorProvider& book, const QString& characterId)
{
    std::vector<EligibleScene> out;
    const std::vector<Scene> scenes = book.scenes();
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const Scene& scene = scenes[i];
        const std::optional<QString> image = book.sceneImage(scene);
        // The book's existence answer may be older than the last file change.
        if (!image || !QFileInfo::exists(*image))
            continue;
        const std::vector<Character> linked = book.sceneList().charactersInScene(scene.id);
        if (std::none_of(linked.begin(), linked.end(), [&](const Character& c) { return c.id == characterId; }))
            continue;
        // The number counts all scenes, skipped ones too, so it stays the position in the book: if
        // the second of three scenes has no picture, the numbers are 1 and 3.
        out.push_back({scene.id, qint64(i + 1), scene.title, *image});
    }
    return out;
}

namespace {

int consistencyRank(ConsistencyVerdict verdict)
{
    switch (verdict) {
    case ConsistencyVerdict::major:
        return 0;
    case ConsistencyVerdict::minor:
        return 1;
    case ConsistencyVerdict::ok:
        return 2;
    case ConsistencyVerdict::absent:
        break;
    }
    return 3;
}

} // namespace

QList<ReportEntry> orderedEntries(const QList<CharacterConsistencyFinding>& findings,
                                  const std::vector<EligibleScene>& sent)
{
    QList<ReportEntry> out;
    for (const CharacterConsistencyFinding& f : findings) {
        if (!f.appears)
            continue;
        ReportEntry entry{f, std::nullopt};
        // A finding whose number matches no sent scene keeps an empty id and is later found by
        // position.
        for (const EligibleScene& s : sent)
            if (s.number == f.scene) {
                entry.sceneId = s.sceneId;
                break;
            }
        out.push_back(entry);
    }
    // The sort must be stable, since the rank compares verdicts alone and lines of equal rank have
    // to keep their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const ReportEntry& a, const ReportEntry& b) {
        return consistencyRank(a.finding.verdict) < consistencyRank(b.finding.verdict);
    });
    return out;
}

QString summary(const AppLocalizations& l, const Report& report, const QString& characterName)
{
    if (report.entries.isEmpty())
        return l.consistencySummaryNotRecognised(report.checked);
    // Everything but ok counts as deviating, absent included: ok, minor and absent give 2 of 3.
    const auto deviating = std::count_if(report.entries.begin(), report.entries.end(), [](const ReportEntry& e) {
        return e.finding.verdict != ConsistencyVerdict::ok;
    });
    if (deviating > 0)
        return l.consistencySummaryDeviations(int(deviating), int(report.entries.size()), characterName);
    return l.consistencySummaryConsistent(characterName, int(report.entries.size()));
}

QString cacheKey(const QString& bookId, const QString& characterId)
{
    return QStringLiteral("consistency.") + bookId + QLatin1Char('.') + characterId;
}

QString encodeReport(const Report& report)
{
    Json findings = Json::array();
    for (const ReportEntry& e : report.entries) {
        Json object = e.finding.toJson();
        // The key is left out without an id, so reading the text back gives an empty id again and
        // not an empty string.
        if (e.sceneId)
            object["sceneId"] = json::toStd(*e.sceneId);
        findings.push_back(std::move(object));
    }
    return json::dump(Json{{"checked", report.checked}, {"findings", std::move(findings)}});
}

std::optional<Report> decodeReport(const QString& text)
{
    // Reading a finding or a number may throw on unexpected content; any exception ends as "no
    // report", so a damaged cache entry does not reach the caller as an error.
    try {
        const std::optional<Json> parsed = json::tryParseObject(text);
        if (!parsed)
            return std::nullopt;
        Report report;
        report.checked = int(json::integer(*parsed, "checked").value_or(0));
        const auto found = parsed->find("findings");
        if (found == parsed->end() || !found->is_array())
            return std::nullopt;
        for (const Json& element : *found) {
            if (!element.is_object())
                continue;
            ReportEntry entry{CharacterConsistencyFinding::fromJson(element), std::nullopt};
            const auto id = element.find("sceneId");
            if (id != element.end() && id->is_string())
                entry.sceneId = json::toQ(id->get<std::string>());
            report.entries.push_back(entry);
        }
        return report;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Scene> sceneOf(const BookEditorProvider& book, const ReportEntry& entry)
{
    // An id that no longer resolves answers none here and does not fall through to the position,
    // which may by now belong to another scene.
    if (entry.sceneId)
        return book.sceneById(*entry.sceneId);
    const std::vector<Scene> scenes = book.scenes();
    const qint64 n = entry.finding.scene;
    // Checked before the cast, because 0 or a negative number would become a huge index; with 3
    // scenes, 1 to 3 pass and map to index 0 to 2.
    if (n < 1 || n > qint64(scenes.size()))
        return std::nullopt;
    return scenes[std::size_t(n - 1)];
}

} // namespace consistencycheck
