/*
 * Holds the built-in voices and picture styles and answers questions about them. Each table is
 * built by a helper on the first call of its accessor and then kept unchanged for the rest of the
 * program, so references into it stay valid. The voice lookups by id and by gender both go through
 * ttsVoices(), while a style derives the name of its sample picture from its own name. The token
 * estimate stands apart and uses no table.
 */
#include "utils/constants.h"

#include <QRegularExpression>

namespace {

// Builds the voice table; its order is the order in which ttsVoicesOf() returns entries. Several
// entries can share one voice name and differ by a spoken-style instruction: "sage", "grandma" and
// "narrator_deep" all use "sage", and "rhyme" uses "fable". Entries without an instruction carry
// std::nullopt there.
QList<TtsVoiceOption> makeVoices()
{
    // The values are positional, so a new entry needs all six in this order. The entry "fable" has
    // to stay, because ttsVoiceOption() falls back to it. The last value is 1.0 throughout except
    // for "rhyme" with 1.22, whose instruction also asks for a quicker pace.
    return {
        {QStringLiteral("nova"), QStringLiteral("Nova (warm)"), QStringLiteral("nova"),
         std::nullopt,
         QStringLiteral("female"), 1.0},
        {QStringLiteral("shimmer"), QStringLiteral("Shimmer (sanft)"), QStringLiteral("shimmer"),
         std::nullopt,
         QStringLiteral("female"), 1.0},
        {QStringLiteral("coral"), QStringLiteral("Coral (weich, erzählend)"), QStringLiteral("coral"),
         std::nullopt,
         QStringLiteral("female"), 1.0},
        {QStringLiteral("sage"), QStringLiteral("Sage (reif, warm)"), QStringLiteral("sage"),
         std::nullopt,
         QStringLiteral("female"), 1.0},
        {QStringLiteral("grandma"), QStringLiteral("Großmutter (tief, warm, erzählend)"), QStringLiteral("sage"),
         QStringLiteral("Lies den Text wie eine warmherzige, ältere Großmutter vor: mit einer reifen, etwas tieferen und ruhigen Frauenstimme, gemütlich und liebevoll erzählend, mit sanfter Betonung und gemächlichem Tempo."),
         QStringLiteral("female"), 1.0},
        {QStringLiteral("narrator_deep"), QStringLiteral("Erzählerin (sehr tief, ruhig)"), QStringLiteral("sage"),
         QStringLiteral("Lies den Text mit einer sehr tiefen, sonoren und ruhigen Frauenstimme vor: gelassen und entspannt, langsam und bedächtig, sanft und beruhigend erzählend, mit dunkler, warmer Klangfarbe und ohne jede Hektik."),
         QStringLiteral("female"), 1.0},
        {QStringLiteral("echo"), QStringLiteral("Echo (ruhig)"), QStringLiteral("echo"),
         std::nullopt,
         QStringLiteral("male"), 1.0},
        {QStringLiteral("onyx"), QStringLiteral("Onyx (tief)"), QStringLiteral("onyx"),
         std::nullopt,
         QStringLiteral("male"), 1.0},
        {QStringLiteral("fable"), QStringLiteral("Fable (erzählend)"), QStringLiteral("fable"),
         std::nullopt,
         QStringLiteral("male"), 1.0},
        {QStringLiteral("ballad"), QStringLiteral("Ballad (getragen, erzählend)"), QStringLiteral("ballad"),
         std::nullopt,
         QStringLiteral("male"), 1.0},
        {QStringLiteral("alloy"), QStringLiteral("Alloy (neutral)"), QStringLiteral("alloy"),
         std::nullopt,
         QStringLiteral("neutral"), 1.0},
        {QStringLiteral("rhyme"), QStringLiteral("Reim-Vortrag (schwungvoll, lebhaft)"), QStringLiteral("fable"),
         QStringLiteral("Trag den Text wie ein Reimgedicht vor: lebhaft und schwungvoll, in flottem, etwas schnellerem Tempo, mit deutlichem, hüpfendem Rhythmus, der Metrum und Reim spürbar betont. Mache am Ende jeder Verszeile eine kleine, natürliche Pause, spiele fröhlich und übermütig mit der Betonung und halte es kindgerecht und mitreißend."),
         QStringLiteral("neutral"), 1.22},
    };
}

// Builds the style table, a short name and a longer description of the look for each entry. The
// name does double duty: sampleFileName() turns it into a file name, so renaming a style also
// changes the picture it looks for, and two names that differ only in case or punctuation would
// share one picture.
QList<BookArtStyle> makeStyles()
{
    // The descriptions are German except for the Scandinavian style, which is written in English.
    return {
        {QStringLiteral("Aquarell"),
         QStringLiteral("Charmante Kinderbuch-Illustration in weichem Aquarell, fließende warme Farben, sanfte Konturen, freundliche niedliche Figuren mit großen ausdrucksstarken Augen, gemütliche heitere Stimmung")},
        {QStringLiteral("Buntstift"),
         QStringLiteral("Kinderbuch-Illustration in bunter Buntstift-Optik mit sichtbarem, lebendigem Strich, verspielt und fröhlich, liebenswerte runde Figuren, warme freundliche Szenen")},
        {QStringLiteral("Gouache"),
         QStringLiteral("Klassische Kinderbuch-Illustration in deckender Gouache, malerischer warmer Look, weiche Formen, sympathische Figuren, einladende Bilderbuch-Atmosphäre")},
        {QStringLiteral("Tusche & Aquarell"),
         QStringLiteral("Kinderbuch-Illustration mit feinen Tuschelinien und aquarellierter Kolorierung, leichte luftige Farben, charmante freundliche Figuren, klassischer Bilderbuch-Charakter")},
        {QStringLiteral("Pastellkreide"),
         QStringLiteral("Kinderbuch-Illustration in weicher Pastellkreide, körnige Textur, zarte warme Farbtöne, kuschelige verträumte Stimmung, niedliche Figuren")},
        {QStringLiteral("Digitale Cartoon-Illustration"),
         QStringLiteral("Moderne digitale Kinderbuch-Cartoon-Illustration, klare runde Outlines, leuchtende fröhliche Farben, ausdrucksstarke liebenswerte Figuren, sauberer Bilderbuch-Look")},
        {QStringLiteral("Flache Vektorgrafik"),
         QStringLiteral("Flache Vektor-Illustration für Kinderbücher, geometrische freundliche Formen, kräftige fröhliche Farbflächen, einfache klare Figuren, modern und kindgerecht")},
        {QStringLiteral("Moderne Vektor-Illustration (körnig)"),
         QStringLiteral("Moderne, flache Vektor-Illustration für Kinderbücher mit feiner körniger Textur (Grain), stilisierte geometrisch-runde Figuren mit kleinen Punktaugen und niedlichen Proportionen, klare geschlossene Formen ohne harte Outlines, weiches diffuses Licht ohne harte Schatten, harmonische reduzierte Farbpalette mit warmen Akzenten, dezente dekorative Muster, zeitgenössischer Bilderbuch-Look")},
        {QStringLiteral("Nordisches Bilderbuch (skandinavisch)"),
         QStringLiteral("Modern Scandinavian children's book illustration, cozy editorial illustration, whimsical flat design, digital gouache painting, muted pastel color palette, matte textured finish, subtle paper grain, soft organic geometric shapes, rounded stylized characters with oversized heads and simplified anatomy, minimal facial features, no outlines, layered flat color shapes with gentle shading, soft ambient winter lighting, harmonious composition, charming woodland atmosphere, handcrafted feel, Nordic picture book aesthetic, clean minimal background, soft snowy landscape, highly cohesive color harmony, high-quality digital illustration.")},
        {QStringLiteral("Papiercollage"),
         QStringLiteral("Kinderbuch-Illustration als Collage aus gerissenem Papier, gemütliche Schichten und Texturen, warme Farben, charmante einfache Figuren wie im handgemachten Bilderbuch")},
        {QStringLiteral("Knetfiguren (Stop-Motion)"),
         QStringLiteral("Kinderbuch-Illustration im Knetmasse-Look wie Stop-Motion-Animation, weiche rundliche 3D-Figuren, fröhliche Farben, verspielte kindgerechte Szenen")},
        {QStringLiteral("Weicher 3D-Render"),
         QStringLiteral("Weicher 3D-Render im Animationsfilm-Stil für Kinder, sanftes warmes Licht, niedliche rundliche Figuren mit großen Augen, freundliche heitere Bilderbuch-Szenen")},
        {QStringLiteral("Scherenschnitt"),
         QStringLiteral("Kinderbuch-Illustration im Scherenschnitt-Stil, klare Silhouetten vor warmem farbigem Hintergrund, märchenhafte freundliche Stimmung, kindgerecht und charmant")},
        {QStringLiteral("Linol-/Holzschnitt"),
         QStringLiteral("Kinderbuch-Illustration in Linolschnitt-Optik, kräftige klare Konturen, reduzierte warme Farbpalette, charmante stilisierte Figuren, handgedruckter Bilderbuch-Charakter")},
        {QStringLiteral("Retro 50er/60er"),
         QStringLiteral("Retro-Bilderbuchstil der 1950er/60er-Jahre, gedämpfte warme Farben, stilisierte freundliche Formen, charmante nostalgische Kinderbuch-Illustration")},
        {QStringLiteral("Kawaii (niedlich)"),
         QStringLiteral("Kawaii-Kinderbuchstil, sehr niedliche runde Figuren mit großen glänzenden Augen, weiche Pastellfarben, herzige fröhliche Szenen")},
        {QStringLiteral("Märchenhaft-detailliert"),
         QStringLiteral("Detailreiche märchenhafte Kinderbuch-Illustration mit feinen Verzierungen, goldenem warmem Licht, liebevoll gestalteten Figuren und einladender Bilderbuch-Welt")},
        {QStringLiteral("Comic / Graphic Novel"),
         QStringLiteral("Kindgerechter Comicstil mit klaren Tuschekonturen und flächiger fröhlicher Kolorierung, ausdrucksstarke liebenswerte Figuren, lebendige heitere Panels")},
        {QStringLiteral("Naive Kinderzeichnung"),
         QStringLiteral("Naiver, kindlich-handgezeichneter Bilderbuchstil, einfache fröhliche Formen, warme Farben, charmant und unbeschwert")},
        {QStringLiteral("Wachsmalkreide"),
         QStringLiteral("Kinderbuch-Illustration in Wachsmalkreide auf Tonpapier, kräftige lebendige Farben, sichtbare Textur, fröhliche kindgerechte Figuren")},
        {QStringLiteral("Träumerisch (Airbrush)"),
         QStringLiteral("Träumerische Kinderbuch-Illustration in weicher Airbrush-Optik, diffuses warmes Licht, sanfte Pastelltöne, niedliche Figuren, magische gemütliche Stimmung")},
        {QStringLiteral("Botanisch (Aquarell & Tinte)"),
         QStringLiteral("Kinderbuch-Illustration im botanischen Stil mit feinen Tintenlinien und Aquarell, natürliche warme Farben, charmante Tier- und Pflanzenfiguren, einladende Naturszenen")},
    };
}

} // namespace
// A rough guess of one token per four characters, made without a tokenizer, so it must not be
// relied on as an exact limit. Whitespace at both ends is not counted, but spaces and line breaks
// inside the text are.
int AppConstants::estimateTokens(const QString& text)
{
    // The size is in UTF-16 units, so an emoji outside the basic plane counts as two.
    const auto length = text.trimmed().size();
    // Adding 3 before the division rounds up: 8 characters give 2, 9 give 3, and a single one
    // gives 1. Empty or blank text gives 0.
    return static_cast<int>((length + 3) / 4);
}

