#include "l10n/app_localizations_de.h"
#include "models/book_setup.h"
#include "records/tables.h"
#include "screens/pdf_preview/cover_pdf_preview.h"
#include "screens/pdf_preview/page_viewer.h"
#include "screens/pdf_preview/preview_checks.h"
#include "screens/pdf_preview/preview_progress.h"
#include "screens/pdf_preview/preview_settings.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using pageviewer::RowLayout;

namespace {

QString rowsText(const QList<QList<int>>& rows)
{
    QStringList out;
    for (const QList<int>& row : rows) {
        QStringList cells;
        for (int i : row)
            cells << QString::number(i);
        out << QLatin1Char('[') + cells.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(PdfPreviewRows, SpreadsPairPagesAndKeepCoversApart)
{
    struct Case {
        int pages;
        CoverPos cover, back;
        const char* rows;
    };
    const Case cases[] = {
        {5, CoverPos::off, CoverPos::off, "[-1,0] [1,2] [3,4]"},
        {6, CoverPos::off, CoverPos::off, "[-1,0] [1,2] [3,4] [5,-1]"},
        {7, CoverPos::start, CoverPos::end, "[0] [-1,1] [2,3] [4,5] [6]"},
        {7, CoverPos::end, CoverPos::end, "[-1,0] [1,2] [3,4] [5] [6]"},
        {4, CoverPos::end, CoverPos::end, "[-1,0] [1,-1] [2] [3]"},
        {1, CoverPos::start, CoverPos::off, "[0]"},
        {5, CoverPos::off, CoverPos::start, "[0] [-1,1] [2,3] [4,-1]"},
        {0, CoverPos::start, CoverPos::end, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsText(pageviewer::buildRows(c.pages, PreviewViewMode::spread, false, {c.cover, c.back})),
                  QString::fromLatin1(c.rows))
            << c.pages << " pages";
    EXPECT_EQ(rowsText(pageviewer::buildRows(3, PreviewViewMode::spread, true, {CoverPos::start, CoverPos::end})),
              QStringLiteral("[0] [1] [2]"))
        << "a cover preview shows one page per row even as spreads";
    EXPECT_EQ(rowsText(pageviewer::buildRows(3, PreviewViewMode::single, false, {})), QStringLiteral("[0] [1] [2]"));
}

TEST(PdfPreviewViewer, GridAndListMetrics)
{
    const pageviewer::GridMetrics wide = pageviewer::gridMetrics(500, 1.0, 0.7);
    EXPECT_DOUBLE_EQ(wide.thumbWidth, 150);
    EXPECT_EQ(wide.columns, 3);
    EXPECT_DOUBLE_EQ(wide.hoverWidth, 400);
    EXPECT_NEAR(wide.cellAspect, 0.7 / 1.1, 1e-9);
    const pageviewer::GridMetrics narrow = pageviewer::gridMetrics(200, 1.0, std::nullopt);
    EXPECT_EQ(narrow.columns, 1);
    EXPECT_DOUBLE_EQ(narrow.hoverWidth, 168);
    EXPECT_DOUBLE_EQ(narrow.cellAspect, 0.72);
    // Where the bounds cross (body below 172) the smaller one wins.
    EXPECT_DOUBLE_EQ(pageviewer::gridMetrics(150, 1.0, 1.0).hoverWidth, 118);
    EXPECT_EQ(pageviewer::gridMetrics(5000, 0.1, 1.0).columns, 8);
    EXPECT_DOUBLE_EQ(pageviewer::gridMetrics(5000, 10, 1.0).thumbWidth, 360);

    EXPECT_DOUBLE_EQ(pageviewer::listPageWidth(848, 1.0, false), 800);
    EXPECT_DOUBLE_EQ(pageviewer::listPageWidth(848, 1.0, true), 394);
    EXPECT_DOUBLE_EQ(pageviewer::listPageWidth(100, 1.0, false), 120);
    EXPECT_DOUBLE_EQ(pageviewer::listPageWidth(3000, 2.0, false), 2000);

    const auto [w, h] = pageviewer::hoverPreviewSize(400, 0.5, 1000, 600);
    EXPECT_DOUBLE_EQ(h, 568);
    EXPECT_DOUBLE_EQ(w, 284);
    EXPECT_DOUBLE_EQ(pageviewer::hoverPreviewSize(100, 1, 1000, 1000).first, 200);
    EXPECT_DOUBLE_EQ(pageviewer::hoverPreviewSize(400, 1, 150, 1000).first, 118);
}

TEST(PdfPreviewViewer, PinchScalesFromTheStartDistance)
{
    pageviewer::PinchTracker pinch;
    pinch.down(1, {0, 0});
    EXPECT_FALSE(pinch.pinching());
    pinch.down(2, {100, 0});
    EXPECT_TRUE(pinch.pinching());
    EXPECT_FALSE(pinch.move(2, {100, 0}, 1.5)) << "the first move fixes the start";
    EXPECT_DOUBLE_EQ(*pinch.move(2, {200, 0}, 1.5), 3.0);
    EXPECT_DOUBLE_EQ(*pinch.move(2, {1000, 0}, 3.0), 5.0) << "clamped";
    pinch.up(1);
    EXPECT_FALSE(pinch.pinching());
    EXPECT_FALSE(pinch.move(2, {10, 0}, 1.0));
}

TEST(PdfPreviewViewer, GuidesAndPrintColours)
{
    QImage page(200, 200, QImage::Format_ARGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // 10 mm bleed on a 80 mm trim: the trim edge lies at 20 px of 200.
    pageviewer::paintSafeZone(painter, QSizeF(200, 200), SafeZoneGuides{10, 10, 80, 80});
    painter.end();
    const QColor veil = page.pixelColor(5, 100);
    EXPECT_GT(veil.red(), veil.blue()) << "the bleed is veiled red";
    EXPECT_EQ(page.pixelColor(100, 100), QColor(Qt::white)) << "the inside stays clear";
    const QColor trim = page.pixelColor(20, 100);
    EXPECT_GT(trim.blue(), trim.red()) << "blue trim edge";

    QImage none(10, 10, QImage::Format_ARGB32);
    none.fill(Qt::white);
    QPainter p2(&none);
    pageviewer::paintSafeZone(p2, QSizeF(10, 10), SafeZoneGuides{0, 0, 0, 0});
    p2.end();
    EXPECT_EQ(none.pixelColor(0, 0), QColor(Qt::white));

    QImage colour(1, 1, QImage::Format_ARGB32);
    colour.setPixel(0, 0, qRgba(100, 100, 100, 128));
    const QRgb simulated = pageviewer::simulatePrint(colour).pixel(0, 0);
    EXPECT_EQ(qRed(simulated), 96);
    EXPECT_EQ(qGreen(simulated), 94);
    EXPECT_EQ(qBlue(simulated), 89);
    EXPECT_EQ(qAlpha(simulated), 128);
}

TEST(PdfPreviewProgress, SecondsAndTexts)
{
    EXPECT_EQ(formatPreviewSeconds(75.4), QStringLiteral("1:15"));
    EXPECT_EQ(formatPreviewSeconds(3600), QStringLiteral("60:00"));
    EXPECT_EQ(formatPreviewSeconds(7), QStringLiteral("0:07"));
    EXPECT_EQ(formatPreviewSeconds(-3), QStringLiteral("0:00"));

    const AppLocalizationsDe t;
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    PreviewPhaseUnits units;
    units.visibleScenes = 10;
    units.scenesWithImage = 4;
    PreviewProgress p;
    p.start(t0, 0);
    // Nothing reported, nothing known: fonts 0.3 + images 4 × 0.35 + pages 10 × 0.05 + save 1.5.
    EXPECT_EQ(p.text(t, units, t0.addMSecs(3000)),
              QStringLiteral("PDF wird erstellt … · vergangen 0:03 · noch ca. 0:04"));
    EXPECT_FALSE(p.fraction());
    p.report({PdfBuildPhase::fonts, 0, 0}, t0.addMSecs(1000));
    p.report({PdfBuildPhase::images, 2, 4}, t0.addMSecs(2000));
    EXPECT_EQ(p.text(t, units, t0.addMSecs(2000)),
              QStringLiteral("Bilder werden vorbereitet (2 von 4) … · vergangen 0:02 · noch ca. 0:02"));
    EXPECT_DOUBLE_EQ(*p.fraction(), 0.5);
    p.report({PdfBuildPhase::images, 4, 4}, t0.addMSecs(6000));
    EXPECT_DOUBLE_EQ(p.secondsPerUnit().value(PdfBuildPhase::images), 1.0) << "4 s for 4 images";
    p.report({PdfBuildPhase::pages, 1, 10}, t0.addMSecs(6000));
    EXPECT_DOUBLE_EQ(p.secondsPerUnit().value(PdfBuildPhase::images), 1.0) << "the phase end keeps total ÷ units";

    PreviewProgress known;
    known.start(t0, 12);
    EXPECT_EQ(known.text(t, units, t0).section(QStringLiteral(" · "), 0, 0),
              QStringLiteral("PDF wird erstellt … 12 Seiten"));
    known.setRastered(3);
    EXPECT_EQ(known.text(t, units, t0).section(QStringLiteral(" · "), 0, 0), QStringLiteral("Seite 3 von 12 …"));
    EXPECT_DOUBLE_EQ(*known.fraction(), 0.25);
    PreviewProgress unknown;
    unknown.start(t0, 0);
    unknown.setRastered(2);
    EXPECT_EQ(unknown.text(t, units, t0).section(QStringLiteral(" · "), 0, 0),
              QStringLiteral("Seite 2 wird aufbereitet …"));
    EXPECT_FALSE(unknown.fraction()) << "indeterminate without an expected count";
    // Nine pages left at the default 0.12 s.
    EXPECT_NEAR(known.estimateRemaining(units), 9 * 0.12, 1e-9);
}

TEST(PdfPreviewSettings, WidthsSteppersAndLineHeights)
{
    EXPECT_DOUBLE_EQ(previewsettings::parseBleedWidth(QStringLiteral("3,25")), 3.25);
    EXPECT_EQ(formatMm(3.25), QStringLiteral("3,3"));
    EXPECT_DOUBLE_EQ(previewsettings::parseBleedWidth(QStringLiteral(",")), 0);
    EXPECT_DOUBLE_EQ(previewsettings::parseBleedWidth(QStringLiteral("80")), 50);
    EXPECT_DOUBLE_EQ(previewsettings::parseBleedWidth(QStringLiteral(" 7.5 ")), 7.5);
    EXPECT_DOUBLE_EQ(previewsettings::stepBleed(0, -1), 0);
    EXPECT_DOUBLE_EQ(previewsettings::stepBleed(49.8, 1), 50);
    EXPECT_DOUBLE_EQ(previewsettings::stepBleed(3, -1), 2.5);

    BleedWidthDialog dialog(7);
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("7"));
    dialog.field()->clear();
    QTest::keyClicks(dialog.field(), QStringLiteral("3a,b25"));
    EXPECT_EQ(dialog.field()->text(), QStringLiteral("3,25")) << "letters cannot be typed";
    EXPECT_DOUBLE_EQ(dialog.result(), 3.25);

    BleedStepper stepper(0);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    stepper.setValue(50);
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    stepper.setValue(7.5);
    EXPECT_EQ(stepper.valueButton()->text(), QStringLiteral("7,5 mm"));

    QStringList menu;
    for (double v : previewsettings::lineHeightChoices(1.6))
        menu << previewsettings::formatLineHeight(v);
    EXPECT_EQ(menu, QStringList({"1,20", "1,35", "1,50", "1,60", "1,70", "1,90", "2,10"}));
    EXPECT_EQ(previewsettings::lineHeightChoices(1.5).size(), 6);
}

TEST(PdfPreviewCover, SizesAndStartingParts)
{
    Project p = Project::withDefaults();
    EXPECT_EQ(coverpreview::coverSizeFor(PdfFormat::a5, p, 11), std::make_pair(168, 250));
    p.customWidthMm = 100;
    EXPECT_EQ(coverpreview::coverSizeFor(PdfFormat::custom, p, 0), std::make_pair(109, 218));
    EXPECT_EQ(coverpreview::coverSizeFormats().size(), 14);

    EXPECT_EQ(coverpreview::startingCoverSel(1, true, true), CoverSel::back);
    EXPECT_EQ(coverpreview::startingCoverSel(1, false, true), CoverSel::cover);
    EXPECT_EQ(coverpreview::startingCoverSel(2, false, true), CoverSel::cover);
    EXPECT_EQ(coverpreview::startingCoverSel(7, true, true), CoverSel::both);
    EXPECT_EQ(coverpreview::startingCoverSel(3, true, false), CoverSel::both) << "no wrap offered";
    EXPECT_EQ(coverpreview::startingCoverSel(3, false, false), CoverSel::cover);
    EXPECT_EQ(coverpreview::startingCoverSel(3, false, true), CoverSel::wrap);

    EXPECT_EQ(coverpreview::parsePageSide(QStringLiteral(" 168 ")), 168);
    EXPECT_FALSE(coverpreview::parsePageSide(QStringLiteral("0")));
    EXPECT_FALSE(coverpreview::parsePageSide(QString()));
}

TEST(PdfPreviewChecks, FileNames)
{
    using previewchecks::previewFileName;
    struct Case {
        PreviewMode mode;
        std::optional<QString> fileName;
        const char* title;
        std::optional<QString> base;
        CoverSel sel;
        const char* expected;
    };
    const Case cases[] = {
        {PreviewMode::interior, std::nullopt, "Tom: Teil 1/2", {}, CoverSel::both, "Tom_ Teil 1_2.pdf"},
        {PreviewMode::interior, std::nullopt, "???", {}, CoverSel::both, "___.pdf"},
        {PreviewMode::interior, std::nullopt, "", {}, CoverSel::both, "Kinderbuch.pdf"},
        {PreviewMode::document, QStringLiteral("Szenenliste.PDF"), "x", {}, CoverSel::both, "Szenenliste.PDF"},
        {PreviewMode::document, QStringLiteral(" Innenteil "), "x", {}, CoverSel::both, "Innenteil.pdf"},
        {PreviewMode::cover, std::nullopt, "x", QStringLiteral("Mein Buch"), CoverSel::wrap, "Mein Buch – Gesamtcover.pdf"},
        {PreviewMode::cover, std::nullopt, "x", QStringLiteral(" "), CoverSel::back, "Kinderbuch – Rückseite.pdf"},
        {PreviewMode::cover, std::nullopt, "x", std::nullopt, CoverSel::both, "Kinderbuch – Cover & Rückseite.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewFileName(c.mode, c.fileName, QString::fromUtf8(c.title), c.base, c.sel),
                  QString::fromUtf8(c.expected))
            << c.expected;
    EXPECT_EQ(previewchecks::withPdfSuffix(QStringLiteral("C:/Bücher/mein")), QStringLiteral("C:/Bücher/mein.pdf"));
    EXPECT_EQ(previewchecks::withPdfSuffix(QStringLiteral("/a/b.Pdf")), QStringLiteral("/a/b.Pdf"));
}

TEST(PdfPreviewChecks, ResolutionAtTheTrimWidth)
{
    EXPECT_TRUE(previewchecks::isLowResolution(1200, 210));
    EXPECT_TRUE(previewchecks::isLowResolution(1240, 210));
    EXPECT_FALSE(previewchecks::isLowResolution(1241, 210));
    EXPECT_TRUE(previewchecks::isLowResolution(0, 210));

    TestTempDir dir;
    const auto write = [&](const QString& name, int width) {
        QImage image(width, 10, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(dir.filePath(name), "PNG"));
    };
    write(QStringLiteral("small.png"), 1240);
    write(QStringLiteral("big.png"), 1241);
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    QList<Scene> scenes;
    for (const char* name : {"small.png", "big.png", "broken.png", "missing.png", ""}) {
        Scene s = Scene::withDefaults();
        if (*name)
            s.imageFile = QString::fromLatin1(name);
        scenes << s;
    }
    QList<std::pair<int, int>> reports;
    const int count = previewchecks::countLowResolution(
        scenes, [&](const std::optional<QString>& n) { return n ? std::optional(dir.filePath(*n)) : std::nullopt; },
        210, [&](int done, int total) { reports << std::make_pair(done, total); });
    EXPECT_EQ(count, 1) << "only the 1240 px picture; unreadable and missing ones are skipped";
    EXPECT_EQ(reports.size(), 5);
    EXPECT_EQ(reports.first(), std::make_pair(0, 5));
}
