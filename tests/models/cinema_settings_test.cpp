/*
 * Tests the settings of the cinema view through their two storage forms: one JSON text (decode,
 * encode, toJson) and separate entries in a preference store (load, save). Both forms clamp
 * numbers, replace unusable enum indexes and understand older flags such as autoLoop, but they
 * differ in details like fractional indexes. A new setting has to be added to both, since the
 * tests count the entries and compare round trips. The rest checks the enum helpers for colours,
 * sound keys, effects and music credits.
 */
#include "models/cinema_settings.h"
#include "services/settings/layout_prefs.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

/// In-memory stand-in for the UI preference store.
struct FakePrefs {
    // One map per value type, so a test can plant a single stored value and count afterwards what
    // save wrote.
    QMap<QString, double> numbers;
    QMap<QString, bool> flags;
    QMap<QString, QString> strings;

    // Enum indexes and whole numbers come through here too, as doubles. The default d is returned
    // only for a key that was never set.
    double fraction(const QString& k, double d) const { return numbers.value(k, d); }
    bool flag(const QString& k, bool d) const { return flags.value(k, d); }
    QString string(const QString& k, const QString& d) const { return strings.value(k, d); }
    void setFraction(const QString& k, double v) { numbers[k] = v; }
    void setFlag(const QString& k, bool v) { flags[k] = v; }
    void setString(const QString& k, const QString& v) { strings[k] = v; }
};

} // namespace

TEST(CinemaSettingsDecode, UnreadableOrWronglyTypedTextIsAbsent)
{
    // One field of the wrong type rejects the whole text: a number in quotes, a 1 for a flag, or a
    // number where a name belongs. Values of the right type that are out of range are repaired
    // instead, as the next test shows.
    const std::vector<std::optional<QString>> absent = {
        std::nullopt,
        QString(),
        "   ",
        "[1,2]",
        "{not json",
        R"({"textMargin": "68"})",
        R"({"musicOn": 1})",
        R"({"combinedImageShare": "60"})",
        R"({"endBehavior": 1})",
    };
    for (const auto& text : absent)
        EXPECT_FALSE(CinemaSettings::decode(text).has_value()) << (text ? text->toStdString() : "<absent>");

    // An empty object is valid and means that everything has its default.
    EXPECT_EQ(CinemaSettings::decode("{}"), CinemaSettings{});
}

TEST(CinemaSettingsDecode, FieldsAreClampedAndEnumIndexesFallBack)
{
    struct Case {
        const char* json;
        std::function<bool(const CinemaSettings&)> check;
    };
    // Each text sets only the keys under test. Numbers are clamped (500 to 140, 90 to 85), 70.5 is
    // rounded to 71, and null means the default. Unlike other fields, a music value in quotes does
    // not reject the text but reads as the first track. autoLoop counts only when there is no
    // endBehavior, and an unknown endBehavior name gives stop. pageCurl is kept as its own flag
    // here and leaves the transition at slide.
    const Case cases[] = {
        {R"({"textMargin": 500})", [](const CinemaSettings& s) { return s.textMargin == 140; }},
        {R"({"textMargin": null})", [](const CinemaSettings& s) { return s.textMargin == 68; }},
        {R"({"combinedImageShare": 49.6})", [](const CinemaSettings& s) { return s.combinedImageShare == 50; }},
        {R"({"combinedImageShare": 90})", [](const CinemaSettings& s) { return s.combinedImageShare == 85; }},
        {R"({"combinedImageShare": 70.5})", [](const CinemaSettings& s) { return s.combinedImageShare == 71; }},
        {R"({"music": 19})", [](const CinemaSettings& s) { return s.music == CinemaMusic::sterntraum; }},
        {R"({"music": -1})", [](const CinemaSettings& s) { return s.music == CinemaMusic::sterntraum; }},
        {R"({"music": "3"})", [](const CinemaSettings& s) { return s.music == CinemaMusic::sterntraum; }},
        {R"({"music": 3.9})", [](const CinemaSettings& s) { return s.music == CinemaMusic::verspielt; }},
        // A track whose recording is not shipped reads as the first; a shipped classical work stays.
        {R"({"music": 5})", [](const CinemaSettings& s) { return s.music == CinemaMusic::sterntraum; }},
        {R"({"music": 18})", [](const CinemaSettings& s) { return s.music == CinemaMusic::sterntraum; }},
        {R"({"music": 9})", [](const CinemaSettings& s) { return s.music == CinemaMusic::gymnopedie; }},
        {R"({"autoLoop": true})", [](const CinemaSettings& s) { return s.endBehavior == CinemaEndBehavior::restart; }},
        {R"({"autoLoop": "yes"})", [](const CinemaSettings& s) { return s.endBehavior == CinemaEndBehavior::stop; }},
        {R"({"endBehavior": "nextBook", "autoLoop": true})",
         [](const CinemaSettings& s) { return s.endBehavior == CinemaEndBehavior::nextBook; }},
        {R"({"endBehavior": "loop"})", [](const CinemaSettings& s) { return s.endBehavior == CinemaEndBehavior::stop; }},
        {R"({"pageCurl": true})",
         [](const CinemaSettings& s) { return s.pageCurl && s.transition == PageTransition::slide; }},
    };
    for (const Case& c : cases) {
        const auto s = CinemaSettings::decode(QString::fromUtf8(c.json));
        // This has to stop the test, because the next line dereferences the optional.
        ASSERT_TRUE(s.has_value()) << c.json;
        EXPECT_TRUE(c.check(*s)) << c.json;
    }
}

