/*
 * Supplies the German chip labels, prompt phrases, hints and preview paths for the prompt
 * composer's enums, and stores a set of chosen values as JSON text. The display side is a group of
 * constant tables, with overloads on the enum type picking the table and the value picking the
 * row. The storage side works with enum names instead, so wording can change without touching
 * saved choices. Encoding goes from the empty check through toJson to text; decoding parses the
 * text, requires an object and hands it to fromJson, which drops single unusable values rather
 * than failing.
 */
#include "models/prompt_choices.h"
#include "models/enum_rows.h"

namespace {

using enumrows::row;
using enumrows::text;

// One chip's texts. A row does not name its enum value, so each table must list its rows in the
// declaration order of its enum; inserting or moving a value in one place only would attach the
// wrong texts to the values after it.
struct ChipRow {
    const char* label;
    const char* phrase;
    const char* hint; // nullptr: no hint
};

// Order follows Perspective, from normal to overShoulder. Unlike the phrases in the other chip
// tables, these end with a full stop, which matters to whoever joins several phrases into one
// prompt.
constexpr ChipRow kPerspectives[] = {
    {"Normal", "natürliche Perspektive auf Augenhöhe.", "Alltagsszenen, neutrale Sicht auf Augenhöhe."},
    {"Portrait", "Nahaufnahme-Porträt der Hauptfigur, Fokus auf Gesicht und Ausdruck.",
     "Gefühle und Mimik einer Figur betonen."},
    {"Detail",
     "Extreme Detail- bzw. Makroaufnahme eines wichtigen Gegenstands oder Details, formatfüllend.",
     "Ein wichtiges Objekt oder Detail hervorheben."},
    {"Halbtotale",
     "Halbtotale Einstellung: die Figur mit ihrer unmittelbaren Umgebung, etwa von Kopf bis Knie.",
     "Figur in Aktion mit etwas Umgebung zeigen."},
    {"Weitwinkel", "Weitwinkelaufnahme, die die ganze Szene und Umgebung zeigt.",
     "Viel Umgebung einfangen, weiter Bildwinkel."},
    {"Totale", "Totale Einstellung aus der Ferne: die ganze Szene und Umgebung, die Figuren klein im Bild.",
     "Ort und Situation etablieren, großer Überblick."},
    {"Froschperspektive", "Froschperspektive, Blick von unten nach oben.",
     "Figuren groß und heldenhaft wirken lassen."},
    {"Adlerperspektive", "Vogelperspektive, Blick von oben auf die Szene.",
     "Überblick über Wege, Karte oder Anordnung geben."},
    {"Schrägansicht",
     "Leicht gekippte, dynamische Kameraperspektive (Dutch Angle) für Schwung und Spannung.",
     "Spannung, Action oder Unruhe erzeugen."},
    {"Over-the-Shoulder",
     "Over-the-Shoulder-Ansicht: Blick über die Schulter einer Figur auf das Geschehen, das sie "
     "betrachtet.",
     "Zeigen, was eine Figur gerade sieht."},
};

// Order follows Mood. Labels are not unique across tables: "Traurig" is also a facial expression,
// so a label alone cannot identify a choice.
constexpr ChipRow kMoods[] = {
    {"Fröhlich", "fröhlich und heiter, helle freundliche Farben",
     "Helle, heitere Stimmung mit warmen, freundlichen Farben."},
    {"Traurig", "traurig und melancholisch, gedämpfte kühle Farben",
     "Melancholisch und ruhig, gedämpfte kühle Töne."},
    {"Gruselig", "gruselig und schaurig, dunkle Schatten, Mondlicht",
     "Schaurig-spannend mit dunklen Schatten und Mondlicht."},
    {"Verträumt", "verträumt und sanft, weiches Licht, Pastellfarben",
     "Sanft und träumerisch, weiches Licht in Pastelltönen."},
    {"Aufgeregt", "aufgeregt und dynamisch, kräftige Farben, viel Bewegung",
     "Dynamisch und energiegeladen, viel Bewegung und kräftige Farben."},
    {"Geheimnisvoll", "geheimnisvoll, nebliges Zwielicht, magische Lichtpunkte",
     "Rätselhafte Atmosphäre mit nebligem Zwielicht."},
    {"Gemütlich", "gemütlich und warm, behagliches goldenes Licht",
     "Behaglich und warm, gemütliches goldenes Licht."},
    {"Abenteuerlich", "abenteuerlich und weit, dramatische Landschaft, Fernweh",
     "Weite, abenteuerliche Stimmung mit dramatischer Landschaft."},
    {"Lustig", "lustig und albern, übertriebene Mimik, knallige Farben",
     "Albern und witzig, übertriebene Mimik und knallige Farben."},
    {"Magisch", "magisch und zauberhaft, leuchtende Funken, schimmerndes Glühen",
     "Zauberhaft mit leuchtenden Funken und schimmerndem Glühen."},
    {"Herzergreifend", "herzergreifend und berührend, warme, emotionale Stimmung",
     "Berührend und emotional, warme Gefühle."},
    {"Anmutig", "anmutig und elegant, sanfte, fließende Formen und weiches Licht",
     "Anmutig und elegant, sanfte, fließende Formen."},
};

// Order follows ShotSize: closeUp, medium, wide, detail. From here on the hints are nullptr, which
// is never looked up because hint() has overloads only for Perspective and Mood.
constexpr ChipRow kShotSizes[] = {
    {"Nahaufnahme", "Nahaufnahme, die Hauptfigur formatfüllend im Bild", nullptr},
    {"Halbtotale", "Halbtotale, die Hauptfigur mit etwas Umgebung", nullptr},
    {"Totale", "Totale, die ganze Szene mit viel Umgebung", nullptr},
    {"Detail", "Detailaufnahme eines wichtigen Bildelements", nullptr},
};

constexpr ChipRow kDayTimes[] = {
    {"Morgens", "am frühen Morgen, weiches goldenes Morgenlicht", nullptr},
    {"Mittags", "zur Mittagszeit, helles klares Tageslicht", nullptr},
    {"Abends", "am Abend, warmes Licht der untergehenden Sonne", nullptr},
    {"Nachts", "bei Nacht, Mondlicht und sanfte Schatten", nullptr},
    {"Goldene Stunde", "in der goldenen Stunde, warmes diffuses Licht", nullptr},
};

constexpr ChipRow kWeathers[] = {
    {"Sonnig", "sonniges, klares Wetter mit blauem Himmel", nullptr},
    {"Bewölkt", "bewölkter Himmel, weiches diffuses Licht", nullptr},
    {"Regnerisch", "regnerisches Wetter, nasse glänzende Oberflächen", nullptr},
    {"Verschneit", "verschneite Winterlandschaft, fallende Schneeflocken", nullptr},
    {"Neblig", "neblige Stimmung, weiche verschwommene Ferne", nullptr},
    {"Herbstlich", "herbstliche Stimmung, buntes Laub in warmen Farben", nullptr},
    {"Frühlingshaft", "frühlingshafte Stimmung, frisches Grün und Blüten", nullptr},
};

// Order follows FaceExpression. Each phrase is a full clause about "die Hauptfigur", so it makes
// sense in a prompt without its chip label.
constexpr ChipRow kFaceExpressions[] = {
    {"Lächelt", "die Hauptfigur lächelt freundlich", nullptr},
    {"Lacht", "die Hauptfigur lacht fröhlich", nullptr},
    {"Staunt", "die Hauptfigur staunt mit großen Augen", nullptr},
    {"Traurig", "die Hauptfigur schaut traurig", nullptr},
    {"Ängstlich", "die Hauptfigur wirkt ängstlich", nullptr},
    {"Nachdenklich", "die Hauptfigur schaut nachdenklich", nullptr},
    {"Konzentriert", "die Hauptfigur schaut konzentriert und fokussiert", nullptr},
    {"Fragend", "die Hauptfigur schaut fragend", nullptr},
    {"Überwältigt", "die Hauptfigur wirkt positiv überwältigt", nullptr},
    {"Analysierend", "die Hauptfigur schaut analysierend und prüfend", nullptr},
    {"Hat einen Einfall", "die Hauptfigur hat gerade einen Einfall, mit einem freudigen Aha-Ausdruck", nullptr},
    {"Freudig aufgeregt", "die Hauptfigur strahlt vor freudiger Aufregung, mit leuchtenden Augen", nullptr},
    {"Tröstend",
     "die Hauptfigur schaut warmherzig und tröstend, mitfühlend, verständnisvoll zugewandt", nullptr},
};

// Order follows TextSpace: top, bottom, left, right. The phrases are instructions to the image
// model rather than descriptions of the scene.
constexpr ChipRow kTextSpaces[] = {
    {"Freiraum oben", "lasse oben eine ruhige Fläche für Text frei", nullptr},
    {"Freiraum unten", "lasse unten eine ruhige Fläche für Text frei", nullptr},
    {"Freiraum links", "lasse links eine ruhige Fläche für Text frei", nullptr},
    {"Freiraum rechts", "lasse rechts eine ruhige Fläche für Text frei", nullptr},
};

// Builds the path from the enum name, so renaming a value also requires renaming its image.
// Mood::sad gives "assets/moods/sad.jpg" and FaceExpression::sad gives
// "assets/expressions/sad.jpg"; the folder keeps equal names apart.
template <NamedEnum E>
QString preview(const char* folder, E value)
{
    return QLatin1String(folder) + enumName(value) + QLatin1String(".jpg");
}

struct EntityKindRow {
    const char* label;
    const char* labelPlural;
    const char* promptNoun;
};

// Order follows EntityKind: place, then element. The prompt noun differs from the label on purpose
// of use: a place is "Ort" on screen but "Schauplatz" in a prompt.
constexpr EntityKindRow kEntityKinds[] = {
    {"Ort", "Orte", "Schauplatz"},
    {"Geschichtselement", "Geschichtselemente", "wichtiges Element"},
};

struct ViewRow {
    const char* key;
    const char* label;
};

// Order follows ReferenceView. The keys are stored text, so changing one would leave references
// saved under the old key without a matching view; the labels can change freely.
constexpr ViewRow kViews[] = {
    {"front", "Vorderansicht"},
    {"left", "Seitenansicht (links)"},
    {"top", "Draufsicht (von oben)"},
};

} // namespace

