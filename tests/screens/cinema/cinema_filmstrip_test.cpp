/*
 * Checks the filmstrip's free functions against tables of worked values, then drives a real strip
 * widget on a hand-advanced clock. The widget test reuses filmstripCenterTarget on the live
 * viewport and scroll range, so the pure centring rule and the animated scroll bar are held to one
 * number. Time moves in it through timers.advance, which makes the halfway state of the scroll
 * repeatable.
 */
#include "screens/cinema/cinema_filmstrip.h"

#include "l10n/app_localizations.h"
#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// The expected width is 60 times the aspect, held between 40 and 88: 0.75 gives 45, 0.5 would give
// 30 and is raised to 40, and 1.47 would give 88.2 and is cut to 88.
struct WidthRow {
    double aspect;
    double width;
};
class CinemaFilmstripWidthTable : public ::testing::TestWithParam<WidthRow> {};
TEST_P(CinemaFilmstripWidthTable, SixtyHighWithinTheItem)
{
    EXPECT_NEAR(filmstripThumbWidth(GetParam().aspect), GetParam().width, 1e-9) << GetParam().aspect;
}
INSTANTIATE_TEST_SUITE_P(Aspects, CinemaFilmstripWidthTable,
                         ::testing::Values(WidthRow{1, 60}, WidthRow{0.5, 40}, WidthRow{0.2, 40}, WidthRow{0.75, 45},
                                           WidthRow{1.4, 84}, WidthRow{1.47, 88}, WidthRow{1.8, 88},
                                           WidthRow{3, 88}));

CinemaLeafPtr leafWith(std::optional<QString> image)
{
    auto leaf = std::make_shared<CinemaLeaf>();
    leaf->image = std::move(image);
    leaf->blank = false;
    return leaf;
}

TEST(CinemaFilmstripViews, LabelsAndPictures)
{
    const AppLocalizations& t = uiTexts(nullptr);
    const std::optional<QString> cover = QStringLiteral("/b/cover.png");
    const std::optional<QString> back = QStringLiteral("/b/back.png");
    const std::optional<QString> author = QStringLiteral("/b/author.png");
    struct Row {
        CinemaView view;
        QString label;
        std::optional<QString> image;
    };
    const std::vector<Row> rows = {
        {CinemaCoverView{}, QStringLiteral("Titel"), cover},
        {CinemaBackCoverView{}, QStringLiteral("Ende"), back},
        {CinemaAuthorView{}, QStringLiteral("Autor"), author},
        {CinemaImprintView{}, QStringLiteral("Impressum"), std::nullopt},
        {CinemaSpreadView{leafWith(QStringLiteral("/b/1.png")), nullptr, 3}, QStringLiteral("3"),
         QStringLiteral("/b/1.png")},
        {CinemaSpreadView{leafWith(std::nullopt), leafWith(QStringLiteral("/b/2.png")), 4}, QStringLiteral("4–5"),
         QStringLiteral("/b/2.png")},
        {CinemaSpreadView{leafWith(std::nullopt), nullptr, 7}, QStringLiteral("7"), std::nullopt},
    };
    // The image column also fixes the order of choice in a spread: a left leaf without a picture
    // falls back to the right leaf's, and a spread with neither yields nullopt.
    for (const Row& row : rows) {
        EXPECT_EQ(filmstripLabel(row.view, t), row.label);
        EXPECT_EQ(filmstripImage(row.view, cover, back, author), row.image) << row.label.toStdString();
    }
}

TEST(CinemaFilmstripViews, CentringClamps)
{
    // Items are 96 wide, so item 6 centres at 576 - 352 = 224. Item 0 would land at -352 and is
    // raised to 0; item 12 would land at 800 and is cut to the maximum of 620.
    EXPECT_EQ(filmstripCenterTarget(0, 800, 0), 0) << "one view: nothing to scroll";
    EXPECT_EQ(filmstripCenterTarget(0, 800, 500), 0);
    EXPECT_EQ(filmstripCenterTarget(12, 800, 620), 620) << "last view: the largest offset";
    EXPECT_EQ(filmstripCenterTarget(6, 800, 620), 6 * 96 - (800 - 96) / 2.0);
}

// Yields spreads + 3 views: the cover at index 0, spreads whose first pages count 1, 3, 5 and so
// on, then the imprint and the back cover. With 20 spreads the last index is 22.
std::vector<CinemaView> manyViews(int spreads)
{
    std::vector<CinemaView> views{CinemaCoverView{}};
    for (int i = 0; i < spreads; ++i)
        views.push_back(CinemaSpreadView{leafWith(std::nullopt), leafWith(std::nullopt), 1 + 2 * i});
    views.push_back(CinemaImprintView{});
    views.push_back(CinemaBackCoverView{});
    return views;
}

TEST(CinemaFilmstripView, SelectsAndCentresTheCurrentItem)
{
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    std::vector<int> selected;
    CinemaFilmstrip::Input input;
    input.views = manyViews(20);
    input.pageAspect = 0.75;
    CinemaFilmstrip strip(input, timers);
    QObject::connect(&strip, &CinemaFilmstrip::selected, [&selected](int i) { selected.push_back(i); });
    // The strip needs a size and a processed layout before its scroll bar has a range; otherwise
    // the maximum could still be 0 and there would be nothing to centre.
    strip.resize(600, strip.height());
    strip.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(strip.itemCount(), 23);
    strip.item(4)->click();
    EXPECT_EQ(selected, (std::vector<int>{4}));

    QScrollBar* bar = strip.scrollArea()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    strip.setCurrentIndex(12);
    const double target = filmstripCenterTarget(12, strip.scrollArea()->viewport()->width(), bar->maximum());
    ASSERT_TRUE(strip.centerTarget());
    EXPECT_EQ(*strip.centerTarget(), target);
    // 120 ms is partway through the scroll, so the bar must lie strictly between start and target;
    // the next 130 ms complete the 250.
    timers.advance(120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(bar->value(), qRound(target));
    timers.advance(130);
    EXPECT_EQ(bar->value(), qRound(target)) << "there in 250 ms";
    strip.setCurrentIndex(22);
    timers.advance(250);
    EXPECT_EQ(bar->value(), bar->maximum());
    saveWidgetShot(strip, "filmstrip");
    uicheck::expectUiClean(strip, "filmstrip");
}

} // namespace
