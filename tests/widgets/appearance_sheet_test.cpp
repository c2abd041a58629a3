/*
 * Checks the sheet on which the user picks palette, light or dark mode and font. A click on the
 * sheet goes to the ThemeProvider, which writes the choice to the settings and signals the change;
 * the sheet in turn shows the provider's state. The settings here live in a map in memory, so a
 * test can prepare stored values, count writes and hand the same store to a second provider.
 */
#include "widgets/appearance_sheet.h"

#include "providers/theme_provider.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

/// The three theme settings in a map, counting the writes.
class SheetThemeSettings final : public ThemeSettings {
public:
    // Tests may fill this directly, which does not count as a write.
    std::map<QString, QString> values;
    int writes = 0;

    // A key that was never stored gives nullopt. Palette and mode pass that on, while the font
    // falls back to "nunito".
    std::optional<QString> get(const QString& key)
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<QString> getPaletteId() override { return get(u"theme_palette"_s); }
    std::optional<QString> getThemeMode() override { return get(u"theme_mode"_s); }
    QString getUiFont() override { return get(u"ui_font"_s).value_or(u"nunito"_s); }
    // The setters count each call, even when the value is the one already stored.
    void setPaletteId(const QString& id) override { ++writes, values[u"theme_palette"_s] = id; }
    void setThemeMode(const QString& mode) override { ++writes, values[u"theme_mode"_s] = mode; }
    void setUiFont(const QString& font) override { ++writes, values[u"ui_font"_s] = font; }
};

} // namespace

TEST(AppearanceSheet, ShowsTheCurrentChoicesAndUnknownPaletteAsDefault)
{
    SheetThemeSettings settings;
    // Neither value is usable: the unknown palette falls back to solarized, and "Dark" with a
    // capital D is not taken for "dark", so the mode is system. No font is stored, which gives
    // nunito.
    settings.values = {{u"theme_palette"_s, u"unbekannt"_s}, {u"theme_mode"_s, u"Dark"_s}};
    ThemeProvider theme(settings);
    theme.init();
    AppearanceSheet sheet(theme);
    EXPECT_TRUE(sheet.paletteChip(u"solarized"_s)->isChecked());
    EXPECT_EQ(sheet.paletteChip(u"rose"_s)->text(), u"Rosé Pine"_s);
    EXPECT_TRUE(sheet.modeSegment(u"system"_s)->isChecked());
    EXPECT_TRUE(sheet.fontSegment(u"nunito"_s)->isChecked());
    EXPECT_EQ(sheet.findChildren<QAbstractButton*>(u"paletteChip"_s).size(), 10);
}

TEST(AppearanceSheet, EachChoiceGoesThroughTheThemeAndIsStored)
{
    struct Case {
        QString kind, value, key, stored;
    };
    const std::vector<Case> cases{
        {u"mode"_s, u"dark"_s, u"theme_mode"_s, u"dark"_s},
        {u"mode"_s, u"light"_s, u"theme_mode"_s, u"light"_s},
        {u"palette"_s, u"rose"_s, u"theme_palette"_s, u"rose"_s},
        {u"palette"_s, u"tokyonight"_s, u"theme_palette"_s, u"tokyonight"_s},
        {u"font"_s, u"system"_s, u"ui_font"_s, u"system"_s},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case, so the choice under test is the only one stored.
        SheetThemeSettings settings;
        ThemeProvider theme(settings);
        theme.init();
        AppearanceSheet sheet(theme);
        // Attached after init and after the sheet is built, so it counts only what the click sets
        // off: exactly one signal.
        QSignalSpy changed(&theme, &ThemeProvider::changed);
        QAbstractButton* b = c.kind == u"mode"_s      ? sheet.modeSegment(c.value)
                             : c.kind == u"palette"_s ? sheet.paletteChip(c.value)
                                                      : sheet.fontSegment(c.value);
        ASSERT_NE(b, nullptr) << c.value.toStdString();
        b->click();
        EXPECT_EQ(changed.count(), 1) << c.value.toStdString();
        EXPECT_EQ(settings.values[c.key], c.stored);
        EXPECT_TRUE(b->isChecked());
    }
}

TEST(AppearanceSheet, TheSameChoiceAgainStoresAgainAndDarkSurvivesARestart)
{
    // Declared outside the inner block, because the first provider and sheet end with that block
    // and only the stored values reach the second provider.
    SheetThemeSettings settings;
    {
        ThemeProvider theme(settings);
        theme.init();
        AppearanceSheet sheet(theme);
        sheet.modeSegment(u"dark"_s)->click();
        sheet.modeSegment(u"dark"_s)->click();
        // The second click on the same mode is not skipped: it writes again, and the mode stays
        // dark.
        EXPECT_EQ(settings.writes, 2);
        EXPECT_EQ(theme.mode(), ThemeMode::dark);
    }
    ThemeProvider restarted(settings);
    restarted.init();
    EXPECT_EQ(restarted.mode(), ThemeMode::dark);
    AppearanceSheet sheet(restarted);
    EXPECT_TRUE(sheet.modeSegment(u"dark"_s)->isChecked());
    // A change made elsewhere shows in the open sheet.
    restarted.setPalette(paletteById(u"forest"_s));
    EXPECT_TRUE(sheet.paletteChip(u"forest"_s)->isChecked());
    // No palette was stored, so solarized was the default until now. The chips exclude each other,
    // and the old one must lose its mark.
    EXPECT_FALSE(sheet.paletteChip(u"solarized"_s)->isChecked());
}

TEST(AppearanceSheet, Screenshot)
{
    uicheck::ThemeScope look;
    SheetThemeSettings settings;
    ThemeProvider theme(settings);
    theme.init();
    AppearanceSheet sheet(theme);
    sheet.resize(640, 360);
    saveWidgetShot(sheet, "appearance_sheet");
    uicheck::expectUiClean(sheet, "appearance_sheet");
}