QString label(Perspective value) { return text(row(kPerspectives, value).label); }
QString label(Mood value) { return text(row(kMoods, value).label); }
QString label(ShotSize value) { return text(row(kShotSizes, value).label); }
QString label(DayTime value) { return text(row(kDayTimes, value).label); }
QString label(Weather value) { return text(row(kWeathers, value).label); }
QString label(FaceExpression value) { return text(row(kFaceExpressions, value).label); }
QString label(TextSpace value) { return text(row(kTextSpaces, value).label); }

QString promptPhrase(Perspective value) { return text(row(kPerspectives, value).phrase); }
QString promptPhrase(Mood value) { return text(row(kMoods, value).phrase); }
QString promptPhrase(ShotSize value) { return text(row(kShotSizes, value).phrase); }
QString promptPhrase(DayTime value) { return text(row(kDayTimes, value).phrase); }
QString promptPhrase(Weather value) { return text(row(kWeathers, value).phrase); }
QString promptPhrase(FaceExpression value) { return text(row(kFaceExpressions, value).phrase); }
QString promptPhrase(TextSpace value) { return text(row(kTextSpaces, value).phrase); }

QString hint(Perspective value) { return text(row(kPerspectives, value).hint); }
QString hint(Mood value) { return text(row(kMoods, value).hint); }

