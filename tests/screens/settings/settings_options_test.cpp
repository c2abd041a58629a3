/*
 * Builds the image, fun and feature option sections on a SettingsScreenFixture and clicks their
 * rows as a user would. A click travels from the row through the provider or the preferences into
 * storage; the tests read the stored text, call restart() and build a new section to see the value
 * come back. Further tests cover rows that depend on a switch, a role or a backend, layouts chosen
 * by width, and the row helpers on their own.
 */
#include "screens/settings/settings_options.h"

#include "models/feature_module.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/settings_screen_fixture.h"
#include "widgets/segmented_choice.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Clicks the switch of the row titled `title`; fails the test when it is missing.
void clickSwitch(SettingsOptionsSection& section, const QString& title)
{
    SettingSwitch* row = section.switchRow(title);
    // Leaves only this helper on failure; the calling test goes on, so callers that use the row
    // themselves check it again.
    ASSERT_TRUE(row) << title.toStdString();
    // Clicks the inner toggle and not setValue(), because setValue() changes the display without
    // running the row's action.
    row->toggle()->click();
}

} // namespace

TEST(SettingsOptionChoices, StoredTextsFallBackToTheDefaults)
{
    struct Case {
        const char* key;
        const char* stored;
        const char* shown;
    };
    // Matching is exact and case-sensitive: "medium" is shown as stored, while "HIGH", "ultra" and
    // the empty text all fall back to "low". The other two choices fall back to "jpeg" and "order"
    // in the same way.
    const Case cases[] = {
        {"image_quality", "medium", "medium"}, {"image_quality", "high", "high"},
        {"image_quality", "ultra", "low"},     {"image_quality", "HIGH", "low"},
        {"image_quality", "", "low"},          {"print_image_format", "png", "png"},
        {"print_image_format", "PNG", "jpeg"}, {"print_image_format", "tiff", "jpeg"},
        {"print_guide_mode", "pdf", "pdf"},    {"print_guide_mode", "bleed", "order"},
        {"print_guide_mode", "", "order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        SettingsScreenFixture f;
        // Written straight into the store, past the setters, so that texts no button could produce
        // get in. The restart then makes the provider start from them.
        f.store.write(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        f.restart();
        ImageOptionsSection section(f.optionsDeps());
        ASSERT_TRUE(section.choice(QString::fromLatin1(c.key)));
        EXPECT_EQ(section.choice(QString::fromLatin1(c.key))->value(), QString::fromLatin1(c.shown));
    }
}

TEST(SettingsOptionChoices, ChoosingWritesAndSurvivesARestart)
{
    SettingsScreenFixture f;
    {
        // The section lives only in this block. After the restart a new one has to get its values
        // from storage, not from widgets that are still around.
        ImageOptionsSection section(f.optionsDeps());
        section.choice(u"image_quality"_s)->button(u"high"_s)->click();
        section.choice(u"print_image_format"_s)->button(u"png"_s)->click();
        section.choice(u"print_guide_mode"_s)->button(u"pdf"_s)->click();
        EXPECT_EQ(f.provider->imageQuality(), u"high"_s);
    }
    EXPECT_EQ(f.stored(u"image_quality"_s), u"high"_s);
    EXPECT_EQ(f.stored(u"print_image_format"_s), u"png"_s);
    EXPECT_EQ(f.stored(u"print_guide_mode"_s), u"pdf"_s);
    f.restart();
    ImageOptionsSection again(f.optionsDeps());
    EXPECT_EQ(again.choice(u"image_quality"_s)->value(), u"high"_s);
    EXPECT_EQ(again.choice(u"print_image_format"_s)->value(), u"png"_s);
    EXPECT_EQ(again.choice(u"print_guide_mode"_s)->value(), u"pdf"_s);
}

// Every switch flips its stored flag at once, and a new run reads it back.
TEST(SettingsOptionSwitches, EverySwitchWritesThroughAndSurvivesARestart)
{
    struct Case {
        const char* section;  // "image", "fun" or "features"
        const char* title;
        const char* key;
        // The value a fresh installation shows. The test expects the opposite after one click, so
        // a wrong default fails before anything is written.
        bool defaultOn;
    };
    const Case cases[] = {
        {"image", "Schnell-Modus", "quick_generate", false},
        {"image", "Anatomie nach dem Erzeugen automatisch prüfen", "auto_anatomy_check", false},
        {"fun", "Verspielte Effekte", "playful_effects", true},
        {"fun", "Tipps vom Pummelwicht anzeigen", "pum_tips", true},
        {"fun", "Begrüßung auf der Startseite", "show_home_greeting", true},
        {"fun", "Akku sparen", "battery_saver", false},
        {"features", "Tonaufnahmen verwenden", "use_voice_recordings", true},
        {"features", "Aufnahmen automatisch aufbereiten", "enhance_recordings", true},
        {"features", "Figurenstimmen", "tts_character_voices", false},
        {"features", "Wimmelspiel verwenden", "use_find_game", true},
        {"features", "Ausmalbild erstellen", "use_coloring_page", true},
        {"features", "Auf Bild zeichnen", "use_annotate_image", true},
        {"features", "Lektorat verwenden", "use_lektorat", true},
        {"features", "LanguageTool (Grammatik & Stil)", "use_languagetool", false},
        {"features", "Fernsteuerung verwenden", "use_remote_control", true},
        {"features", "Rollenauswahl am Anfang", "role_chooser_at_start", true},
    };
    // Maps the section name of a row to its class. A name other than "image" or "fun" gives the
    // feature section, so a misspelt one shows up as a missing row.
    auto make = [](const char* which, SettingsScreenFixture& f) -> std::unique_ptr<SettingsOptionsSection> {
        if (QLatin1String(which) == QLatin1String("image"))
            return std::make_unique<ImageOptionsSection>(f.optionsDeps());
        if (QLatin1String(which) == QLatin1String("fun"))
            return std::make_unique<FunOptionsSection>(f.optionsDeps());
        return std::make_unique<FeatureOptionsSection>(f.optionsDeps());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SettingsScreenFixture f;
        // The role chooser row depends on a backend, so all rows run with one.
        f.makeCloud(true);
        const QString title = QString::fromUtf8(c.title);
        {
            auto section = make(c.section, f);
            ASSERT_TRUE(section->switchRow(title));
            EXPECT_EQ(section->switchRow(title)->value(), c.defaultOn);
            clickSwitch(*section, title);
            EXPECT_EQ(section->switchRow(title)->value(), !c.defaultOn);
        }
        // Flags are stored as the words "true" and "false". "playful_effects" starts on, so one
        // click must leave "false"; "quick_generate" starts off and must leave "true".
        EXPECT_EQ(f.stored(QString::fromLatin1(c.key)), c.defaultOn ? u"false"_s : u"true"_s);
        f.restart();
        auto again = make(c.section, f);
        EXPECT_EQ(again->switchRow(title)->value(), !c.defaultOn);
    }
}

TEST(SettingsOptionSwitches, HelpTextsAndQuitConfirmationUseThePreferences)
{
    SettingsScreenFixture f;
    FunOptionsSection fun(f.optionsDeps());
    clickSwitch(fun, u"Hilfstexte anzeigen"_s);
    EXPECT_FALSE(f.visibility.showHelpTexts());
    // Asked with the opposite fallback: if the click had written nothing, the flag would come back
    // as true and the check would fail.
    EXPECT_FALSE(f.prefs.flag(u"layout.show.helpTexts"_s, true));

    FeatureOptionsSection features(f.optionsDeps());
    SettingSwitch* quit = features.switchRow(u"Vor dem Beenden nachfragen"_s);
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->value());
    // Written elsewhere ("Nicht mehr anzeigen" of the close dialog): read again on refresh.
    f.prefs.setFlag(u"quit.confirm"_s, false);
    features.refresh();
    EXPECT_FALSE(quit->value());
    // The row is off after the refresh, so this click turns it on. It would write false again if
    // the row still held its old value.
    quit->toggle()->click();
    EXPECT_TRUE(f.prefs.flag(u"quit.confirm"_s, false));
}

TEST(SettingsModules, HiddenModulesRoundTrip)
{
    SettingsScreenFixture f;
    const QList<FeatureModule> modules = featureModulesInSettingsOrder();
    ASSERT_EQ(modules.size(), 4);
    {
        FeatureOptionsSection section(f.optionsDeps());
        QStringList titles;
        for (FeatureModule m : modules) {
            titles << featureModuleLabel(m);
            SettingSwitch* row = section.switchRow(featureModuleLabel(m));
            ASSERT_TRUE(row);
            EXPECT_TRUE(row->value());
            // Module rows carry a title only, unlike the option rows that have a description to
            // show or hide.
            EXPECT_TRUE(row->descriptionLabel()->text().isEmpty());
        }
        EXPECT_EQ(titles, (QStringList{u"Kinomodus"_s, u"Konsistenz-Werkzeuge"_s, u"Schreibassistent"_s,
                                       u"Marketing-Kit"_s}));
        for (FeatureModule m : modules)
            clickSwitch(section, featureModuleLabel(m));
    }
    const std::optional<QString> hidden = f.stored(u"hiddenModules"_s);
    ASSERT_TRUE(hidden);
    // The entry is a comma-separated list of the keys of hidden modules. Both lists are sorted
    // before comparing, because the order in which the keys are stored is not part of the rule.
    QStringList keys = hidden->split(u',');
    QStringList expected;
    for (FeatureModule m : modules)
        expected << featureModuleKey(m);
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);

    f.restart();
    FeatureOptionsSection again(f.optionsDeps());
    for (FeatureModule m : modules) {
        EXPECT_FALSE(f.provider->isModuleEnabled(m));
        EXPECT_FALSE(again.switchRow(featureModuleLabel(m))->value());
    }
    // Showing one module again takes just its key out, so four hidden modules become three and the
    // other keys stay.
    clickSwitch(again, featureModuleLabel(modules[1]));
    EXPECT_TRUE(f.provider->isModuleEnabled(modules[1]));
    EXPECT_FALSE(f.stored(u"hiddenModules"_s)->split(u',').contains(featureModuleKey(modules[1])));
    for (FeatureModule m : modules)
        if (m != modules[1])
            clickSwitch(again, featureModuleLabel(m));
    // With the last module shown again the entry itself is gone. An empty text would not do, since
    // splitting it yields one empty key.
    EXPECT_FALSE(f.stored(u"hiddenModules"_s).has_value());
}

