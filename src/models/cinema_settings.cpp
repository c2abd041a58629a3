/*
 * Holds the display tables of the presentation enums and moves a CinemaSettings record between the
 * struct, its JSON form and the preference store. Loading and saving share one field list,
 * visitFields, which hands every field to a reader or writer object, so both stores use the same
 * keys and limits. Readers start from a record with its defaults, and a missing key falls back to
 * the default or to an earlier setting. Order matters in one place: the preference reader consults
 * the loaded `pageCurl` when it reaches `transition`. After either kind of load, a music track
 * that does not ship is replaced.
 */
#include "models/cinema_settings.h"
#include "models/enum_rows.h"
#include "models/json_read.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using enumrows::optionalText;
using enumrows::row;
using enumrows::text;

// This and the other plain label tables are looked up by enum value, so entries stand in
// declaration order; `egg`, the last flourish, gets "Osterei". A new enum value needs its label at
// the same position.
const char* const kFlourishLabels[] = {"Klassisch", "Stern", "Blatt", "Raute", "Welle", "Osterei"};
const char* const kOpeningLabels[] = {"Kein Effekt", "Sanftes Einblenden", "Heranzoomen",
                                      "Von unten hereinfahren", "Aufschlagen (Dreheffekt)"};
const char* const kTransitionLabels[] = {"Schieben", "Überblenden", "Buch (3D)", "Würfel (3D)"};
const char* const kCountdownLabels[] = {"Zahlen (3-2-1)", "Buch schlägt auf", "Vorhang öffnet sich"};
const char* const kEndBehaviorLabels[] = {"Anhalten", "Von vorne beginnen", "Nächstes Buch"};
const char* const kAmbienceLabels[] = {"Keine", "Regen", "Wald", "Meeresrauschen", "Kaminfeuer",
                                       "Nacht (Grillen)"};

constexpr const char* kPublicDomain = "https://creativecommons.org/publicdomain/mark/1.0/";

// `credit` and `creditUrl` are set or null together, so a credited track also has an address to
// show.
struct MusicRow {
    const char* label;
    const char* asset;
    const char* credit;    // nullptr: the program's own track
    const char* creditUrl; // nullptr likewise
    bool ships;            // the build makes its file (tools/audio_assets)
};

// Tracks 0 to 4 are the program's own compositions; the classical works are
// the program's own engraving of the public-domain score, played by
// FluidSynth with Debian's General MIDI sound font. The other indices stand
// for particular recordings by others that the program cannot ship: they are
// kept so that the stored indices keep their meaning, but they are neither
// offered nor credited, and a stored one reads as the first track.
constexpr const char* kOwnRecording = "eigene Einspielung des Programms (Notensatz und Klangerzeugung), "
                                      "das Werk ist gemeinfrei";
// Rows match CinemaMusic by position: index 9 is `gymnopedie`, the one row with a credit. Removing
// or moving a row would give stored indices another track.
constexpr MusicRow kMusic[] = {
    {"Sterntraum (Spieluhr)", "music/track1.wav", nullptr, nullptr, true},
    {"Waldspaziergang", "music/track2.wav", nullptr, nullptr, true},
    {"Abendlied (ruhig)", "music/track3.wav", nullptr, nullptr, true},
    {"Verspielt", "music/track4.wav", nullptr, nullptr, true},
    {"Traumreise (ambient)", "music/track5.wav", nullptr, nullptr, true},
    {"Durch den Schnee (Loop)", "music/schneeweg.mp3", nullptr, nullptr, false},
    {"Ruhiges Klavier", "music/klavier_ruhig.mp3", nullptr, nullptr, false},
    {"Gitarren-Serenade", "music/gitarre_serenade.mp3", nullptr, nullptr, false},
    {"Du und ich (Gitarre)", "music/gitarre_du_und_ich.mp3", nullptr, nullptr, false},
    {"Gymnopédie Nr. 1 (Satie)", "music/gymnopedie.mp3", "Erik Satie: Gymnopédie Nr. 1 (Anfang)", kPublicDomain,
     true},
    {"Clair de Lune (Debussy)", "music/clair_de_lune.mp3", nullptr, nullptr, false},
    {"Träumerei (Schumann)", "music/traeumerei.mp3", nullptr, nullptr, false},
    {"Von fremden Ländern und Menschen (Schumann)", "music/fremde_laender.mp3", nullptr, nullptr, false},
    {"Romanze aus „Eine kleine Nachtmusik“ (Mozart)", "music/romanze.mp3", nullptr, nullptr, false},
    {"Fluffing a Duck (verspielt)", "music/fluffing_a_duck.mp3", nullptr, nullptr, false},
    {"Carefree (fröhlich)", "music/carefree.mp3", nullptr, nullptr, false},
    {"Wallpaper (leicht)", "music/wallpaper.mp3", nullptr, nullptr, false},
    {"Dreamy Flashback (verträumt)", "music/dreamy_flashback.mp3", nullptr, nullptr, false},
    {"Sneaky Snitch (schelmisch)", "music/sneaky_snitch.mp3", nullptr, nullptr, false},
};