const QList<TtsVoiceOption>& AppConstants::ttsVoices()
{
    // The function-local static is initialised once, even when several threads make the first call
    // together. Later calls return the same list without copying it.
    static const QList<TtsVoiceOption> voices = makeVoices();
    return voices;
}

// Finds a voice by its exact, case-sensitive id. An unknown id, such as one no longer in the
// table, yields "fable" instead of an error, so the caller always has a voice to use but cannot
// tell from the call that its id was unknown.
const TtsVoiceOption& AppConstants::ttsVoiceOption(const QString& id)
{
    const auto& voices = ttsVoices();
    // Remembered during the same pass, which saves a second search when nothing matches.
    const TtsVoiceOption* fallback = nullptr;
    for (const auto& option : voices) {
        if (option.id == id)
            return option;
        if (option.id == QLatin1String("fable"))
            fallback = &option;
    }
    // Reached only after the whole table was searched, so the pointer is set as long as the table
    // contains "fable". The result refers to the static list, not to anything local.
    return *fallback;
}

// Copies out the matching voices in table order. The match is exact: "neutral" voices are not
// added to "female" or "male", and any other word gives an empty list.
QList<TtsVoiceOption> AppConstants::ttsVoicesOf(const QString& gender)
{
    QList<TtsVoiceOption> out;
    for (const auto& option : ttsVoices()) {
        if (option.gender == gender)
            out.append(option);
    }
    return out;
}