TEST(SettingsDependentRows, VoiceRowsHideAndKeepTheirValues)
{
    SettingsScreenFixture f;
    // Both values differ from the defaults, which are off for character voices and on for
    // enhancing. A row that fell back to its default while hidden would be noticed.
    f.provider->setCharacterVoices(true);
    f.provider->setEnhanceRecordings(false);
    FeatureOptionsSection section(f.optionsDeps());
    // Needed for the visibility checks: isVisible() is false for a child as long as its parent is
    // not shown.
    section.show();
    SettingSwitch* enhance = section.switchRow(u"Aufnahmen automatisch aufbereiten"_s);
    SettingSwitch* voices = section.switchRow(u"Figurenstimmen"_s);
    ASSERT_TRUE(enhance && voices);
    EXPECT_TRUE(enhance->isVisible());
    // The left margin of 16 sets the row in under the switch it depends on.
    EXPECT_EQ(enhance->layout()->contentsMargins().left(), 16);
    clickSwitch(section, u"Tonaufnahmen verwenden"_s);
    EXPECT_FALSE(enhance->isVisible());
    EXPECT_FALSE(voices->isVisible());
    // Hiding the rows must leave their stored values alone, so that switching recordings on again
    // brings back the same choices.
    EXPECT_EQ(f.stored(u"tts_character_voices"_s), u"true"_s);
    EXPECT_EQ(f.stored(u"enhance_recordings"_s), u"false"_s);
    clickSwitch(section, u"Tonaufnahmen verwenden"_s);
    EXPECT_TRUE(voices->isVisible());
    EXPECT_TRUE(voices->value());
    EXPECT_FALSE(enhance->value());
}