// `textOnly` keeps an effect out of the choices for images; the choices for text do not consult
// it.
struct IntroEffectRow {
    const char* label;
    bool textOnly;
};

constexpr IntroEffectRow kIntroEffects[] = {
    {"Kein Effekt", false},
    {"Einblenden", false},
    {"Von unten", false},
    {"Von der Seite", false},
    {"Heranzoomen", false},
    {"Aufpoppen", false},
    {"Goldschimmer (schimmernder Rand)", false},
    {"Sternenglanz (Funkeln)", false},
    {"Goldener Anfangsbuchstabe", true},
    {"Schreibmaschine", true},
};

const char* const kParticleLabels[] = {"Keine", "Schnee", "Blätter", "Funken", "Regen", "Seifenblasen", "Herzen"};
const char* const kSoundLabels[] = {"Kein Effekt", "Glöckchen", "Plopp", "Wusch",
                                    "Funkeln", "Trommel", "Klopfen", "Zauber"};

struct SfxRow {
    const char* key;
    const char* label;
};

// The key is what gets stored and the label is only shown, so a label can be reworded freely,
// while a changed key would no longer match stored values. Keys must differ, because the search by
// key stops at the first match.
constexpr SfxRow kNarrationSfx[] = {
    {"", "Kein Effekt"},
    {"tuer_auf", "Tür öffnet sich"},
    {"tuer_zu", "Tür fällt zu"},
    {"zauberglocke", "Magisches Glockenklingeln"},
    {"harfe_pling", "Harfen-Priiiing"},
    {"funkeln", "Zauber-Funkeln"},
    {"sausen", "Sausen (Whoosh)"},
    {"plopp", "Plopp"},
    {"trommelwirbel", "Trommelwirbel"},
    {"tada", "Tada!"},
    {"schritte", "Schritte"},
    {"klopfen", "Klopfen"},
    {"gloeckchen", "Glöckchen-Ding"},
    {"platsch", "Platsch"},
    {"donner", "Donnergrollen"},
    {"vogelgezwitscher", "Vogelgezwitscher"},
    {"kinderlachen", "Kinderlachen"},
    {"boing", "Überraschung (Boing)"},
    {"umblaettern", "Umblättern"},
    {"uhr_ticken", "Uhr tickt"},
    {"fanfare", "Kleine Fanfare"},
};

// eggColorArgbForPage takes the page number modulo 7, so the number of colours and that divisor
// must change together.
constexpr quint32 kEggColors[] = {0xFFE53935, 0xFFFB8C00, 0xFFFDD835, 0xFF43A047,
                                  0xFF00ACC1, 0xFF3949AB, 0xFF8E24AA};

constexpr int kShareMin = 50;
constexpr int kShareMax = 85;

int shareFrom(double value)
{
    const double rounded = std::round(value);
    return static_cast<int>(std::clamp(rounded, double(kShareMin), double(kShareMax)));
}