TEST(CinemaSettingsJson, WritesIndexesAndTheEndBehaviourName)
{
    // copyWith replaces just the fields named in the braces. Designated initialisers must follow
    // the declaration order of the fields, or the code does not compile.
    const CinemaSettings s = CinemaSettings{}.copyWith(
        {.combinedImageShare = 70, .music = CinemaMusic::gymnopedie, .endBehavior = CinemaEndBehavior::nextBook});
    const Json j = s.toJson();
    // The same count is expected of the entries written by save, so a new setting changes both
    // numbers.
    EXPECT_EQ(j.size(), 32u);
    EXPECT_EQ(j["endBehavior"], "nextBook");
    // Enum indexes and the image share have to be written as JSON integers, while textMargin stays
    // a floating-point number even when its value is whole.
    EXPECT_TRUE(j["music"].is_number_integer());
    EXPECT_EQ(j["music"], 9);
    EXPECT_TRUE(j["combinedImageShare"].is_number_integer());
    EXPECT_TRUE(j["textMargin"].is_number_float());
    // combinedImageShare follows firstPageRight.
    auto it = j.begin();
    std::vector<std::string> firstKeys;
    for (int i = 0; i < 6; ++i, ++it)
        firstKeys.push_back(it.key());
    EXPECT_EQ(firstKeys, (std::vector<std::string>{"textMargin", "flourish", "showFlourish", "eggColorful",
                                                   "firstPageRight", "combinedImageShare"}));
    EXPECT_EQ(CinemaSettings::decode(s.encode()), s);
}

TEST(CinemaSettingsJson, CopyWithKeepsPageCurl)
{
    // pageCurl is not named in the copyWith call, so it must be carried over from the source.
    const CinemaSettings curl = *CinemaSettings::decode(R"({"pageCurl": true})");
    const CinemaSettings copy = curl.copyWith({.textMargin = 20.0});
    EXPECT_TRUE(copy.pageCurl);
    EXPECT_EQ(copy.textMargin, 20.0);
}

TEST(CinemaSettingsPrefs, LoadsDefaultsAndLegacyFlags)
{
    FakePrefs prefs;
    // The old flag selects the curl transition only while no transition is stored. Once index 1 is
    // there, fade wins although the flag is still true.
    prefs.flags["cinema.pageCurl"] = true;
    EXPECT_EQ(CinemaSettings::load(prefs).transition, PageTransition::curl);
    prefs.numbers["cinema.transition"] = 1;
    EXPECT_EQ(CinemaSettings::load(prefs).transition, PageTransition::fade);

    // decode reads the same 3.9 as verspielt, so the two readers turn a fraction into an index
    // differently and cannot simply share one conversion.
    prefs.numbers["cinema.music"] = 3.9;
    // 42 is past the last ambience and reads as none, 1 second is raised to the minimum of 2, and
    // the old autoLoop flag means restart as long as no endBehavior is stored.
    prefs.numbers["cinema.ambience"] = 42;
    prefs.numbers["cinema.autoPlaySeconds"] = 1;
    prefs.flags["cinema.autoLoop"] = true;
    CinemaSettings loaded = CinemaSettings::load(prefs);
    EXPECT_EQ(loaded.music, CinemaMusic::traumreise);
    EXPECT_EQ(loaded.ambience, CinemaAmbience::none);
    EXPECT_EQ(loaded.autoPlaySeconds, 2);
    EXPECT_EQ(loaded.endBehavior, CinemaEndBehavior::restart);

    // The stored name now beats the autoLoop flag, which is still set.
    prefs.strings["cinema.endBehavior"] = "stop";
    EXPECT_EQ(CinemaSettings::load(prefs).endBehavior, CinemaEndBehavior::stop);

    // A stored track whose recording the program does not ship reads as the first track.
    prefs.numbers["cinema.music"] = 14;
    EXPECT_EQ(CinemaSettings::load(prefs).music, CinemaMusic::sterntraum);
}

