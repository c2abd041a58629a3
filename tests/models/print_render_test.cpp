/*
 * Checks the bookkeeping around rendering a book's pages for print: which pages a plan picks by
 * resolution, and how a finished run is counted and written as a German log. The items are built
 * by hand, so no rendering takes place.
 */
#include "models/print_render.h"

#include <gtest/gtest.h>

namespace {

// The label doubles as the id. Without seconds both times stay unset, and the log then shows no
// duration for the item.
PrintRenderItem item(const QString& label, PrintRenderStatus status, std::optional<double> seconds = std::nullopt)
{
    PrintRenderItem i{label, label, PrintRenderKind::scene};
    i.status = status;
    if (seconds) {
        i.startedAt = DateTime::utc(2025, 1, 1, 12);
        i.finishedAt = i.startedAt->addMicroseconds(static_cast<qint64>(*seconds * 1e6));
    }
    return i;
}

} // namespace

TEST(PrintRenderReport, LogLinesAndCounters)
{
    // The title is trimmed to "Seite 2: Im Wald", while a blank one, as for page 3, leaves just
    // "Seite 3". The 3.7 seconds appear as 3 because durations are cut, not rounded.
    PrintRenderItem failed = item(PrintRenderItem::sceneLabel(2, "  Im Wald "), PrintRenderStatus::failed, 3.7);
    failed.error = "Zeitüberschreitung";
    PrintRenderReport report{{item(PrintRenderItem::coverLabel(), PrintRenderStatus::done, 12), failed,
                              item(PrintRenderItem::sceneLabel(3, " "), PrintRenderStatus::pending),
                              item("Seite 4", PrintRenderStatus::cancelled),
                              item(PrintRenderItem::backLabel(), PrintRenderStatus::skipped)},
                             std::chrono::milliseconds(125000),
                             true};
    EXPECT_EQ(report.done(), 1);
    EXPECT_EQ(report.failed(), 1);
    // The counters cover four of the five items: of the pending, cancelled and skipped ones, two
    // count as not run.
    EXPECT_EQ(report.notRun(), 2);
    EXPECT_EQ(report.log(),
              "Druckqualität berechnen – Protokoll\n"
              "Dauer: 2 min 5 s (abgebrochen)\n"
              "Erfolgreich: 1 · Fehler: 1 · Nicht ausgeführt: 2\n"
              "- Cover: OK (12 s)\n"
              "- Seite 2: Im Wald: FEHLER (3 s) – Zeitüberschreitung\n"
              "- Seite 3: offen\n"
              "- Seite 4: abgebrochen\n"
              "- Rückseite: übersprungen\n");

    // 59900 ms is cut to 59 s, so it does not round up to a minute, and the zero minutes are still
    // printed.
    const PrintRenderReport shortRun{{}, std::chrono::milliseconds(59900), false};
    EXPECT_TRUE(shortRun.log().contains("Dauer: 0 min 59 s\n"));
}

TEST(PrintRenderPlan, OnlyLowOrUnknownResolutionsAreRendered)
{
    const auto candidate = [](const char* id, PrintRenderKind kind, bool hasImage, std::optional<int> dpi) {
        PrintRenderCandidate c{{id, id, kind}, hasImage};
        c.item.dpi = dpi;
        return c;
    };
    // 300 dpi is already enough. The back cover without an image is not counted as missing, so it
    // appears in none of the three results.
    const PrintRenderPlan allSharp = PrintRenderPlan::fromCandidates(
        {candidate("cover", PrintRenderKind::cover, true, 300), candidate("s1", PrintRenderKind::scene, true, 450),
         candidate("back", PrintRenderKind::back, false, std::nullopt)});
    EXPECT_TRUE(allSharp.items.isEmpty());
    EXPECT_EQ(allSharp.alreadyOk, 2);
    EXPECT_EQ(allSharp.missing, 0);

    // 299 dpi falls just below the limit, and an unknown resolution is rendered as well. s1 has no
    // image, so its 100 dpi does not matter and it counts as missing. The chosen items keep the
    // order of the candidates.
    const PrintRenderPlan mixed = PrintRenderPlan::fromCandidates(
        {candidate("cover", PrintRenderKind::cover, true, 299), candidate("s1", PrintRenderKind::scene, false, 100),
         candidate("s2", PrintRenderKind::scene, true, std::nullopt), candidate("back", PrintRenderKind::back, true, 600)});
    ASSERT_EQ(mixed.items.size(), 2);
    EXPECT_EQ(mixed.items[0].id, "cover");
    EXPECT_EQ(mixed.items[1].id, "s2");
    EXPECT_EQ(mixed.missing, 1);
    EXPECT_EQ(mixed.alreadyOk, 1);
}