/// Visits the fields in the order of the JSON form.
template <class S, class V>
void visitFields(S& s, V& v)
{
    // S is deduced as const when saving and as mutable when loading, so one list serves both
    // directions. A field added here is read and written in both stores under the given key;
    // copyWith keeps a separate list. The two numbers are the limits that readers clamp to: a
    // stored margin of 200 loads as 140.
    v.real("textMargin", s.textMargin, 16, 140);
    v.index("flourish", s.flourish);
    v.flag("showFlourish", s.showFlourish);
    v.flag("eggColorful", s.eggColorful);
    v.flag("firstPageRight", s.firstPageRight);
    v.share("combinedImageShare", s.combinedImageShare);
    v.flag("showPageNumber", s.showPageNumber);
    v.flag("pageTurnEffect", s.pageTurnEffect);
    v.flag("pageTurnSound", s.pageTurnSound);
    v.real("soundVolume", s.soundVolume, 0, 1);
    v.index("openingEffect", s.openingEffect);
    v.flag("musicOn", s.musicOn);
    v.index("music", s.music);
    v.real("musicVolume", s.musicVolume, 0, 1);
    v.real("autoPlaySeconds", s.autoPlaySeconds, 2, 30);
    v.real("autoPlaySecondsPerWord", s.autoPlaySecondsPerWord, 0, 2);
    v.flag("kenBurns", s.kenBurns);
    // Must stay ahead of `transition`: PrefsReader takes its fallback for that field from the
    // value loaded here.
    v.flag("pageCurl", s.pageCurl);
    v.flag("typewriter", s.typewriter);
    v.flag("countdown", s.countdown);
    v.index("transition", s.transition);
    v.index("countdownStyle", s.countdownStyle);
    v.flag("vignette", s.vignette);
    v.endBehavior("endBehavior", s.endBehavior);
    v.index("ambience", s.ambience);
    v.real("ambienceVolume", s.ambienceVolume, 0, 1);
    v.flag("nightMode", s.nightMode);
    v.flag("musicDucking", s.musicDucking);
    v.flag("showRemainingTime", s.showRemainingTime);
    v.flag("showEndMark", s.showEndMark);
    v.flag("beforeAfter", s.beforeAfter);
    v.flag("readAloudOnOpen", s.readAloudOnOpen);
}

/// Reads the book JSON form into a record that holds the defaults.
struct JsonReader {
    // The reader keeps a reference, so the JSON object has to outlive it; fromJson uses it only
    // within the call.
    const Json& object;

    void real(const char* key, double& field, double lo, double hi)
    {
        // The field still holds its default here and serves as the fallback for a missing key. An
        // out-of-range number is pulled to the nearer limit, not rejected.
        field = std::clamp(jsonread::real(object, key, field), lo, hi);
    }
    void share(const char* key, int& field)
    {
        if (const Json* v = jsonread::member(object, key); v) {
            // A share of the wrong type raises an error that ends the whole read, whereas a
            // wrongly typed enum index below just leaves its field alone.
            if (!v->is_number())
                throw ModelJsonError(std::string("JSON value \"") + key + "\" is not a number");
            field = shareFrom(v->get<double>());
        }
    }
    void flag(const char* key, bool& field) { field = jsonread::flag(object, key, field); }
    template <class E>
    void index(const char* key, E& field)
    {
        const Json* v = jsonread::member(object, key);
        if (!v || !v->is_number())
            return;
        const double n = v->get<double>();
        // The range is checked on the double, before the cast, so a huge number never reaches the
        // conversion to int. The cast then drops any fraction: for `transition`, with four values,
        // 2.7 gives index 2, `curl`, while 4 and -1 keep the default.
        if (n >= 0 && n < enumCount<E>())
            field = static_cast<E>(static_cast<int>(n));
    }
    void endBehavior(const char* key, CinemaEndBehavior& field)
    {
        // The earlier `autoLoop` flag counts only when no end behaviour is stored: true gives
        // `restart`, anything else `stop`. JsonWriter writes only the name, so saving a record in
        // this form leaves the flag out.
        std::optional<QString> name = jsonread::optionalText(object, key);
        if (!name)
            name = jsonread::isTrue(object, "autoLoop") ? QStringLiteral("restart") : QStringLiteral("stop");
        field = enumFromName<CinemaEndBehavior>(name);
    }
};

