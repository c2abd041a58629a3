#pragma once

#include "models/model_json_error.h"
#include "models/enum_names.h"
#include "utils/json.h"
#include "utils/value.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

// Presentation (cinema) enums. Inside the settings they are stored by index,
// except the end behaviour, which is stored by name.

/// Page ornament.
#define BILVARO_FLOURISH_STYLE_VALUES(X) X(classic) X(star) X(leaf) X(diamond) X(wave) X(egg)
BILVARO_ENUM(FlourishStyle, classic, BILVARO_FLOURISH_STYLE_VALUES)
#undef BILVARO_FLOURISH_STYLE_VALUES

/// Effect when the book opens.
#define BILVARO_OPENING_EFFECT_VALUES(X) X(none) X(fade) X(zoom) X(slideUp) X(flip)
BILVARO_ENUM(OpeningEffect, none, BILVARO_OPENING_EFFECT_VALUES)
#undef BILVARO_OPENING_EFFECT_VALUES

/// Page transition.
#define BILVARO_PAGE_TRANSITION_VALUES(X) X(slide) X(fade) X(curl) X(cube)
BILVARO_ENUM(PageTransition, slide, BILVARO_PAGE_TRANSITION_VALUES)
#undef BILVARO_PAGE_TRANSITION_VALUES

/// Style of the countdown before the book starts.
#define BILVARO_COUNTDOWN_STYLE_VALUES(X) X(numbers) X(book) X(curtain)
BILVARO_ENUM(CountdownStyle, numbers, BILVARO_COUNTDOWN_STYLE_VALUES)
#undef BILVARO_COUNTDOWN_STYLE_VALUES

/// What happens after the last page.
#define BILVARO_CINEMA_END_BEHAVIOR_VALUES(X) X(stop) X(restart) X(nextBook)
BILVARO_ENUM(CinemaEndBehavior, stop, BILVARO_CINEMA_END_BEHAVIOR_VALUES)
#undef BILVARO_CINEMA_END_BEHAVIOR_VALUES

/// Background sound scape.
#define BILVARO_CINEMA_AMBIENCE_VALUES(X) X(none) X(rain) X(forest) X(sea) X(fire) X(night)
BILVARO_ENUM(CinemaAmbience, none, BILVARO_CINEMA_AMBIENCE_VALUES)
#undef BILVARO_CINEMA_AMBIENCE_VALUES

/// The built-in music tracks; the index is stored, so the order is fixed.
#define BILVARO_CINEMA_MUSIC_VALUES(X)                                                             \
    X(sterntraum) X(waldspaziergang) X(abendlied) X(verspielt) X(traumreise) X(schneeweg)          \
        X(klavierRuhig) X(gitarreSerenade) X(gitarreDuUndIch) X(gymnopedie) X(clairDeLune)        \
            X(traeumerei) X(fremdeLaender) X(romanze) X(fluffingADuck) X(carefree) X(wallpaper)   \
                X(dreamyFlashback) X(sneakySnitch)
BILVARO_ENUM(CinemaMusic, sterntraum, BILVARO_CINEMA_MUSIC_VALUES)
#undef BILVARO_CINEMA_MUSIC_VALUES

/// Intro effect of a scene's image or text (scene columns `image_effect`, `text_effect`).
#define BILVARO_INTRO_EFFECT_VALUES(X)                                                             \
    X(none) X(fade) X(slideUp) X(slideSide) X(zoom) X(pop) X(goldShimmer) X(starSparkle)          \
        X(goldenInitial) X(typewriter)
BILVARO_ENUM(IntroEffect, none, BILVARO_INTRO_EFFECT_VALUES)
#undef BILVARO_INTRO_EFFECT_VALUES

/// Particles over a scene (scene column `particle_effect`).
#define BILVARO_SCENE_PARTICLE_VALUES(X) X(none) X(snow) X(leaves) X(sparks) X(rain) X(bubbles) X(hearts)
BILVARO_ENUM(SceneParticle, none, BILVARO_SCENE_PARTICLE_VALUES)
#undef BILVARO_SCENE_PARTICLE_VALUES

/// Sound of a scene (scene column `sound_effect`).
#define BILVARO_SCENE_SOUND_VALUES(X) X(none) X(chime) X(pop) X(whoosh) X(sparkle) X(drum) X(knock) X(magic)
BILVARO_ENUM(SceneSound, none, BILVARO_SCENE_SOUND_VALUES)
#undef BILVARO_SCENE_SOUND_VALUES