QString previewAsset(Perspective value) { return preview("assets/perspectives/", value); }
QString previewAsset(Mood value) { return preview("assets/moods/", value); }
QString previewAsset(ShotSize value) { return preview("assets/shots/", value); }
QString previewAsset(DayTime value) { return preview("assets/daytimes/", value); }
QString previewAsset(Weather value) { return preview("assets/weather/", value); }
QString previewAsset(FaceExpression value) { return preview("assets/expressions/", value); }
// Returns an optional where the other overloads return a plain QString, so generic code over all
// chip enums has to handle both types.
std::optional<QString> previewAsset(TextSpace) { return std::nullopt; }

QString label(EntityKind kind) { return text(row(kEntityKinds, kind).label); }
QString labelPlural(EntityKind kind) { return text(row(kEntityKinds, kind).labelPlural); }
QString promptNoun(EntityKind kind) { return text(row(kEntityKinds, kind).promptNoun); }

// Taken from the table rather than from the enum name, so renaming a ReferenceView constant would
// not alter the stored keys.
QString key(ReferenceView view) { return text(row(kViews, view).key); }
QString label(ReferenceView view) { return text(row(kViews, view).label); }

std::optional<ReferenceView> referenceViewFromKey(const QString& storedKey)
{
    // Searches by comparing against key(), which keeps both directions on the same table. The
    // comparison is exact and case-sensitive: "left" finds ReferenceView::left, "Left" finds
    // nothing.
    for (ReferenceView view : enumValues<ReferenceView>()) {
        if (key(view) == storedKey)
            return view;
    }
    return std::nullopt;
}

std::optional<QString> viewLabelForKey(const QString& storedKey)
{
    // Goes through the enum, so "top" becomes ReferenceView::top and then "Draufsicht (von oben)",
    // while an unknown key stays distinguishable from a real label.
    if (const auto view = referenceViewFromKey(storedKey))
        return label(*view);
    return std::nullopt;
}

// Here the enum name itself is the key, so renaming a constant changes the key as well.
QString key(SpecialPageKind kind) { return enumName(kind); }