const QList<BookArtStyle>& AppConstants::bookArtStyles()
{
    // Kept like the voice table: built on the first call, then shared by reference.
    static const QList<BookArtStyle> styles = makeStyles();
    return styles;
}

// Reduces the name to lower-case ASCII letters, digits and single underscores, so the file name
// needs no special characters. "Tusche & Aquarell" becomes "tusche und aquarell" and then
// "tusche_und_aquarell.png".
QString BookArtStyle::sampleFileName() const
{
    // Lower case comes first, since the replacements and the pattern below know only small
    // letters; a capital "Ä" would otherwise end up as an underscore.
    QString base = name.toLower();
    // Has to run before the pattern, which would swallow these characters: "Märchenhaft" would
    // turn into "m_rchenhaft" instead of "maerchenhaft".
    base.replace(QStringLiteral("ä"), QStringLiteral("ae"))
        .replace(QStringLiteral("ö"), QStringLiteral("oe"))
        .replace(QStringLiteral("ü"), QStringLiteral("ue"))
        .replace(QStringLiteral("ß"), QStringLiteral("ss"))
        .replace(QStringLiteral("&"), QStringLiteral("und"));
    // Static, so the pattern is compiled once and not for every style.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    // The plus sign makes a whole run one underscore: the "-/" in "Linol-/Holzschnitt" gives
    // "linol_holzschnitt", not two in a row.
    base.replace(others, QStringLiteral("_"));
    while (base.startsWith(QLatin1Char('_')))
        base.remove(0, 1);
    // A closing bracket leaves an underscore at the end: "Kawaii (niedlich)" is "kawaii_niedlich_"
    // at this point and loses the last character.
    while (base.endsWith(QLatin1Char('_')))
        base.chop(1);
    return base + QStringLiteral(".png");
}

QString BookArtStyle::sampleAsset() const
{
    // The path is relative and is only put together here; whether the picture exists is not
    // checked.
    return QStringLiteral("assets/style_samples/") + sampleFileName();
}