// Offers the same method names as JsonReader, as visitFields requires, but takes the fields by
// value and collects them in `object`.
struct JsonWriter {
    Json object = Json::object();

    // The limits are accepted only to fit the shared call; the value is written as it stands.
    void real(const char* key, double field, double, double) { object[key] = field; }
    void share(const char* key, int field) { object[key] = field; }
    void flag(const char* key, bool field) { object[key] = field; }
    template <class E>
    void index(const char* key, E field)
    {
        // Stores the position of the value, so reordering an enum would change what existing
        // settings mean.
        object[key] = enumIndex(field);
    }
    void endBehavior(const char* key, CinemaEndBehavior field) { object[key] = enumName(field).toStdString(); }
};

// Builds the full preference key, for instance "cinema.musicVolume" from "musicVolume". Reader and
// writer both go through it, which keeps their keys equal.
QString prefKey(const char* key) { return QStringLiteral("cinema.") + QLatin1String(key); }

struct PrefsReader {
    const CinemaPrefsAccess& prefs;
    // Refers to the very record that visitFields is filling, not to a copy; otherwise `pageCurl`
    // would still show its default when `transition` is read.
    const CinemaSettings& record; // fields read so far

    void real(const char* key, double& field, double lo, double hi)
    {
        field = std::clamp(prefs.fraction(prefKey(key), field), lo, hi);
    }
    // The preference access has no integer type, so the share passes through as a double and
    // shareFrom turns it back into a whole number.
    void share(const char* key, int& field) { field = shareFrom(prefs.fraction(prefKey(key), field)); }
    void flag(const char* key, bool& field) { field = prefs.flag(prefKey(key), field); }
    template <class E>
    void index(const char* key, E& field)
    {
        E fallback = field;
        // The compile-time test is needed because this template is also instantiated for the other
        // enums, to which a PageTransition could not be assigned.
        if constexpr (std::is_same_v<E, PageTransition>) {
            // The earlier curl switch decides the default transition.
            if (record.pageCurl)
                fallback = PageTransition::curl;
        }
        // With `pageCurl` on and no stored transition, the fallback index 2 comes back and gives
        // `curl`. A stored 0 still gives `slide`, so an explicit choice beats the earlier switch.
        // Rounding suits a store that holds indexes as doubles: 1.9999 reads as 2, where a plain
        // cast would give 1.
        const double n = std::round(prefs.fraction(prefKey(key), enumIndex(fallback)));
        // An index outside the enum ends at the same fallback, which for `transition` may be
        // `curl` and not the record's default.
        field = (n >= 0 && n < enumCount<E>()) ? static_cast<E>(static_cast<int>(n)) : fallback;
    }
    void endBehavior(const char* key, CinemaEndBehavior& field)
    {
        // The earlier switch only supplies the default, so a stored "cinema.endBehavior" wins over
        // it.
        const QString fallback = prefs.flag(QStringLiteral("cinema.autoLoop"), false) ? QStringLiteral("restart")
                                                                                       : QStringLiteral("stop");
        field = enumFromName<CinemaEndBehavior>(prefs.string(prefKey(key), fallback));
    }
};

// Counterpart of PrefsReader: numbers, shares and enum indexes all go through setFraction, flags
// through setFlag, and the end behaviour is stored as its name.
struct PrefsWriter {
    const CinemaPrefsAccess& prefs;

    void real(const char* key, double field, double, double) { prefs.setFraction(prefKey(key), field); }
    void share(const char* key, int field) { prefs.setFraction(prefKey(key), field); }
    void flag(const char* key, bool field) { prefs.setFlag(prefKey(key), field); }
    template <class E>
    void index(const char* key, E field)
    {
        prefs.setFraction(prefKey(key), enumIndex(field));
    }
    void endBehavior(const char* key, CinemaEndBehavior field) { prefs.setString(prefKey(key), enumName(field)); }
};

} // namespace

QString label(FlourishStyle value) { return text(row(kFlourishLabels, value)); }
QString label(OpeningEffect value) { return text(row(kOpeningLabels, value)); }
QString label(PageTransition value) { return text(row(kTransitionLabels, value)); }
QString label(CountdownStyle value) { return text(row(kCountdownLabels, value)); }
QString label(CinemaEndBehavior value) { return text(row(kEndBehaviorLabels, value)); }
QString label(CinemaAmbience value) { return text(row(kAmbienceLabels, value)); }

