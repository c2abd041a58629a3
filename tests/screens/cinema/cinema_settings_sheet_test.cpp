/*
 * Runs the cinema settings summaries, the save-target choice and the settings sheet against German
 * texts, in-memory preferences and a fake audio backend. The plain tests pass values straight to
 * the summary functions. The fixture tests build a sheet, drive its real widgets by object name
 * and read back what its signals recorded in the fixture's vectors. Those vectors keep growing
 * within a test, so each expected list holds the whole history up to that point. Sheets are
 * destroyed before the preferences and audio they point to.
 */
#include "screens/cinema/cinema_settings_sheet.h"

#include "cinema_fakes.h"
#include "l10n/app_localizations_de.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/resizable_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Built on first use and then shared. The summary functions take the catalogue as an argument, so
// these tests need no installed language.
const AppLocalizationsDe& sheetTexts()
{
    static const AppLocalizationsDe catalogue;
    return catalogue;
}

// One row of the effects table: setUp receives freshly defaulted settings and alters only what the
// row is about, so a row also depends on the defaults. The page-turn effect is on by default,
// which is why several rows switch it off first.
struct EffectsCase {
    const char* name;
    std::function<void(CinemaSettings&)> setUp;
    const char* expected;
};

// The order of the parts is fixed by the summary, not by the order in which a row sets the fields:
// the "three exactly" row sets typewriter, countdown, night mode, yet night mode is named first.
// With four effects on, the fourth is dropped and " …" is appended; with exactly three there is no
// ellipsis. An empty list gives a dash instead of an empty string.
TEST(CinemaSettingsSummaries, EffectsSummaryListsTheFirstThreeEffectsThatAreOn)
{
    const std::vector<EffectsCase> cases = {
        {"defaults", [](CinemaSettings&) {}, "Effekt beim Umblättern"},
        {"nothing on", [](CinemaSettings& s) { s.pageTurnEffect = false; }, "—"},
        {"stop adds nothing",
         [](CinemaSettings& s) {
             s.pageTurnEffect = false;
             // Stop is an end behaviour with no text of its own, so the list stays empty and the
             // dash appears.
             s.endBehavior = CinemaEndBehavior::stop;
         },
         "—"},
        {"restart", [](CinemaSettings& s) { s.endBehavior = CinemaEndBehavior::restart; },
         "Effekt beim Umblättern · Von vorne"},
        {"next book alone",
         [](CinemaSettings& s) {
             s.pageTurnEffect = false;
             s.endBehavior = CinemaEndBehavior::nextBook;
         },
         "Nächstes Buch"},
        {"three exactly",
         [](CinemaSettings& s) {
             s.pageTurnEffect = false;
             s.typewriter = true;
             s.countdown = true;
             s.nightMode = true;
         },
         "Abend-/Nachtmodus · Schreibmaschine · Countdown vor dem Start"},
        {"four cut with an ellipsis",
         [](CinemaSettings& s) {
             s.kenBurns = true;
             s.vignette = true;
             // Together with the default page-turn effect this makes four, and night mode, last in
             // the summary's order, is the one cut.
             s.nightMode = true;
         },
         "Effekt beim Umblättern · Bilder sanft bewegen · Kino-Vignette …"},
    };
    for (const EffectsCase& c : cases) {
        // Names the row in a failure message, since every row fails at the same line.
        SCOPED_TRACE(c.name);
        CinemaSettings s;
        c.setUp(s);
        // The expected texts are plain char literals with umlauts, dots and dashes, so they have
        // to be decoded as UTF-8 before the comparison.
        EXPECT_EQ(cinemaEffectsSummary(sheetTexts(), s), QString::fromUtf8(c.expected));
    }
}

// Checks both summaries first with the defaults, then with fractional values: 70.6 becomes 71 px
// and 11.5 becomes 12 s. The note sign is added only while music is on.
TEST(CinemaSettingsSummaries, DisplayAndPlaybackSummariesRoundTheirNumbers)
{
    CinemaSettings s;
    EXPECT_EQ(cinemaDisplaySummary(s), QStringLiteral("68 px · Klassisch"));
    EXPECT_EQ(cinemaPlaybackSummary(s), QStringLiteral("12 s"));
    s.textMargin = 70.6;
    s.flourish = FlourishStyle::egg;
    s.showFlourish = false; // hidden ornaments still name their style
    s.autoPlaySeconds = 11.5;
    s.musicOn = true;
    EXPECT_EQ(cinemaDisplaySummary(s), QStringLiteral("71 px · Osterei"));
    EXPECT_EQ(cinemaPlaybackSummary(s), QStringLiteral("12 s · ♪"));
}