/// Sound effect before or after a scene's narration; stored by its `key`.
#define BILVARO_NARRATION_SFX_VALUES(X)                                                            \
    X(none) X(doorOpen) X(doorClose) X(magicBell) X(harpPling) X(sparkle) X(whoosh) X(pop)        \
        X(drumroll) X(tada) X(footsteps) X(knock) X(bellDing) X(splash) X(thunder) X(birds)       \
            X(laugh) X(boing) X(pageTurn) X(clockTick) X(fanfare)
BILVARO_ENUM(NarrationSfx, none, BILVARO_NARRATION_SFX_VALUES)
#undef BILVARO_NARRATION_SFX_VALUES

QString label(FlourishStyle value);
QString label(OpeningEffect value);
QString label(PageTransition value);
QString label(CountdownStyle value);
QString label(CinemaEndBehavior value);
QString label(CinemaAmbience value);

QString label(CinemaMusic track);
/// Path of the audio file among the application assets.
QString asset(CinemaMusic track);
/// The part of `asset` after its last point ("wav", "mp3").
QString assetExt(CinemaMusic track);
/// Attribution line; absent for the program's own tracks.
std::optional<QString> credit(CinemaMusic track);
/// Address of the licence or source page; absent likewise.
std::optional<QString> creditUrl(CinemaMusic track);
/// Whether the program ships the track's file; the others are never offered,
/// and a stored index of one reads as the first track.
bool shipsWithProgram(CinemaMusic track);
/// The tracks the pickers offer, in index order.
QList<CinemaMusic> offeredMusic();
/// The shipped tracks that carry a credit, in index order.
QList<CinemaMusic> creditedMusic();

QString label(IntroEffect effect);
/// Effects that only apply to text.
bool textOnly(IntroEffect effect);
/// The choices offered for a scene's image: every effect that is not text only.
QList<IntroEffect> imageIntroEffectChoices();
/// The choices offered for a scene's text: every effect but `typewriter`,
/// which is the presentation's global letter-by-letter setting.
QList<IntroEffect> textIntroEffectChoices();

QString label(SceneParticle value);
QString label(SceneSound value);

/// File key of the effect (the sound is "sfx/<key>.mp3"); empty for `none`.
QString key(NarrationSfx sfx);
QString label(NarrationSfx sfx);
/// The first effect whose key equals the stored key; an absent key is `none`'s.
NarrationSfx narrationSfxFromKey(const std::optional<QString>& storedKey);
/// Column value: the key, or NULL for `none`.
std::optional<QString> narrationSfxColumn(NarrationSfx sfx);

/// Column value of a per-scene effect: the name, or NULL for `none`.
template <NamedEnum E>
std::optional<QString> effectColumn(E effect)
{
    if (effect == E::none)
        return std::nullopt;
    return enumName(effect);
}

/// ARGB colour of the egg ornament on a page (seven colours in turn).
quint32 eggColorArgbForPage(int page);

/// Reads and writes the presentation defaults in the UI preference store;
/// any store with fraction/flag/string and their setters can be adapted.
struct CinemaPrefsAccess {
    std::function<double(const QString&, double)> fraction;
    std::function<bool(const QString&, bool)> flag;
    std::function<QString(const QString&, const QString&)> string;
    std::function<void(const QString&, double)> setFraction;
    std::function<void(const QString&, bool)> setFlag;
    std::function<void(const QString&, const QString&)> setString;

    /// Readers only, for loading.
    template <class Prefs>
    static CinemaPrefsAccess reading(const Prefs& prefs)
    {
        CinemaPrefsAccess access;
        access.fraction = [&prefs](const QString& k, double d) { return prefs.fraction(k, d); };
        access.flag = [&prefs](const QString& k, bool d) { return prefs.flag(k, d); };
        access.string = [&prefs](const QString& k, const QString& d) { return prefs.string(k, d); };
        return access;
    }
    /// Setters only, for saving.
    template <class Prefs>
    static CinemaPrefsAccess writing(Prefs& prefs)
    {
        CinemaPrefsAccess access;
        access.setFraction = [&prefs](const QString& k, double v) { prefs.setFraction(k, v); };
        access.setFlag = [&prefs](const QString& k, bool v) { prefs.setFlag(k, v); };
        access.setString = [&prefs](const QString& k, const QString& v) { prefs.setString(k, v); };
        return access;
    }
};