TEST(SettingsDependentRows, GrammarTileIsMadeAnewOnEverySwitchOn)
{
    SettingsScreenFixture f;
    int made = 0;
    SettingsOptionsDeps deps = f.optionsDeps();
    // Stands in for the real tile and counts how often one is built. The label gets the section's
    // parent argument, so Qt deletes it with that parent.
    deps.makeGrammarTile = [&made](QWidget* parent) {
        ++made;
        return new QLabel(u"tile"_s, parent);
    };
    FeatureOptionsSection section(deps);
    EXPECT_FALSE(section.grammarTile());
    clickSwitch(section, u"LanguageTool (Grammatik & Stil)"_s);
    EXPECT_TRUE(section.grammarTile());
    clickSwitch(section, u"LanguageTool (Grammatik & Stil)"_s);
    EXPECT_FALSE(section.grammarTile());
    clickSwitch(section, u"LanguageTool (Grammatik & Stil)"_s);
    EXPECT_TRUE(section.grammarTile());
    // Off, on, off, on: the two times on build one tile each. A tile that was merely hidden in
    // between would leave the count at 1.
    EXPECT_EQ(made, 2);
}

TEST(SettingsDependentRows, ScreenshotRowsOnlyInAnAdminSession)
{
    struct Case {
        const char* name;
        // No value means nobody is signed in.
        std::optional<UserRole> role;
        bool enabled;
        bool switchShown;
        bool rowsShown;
    };
    const Case cases[] = {
        {"signed out, mode on", std::nullopt, true, false, false},
        {"author, mode on", UserRole::autor, true, false, false},
        {"admin, mode off", UserRole::admin, false, true, false},
        {"admin, mode on", UserRole::admin, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsScreenFixture f;
        f.makeCloud(true);
        if (c.role)
            f.signIn(*c.role);
        // Switched on directly and not through the row, since the first two cases have no visible
        // switch. The mode being on must not be enough to show the rows.
        f.screenshots.setEnabled(c.enabled);
        FunOptionsSection section(f.optionsDeps());
        section.show();
        SettingSwitch* mode = section.switchRow(u"Screenshot-Modus (Admin)"_s);
        // The row exists for everyone and is only hidden, so a missing row and a hidden one are
        // different failures.
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->isVisible(), c.switchShown);
        EXPECT_EQ(section.screenshotDirRow()->isVisible(), c.rowsShown);
    }
}

