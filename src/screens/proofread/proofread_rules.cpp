/*
 * Holds the calculations behind a proofreading view as functions without shared state: reading and
 * writing the stored choices, numbering scenes, estimating cost, filtering and reporting findings,
 * and changing or restoring text. The scene number given in sceneItems() runs through sorting,
 * grouping and the report, so it has to stay the place in the whole book. changedSpan() and
 * undoSpan() form a pair: the first records a change, the second searches for exactly that record.
 */
#include "screens/proofread/proofread_rules.h"

#include "models/enum_names.h"
#include "utils/constants.h"
#include "utils/json.h"
#include "widgets/widget_texts.h"

#include <algorithm>
#include <cmath>

namespace proofread {

QList<ProofCategory> selectableCategories()
{
    return {ProofCategory::spelling, ProofCategory::style, ProofCategory::consistency, ProofCategory::ageAppropriate};
}

QList<ProofCategory> parseCategories(const QString& stored)
{
    QList<ProofCategory> out;
    if (!stored.isEmpty()) {
        for (const QString& part : stored.split(QLatin1Char(','))) {
            for (ProofCategory c : selectableCategories()) {
                // The comparison is exact, so a name with a blank around it is skipped; a repeated
                // name counts once.
                if (enumName(c) == part && !out.contains(c))
                    out.append(c);
            }
        }
    }
    return out.isEmpty() ? selectableCategories() : out;
}

QString formatCategories(const QList<ProofCategory>& categories)
{
    QStringList names;
    for (ProofCategory c : categories)
        names << enumName(c);
    return names.join(QLatin1Char(','));
}

QStringList parseFingerprints(const QString& stored)
{
    QStringList out;
    if (stored.isEmpty())
        return out;
    const std::optional<Json> value = json::tryParse(stored);
    if (!value || !value->is_array())
        return out;
    for (const Json& item : *value) {
        // An item that is not a string is kept as its JSON text, so the number 12 becomes "12".
        const QString text = item.is_string() ? QString::fromStdString(item.get<std::string>())
                                              : QString::fromStdString(item.dump());
        if (!out.contains(text))
            out << text;
    }
    return out;
}

QString formatFingerprints(const QStringList& fingerprints)
{
    Json array = Json::array();
    for (const QString& f : fingerprints)
        array.push_back(f.toStdString());
    return json::dump(array);
}

QList<ProofSceneItem> sceneItems(const std::vector<Scene>& scenes)
{
    QList<ProofSceneItem> out;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        // The number is taken before blank scenes drop out: with the second of three scenes blank,
        // the items carry 1 and 3, not 1 and 2.
        if (!scenes[i].sceneText.trimmed().isEmpty())
            out.append({static_cast<qint64>(i + 1), scenes[i].sceneText, scenes[i].title});
    }
    return out;
}

double estimatedCostUsd(const QList<ProofSceneItem>& items, const QList<ProofCategory>& categories)
{
    double sum = 0;
    const bool perScene = std::any_of(categories.begin(), categories.end(),
                                      [](ProofCategory c) { return c != ProofCategory::consistency; });
    if (perScene) {
        for (const ProofSceneItem& item : items) {
            // Each item counts a quarter of its trimmed length, rounded up. For 1000 characters t
            // is 250 and o is 100, which adds (590 * 0.15 + 100 * 0.60) / 1,000,000 = 0.0001485.
            const double t = std::ceil(static_cast<double>(item.text.trimmed().size()) / 4.0);
            const double o = std::round(t * 0.4);
            sum += (t + 340) / 1'000'000.0 * 0.15 + o / 1'000'000.0 * 0.60;
        }
    }
    // The consistency share needs at least two items; with that category alone and a single scene
    // the estimate is 0.
    if (categories.contains(ProofCategory::consistency) && items.size() >= 2) {
        QStringList texts;
        for (const ProofSceneItem& item : items)
            texts << item.text;
        sum += (AppConstants::estimateTokens(texts.join(QLatin1Char(' '))) + 400) / 1'000'000.0 * 0.15 + 0.00018;
    }
    return sum;
}

QList<ProofFinding> visible(const QList<ProofFinding>& findings, const Marks& marks, const Filter& filter)
{
    QList<ProofFinding> out;
    for (const ProofFinding& f : findings) {
        if (!filter.categories.contains(f.category))
            continue;
        // The dismissed mark is asked first, so a finding with both marks follows showDismissed
        // and ignores hideResolved.
        if (marks.isDismissed(f)) {
            if (!filter.showDismissed)
                continue;
        } else if (marks.isResolved(f) && filter.hideResolved) {
            continue;
        }
        out.append(f);
    }
    std::stable_sort(out.begin(), out.end(), [](const ProofFinding& a, const ProofFinding& b) {
        if (a.scene != b.scene)
            return a.scene < b.scene;
        // Relies on the severity values rising with weight; reordering that enumeration would turn
        // the list around.
        return static_cast<int>(a.severity) > static_cast<int>(b.severity);
    });
    return out;
}

QList<std::pair<qint64, QList<ProofFinding>>> grouped(const QList<ProofFinding>& visibleFindings)
{
    QList<std::pair<qint64, QList<ProofFinding>>> out;
    for (const ProofFinding& f : visibleFindings) {
        // Only the last group is compared, so the input must already be sorted by scene as
        // visible() leaves it; otherwise one scene would get several groups.
        if (out.isEmpty() || out.last().first != f.scene)
            out.append(std::make_pair(f.scene, QList<ProofFinding>{}));
        out.last().second.append(f);
    }
    return out;
}

