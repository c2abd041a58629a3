/*
 * Checks the appearance dialog of the designer and the rule that maps a stored image share to one
 * of its three segments. A book without settings of its own follows the app defaults in the
 * preferences; the first change in the dialog copies them into the book, and from then on the
 * book's copy counts. Each click is followed by drain(), so that the change has arrived before the
 * book details are read.
 */
#include "screens/storybook_designer/designer_appearance.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "records/tables.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QAbstractButton>
#include <QCheckBox>

namespace {

// The steps change after 65 and after 75: 65 still shows as 60, 66 as 70, 75 as 70 and 76 as 80.
// Values outside the steps go to the nearest end, so 50 gives 60 and 85 gives 80.
TEST(DesignerAppearanceTest, ShareSegmentOfTheStoredShare)
{
    const std::vector<std::pair<int, int>> cases = {{50, 60}, {60, 60}, {65, 60}, {66, 70},
                                                    {70, 70}, {75, 70}, {76, 80}, {85, 80}};
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(imageShareSegment(stored), shown) << stored;
}

class DesignerAppearanceDialogTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        openBook();
        prefs.load(QString());
        // `env` keeps a plain pointer. `prefs` is declared before it and therefore outlives it.
        env.prefs = &prefs;
    }
    QAbstractButton* segment(const QList<QAbstractButton*>& buttons, const QString& text)
    {
        // The match is case-sensitive, which keeps "Groß" from finding the button "Sehr groß".
        for (QAbstractButton* b : buttons)
            if (b->text().contains(text))
                return b;
        ADD_FAILURE() << "no segment " << text.toStdString();
        return nullptr;
    }

    LayoutPrefs prefs{timers};
    SpecialPagesEnv env;
};

TEST_F(DesignerAppearanceDialogTest, TheFirstChangeCopiesTheAppDefaultsIntoTheBook)
{
    CinemaSettings defaults;
    defaults.combinedImageShare = 75;
    defaults.flourish = FlourishStyle::star;
    defaults.save(prefs);
    DesignerAppearanceDialog dialog(*book, env);
    // The stored 75 falls into the 70 segment. Showing it must not write anything, so the book
    // still has no settings of its own.
    EXPECT_TRUE(segment(dialog.shareButtons(), QStringLiteral("Groß"))->isChecked());
    EXPECT_FALSE(book->details().bookCinemaSettings());

    segment(dialog.sideButtons(), QStringLiteral("Rechts"))->click();
    drain();
    std::optional<CinemaSettings> own = book->details().bookCinemaSettings();
    ASSERT_TRUE(own);
    // Starts from the loaded defaults and changes one field, so the comparison covers all the
    // copied values along with the clicked one.
    CinemaSettings expected = CinemaSettings::load(prefs);
    EXPECT_EQ(expected.flourish, FlourishStyle::star);
    expected.firstPageRight = true;
    EXPECT_EQ(*own, expected);

    // Later changes of the app defaults no longer reach this book.
    CinemaSettings other = defaults;
    other.flourish = FlourishStyle::wave;
    other.save(prefs);
    EXPECT_EQ(book->details().effectiveCinemaSettings(prefs).flourish, FlourishStyle::star);

    // "Groß" stores exactly 70, whatever was stored before.
    segment(dialog.shareButtons(), QStringLiteral("Sehr groß"))->click();
    drain();
    EXPECT_EQ(book->details().bookCinemaSettings()->combinedImageShare, 80);
    segment(dialog.shareButtons(), QStringLiteral("Groß"))->click();
    drain();
    EXPECT_EQ(book->details().bookCinemaSettings()->combinedImageShare, 70);
    // The side chosen earlier survives, since later clicks change the book's copy and do not start
    // again from the defaults.
    EXPECT_TRUE(book->details().bookCinemaSettings()->firstPageRight);
}

// The egg switch exists only while the egg is the chosen ornament and ornaments are on. Chips and
// switch are fetched anew after each step, because the dialog adds and removes them.
TEST_F(DesignerAppearanceDialogTest, OrnamentChoicesAndTheEggSwitch)
{
    uicheck::ThemeScope look;
    DesignerAppearanceDialog dialog(*book, env);
    ASSERT_EQ(dialog.flourishChips().size(), 6);
    EXPECT_EQ(dialog.flourishChips().at(5)->text(), QStringLiteral("🥚  Osterei"));
    EXPECT_FALSE(dialog.eggSwitch());
    dialog.flourishChips().at(5)->click();
    drain();
    ASSERT_TRUE(dialog.eggSwitch());
    dialog.eggSwitch()->click();
    drain();
    EXPECT_TRUE(book->details().bookCinemaSettings()->eggColorful);
    saveWidgetShot(dialog, "designer_appearance");
    uicheck::expectUiClean(dialog, "designer_appearance");

    // Ornaments off: choices and egg switch go, the stored ornament stays.
    dialog.flourishSwitch()->click();
    drain();
    EXPECT_TRUE(dialog.flourishChips().isEmpty());
    EXPECT_FALSE(dialog.eggSwitch());
    EXPECT_EQ(book->details().bookCinemaSettings()->flourish, FlourishStyle::egg);
    EXPECT_TRUE(book->details().bookCinemaSettings()->eggColorful);

    // Page numbers go through the book details.
    const bool numbers = book->project().showPageNumbers;
    // Page numbers are a field of the project, not of the cinema settings, so the ornament choice
    // made above must remain unchanged.
    dialog.pageNumbersSwitch()->click();
    drain();
    EXPECT_EQ(book->project().showPageNumbers, !numbers);
    EXPECT_FALSE(book->details().bookCinemaSettings()->showFlourish);
}

} // namespace