TEST(SettingsDependentRows, ScreenshotFolderIsPickedAndShown)
{
    SettingsScreenFixture f;
    f.signIn(UserRole::admin);
    SettingsOptionsDeps deps = f.optionsDeps();
    // Captured by reference below, so the test can change the answer between two picks without
    // building a new section.
    std::optional<QString> answer = u"/tmp/shots"_s;
    deps.files.chooseFolder = [&answer](QWidget*, const QString& title) {
        EXPECT_EQ(title, u"Ordner wählen"_s);
        return answer;
    };
    FunOptionsSection section(deps);
    section.show();
    clickSwitch(section, u"Screenshot-Modus (Admin)"_s);
    EXPECT_TRUE(f.screenshots.enabled());
    auto* text = section.screenshotDirRow()->findChild<QLabel*>(u"settingsShotDirText"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), u"Kein Ordner gewählt"_s);
    section.pickScreenshotDir();
    EXPECT_EQ(f.screenshots.dir(), u"/tmp/shots"_s);
    // The same label as before: picking a folder updates its text in place.
    EXPECT_EQ(text->text(), u"/tmp/shots"_s);
    answer.reset();  // cancelled: the folder stays
    section.pickScreenshotDir();
    EXPECT_EQ(f.screenshots.dir(), u"/tmp/shots"_s);
}

TEST(SettingsDependentRows, RoleChooserOnlyWithABackend)
{
    for (bool backend : {false, true}) {
        SCOPED_TRACE(backend);
        SettingsScreenFixture f;
        // Differs from the default, which is on. The check at the end shows that a hidden row does
        // not write its own value over the stored one.
        f.store.write(u"role_chooser_at_start"_s, u"false"_s);
        f.restart();
        f.makeCloud(backend);
        FeatureOptionsSection section(f.optionsDeps());
        section.show();
        SettingSwitch* row = section.switchRow(u"Rollenauswahl am Anfang"_s);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->isVisible(), backend);
        EXPECT_EQ(f.stored(u"role_chooser_at_start"_s), u"false"_s);
    }
}

