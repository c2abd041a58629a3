/*
 * Tests the holder of the theme choices against a store kept in memory, then the theme data built
 * from a colour and a font family. ThemeProvider reads the store in init(); each setter takes the
 * new value, emits changed and writes to the store last. The store's onWrite hook makes that order
 * visible, or breaks the write by throwing. The colour tests style the one shared qApp and must
 * clear it again, or the next look would start from the last.
 */
#include "providers/theme_provider.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

namespace {

/// Settings kept in a map; records what the holder showed when each write came.
class MapThemeSettings final : public ThemeSettings {
public:
    std::map<QString, QString> values;
    // Called before the value is stored, so a hook that throws leaves the map as it was.
    std::function<void(const QString& key)> onWrite;

    // Tells a key that was never stored (nullopt) from one that holds a value.
    std::optional<QString> get(const QString& key)
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void set(const QString& key, const QString& value)
    {
        if (onWrite)
            onWrite(key);
        values[key] = value;
    }
    std::optional<QString> getPaletteId() override { return get("theme_palette"); }
    std::optional<QString> getThemeMode() override { return get("theme_mode"); }
    // Has no way to say "missing", so the default is given here. A case without a stored font
    // therefore reaches the provider as "nunito", and only an unknown name such as "comic" tries
    // the provider's own fallback.
    QString getUiFont() override { return get("ui_font").value_or(QStringLiteral("nunito")); }
    void setPaletteId(const QString& id) override { set("theme_palette", id); }
    void setThemeMode(const QString& mode) override { set("theme_mode", mode); }
    void setUiFont(const QString& font) override { set("ui_font", font); }
};

// One row of stored input and expected outcome. A choice without a value is left out of the store;
// an expectedFamily without a value means the platform font.
struct StoredCase {
    std::optional<QString> palette, mode, font;
    QString expectedPalette;
    ThemeMode expectedMode;
    std::optional<QString> expectedFamily;
};

} // namespace

TEST(ThemeProvider, InitReadsStoredChoicesWithExactFallbacks)
{
    // Ids match by exact case: "Rose" and "Dark" are unknown and fall back to solarized and
    // system, while "rose" and "dark" are taken.
    const std::vector<StoredCase> cases{
        {std::nullopt, std::nullopt, std::nullopt, "solarized", ThemeMode::system, QStringLiteral("Nunito")},
        {QStringLiteral("rose"), QStringLiteral("dark"), QStringLiteral("system"), "rose", ThemeMode::dark, std::nullopt},
        {QStringLiteral("Rose"), QStringLiteral("Dark"), QStringLiteral("comic"), "solarized", ThemeMode::system,
         QStringLiteral("Nunito")},
        {QStringLiteral("tokyonight"), QStringLiteral("light"), QStringLiteral("nunito"), "tokyonight",
         ThemeMode::light, QStringLiteral("Nunito")},
        {QStringLiteral(""), QStringLiteral(""), QStringLiteral(""), "solarized", ThemeMode::system,
         QStringLiteral("Nunito")},
    };
    for (const StoredCase& c : cases) {
        MapThemeSettings settings;
        if (c.palette)
            settings.values["theme_palette"] = *c.palette;
        if (c.mode)
            settings.values["theme_mode"] = *c.mode;
        if (c.font)
            settings.values["ui_font"] = *c.font;
        ThemeProvider theme(settings);
        // Connected before init(), because the spy counts only signals that come after it. One
        // signal is expected however many of the three choices were stored.
        QSignalSpy spy(&theme, &ThemeProvider::changed);
        theme.init();
        SCOPED_TRACE(c.palette.value_or("<none>").toStdString());
        EXPECT_EQ(theme.palette().id, c.expectedPalette);
        EXPECT_EQ(theme.mode(), c.expectedMode);
        EXPECT_EQ(theme.fontFamily(), c.expectedFamily);
        EXPECT_EQ(spy.count(), 1);
    }
}