// Each example time is base + words × time per word, limited to 120 s. With base 12 and 0.5 per
// word, 10 words give 12 + 5 = 17 s and 60 words give 12 + 30 = 42 s. With base 30 and 2 per word
// the long page would take 150 s and is cut to 120 s.
TEST(CinemaSettingsSummaries, TempoExampleAddsThePerWordTimeWithinTheCap)
{
    struct Case {
        double base, perWord;
        const char* expected;
    };
    const Case cases[] = {
        {12, 0.5, "Beispiel: kurze Seite (10 Wörter) 17 s · lange Seite (60 Wörter) 42 s"},
        {12, 0, "Beispiel: kurze Seite (10 Wörter) 12 s · lange Seite (60 Wörter) 12 s"},
        {30, 2, "Beispiel: kurze Seite (10 Wörter) 50 s · lange Seite (60 Wörter) 120 s"},
        {2, 0.1, "Beispiel: kurze Seite (10 Wörter) 3 s · lange Seite (60 Wörter) 8 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CinemaSettings s;
        s.autoPlaySeconds = c.base;
        s.autoPlaySecondsPerWord = c.perWord;
        EXPECT_EQ(cinemaTempoExample(sheetTexts(), s), QString::fromUtf8(c.expected));
    }
}

// The first argument is whether the book has its own settings, the second whether it is read-only.
// Read-only matters only in the first case, where changes go to the running presentation instead
// of the book; without own settings the app defaults are the target either way.
TEST(CinemaSettingsSummaries, ReadOnlySessionsNeverWriteTheBook)
{
    EXPECT_EQ(cinemaSettingsTargetFor(true, false), CinemaSettingsTarget::book);
    EXPECT_EQ(cinemaSettingsTargetFor(true, true), CinemaSettingsTarget::presentation);
    EXPECT_EQ(cinemaSettingsTargetFor(false, false), CinemaSettingsTarget::appDefaults);
    EXPECT_EQ(cinemaSettingsTargetFor(false, true), CinemaSettingsTarget::appDefaults);
}

/// A sheet over an in-memory preference store and fake audio, logging its handlers.
class CinemaSettingsSheetTest : public ::testing::Test {
protected:
    // Loads from an empty path before each test, so flags or defaults saved by one test do not
    // reach the next.
    void SetUp() override { prefs.load(QString()); }

    // Builds an unparented sheet owned by the caller. The handlers are connected after
    // construction, so the vectors hold only what the sheet emits from then on, not anything
    // emitted while it is being built.
    std::unique_ptr<CinemaSettingsSheet> makeSheet(CinemaSettings settings = {}, bool perBook = false,
                                                   bool readOnly = false)
    {
        CinemaSettingsSheetOptions o;
        o.settings = settings;
        o.perBook = perBook;
        o.bookReadOnly = readOnly;
        o.prefs = &prefs;
        o.audio = &audio;
        auto sheet = std::make_unique<CinemaSettingsSheet>(std::move(o));
        QObject::connect(sheet.get(), &CinemaSettingsSheet::changed,
                         [this](const CinemaSettings& s) { changes.push_back(s); });
        QObject::connect(sheet.get(), &CinemaSettingsSheet::perBookChanged, [this](bool on) {
            perBookCalls.push_back(on);
            // The hook is optional, and calling an empty std::function would throw. It runs inside
            // the signal, which lets a test look at the sheet at the very moment the cinema is
            // told.
            if (onPerBook)
                onPerBook(on);
        });
        QObject::connect(sheet.get(), &CinemaSettingsSheet::musicPreviewChanged,
                         [this](bool on) { previewCalls.push_back(on); });
        return sheet;
    }

    // Finds a control by object name and, if it is missing, opens every collapsed group and
    // searches again. That fallback changes the expansion state, so tests about open and closed
    // groups must not use it. A wrong name or type is reported here, but null is still returned
    // and the caller's next use of it would crash.
    template <class W>
    static W* child(QWidget& sheet, const char* name)
    {
        W* w = sheet.findChild<W*>(QString::fromLatin1(name));
        if (!w) {
            // Bodies of groups never opened are not yet the sheet's children.
            for (CollapsibleCard* group : sheet.findChildren<CollapsibleCard*>())
                group->isExpanded() ? void() : group->toggle();
            w = sheet.findChild<W*>(QString::fromLatin1(name));
        }
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Declared before the preferences because those are constructed with a reference to it;
    // members are initialised in declaration order and destroyed in reverse.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    FakeCinemaAudio audio;
    std::vector<CinemaSettings> changes;
    std::vector<bool> perBookCalls;
    std::vector<bool> previewCalls;
    std::function<void(bool)> onPerBook;
};

TEST_F(CinemaSettingsSheetTest, EveryControlReportsTheWholeValueWithOneFieldChanged)
{
    // These fields are set away from the default and not touched again, so a control that rebuilt
    // the settings from scratch instead of copying the current value would fail the comparisons.
    CinemaSettings start;
    start.pageCurl = true;
    start.combinedImageShare = 77;
    start.firstPageRight = true;
    auto sheet = makeSheet(start);

    child<QCheckBox>(*sheet, "kenBurns")->click();
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_EQ(changes.size(), 1u);
    CinemaSettings expected = start;
    expected.kenBurns = true;
    EXPECT_EQ(changes.back(), expected);

    auto* transition = child<QComboBox>(*sheet, "transition");
    // The activated signal stands for a choice by the user; setting the index from code would not
    // emit it. Emitting it directly leaves the box's own index where it was.
    emit transition->activated(transition->findText(QStringLiteral("Würfel (3D)")));
    expected.transition = PageTransition::cube;
    EXPECT_EQ(changes.back(), expected);
    // A drop-down that reports no value changes nothing.
    emit transition->activated(-1);
    EXPECT_EQ(changes.size(), 2u);

    // The slider counts steps, not pixels: position 31 reports a margin of 140.
    child<QSlider>(*sheet, "textMargin")->setValue(31);
    expected.textMargin = 140;
    EXPECT_EQ(changes.back(), expected);
    EXPECT_EQ(child<QLabel>(*sheet, "textMarginValue")->text(), QStringLiteral("140 px"));

    // Here a step is a tenth of a second, so position 3 reports 0.3, shown with a German decimal
    // comma.
    child<QSlider>(*sheet, "autoPlaySecondsPerWord")->setValue(3);
    expected.autoPlaySecondsPerWord = 0.3;
    EXPECT_EQ(changes.back(), expected);
    EXPECT_EQ(child<QLabel>(*sheet, "autoPlaySecondsPerWordValue")->text(), QStringLiteral("0,3 s"));

    // Tapping the chip of the style already chosen reports it again.
    child<QPushButton>(*sheet, "flourish_classic")->click();
    // One report each from the check box, the drop-down, the two sliders and this chip; the
    // drop-down's -1 added none.
    EXPECT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes.back(), expected);
    EXPECT_EQ(sheet->current(), expected);
}

TEST_F(CinemaSettingsSheetTest, TempoSliderHoldsAStoredValueOutsideItsRangeAndShowsTheNumber)
{
    // The stored 25 s lies beyond the slider's end. The handle rests at the maximum while the
    // label shows the true value, and no change is reported, so merely opening the sheet does not
    // shorten the stored time.
    CinemaSettings start;
    start.autoPlaySeconds = 25;
    auto sheet = makeSheet(start);
    auto* slider = child<QSlider>(*sheet, "autoPlaySeconds");
    EXPECT_EQ(slider->value(), slider->maximum());
    EXPECT_EQ(child<QLabel>(*sheet, "autoPlaySecondsValue")->text(), QStringLiteral("25 s"));
    EXPECT_TRUE(changes.empty());
    slider->setValue(slider->maximum() - 1);
    ASSERT_EQ(changes.size(), 1u);
    // One step below the maximum is 19 s, so the first movement replaces the stored 25 s with a
    // value from the slider's range.
    EXPECT_DOUBLE_EQ(changes.back().autoPlaySeconds, 19);
    slider->setValue(0);
    EXPECT_DOUBLE_EQ(changes.back().autoPlaySeconds, 2);
    // The example follows the slider: with the default 0.5 s per word, 2 + 5 = 7 s and 2 + 30 = 32
    // s.
    EXPECT_EQ(child<QLabel>(*sheet, "tempoExample")->text(),
              QStringLiteral("Beispiel: kurze Seite (10 Wörter) 7 s · lange Seite (60 Wörter) 32 s"));
}

TEST_F(CinemaSettingsSheetTest, ClearingThePerBookBoxShowsTheDefaultsBeforeTheCinemaHears)
{
    // The saved defaults and the book's own settings differ in margin, 100 against 40, so the
    // label shows which of them is on display.
    CinemaSettings defaults;
    defaults.textMargin = 100;
    defaults.musicOn = true;
    defaults.save(prefs);
    CinemaSettings own;
    own.textMargin = 40;
    auto sheet = makeSheet(own, true);
    auto* box = child<QCheckBox>(*sheet, "perBook");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(child<QLabel>(*sheet, "perBookHint")->text(),
              QStringLiteral("Dieses Buch wird mit eigenen Einstellungen vorgeführt."));

    QString marginWhenTold;
    CinemaSettings shownWhenTold;
    // Captures the sheet's state during the signal. Checking after the click would not show
    // whether the defaults were in place before the listener was called.
    onPerBook = [&](bool) {
        marginWhenTold = child<QLabel>(*sheet, "textMarginValue")->text();
        shownWhenTold = sheet->current();
    };
    box->click();
    ASSERT_EQ(perBookCalls, std::vector<bool>{false});
    EXPECT_EQ(marginWhenTold, QStringLiteral("100 px"));
    EXPECT_EQ(shownWhenTold, CinemaSettings::load(prefs));
    // Switching to the defaults is announced through the per-book signal alone, not also as a
    // settings change.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(child<QLabel>(*sheet, "perBookHint")->text(),
              QStringLiteral("Es gelten die globalen Kinomodus-Einstellungen."));

    // Ticking it again keeps what is shown.
    box->click();
    EXPECT_EQ(perBookCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(sheet->current(), CinemaSettings::load(prefs));
    // The box is back at its initial state after two clicks, yet the result still reports a
    // change: it records that the box was used, not a difference between start and end.
    EXPECT_TRUE(sheet->result().perBookChanged);
}

TEST_F(CinemaSettingsSheetTest, ReadOnlySessionCannotTouchThePerBookBox)
{
    auto sheet = makeSheet({}, true, true);
    auto* box = child<QCheckBox>(*sheet, "perBook");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(child<QLabel>(*sheet, "perBookHint")->text(),
              QStringLiteral("Schreibgeschützt: Änderungen an diesem Buch gelten nur für diese Vorführung."));
    // A disabled box ignores clicks but can still be changed from code, so both ways in are tried:
    // the sheet's setter and the box itself. Neither may reach the listener or alter the sheet's
    // own state.
    sheet->setPerBook(false);
    box->setChecked(false);
    EXPECT_TRUE(perBookCalls.empty());
    EXPECT_TRUE(sheet->perBook());
    // Changes are still reported; the cinema keeps them for this presentation.
    child<QCheckBox>(*sheet, "vignette")->click();
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(CinemaSettingsSheetTest, ControlsShowOnlyWhenTheirSwitchAllows)
{
    auto sheet = makeSheet();
    // Visibility belongs to the row holding the control, hence the parent widget. The checks use
    // isHidden because this sheet is never shown, and isVisible would be false for every row.
    auto rowOf = [&](const char* name) { return child<QWidget>(*sheet, name)->parentWidget(); };
    QWidget* chips = rowOf("flourish_star");
    QWidget* egg = rowOf("eggColorful");
    EXPECT_FALSE(chips->isHidden());
    EXPECT_TRUE(egg->isHidden());
    child<QPushButton>(*sheet, "flourish_egg")->click();
    EXPECT_FALSE(egg->isHidden());
    child<QCheckBox>(*sheet, "showFlourish")->click();
    EXPECT_TRUE(chips->isHidden());
    EXPECT_TRUE(egg->isHidden());
    // Hiding the ornaments leaves the chosen style untouched, so it is still there when they are
    // switched on again.
    EXPECT_EQ(sheet->current().flourish, FlourishStyle::egg);

    QWidget* style = rowOf("countdownStyle");
    QWidget* volume = rowOf("soundVolume");
    QWidget* music = rowOf("music");
    QWidget* ambience = rowOf("ambienceVolume");
    EXPECT_TRUE(style->isHidden());
    EXPECT_TRUE(volume->isHidden());
    EXPECT_TRUE(music->isHidden());
    EXPECT_TRUE(ambience->isHidden());
    child<QCheckBox>(*sheet, "countdown")->click();
    child<QCheckBox>(*sheet, "pageTurnSound")->click();
    child<QCheckBox>(*sheet, "musicOn")->click();
    // The ambience volume depends on a choice in a drop-down rather than on a check box, so
    // picking a sound is what reveals its row.
    auto* amb = child<QComboBox>(*sheet, "ambience");
    emit amb->activated(amb->findText(QStringLiteral("Regen")));
    EXPECT_FALSE(style->isHidden());
    EXPECT_FALSE(volume->isHidden());
    EXPECT_FALSE(music->isHidden());
    EXPECT_FALSE(ambience->isHidden());
    EXPECT_EQ(child<QLabel>(*sheet, "soundVolumeValue")->text(), QStringLiteral("50 %"));
}

TEST_F(CinemaSettingsSheetTest, GroupsRememberWhetherTheyWereOpenAndSummariseWhenClosed)
{
    {
        // The inner block destroys this sheet before the flags are read and the second sheet is
        // built, so only the preferences carry the state across.
        auto sheet = makeSheet();
        EXPECT_TRUE(sheet->displayGroup()->isExpanded());
        EXPECT_FALSE(sheet->effectsGroup()->isExpanded());
        EXPECT_FALSE(sheet->playbackGroup()->isExpanded());
        EXPECT_EQ(sheet->effectsGroup()->summary(), QStringLiteral("Effekt beim Umblättern"));
        sheet->effectsGroup()->toggle();
        sheet->displayGroup()->toggle();
        // Summaries follow the value also while a group is closed.
        CinemaSettings next = sheet->current();
        next.musicOn = true;
        sheet->update(next);
        EXPECT_EQ(sheet->playbackGroup()->summary(), QStringLiteral("12 s · ♪"));
    }
    // The fallback passed here is the opposite of the expected value, so a flag that was never
    // stored fails the test; the same holds for the next line.
    EXPECT_TRUE(prefs.flag(QStringLiteral("cinemaSettings.effects"), false));
    EXPECT_FALSE(prefs.flag(QStringLiteral("cinemaSettings.display"), true));
    auto again = makeSheet();
    EXPECT_FALSE(again->displayGroup()->isExpanded());
    EXPECT_TRUE(again->effectsGroup()->isExpanded());
}

TEST_F(CinemaSettingsSheetTest, PreviewTellsTheCinemaOnceWhenItStartsAndOnceWhenItEnds)
{
    CinemaSettings start;
    start.musicOn = true;
    // Zero would make a preview inaudible, which is the case the 0.5 in the player's log covers.
    start.musicVolume = 0;
    auto sheet = makeSheet(start);
    sheet->togglePreview(CinemaMusic::abendlied);
    ASSERT_EQ(audio.made, 1);
    // Owned by the audio side and disposed with the sheet, so it is not used again after the reset
    // below.
    FakeCinemaPlayer* player = audio.lastMade;
    EXPECT_EQ(previewCalls, std::vector<bool>{true});
    EXPECT_FALSE(player->looping);
    // A silent music volume still previews, at half volume.
    EXPECT_EQ(player->log.last(), QStringLiteral("asset %1 0.5").arg(asset(CinemaMusic::abendlied)));

    // Another track's button switches the preview without a second start call.
    sheet->togglePreview(CinemaMusic::waldspaziergang);
    EXPECT_EQ(previewCalls, std::vector<bool>{true});
    EXPECT_EQ(sheet->previewedTrack(), CinemaMusic::waldspaziergang);
    // The second track plays on the player already made.
    EXPECT_EQ(audio.made, 1);

    // The music volume slider reaches a running preview.
    child<QSlider>(*sheet, "musicVolume")->setValue(7);
    // The slider runs in tenths, so position 7 gives a volume of 0.7.
    EXPECT_DOUBLE_EQ(player->volume, 0.7);

    // The track plays out: the preview ends; closing later says nothing more.
    player->finish();
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(sheet->previewedTrack());
    sheet.reset();
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(audio.disposedPlayers, 1);
}

TEST_F(CinemaSettingsSheetTest, PreviewEndsOnItsOwnButtonAnotherTrackFailureAndClose)
{
    CinemaSettings start;
    start.musicOn = true;
    auto sheet = makeSheet(start);
    auto* button = child<QToolButton>(*sheet, "musicPreview");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Vorhören"));
    button->click();
    EXPECT_EQ(sheet->previewedTrack(), start.music);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Vorhören beenden"));
    // With a music volume above zero the preview uses it unchanged, here the default 0.4.
    EXPECT_EQ(audio.lastMade->log.last(), QStringLiteral("asset %1 0.4").arg(asset(start.music)));
    button->click();
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Vorhören"));

    // Choosing another track ends the preview first, then stores the track.
    sheet->togglePreview(CinemaMusic::verspielt);
    auto* music = child<QComboBox>(*sheet, "music");
    // Only the tracks that ship are offered, each row carrying its track.
    ASSERT_EQ(music->count(), offeredMusic().size());
    for (int i = 0; i < music->count(); ++i)
        EXPECT_EQ(music->itemText(i), label(offeredMusic().at(i)));
    EXPECT_EQ(music->findText(label(CinemaMusic::carefree)), -1);
    emit music->activated(music->findText(label(CinemaMusic::gymnopedie)));
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(changes.back().music, CinemaMusic::gymnopedie);

    // A preview that cannot play ends at once.
    audio.lastMade->failPlays = true;
    sheet->togglePreview(CinemaMusic::sterntraum);
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_FALSE(sheet->previewedTrack());

    // Closing during a preview lets the cinema resume its music.
    audio.lastMade->failPlays = false;
    sheet->togglePreview(CinemaMusic::sterntraum);
    sheet->closeSheet();
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false, true, false, true, false, true, false}));
    // Closing already releases the player; destroying the sheet afterwards neither ends the
    // preview nor disposes of the player a second time.
    EXPECT_EQ(audio.disposedPlayers, 1);
    sheet.reset();
    EXPECT_EQ(previewCalls.size(), 8u);
}