TEST(SettingsWidthClasses, QualitySegmentsDropIconsAndCheckBelow400)
{
    SettingsScreenFixture f;
    f.provider->setImageQuality(u"medium"_s);
    ImageOptionsSection section(f.optionsDeps());
    SegmentedChoice* quality = section.choice(u"image_quality"_s);
    // At 700 only the selected segment carries the check mark, so "medium" has it and "low" does
    // not. At 390 the mark and all icons are dropped to save room.
    section.setWidthClass(700);
    EXPECT_EQ(quality->button(u"medium"_s)->text(), u"✓ Mittel"_s);
    EXPECT_EQ(quality->button(u"low"_s)->text(), u"Schnell"_s);
    section.setWidthClass(390);
    EXPECT_EQ(quality->button(u"medium"_s)->text(), u"Mittel"_s);
    for (QAbstractButton* b : quality->buttons())
        EXPECT_TRUE(b->icon().isNull());
    // The other choices never carry a check mark.
    section.setWidthClass(700);
    for (QAbstractButton* b : section.choice(u"print_image_format"_s)->buttons())
        EXPECT_FALSE(b->text().startsWith(u"✓"_s));
}

TEST(SettingsWidthClasses, CompactRowsPutDescriptionsBehindAnInfoIcon)
{
    SettingsScreenFixture f;
    ImageOptionsSection section(f.optionsDeps());
    section.show();
    SettingSwitch* quick = section.switchRow(u"Schnell-Modus"_s);
    SettingSwitch* anatomy = section.switchRow(u"Anatomie nach dem Erzeugen automatisch prüfen"_s);
    section.setWidthClass(900);
    EXPECT_TRUE(quick->descriptionLabel()->isVisible());
    EXPECT_FALSE(quick->hint()->isVisible());
    // At 560 the quick mode row is compact and its description moves into the hint. The anatomy
    // row keeps its description visible at the same width, so the rule is set per row.
    section.setWidthClass(560);
    EXPECT_FALSE(quick->descriptionLabel()->isVisible());
    EXPECT_TRUE(quick->hint()->isVisible());
    EXPECT_EQ(quick->hint()->hintText(), quick->descriptionLabel()->text());
    EXPECT_TRUE(anatomy->descriptionLabel()->isVisible());
    // The labels above the choices go compact too, each with its hint shown and its description
    // hidden.
    for (SettingLabel* label : section.findChildren<SettingLabel*>()) {
        EXPECT_TRUE(label->hint()->isVisible());
        EXPECT_FALSE(label->descriptionLabel()->isVisible());
    }
}

TEST(SettingsRows, DateTimeText)
{
    struct Case {
        QDateTime at;
        const char* text;
    };
    // Day, month, hour and minute are padded to two digits, so 5 March at 9:07 gives "05.03." and
    // "09:07". The year is written as it is: 987 stays three digits long.
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 5), QTime(9, 7)), "05.03.2025 09:07"},
        {QDateTime(QDate(2025, 2, 1), QTime(0, 5)), "01.02.2025 00:05"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59)), "31.12.2024 23:59"},
        {QDateTime(QDate(987, 6, 7), QTime(8, 9)), "07.06.987 08:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingsDateTimeText(c.at), QString::fromLatin1(c.text));
}

TEST(SettingsRows, SwitchWithoutActionIsDisabledAndSetValueFiresNothing)
{
    int calls = 0;
    // A row without an action has nothing to call, so its toggle is disabled even though it shows
    // the value true.
    SettingSwitch off(u"A"_s, u"B"_s, true, nullptr);
    EXPECT_FALSE(off.toggle()->isEnabled());
    SettingSwitch on(u"A"_s, u"B"_s, false, [&calls](bool) { ++calls; });
    // Setting the value from code must stay silent; otherwise refreshing a row from storage would
    // write the value back. Only the click afterwards, which turns it off again, counts as a call.
    on.setValue(true);
    EXPECT_EQ(calls, 0);
    on.toggle()->click();
    EXPECT_EQ(calls, 1);
}