// Uses the setters without init(), so they must work on a holder that has not read its store.
TEST(ThemeProvider, SettersNotifyBeforeWritingAndStoreIds)
{
    MapThemeSettings settings;
    ThemeProvider theme(settings);
    int notified = 0;
    // Without a receiver object the lambda runs inside the emit, so the count is already raised if
    // the signal came before the write.
    QObject::connect(&theme, &ThemeProvider::changed, [&] { ++notified; });
    QStringList seenAtWrite;
    settings.onWrite = [&](const QString& key) {
        // Notes key, signals so far and palette at the moment of writing. "theme_mode:2:rose" says
        // that the second signal was out before the second write began.
        seenAtWrite << QStringLiteral("%1:%2:%3").arg(key).arg(notified).arg(theme.palette().id);
    };

    theme.setPalette(paletteById(QStringLiteral("rose")));
    theme.setMode(ThemeMode::dark);
    theme.setUiFont(QStringLiteral("system"));

    EXPECT_EQ(settings.values["theme_palette"], "rose");
    EXPECT_EQ(settings.values["theme_mode"], "dark");
    EXPECT_EQ(settings.values["ui_font"], "system");
    EXPECT_EQ(seenAtWrite, (QStringList{"theme_palette:1:rose", "theme_mode:2:rose", "ui_font:3:rose"}));
    EXPECT_EQ(theme.fontFamily(), std::nullopt);
}

TEST(ThemeProvider, FailedWriteKeepsTheNewValue)
{
    MapThemeSettings settings;
    // Stands for a store that refuses every write.
    settings.onWrite = [](const QString&) { throw std::runtime_error("store locked"); };
    ThemeProvider theme(settings);
    // The error reaches the caller, but the choice already made is not taken back: the holder
    // shows light although nothing was stored.
    EXPECT_THROW(theme.setMode(ThemeMode::light), std::runtime_error);
    EXPECT_EQ(theme.mode(), ThemeMode::light);
}

TEST(AppTheme, LightAndDarkDifferInColoursButNotInShapes)
{
    for (const AppPalette& p : appPalettes()) {
        SCOPED_TRACE(p.id.toStdString());
        const AppThemeData light = AppTheme::light(p.seedColor, QStringLiteral("Nunito"));
        const AppThemeData dark = AppTheme::dark(p.seedColor, QStringLiteral("Nunito"));
        // Lightness runs from 0 to 255, so the light surface must be near the top and the dark one
        // near the bottom.
        EXPECT_GT(light.scheme.surface.lightness(), 200);
        EXPECT_LT(dark.scheme.surface.lightness(), 50);
        EXPECT_NE(light.scheme.primary, dark.scheme.primary);
        // Readable text: on-surface stands apart from the surface in both.
        EXPECT_GT(std::abs(light.scheme.onSurface.lightness() - light.scheme.surface.lightness()), 150);
        EXPECT_GT(std::abs(dark.scheme.onSurface.lightness() - dark.scheme.surface.lightness()), 150);


        // The same shapes: a button and a field measure alike in both looks,
        // and are drawn in other colours.
        const auto drawn = [](const AppThemeData& theme) {
            applyAppTheme(*qApp, theme);
            QPushButton button(QStringLiteral("Weiter"));
            QLineEdit field;
            const QSize sizes[] = {button.sizeHint(), field.sizeHint()};
            // The button is never shown and no layout sizes it; grab() pictures it at its current
            // size, so it is given its hint first.
            button.resize(sizes[0]);
            const QImage face = button.grab().toImage();
            clearAppTheme(*qApp);
            return std::make_tuple(sizes[0], sizes[1], face);
        };
        const auto [lightButton, lightField, lightFace] = drawn(light);
        const auto [darkButton, darkField, darkFace] = drawn(dark);
        EXPECT_EQ(lightButton, darkButton);
        EXPECT_EQ(lightField, darkField);
        // With equal sizes, a difference between the pictures can only come from what is drawn.
        EXPECT_NE(lightFace, darkFace);
    }
}

TEST(AppTheme, SystemFontKeepsThePlatformFamily)
{
    const QFont platform(QStringLiteral("DejaVu Sans"));
    // Compares the requested families, not the resolved ones, so the test does not need this font
    // installed.
    EXPECT_EQ(AppTheme::light(0xFF268BD2, std::nullopt).font(platform).families(), platform.families());
    // Only the first family is fixed; others may follow it as fallbacks.
    EXPECT_EQ(AppTheme::dark(0xFF268BD2, QStringLiteral("Nunito")).font(platform).families().first(), "Nunito");
}
