/*
 * Plans which images of a book need re-rendering for print and summarises a finished run as counts
 * and a German text log. Candidates are filtered into pending items; once a run has updated their
 * status and times, the report derives its counts from those items on each call, so nothing has to
 * be kept in step.
 */
#include "models/print_render.h"
#include "models/enum_rows.h"

#include <algorithm>

namespace {

// The rows carry no enum value, so their order must follow PrintRenderStatus: pending is "offen",
// skipped is "übersprungen".
const char* const kLogWords[] = {"offen", "läuft", "OK", "FEHLER", "abgebrochen", "übersprungen"};

int countWhere(const QList<PrintRenderItem>& items, std::initializer_list<PrintRenderStatus> statuses)
{
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const PrintRenderItem& i) {
        return std::find(statuses.begin(), statuses.end(), i.status) != statuses.end();
    }));
}

} // namespace

QString logWord(PrintRenderStatus status) { return enumrows::text(enumrows::row(kLogWords, status)); }

QString PrintRenderItem::sceneLabel(int position, const QString& title)
{
    QString label = QStringLiteral("Seite ") + QString::number(position);
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty())
        label += QStringLiteral(": ") + trimmed;
    return label;
}

std::optional<qint64> PrintRenderItem::seconds() const
{
    // An item still running has a start but no finish and so yields no time. The division drops
    // fractions: 2,999,999 microseconds give 2 seconds.
    if (!startedAt || !finishedAt)
        return std::nullopt;
    return (finishedAt->microsecondsSinceEpoch() - startedAt->microsecondsSinceEpoch()) / 1000000;
}

PrintRenderPlan PrintRenderPlan::fromCandidates(const QList<PrintRenderCandidate>& candidates)
{
    PrintRenderPlan plan;
    for (const PrintRenderCandidate& c : candidates) {
        // Only scenes count as missing; a cover or back cover without an image is dropped without
        // a trace in the plan.
        if (!c.hasImage) {
            if (c.item.kind == PrintRenderKind::scene)
                ++plan.missing;
            continue;
        }
        // An unknown resolution fails this test and gets planned, as does 299; exactly 300 is
        // already enough.
        if (c.item.dpi && *c.item.dpi >= kPrintDpi) {
            ++plan.alreadyOk;
            continue;
        }
        PrintRenderItem item = c.item;
        item.status = PrintRenderStatus::pending;
        plan.items << item;
    }
    return plan;
}

int PrintRenderReport::done() const { return countWhere(items, {PrintRenderStatus::done}); }
int PrintRenderReport::failed() const { return countWhere(items, {PrintRenderStatus::failed}); }
// Running and skipped items appear in none of the three counts, so their sum can be below the item
// count.
int PrintRenderReport::notRun() const
{
    return countWhere(items, {PrintRenderStatus::pending, PrintRenderStatus::cancelled});
}

QString PrintRenderReport::log() const
{
    // Truncates to whole seconds before splitting: 125,400 ms become 125 s, shown as "2 min 5 s".
    const qint64 totalSeconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    QString text = QStringLiteral("Druckqualität berechnen – Protokoll\n");
    text += QStringLiteral("Dauer: %1 min %2 s").arg(totalSeconds / 60).arg(totalSeconds % 60);
    if (cancelled)
        text += QStringLiteral(" (abgebrochen)");
    text += QLatin1Char('\n');
    text += QStringLiteral("Erfolgreich: %1 · Fehler: %2 · Nicht ausgeführt: %3\n").arg(done()).arg(failed()).arg(notRun());
    for (const PrintRenderItem& item : items) {
        // Labels and errors are appended rather than passed through arg(), so a "%1" inside a
        // title stays literal text.
        text += QStringLiteral("- ") + item.label + QStringLiteral(": ") + logWord(item.status);
        if (const auto s = item.seconds())
            text += QStringLiteral(" (%1 s)").arg(*s);
        if (item.error)
            text += QStringLiteral(" – ") + *item.error;
        text += QLatin1Char('\n');
    }
    return text;
}