// The argument is ignored because the enum has the single value fill; a second value would need a
// real lookup here.
QString label(ImageFitMode) { return QStringLiteral("Füllend"); }

namespace {

// Treats a missing key, a value that is not a string and an unknown name alike, as absent. One
// outdated name therefore costs only its own field and the remaining choices still load.
template <NamedEnum E>
std::optional<E> promptChoiceEnum(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return enumTryFromName<E>(QString::fromStdString(it->get<std::string>()));
}

template <class T>
void promptChoicePick(std::optional<T>& field, const std::optional<T>& given, bool clear)
{
    // Clear is tested first, so it wins when both are passed. With neither, the field keeps its
    // value, which is why an absent value alone cannot express removal and the separate flag
    // exists.
    if (clear)
        field.reset();
    else if (given)
        field = given;
}

// Leaves absent fields out instead of writing null, so the object holds only what was chosen.
template <NamedEnum E>
void promptChoicePut(Json& object, const char* key, const std::optional<E>& value)
{
    if (value)
        object[key] = enumName(*value).toStdString();
}

} // namespace

bool PromptChoices::isEmpty() const
{
    // Tests whether style is present, not whether it has text: a style of "" makes the choices
    // non-empty and so gets stored. A newly added field must be listed here too, or encode() would
    // discard choices that consist of that field alone.
    return !perspective && !mood && !shotSize && !dayTime && !weather && !expression && !textSpace && !style;
}

PromptChoices PromptChoices::copyWith(const Changes& c) const
{
    // Starting from a full copy is what carries textSpace over, since Changes has no member for
    // it.
    PromptChoices next = *this;
    promptChoicePick(next.perspective, c.perspective, c.clearPerspective);
    promptChoicePick(next.mood, c.mood, c.clearMood);
    promptChoicePick(next.shotSize, c.shotSize, c.clearShotSize);
    promptChoicePick(next.dayTime, c.dayTime, c.clearDayTime);
    promptChoicePick(next.weather, c.weather, c.clearWeather);
    promptChoicePick(next.expression, c.expression, c.clearExpression);
    promptChoicePick(next.style, c.style, c.clearStyle);
    return next;
}

Json PromptChoices::toJson() const
{
    Json object = Json::object();
    // The keys must match those in fromJson letter for letter; a mismatch raises no error there,
    // the choice would simply read back as absent.
    promptChoicePut(object, "perspective", perspective);
    promptChoicePut(object, "mood", mood);
    promptChoicePut(object, "shotSize", shotSize);
    promptChoicePut(object, "dayTime", dayTime);
    promptChoicePut(object, "weather", weather);
    promptChoicePut(object, "expression", expression);
    promptChoicePut(object, "textSpace", textSpace);
    // Written even when the text is empty, so that an empty style survives a round trip.
    if (style)
        object["style"] = style->toStdString();
    return object;
}

PromptChoices PromptChoices::fromJson(const Json& object)
{
    PromptChoices c;
    // Returns empty choices instead of an error. tryDecode checks for an object beforehand, so
    // this case concerns direct callers.
    if (!object.is_object())
        return c;
    c.perspective = promptChoiceEnum<Perspective>(object, "perspective");
    c.mood = promptChoiceEnum<Mood>(object, "mood");
    c.shotSize = promptChoiceEnum<ShotSize>(object, "shotSize");
    c.dayTime = promptChoiceEnum<DayTime>(object, "dayTime");
    c.weather = promptChoiceEnum<Weather>(object, "weather");
    c.expression = promptChoiceEnum<FaceExpression>(object, "expression");
    c.textSpace = promptChoiceEnum<TextSpace>(object, "textSpace");
    const auto style = object.find("style");
    // The text is taken as it is, untrimmed and unchecked against any list, unlike the enum
    // fields.
    if (style != object.end() && style->is_string())
        c.style = QString::fromStdString(style->get<std::string>());
    return c;
}

std::optional<PromptChoices> PromptChoices::tryDecode(const std::optional<QString>& text)
{
    // Blank text is ruled out before parsing and counts as nothing stored.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto object = json::tryParseObject(*text);
    if (!object)
        return std::nullopt;
    // The result is present even if no field could be read: "{}" yields empty choices, whereas
    // "[1]" yields nullopt. Callers that care whether anything was chosen still need isEmpty().
    return fromJson(*object);
}

std::optional<QString> PromptChoices::encode() const
{
    // Checked before toJson so that "{}" is never produced. Choices with only Mood::sad encode to
    // an object with the one member "mood" set to "sad".
    if (isEmpty())
        return std::nullopt;
    return json::dump(toJson());
}