QString label(CinemaMusic track) { return text(row(kMusic, track).label); }
QString asset(CinemaMusic track) { return text(row(kMusic, track).asset); }

QString assetExt(CinemaMusic track)
{
    const QString path = asset(track);
    // Takes everything after the last point: in "music/track1.wav" the point is at position 12, so
    // the text from 13 on is "wav". Without a point, lastIndexOf gives -1 and the whole path would
    // come back.
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

std::optional<QString> credit(CinemaMusic track)
{
    // A null credit is tested before any text is built, so the program's own tracks and those that
    // do not ship give no line. For `gymnopedie` the work comes first, then the note on the
    // recording, then the public-domain mark.
    const MusicRow& r = row(kMusic, track);
    if (!r.credit)
        return std::nullopt;
    return text(r.credit) + QStringLiteral(" – ") + text(kOwnRecording) + QStringLiteral(" (Public Domain)");
}
std::optional<QString> creditUrl(CinemaMusic track) { return optionalText(row(kMusic, track).creditUrl); }

bool shipsWithProgram(CinemaMusic track) { return row(kMusic, track).ships; }

QList<CinemaMusic> offeredMusic()
{
    // With the present table this gives six tracks: indices 0 to 4 and 9. List positions therefore
    // differ from enum indices, so a picker must store the track and not its row.
    QList<CinemaMusic> out;
    for (CinemaMusic track : enumValues<CinemaMusic>()) {
        if (shipsWithProgram(track))
            out << track;
    }
    return out;
}

QList<CinemaMusic> creditedMusic()
{
    QList<CinemaMusic> out;
    for (CinemaMusic track : enumValues<CinemaMusic>()) {
        // Only the credit is tested, so a track that does not ship stays out of this list only as
        // long as its row has a null credit.
        if (credit(track))
            out << track;
    }
    return out;
}

QString label(IntroEffect effect) { return text(row(kIntroEffects, effect).label); }
bool textOnly(IntroEffect effect) { return row(kIntroEffects, effect).textOnly; }

QList<IntroEffect> imageIntroEffectChoices()
{
    QList<IntroEffect> out;
    for (IntroEffect e : enumValues<IntroEffect>()) {
        // Drops `goldenInitial` and `typewriter`, which leaves eight of the ten effects.
        if (!textOnly(e))
            out << e;
    }
    return out;
}

QList<IntroEffect> textIntroEffectChoices()
{
    QList<IntroEffect> out;
    for (IntroEffect e : enumValues<IntroEffect>()) {
        // `goldenInitial` stays in, since text is where it applies; nine effects remain.
        if (e != IntroEffect::typewriter)
            out << e;
    }
    return out;
}

QString label(SceneParticle value) { return text(row(kParticleLabels, value)); }
QString label(SceneSound value) { return text(row(kSoundLabels, value)); }

QString key(NarrationSfx sfx) { return text(row(kNarrationSfx, sfx).key); }
QString label(NarrationSfx sfx) { return text(row(kNarrationSfx, sfx).label); }

// Compares the stored key with each effect's key in turn. An absent key and one that no row has,
// such as that of a removed effect, both end at `none`, so reading never fails.
NarrationSfx narrationSfxFromKey(const std::optional<QString>& storedKey)
{
    const QString wanted = storedKey.value_or(QString());
    for (NarrationSfx sfx : enumValues<NarrationSfx>()) {
        if (key(sfx) == wanted)
            return sfx;
    }
    return NarrationSfx::none;
}

std::optional<QString> narrationSfxColumn(NarrationSfx sfx)
{
    // NULL reads back as `none` in narrationSfxFromKey, so the two functions undo each other for
    // every effect in the table.
    if (sfx == NarrationSfx::none)
        return std::nullopt;
    return key(sfx);
}

quint32 eggColorArgbForPage(int page)
{
    // Through a wider type so that the most negative int has an absolute value.
    const long long index = std::llabs(static_cast<long long>(page)) % 7;
    // The remainder lies between 0 and 6, so it always fits the table. Pages 2, 9 and -9 all give
    // index 2, the third colour.
    return kEggColors[index];
}

CinemaSettings CinemaSettings::fromJson(const Json& object)
{
    CinemaSettings s;
    JsonReader reader{object};
    visitFields(s, reader);
    // The reader checks only that an index belongs to the enum. A stored 10 is a valid
    // `clairDeLune`, but its file does not ship, so it has to be replaced after the visit.
    if (!shipsWithProgram(s.music))
        s.music = CinemaMusic::sterntraum;
    return s;
}

Json CinemaSettings::toJson() const
{
    JsonWriter writer;
    visitFields(*this, writer);
    return writer.object;
}

std::optional<CinemaSettings> CinemaSettings::decode(const std::optional<QString>& text)
{
    // Hands fromJson over as the conversion step, so stored text passes the same limits and music
    // replacement as a direct call.
    return jsonread::decodeObject(text, fromJson);
}

QString CinemaSettings::encode() const { return json::dump(toJson()); }

CinemaSettings CinemaSettings::load(const CinemaPrefsAccess& prefs)
{
    CinemaSettings s;
    // The record is passed twice on purpose: the reader sees it as const through `record`, while
    // visitFields fills it.
    PrefsReader reader{prefs, s};
    visitFields(s, reader);
    // Same replacement as in fromJson; it changes only the loaded record and leaves the preference
    // store as it was.
    if (!shipsWithProgram(s.music))
        s.music = CinemaMusic::sterntraum;
    return s;
}

void CinemaSettings::save(const CinemaPrefsAccess& prefs) const
{
    // Needs an access object with the setters filled in, as `writing` makes it. One made by
    // `reading` has empty functions here, and calling an empty std::function throws
    // std::bad_function_call.
    PrefsWriter writer{prefs};
    visitFields(*this, writer);
}

CinemaSettings CinemaSettings::copyWith(const CinemaSettingsChanges& c) const
{
    // Starts from a full copy, so fields without a given value, and `pageCurl`, carry over
    // unchanged.
    CinemaSettings s = *this;
#define BILVARO_APPLY_(field)                                                                      \
    if (c.field.present())                                                                         \
        s.field = c.field.value();
    // One line per member of CinemaSettingsChanges; a member without a line here would be ignored
    // silently. Values are taken as given, since the limits in visitFields apply when settings are
    // read.
    BILVARO_APPLY_(textMargin)
    BILVARO_APPLY_(flourish)
    BILVARO_APPLY_(showFlourish)
    BILVARO_APPLY_(eggColorful)
    BILVARO_APPLY_(combinedImageShare)
    BILVARO_APPLY_(firstPageRight)
    BILVARO_APPLY_(showPageNumber)
    BILVARO_APPLY_(pageTurnEffect)
    BILVARO_APPLY_(pageTurnSound)
    BILVARO_APPLY_(soundVolume)
    BILVARO_APPLY_(openingEffect)
    BILVARO_APPLY_(musicOn)
    BILVARO_APPLY_(music)
    BILVARO_APPLY_(musicVolume)
    BILVARO_APPLY_(autoPlaySeconds)
    BILVARO_APPLY_(autoPlaySecondsPerWord)
    BILVARO_APPLY_(kenBurns)
    BILVARO_APPLY_(typewriter)
    BILVARO_APPLY_(countdown)
    BILVARO_APPLY_(transition)
    BILVARO_APPLY_(countdownStyle)
    BILVARO_APPLY_(vignette)
    BILVARO_APPLY_(endBehavior)
    BILVARO_APPLY_(ambience)
    BILVARO_APPLY_(ambienceVolume)
    BILVARO_APPLY_(nightMode)
    BILVARO_APPLY_(musicDucking)
    BILVARO_APPLY_(showRemainingTime)
    BILVARO_APPLY_(showEndMark)
    BILVARO_APPLY_(beforeAfter)
    BILVARO_APPLY_(readAloudOnOpen)
#undef BILVARO_APPLY_
    return s;
}