QString exportMarkdown(const QString& bookTitle, const QList<ProofFinding>& visibleFindings, const Marks& marks,
                       const std::function<QString(ProofCategory)>& label)
{
    static const QString severityLabels[] = {uiTexts(nullptr).proofreadSeverityLow(), uiTexts(nullptr).proofreadSeverityMedium(),
                                             uiTexts(nullptr).proofreadSeverityHigh()};
    QString out = QStringLiteral("# Lektoratsprotokoll: ") + bookTitle + QLatin1Char('\n');
    for (const auto& [scene, group] : grouped(visibleFindings)) {
        out += QStringLiteral("\n## Szene %1\n").arg(scene);
        for (const ProofFinding& f : group) {
            out += QStringLiteral("\n- **") + label(f.category) + QStringLiteral("** (")
                + severityLabels[std::clamp(static_cast<int>(f.severity), 0, 2)] + QLatin1Char(')');
            // Here resolved wins over dismissed, so a finding with both marks is reported as done.
            if (marks.isResolved(f))
                out += QStringLiteral(" _(erledigt)_");
            else if (marks.isDismissed(f))
                out += QStringLiteral(" _(ignoriert)_");
            out += QLatin1Char('\n');
            if (!f.quote.isEmpty())
                out += uiTexts(nullptr).proofreadExportQuote() + f.quote + QStringLiteral("\"\n");
            out += uiTexts(nullptr).proofreadExportHint() + f.comment + QLatin1Char('\n');
            if (!f.suggestion.trimmed().isEmpty())
                out += uiTexts(nullptr).proofreadExportSuggestion() + f.suggestion + QLatin1Char('\n');
        }
    }
    return out;
}

std::optional<QString> replaceFirst(const QString& text, const QString& quote, const QString& replacement)
{
    // Searching for an empty text succeeds at position 0, which would put the replacement at the
    // start of the scene.
    if (quote.isEmpty())
        return std::nullopt;
    const qsizetype at = text.indexOf(quote);
    if (at < 0)
        return std::nullopt;
    QString out = text;
    out.replace(at, quote.size(), replacement);
    return out;
}

namespace {

constexpr qsizetype kContext = 6;

} // namespace

// For "Der Hund lief." and "Der Hand lief." the common prefix has 5 characters and the suffix 8.
// Widening brings them to 4 and 6, giving before "Hund", after "Hand", left "Der " and right "
// lief.".
ChangedSpan changedSpan(const QString& before, const QString& after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix. For "aa" and "aaa" the prefix already takes 2, so
    // the suffix stays 0 and no length below turns negative.
    while (suffix < shorter - prefix && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // Widened to whole words, so the passage is found again as the author reads it.
    while (prefix > 0 && after.at(prefix - 1).isLetterOrNumber())
        --prefix;
    // Reading `after` alone is enough, because prefix and suffix are by definition the same
    // characters in both texts.
    while (suffix > 0 && after.at(after.size() - suffix).isLetterOrNumber())
        --suffix;
    ChangedSpan span;
    span.before = before.mid(prefix, before.size() - suffix - prefix);
    span.after = after.mid(prefix, after.size() - suffix - prefix);
    const qsizetype leftStart = std::max<qsizetype>(0, prefix - kContext);
    span.left = after.mid(leftStart, prefix - leftStart);
    span.right = after.mid(after.size() - suffix, std::min(kContext, suffix));
    return span;
}

std::optional<QString> undoSpan(const QString& current, const ChangedSpan& span)
{
    if (span.before == span.after)
        return std::nullopt;
    const QString needle = span.left + span.after + span.right;
    const qsizetype at = current.indexOf(needle);
    // Searching on from at + 1 also finds an overlapping second match. With two matches it is
    // unclear which passage was corrected, so nothing is changed.
    if (at < 0 || current.indexOf(needle, at + 1) >= 0)
        return std::nullopt;
    QString out = current;
    out.replace(at + span.left.size(), span.after.size(), span.before);
    return out;
}

double detectiveX(double t)
{
    // Runs from 8 to 196; with the 76 pixel mascot that leaves 8 pixels free at either end of the
    // 280 pixel widget.
    return 8 + 188 * t;
}

QList<Footprint> footprints(double t, bool back)
{
    QList<Footprint> out;
    // 38 is half the mascot's width, so prints are measured from its middle.
    const double foot = detectiveX(t) + 38;
    for (int i = 0; i <= 7; ++i) {
        const double px = 18 + 244.0 * i / 7;
        // Only prints already passed are drawn: those to the left on the way forth, those to the
        // right on the way back.
        const bool behind = back ? px > foot : px < foot;
        if (!behind)
            continue;
        // Fades evenly from 0.6 at the mascot to nothing at 150 pixels; a print 75 pixels away
        // gets 0.3.
        const double opacity = 0.6 * std::clamp(1 - std::abs(px - foot) / 150, 0.0, 1.0);
        if (opacity > 0.01)
            out.append({px, opacity});
    }
    return out;
}

} // namespace proofread