TEST_F(CinemaSettingsSheetTest, TheShownSheetReturnsWhatChangedOnceClosedAndEndsItsPreview)
{
    QWidget window;
    // The size makes both limits count: 1000 is wider than the 820 cap, and 80 % of 700 is 560.
    window.resize(1000, 700);
    window.show();
    CinemaSettingsSheetOptions o;
    o.prefs = &prefs;
    o.audio = &audio;
    bool shown = false;
    std::optional<CinemaSettingsSheetResult> answer;
    // No settings are passed, so the sheet starts from the defaults and the night mode click is
    // the single change expected.
    CinemaSettingsSheet* shownSheet = showCinemaSettingsSheet(&window, o);
    QObject::connect(shownSheet, &CinemaSettingsSheet::changed,
                     [this](const CinemaSettings& s) { changes.push_back(s); });
    QObject::connect(shownSheet, &CinemaSettingsSheet::musicPreviewChanged,
                     [this](bool on) { previewCalls.push_back(on); });
    QObject::connect(shownSheet, &CinemaSettingsSheet::closed,
                     [&](const CinemaSettingsSheetResult& r) { answer = r; });
    {
        auto* sheet = window.findChild<CinemaSettingsSheet*>();
        ASSERT_TRUE(sheet);
        shown = true;
        // Bottom sheet: no wider than 820, within 80 % of the window's height.
        EXPECT_LE(sheet->window()->width(), 820);
        EXPECT_LE(sheet->window()->height(), 560);
        child<QCheckBox>(*sheet, "nightMode")->click();
        sheet->togglePreview(CinemaMusic::gymnopedie);
        child<QToolButton>(*sheet, "cinemaSettingsClose")->click();
    }
    // Runs pending deleteLater calls, which otherwise wait for an event loop this test does not
    // run. The sheet may be gone after this, so the checks below read the copied answer and the
    // fixture's records, not the sheet pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(answer.has_value());
    const CinemaSettingsSheetResult result = *answer;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(result.settingsChanged);
    EXPECT_FALSE(result.perBookChanged);
    EXPECT_TRUE(result.settings.nightMode);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(previewCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(audio.disposedPlayers, 1);
}

TEST_F(CinemaSettingsSheetTest, Screenshot)
{
    uicheck::ThemeScope look;
    // Set before the sheet is built, since it reads the flags on construction. The picture then
    // shows the effects group open and the playback group closed with its summary.
    prefs.setFlag(QStringLiteral("cinemaSettings.effects"), true);
    prefs.setFlag(QStringLiteral("cinemaSettings.playback"), false);
    CinemaSettings s;
    // These switches also reveal the dependent rows and give the effects summary more entries than
    // it can list.
    s.musicOn = true;
    s.countdown = true;
    s.kenBurns = true;
    s.vignette = true;
    s.nightMode = true;
    auto sheet = makeSheet(s, true);
    sheet->resize(820, 1500);
    saveWidgetShot(*sheet, "cinema_settings_sheet");
    uicheck::expectUiClean(*sheet, "cinema_settings_sheet");
}

} // namespace