struct CinemaSettingsChanges;

/// Everything that shapes a book's full-screen presentation: a book's own
/// settings (JSON in `cinema_settings`) or the global defaults in the UI
/// preference store ("cinema.<field>").
struct CinemaSettings {
    double textMargin = 68;
    FlourishStyle flourish = FlourishStyle::classic;
    bool showFlourish = true;
    bool eggColorful = false;
    int combinedImageShare = 60;
    bool firstPageRight = false;
    bool showPageNumber = true;
    bool pageTurnEffect = true;
    bool pageTurnSound = false;
    double soundVolume = 0.5;
    OpeningEffect openingEffect = OpeningEffect::fade;
    bool musicOn = false;
    CinemaMusic music = CinemaMusic::sterntraum;
    double musicVolume = 0.4;
    double autoPlaySeconds = 12;
    double autoPlaySecondsPerWord = 0.5;
    bool kenBurns = false;
    /// Earlier switch for the curl transition; only picks the default
    /// `transition` when the global defaults are loaded.
    bool pageCurl = false;
    bool typewriter = false;
    bool countdown = false;
    PageTransition transition = PageTransition::slide;
    CountdownStyle countdownStyle = CountdownStyle::numbers;
    bool vignette = false;
    CinemaEndBehavior endBehavior = CinemaEndBehavior::stop;
    CinemaAmbience ambience = CinemaAmbience::none;
    double ambienceVolume = 0.35;
    bool nightMode = false;
    bool musicDucking = true;
    bool showRemainingTime = false;
    bool showEndMark = true;
    bool beforeAfter = false;
    bool readAloudOnOpen = false;

    /// Reads a book's settings; throws ModelJsonError on a number, bool or
    /// end-behaviour value of the wrong type. Enum indexes out of range or of
    /// the wrong type only reset that field.
    static CinemaSettings fromJson(const Json& object);
    /// The 32 keys; enums as indexes, the end behaviour by name.
    Json toJson() const;

    /// A book's stored settings; absent for blank, unreadable or wrongly typed text.
    static std::optional<CinemaSettings> decode(const std::optional<QString>& text);
    QString encode() const;

    /// The global defaults from the "cinema." keys.
    static CinemaSettings load(const CinemaPrefsAccess& prefs);
    template <class Prefs>
        requires(!std::is_same_v<Prefs, CinemaPrefsAccess>)
    static CinemaSettings load(const Prefs& prefs)
    {
        return load(CinemaPrefsAccess::reading(prefs));
    }
    /// Writes every field to its "cinema." key.
    void save(const CinemaPrefsAccess& prefs) const;
    template <class Prefs>
        requires(!std::is_same_v<Prefs, CinemaPrefsAccess>)
    void save(Prefs& prefs) const
    {
        save(CinemaPrefsAccess::writing(prefs));
    }

    /// A copy with the given fields replaced; `pageCurl` is always carried over.
    CinemaSettings copyWith(const CinemaSettingsChanges& changes) const;

    bool operator==(const CinemaSettings&) const = default;
};

/// Fields to replace in CinemaSettings::copyWith (every field but `pageCurl`).
struct CinemaSettingsChanges {
    Value<double> textMargin;
    Value<FlourishStyle> flourish;
    Value<bool> showFlourish;
    Value<bool> eggColorful;
    Value<int> combinedImageShare;
    Value<bool> firstPageRight;
    Value<bool> showPageNumber;
    Value<bool> pageTurnEffect;
    Value<bool> pageTurnSound;
    Value<double> soundVolume;
    Value<OpeningEffect> openingEffect;
    Value<bool> musicOn;
    Value<CinemaMusic> music;
    Value<double> musicVolume;
    Value<double> autoPlaySeconds;
    Value<double> autoPlaySecondsPerWord;
    Value<bool> kenBurns;
    Value<bool> typewriter;
    Value<bool> countdown;
    Value<PageTransition> transition;
    Value<CountdownStyle> countdownStyle;
    Value<bool> vignette;
    Value<CinemaEndBehavior> endBehavior;
    Value<CinemaAmbience> ambience;
    Value<double> ambienceVolume;
    Value<bool> nightMode;
    Value<bool> musicDucking;
    Value<bool> showRemainingTime;
    Value<bool> showEndMark;
    Value<bool> beforeAfter;
    Value<bool> readAloudOnOpen;
};