TEST(CinemaSettingsPrefs, SaveAndLoadRoundTrip)
{
    FakePrefs prefs;
    // These values lie inside their allowed ranges; one that load clamps would break the
    // comparison at the end.
    const CinemaSettings s = CinemaSettings{}.copyWith({.textMargin = 30.0,
                                                        .combinedImageShare = 77,
                                                        .musicOn = true,
                                                        .transition = PageTransition::cube,
                                                        .endBehavior = CinemaEndBehavior::nextBook,
                                                        .ambienceVolume = 0.8});
    s.save(prefs);
    EXPECT_EQ(prefs.strings.value("cinema.endBehavior"), "nextBook");
    // Only the endBehavior name is written. The old flag is read but no longer saved.
    EXPECT_FALSE(prefs.flags.contains("cinema.autoLoop"));
    // Every setting takes exactly one entry in one of the three maps, 32 in all.
    EXPECT_EQ(prefs.numbers.size() + prefs.flags.size() + prefs.strings.size(), 32);
    EXPECT_EQ(CinemaSettings::load(prefs), s);
}

TEST(CinemaEnums, EggColoursNarrationKeysAndCredits)
{
    // Colours repeat every 7 pages and the sign of the page is dropped.
    EXPECT_EQ(eggColorArgbForPage(0), 0xFFE53935u);
    EXPECT_EQ(eggColorArgbForPage(7), 0xFFE53935u);
    EXPECT_EQ(eggColorArgbForPage(-3), 0xFF43A047u);
    // The smallest int has no positive counterpart, so negating it first would overflow. Taking
    // the remainder first works: -2147483648 % 7 is -2, which leads to the colour of page 2.
    EXPECT_EQ(eggColorArgbForPage(std::numeric_limits<int>::min()), eggColorArgbForPage(2));

    EXPECT_EQ(narrationSfxFromKey(std::nullopt), NarrationSfx::none);
    // Sounds are stored under keys of their own, not under the enumerator names, so "doorOpen" is
    // unknown and reads as none.
    EXPECT_EQ(narrationSfxFromKey(QStringLiteral("tuer_auf")), NarrationSfx::doorOpen);
    EXPECT_EQ(narrationSfxFromKey(QStringLiteral("doorOpen")), NarrationSfx::none);
    // none has no column text; it is stored as an absent value, for sounds and effects alike.
    EXPECT_EQ(narrationSfxColumn(NarrationSfx::none), std::nullopt);
    EXPECT_EQ(effectColumn(SceneParticle::none), std::nullopt);
    EXPECT_EQ(effectColumn(IntroEffect::goldShimmer), "goldShimmer");

    // Credited are exactly the shipped tracks that are not the program's own compositions.
    const QList<CinemaMusic> credited = creditedMusic();
    EXPECT_EQ(credited, QList<CinemaMusic>{CinemaMusic::gymnopedie});
    for (CinemaMusic track : credited) {
        EXPECT_TRUE(creditUrl(track).has_value());
        EXPECT_TRUE(credit(track)->contains(QStringLiteral("eigene Einspielung"))) << credit(track)->toStdString();
    }
    const QList<CinemaMusic> offered = offeredMusic();
    EXPECT_EQ(offered.size(), 6);
    // Walks through all tracks, so the offered list can neither miss a shipped track nor contain
    // another one.
    for (CinemaMusic track : enumValues<CinemaMusic>())
        EXPECT_EQ(offered.contains(track), shipsWithProgram(track));
    for (CinemaMusic track : {CinemaMusic::schneeweg, CinemaMusic::romanze, CinemaMusic::sneakySnitch}) {
        EXPECT_FALSE(shipsWithProgram(track));
        EXPECT_FALSE(credit(track).has_value());
    }
    EXPECT_EQ(assetExt(CinemaMusic::sterntraum), "wav");
    // The extension is known even for a track that is not shipped.
    EXPECT_EQ(assetExt(CinemaMusic::romanze), "mp3");

    // goldenInitial is offered for text but not for images, and typewriter is missing from the
    // text list.
    EXPECT_FALSE(imageIntroEffectChoices().contains(IntroEffect::goldenInitial));
    EXPECT_TRUE(textIntroEffectChoices().contains(IntroEffect::goldenInitial));
    EXPECT_FALSE(textIntroEffectChoices().contains(IntroEffect::typewriter));
}

TEST(CinemaSettingsPrefs, WorksWithTheUiPreferenceStore)
{
    LayoutPrefs prefs; // never loaded: in memory only
    const CinemaSettings s = CinemaSettings{}.copyWith({.flourish = FlourishStyle::egg, .nightMode = true});
    s.save(prefs);
    // Loading through a const reference proves that load needs only the reading functions of the
    // store.
    const LayoutPrefs& readOnly = prefs;
    EXPECT_EQ(CinemaSettings::load(readOnly), s);
    // The enum is stored as its index, 5 for egg. The default of -1 would reveal a key that was
    // never written.
    EXPECT_EQ(prefs.fraction("cinema.flourish", -1), 5);
    EXPECT_TRUE(prefs.flag("cinema.nightMode", false));
}
