/*
 * Runs AppPrintPreflight on hand-made requests and compares the titles, severities and progress
 * calls that come out. Titles are compared as a list, so the order of the checks is tested along
 * with their presence.
 */
#include "app/print_preflight_provision.h"

#include "services/pod/print_preflight_service.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList provisionTitles(const PreflightReport& r)
{
    QStringList out;
    for (const PreflightCheck& c : r.checks)
        out << c.title;
    return out;
}

} // namespace

TEST(AppPrintPreflight, PassesTheWholeRequestToTheCheck)
{
    // One request and the titles it must give, in order. In these cases a bleed of 3 brings the
    // Sicherheitszone check when the request is for print but not otherwise, and Seitenanzahl is
    // missing without print too.
    struct Case {
        bool colouring;
        bool forPrint;
        double bleed;
        int pages;
        QStringList titles;
    };
    const QStringList base{u"Bildauflösung"_s, u"Fehlende Bilder"_s, u"Leere Seiten"_s};
    const Case cases[] = {
        {false, true, 0, 31, base + QStringList{u"Seitenanzahl"_s, u"Textlänge"_s}},
        {true, true, 3, 32,
         base + QStringList{u"Ausmalseiten"_s, u"Seitenanzahl"_s, u"Sicherheitszone"_s, u"Textlänge"_s}},
        {false, false, 3, 31, base + QStringList{u"Textlänge"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(u',').toStdString());
        AppPrintPreflight preflight(nullptr);
        PreflightRequest request;
        request.isColouringBook = c.colouring;
        request.forPrint = c.forPrint;
        request.bleedMm = c.bleed;
        request.pageCount = c.pages;
        request.trimWidthMm = request.trimHeightMm = 150;
        Scene s{};
        s.sceneText = u"Text"_s;
        s.layout = u"textOnly"_s;
        request.scenes = {s};
        int calls = 0;
        request.onProgress = [&](int, int) { ++calls; };
        auto run = pumpUntilFinished(preflight.run(request));
        const std::shared_ptr<const PreflightReport> report = run.result();
        ASSERT_TRUE(report);
        EXPECT_EQ(provisionTitles(*report), c.titles);
        // The reports hold five, seven and four checks, yet progress is told twice in each case,
        // so it is not counted per check.
        EXPECT_EQ(calls, 2);
        // Seitenanzahl follows the three base titles at index 3, or at 4 when Ausmalseiten comes
        // before it. Its severity goes by parity: 31 pages give a warning, 32 are ok.
        if (c.forPrint)
            EXPECT_EQ(report->checks.at(c.colouring ? 4 : 3).severity,
                      c.pages % 2 ? PreflightSeverity::warning : PreflightSeverity::ok);
    }
}

// The pages whose text the print ends early are one warning each, named
// as the preview names them.
TEST(AppPrintPreflight, TextCutShortPagesAreWarnings)
{
    AppPrintPreflight preflight(nullptr);
    PreflightRequest request;
    request.pageCount = 32;
    request.trimWidthMm = request.trimHeightMm = 150;
    PdfTextCut cut;
    // The two page numbers differ, so the message shows which one it uses: it must say Seite 2,
    // not 3.
    cut.pdfPage = 3;
    cut.pageNumber = 2;
    cut.shownChars = 474;
    cut.totalChars = 1006;
    request.textCuts = {cut};
    const std::shared_ptr<const PreflightReport> report = pumpUntilFinished(preflight.run(request)).result();
    ASSERT_TRUE(report);
    const PreflightCheck& last = report->checks.last();
    EXPECT_EQ(last.title, u"Textlänge"_s);
    EXPECT_EQ(last.severity, PreflightSeverity::warning);
    ASSERT_EQ(last.items.size(), 1);
    // The message counts what is left out: 1006 - 474 = 532. The total carries the German
    // thousands separator.
    EXPECT_EQ(last.items[0].text, u"Seite 2: 532 von 1.006 Zeichen passen nicht auf die Seite."_s);
}
