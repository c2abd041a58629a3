/*
 * Turns model enum values into the fixed German texts of the user interface. For most enums a
 * macro builds a constant table and the displayLabel function that reads it; the build fails
 * unless the table lists the values in declaration order, which is what allows a lookup by plain
 * index. Enums with number gaps or with titles kept in the model use a switch instead. A few
 * functions derive further texts from a label, such as a short form or one with a size, so the
 * wording of those rows matters to code as well as to readers.
 */
#include "l10n/enum_labels.h"

#include "models/enum_names.h"

namespace {

// One row of a label table. The value serves the compile-time check alone; labelOf goes by
// position and reads just the text, which must end in a zero character.
template <class E>
struct LabelRow {
    E value;
    const char16_t* text;
};

/// A label table must list every value exactly once, in declaration order, so
/// that a value added to a model enum without a label fails the build.
template <class E, std::size_t N>
constexpr bool coversInOrder(const LabelRow<E> (&rows)[N])
{
    // The count catches a missing or surplus row. With three enum values, rows for 0 and 2 give N
    // = 2 and fail here.
    if (N != std::size_t(enumCount<E>()))
        return false;
    // With the count right, comparing each row with its index catches swapped and repeated rows:
    // values 0, 1, 1 fail at i = 2. It also means that the enum must number its values from 0
    // without gaps.
    for (std::size_t i = 0; i < N; ++i) {
        // The null test has to stand before the look at the first character, which would otherwise
        // read through a null pointer. An empty label is refused too, so an empty result from
        // labelOf can only mean a value outside the table.
        if (rows[i].value != static_cast<E>(i) || rows[i].text == nullptr || rows[i].text[0] == u'\0')
            return false;
    }
    return true;
}

// Indexes the table by the enum's number, which is right only for tables that passed
// coversInOrder.
template <class E, std::size_t N>
QString labelOf(const LabelRow<E> (&rows)[N], E value)
{
    // A negative number becomes a huge unsigned one, so the single comparison with N rejects
    // values below and above the table, and the caller gets an empty string.
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QString::fromUtf16(rows[i].text) : QString();
}

} // namespace

// Defines a checked table without a function. The rows arrive as variadic arguments because the
// preprocessor splits them at the commas inside their braces; __VA_ARGS__ puts them together
// again. The macro opens its own unnamed namespace, so it has to be used at file scope.
#define BILVARO_LABEL_TABLE_(Enum, table, ...)                                                     \
    namespace {                                                                                    \
    constexpr LabelRow<Enum> table[] = {__VA_ARGS__};                                              \
    static_assert(coversInOrder(table), #Enum " labels must cover every value in order");          \
    }

// Adds the displayLabel function to the table. Enum must be the type's real name, not one of the
// short aliases, because the table name and the L10n struct are pasted from it: BookStatus gives
// kBookStatusLabels and BookStatusL10n, and the struct must already be declared in the header.
#define BILVARO_LABELS_(Enum, ...)                                                                 \
    BILVARO_LABEL_TABLE_(Enum, k##Enum##Labels, __VA_ARGS__)                                       \
    QString Enum##L10n::displayLabel(Enum value, const AppLocalizations&)                          \
    {                                                                                              \
        return labelOf(k##Enum##Labels, value);                                                    \
    }

using BS = BookStatus;
// BS::editing stands in the third row, so the build check proves its number is 2 and labelOf reads
// index 2, "Lektorat". A new status needs its row at the same position as in the enum.
BILVARO_LABELS_(BookStatus,
    {BS::draft, u"Entwurf"}, {BS::inProgress, u"In Arbeit"}, {BS::editing, u"Lektorat"},
    {BS::done, u"Fertig"}, {BS::published, u"Veröffentlicht"})

BILVARO_LABELS_(BookLanguage, {BookLanguage::de, u"Deutsch"}, {BookLanguage::en, u"English"})

using PF = PdfFormat;
// Several names already hold a size in inches or centimetres. displayLabelWithSize appends its
// size to the whole text without looking for one.
BILVARO_LABELS_(PdfFormat,
    {PF::square, u"Quadratisch"}, {PF::childrensBook, u"Kinderbuch"},
    {PF::a4, u"A4 Hochformat"}, {PF::a4Landscape, u"A4 Querformat"},
    {PF::a5, u"A5 Hochformat"}, {PF::a5Landscape, u"A5 Querformat"},
    {PF::a6, u"A6 Hochformat"}, {PF::a6Landscape, u"A6 Querformat"},
    {PF::luluSquare75, u"Lulu quadratisch 7,5 in"}, {PF::luluSquare85, u"Lulu quadratisch 8,5 in"},
    {PF::luluLandscape9x7, u"Lulu quer 9 × 7 in"}, {PF::luluLandscape11x85, u"Lulu quer 11 × 8,5 in"},
    {PF::epubliSquare, u"epubli quadratisch 20,5 cm"}, {PF::custom, u"Benutzerdefiniert"})

using IA = ImageAspect;
// The ratios are plain text and must be kept in step with the model by hand. 9:7 is 1.286 and
// 11:8.5 is 1.294, so one rounded 1,29:1 covers both Lulu formats. The two half pages are a 210 ×
// 148 page cut in half, once in height (74) and once in width (105).
BILVARO_LABELS_(ImageAspect,
    {IA::square, u"Quadratisch (1:1)"}, {IA::portrait, u"Hochformat (2:3)"},
    {IA::landscape, u"Querformat (3:2)"}, {IA::widescreen, u"Breitbild (16:9)"},
    {IA::cinematic, u"Kinoformat (21:9)"}, {IA::halfLandscape, u"Halbe Seite (Quer) 210:74"},
    {IA::halfPortrait, u"Halbe Seite (Portrait) 105:148"},
    {IA::luluLandscape, u"Querformat Lulu (1,29:1) – 9 × 7 und 11 × 8,5 in"},
    {IA::dinLandscape, u"DIN quer (1,41:1) – A4 quer"},
    {IA::dinPortrait, u"DIN hoch (1:1,41) – A5 und A4 hoch"})

// Print quality renders at 3840 px on the long edge, so it is labelled 4K.
using IR = ImageResolution;
// displayShortLabel cuts these texts at the first space followed by an opening bracket, giving
// "Entwurf", "Standard" and "Druckqualität". A label reworded without that pair would appear in
// full where the short form is wanted.
BILVARO_LABELS_(ImageResolution,
    {IR::draft, u"Entwurf (1K · niedrige Qualität, schnell & günstig)"},
    {IR::standard, u"Standard (1K · mittlere Qualität)"},
    {IR::high, u"Druckqualität (4K · hohe Qualität)"})

using BF = BookFont;
BILVARO_LABELS_(BookFont,
    {BF::nunito, u"Nunito (rund)"}, {BF::comicNeue, u"Comic Neue (Comic)"},
    {BF::patrickHand, u"Patrick Hand (handgeschrieben)"}, {BF::andika, u"Andika (klar & gut lesbar)"},
    {BF::shortStack, u"Short Stack (rund & kindlich)"}, {BF::indieFlower, u"Indie Flower (locker)"},
    {BF::gochiHand, u"Gochi Hand (verspielt)"}, {BF::architectsDaughter, u"Architects Daughter (Skizze)"},
    {BF::ptSerif, u"PT Serif (Serifen, klassisch)"}, {BF::specialElite, u"Special Elite (Schreibmaschine)"},
    {BF::courierPrime, u"Courier Prime (Schreibmaschine)"},
    {BF::cutiveMono, u"Cutive Mono (Schreibmaschine, schmal)"})

using SPT = ScenePageType;
BILVARO_LABELS_(ScenePageType,
    {SPT::normal, u"Normale Seite"}, {SPT::opener, u"Auftaktseite"}, {SPT::dedication, u"Widmung"},
    {SPT::chapter, u"Kapiteltrenner"}, {SPT::interstitial, u"Zwischenseite"}, {SPT::finale, u"Schlussseite"},
    {SPT::publisherProgram, u"Verlagsprogramm"}, {SPT::imprint, u"Impressum"},
    {SPT::authorBio, u"Autorenvita"})

using SPM = ScenePageMode;
BILVARO_LABELS_(ScenePageMode,
    {SPM::combined, u"Text und Bild auf einer Seite"},
    {SPM::textThenImage, u"Erst Text, dann Bild (zwei Seiten)"},
    {SPM::imageThenText, u"Erst Bild, dann Text (zwei Seiten)"})

using SL = SceneLayout;
// The labels name the parts from top to bottom or left to right, so the text comes first in the
// rows whose enum names begin with imageBottom or imageRight. Compare positions, not word order,
// when editing.
BILVARO_LABELS_(SceneLayout,
    {SL::imageTopTextBottom, u"Bild oben, Text unten"}, {SL::imageBottomTextTop, u"Text oben, Bild unten"},
    {SL::imageLeftTextRight, u"Bild links, Text rechts"}, {SL::imageRightTextLeft, u"Text links, Bild rechts"},
    {SL::imageFloatLeft, u"Text um Bild (Bild links)"}, {SL::imageFloatRight, u"Text um Bild (Bild rechts)"},
    {SL::textOverlay, u"Text im Bild"}, {SL::imageOnly, u"Nur Bild"}, {SL::textOnly, u"Nur Text"})

using STA = SceneTextAlign;
BILVARO_LABELS_(SceneTextAlign,
    {STA::left, u"Linksbündig"}, {STA::center, u"Zentriert"}, {STA::right, u"Rechtsbündig"},
    {STA::justify, u"Blocksatz"})

using FS = FlourishStyle;
BILVARO_LABELS_(FlourishStyle,
    {FS::classic, u"Klassisch"}, {FS::star, u"Stern"}, {FS::leaf, u"Blatt"}, {FS::diamond, u"Raute"},
    {FS::wave, u"Welle"}, {FS::egg, u"Osterei"})

using IE = IntroEffect;
BILVARO_LABELS_(IntroEffect,
    {IE::none, u"Kein Effekt"}, {IE::fade, u"Einblenden"}, {IE::slideUp, u"Von unten"},
    {IE::slideSide, u"Von der Seite"}, {IE::zoom, u"Heranzoomen"}, {IE::pop, u"Aufpoppen"},
    {IE::goldShimmer, u"Goldschimmer (schimmernder Rand)"}, {IE::starSparkle, u"Sternenglanz (Funkeln)"},
    {IE::goldenInitial, u"Goldener Anfangsbuchstabe"}, {IE::typewriter, u"Schreibmaschine"})

using SP = SceneParticle;
// "none" needs a text like every other value, since the build check refuses empty labels.
BILVARO_LABELS_(SceneParticle,
    {SP::none, u"Keine"}, {SP::snow, u"Schnee"}, {SP::leaves, u"Blätter"}, {SP::sparks, u"Funken"},
    {SP::rain, u"Regen"}, {SP::bubbles, u"Seifenblasen"}, {SP::hearts, u"Herzen"})

using SS = SceneSound;
BILVARO_LABELS_(SceneSound,
    {SS::none, u"Kein Effekt"}, {SS::chime, u"Glöckchen"}, {SS::pop, u"Plopp"}, {SS::whoosh, u"Wusch"},
    {SS::sparkle, u"Funkeln"}, {SS::drum, u"Trommel"}, {SS::knock, u"Klopfen"}, {SS::magic, u"Zauber"})

using NS = NarrationSfx;
// "Kein Effekt", "Plopp" and "Klopfen" also appear among the SceneSound labels. A label therefore
// does not identify its enum, and code should keep the value rather than the text.
BILVARO_LABELS_(NarrationSfx,
    {NS::none, u"Kein Effekt"}, {NS::doorOpen, u"Tür öffnet sich"}, {NS::doorClose, u"Tür fällt zu"},
    {NS::magicBell, u"Magisches Glockenklingeln"}, {NS::harpPling, u"Harfen-Priiiing"},
    {NS::sparkle, u"Zauber-Funkeln"}, {NS::whoosh, u"Sausen (Whoosh)"}, {NS::pop, u"Plopp"},
    {NS::drumroll, u"Trommelwirbel"}, {NS::tada, u"Tada!"}, {NS::footsteps, u"Schritte"},
    {NS::knock, u"Klopfen"}, {NS::bellDing, u"Glöckchen-Ding"}, {NS::splash, u"Platsch"},
    {NS::thunder, u"Donnergrollen"}, {NS::birds, u"Vogelgezwitscher"}, {NS::laugh, u"Kinderlachen"},
    {NS::boing, u"Überraschung (Boing)"}, {NS::pageTurn, u"Umblättern"}, {NS::clockTick, u"Uhr tickt"},
    {NS::fanfare, u"Kleine Fanfare"})

using MO = Mood;
BILVARO_LABELS_(Mood,
    {MO::happy, u"Fröhlich"}, {MO::sad, u"Traurig"}, {MO::spooky, u"Gruselig"}, {MO::dreamy, u"Verträumt"},
    {MO::excited, u"Aufgeregt"}, {MO::mysterious, u"Geheimnisvoll"}, {MO::cozy, u"Gemütlich"},
    {MO::adventurous, u"Abenteuerlich"}, {MO::funny, u"Lustig"}, {MO::magical, u"Magisch"},
    {MO::heartwarming, u"Herzergreifend"}, {MO::graceful, u"Anmutig"})

using PE = Perspective;
BILVARO_LABELS_(Perspective,
    {PE::normal, u"Normal"}, {PE::portrait, u"Portrait"}, {PE::closeUpDetail, u"Detail"},
    {PE::mediumShot, u"Halbtotale"}, {PE::wideAngle, u"Weitwinkel"}, {PE::totale, u"Totale"},
    {PE::frogsEye, u"Froschperspektive"}, {PE::birdsEye, u"Adlerperspektive"},
    {PE::dutchAngle, u"Schrägansicht"}, {PE::overShoulder, u"Over-the-Shoulder"})

using SZ = ShotSize;
// "Halbtotale", "Totale" and "Detail" are Perspective labels as well, so the two choices need
// their own headings wherever they are shown together.
BILVARO_LABELS_(ShotSize,
    {SZ::closeUp, u"Nahaufnahme"}, {SZ::medium, u"Halbtotale"}, {SZ::wide, u"Totale"}, {SZ::detail, u"Detail"})

using DT = DayTime;
BILVARO_LABELS_(DayTime,
    {DT::morning, u"Morgens"}, {DT::noon, u"Mittags"}, {DT::evening, u"Abends"}, {DT::night, u"Nachts"},
    {DT::goldenHour, u"Goldene Stunde"})

using WE = Weather;
BILVARO_LABELS_(Weather,
    {WE::sunny, u"Sonnig"}, {WE::cloudy, u"Bewölkt"}, {WE::rainy, u"Regnerisch"}, {WE::snowy, u"Verschneit"},
    {WE::foggy, u"Neblig"}, {WE::autumn, u"Herbstlich"}, {WE::spring, u"Frühlingshaft"})

using FE = FaceExpression;
BILVARO_LABELS_(FaceExpression,
    {FE::smiling, u"Lächelt"}, {FE::laughing, u"Lacht"}, {FE::amazed, u"Staunt"}, {FE::sad, u"Traurig"},
    {FE::scared, u"Ängstlich"}, {FE::thoughtful, u"Nachdenklich"}, {FE::concentrated, u"Konzentriert"},
    {FE::questioning, u"Fragend"}, {FE::overwhelmed, u"Überwältigt"}, {FE::analyzing, u"Analysierend"},
    {FE::hasIdea, u"Hat einen Einfall"}, {FE::joyfullyExcited, u"Freudig aufgeregt"},
    {FE::comforting, u"Tröstend"})

using CV = ConsistencyVerdict;
BILVARO_LABELS_(ConsistencyVerdict,
    {CV::ok, u"Stimmig"}, {CV::minor, u"Kleine Abweichungen"}, {CV::major, u"Starke Abweichungen"},
    {CV::absent, u"Nicht erkannt"})

BILVARO_LABELS_(ProofSeverity,
    {ProofSeverity::low, u"Gering"}, {ProofSeverity::medium, u"Mittel"}, {ProofSeverity::high, u"Wichtig"})

using FM = FeatureModule;
BILVARO_LABELS_(FeatureModule,
    {FM::writeAssistant, u"Schreibassistent"}, {FM::marketing, u"Marketing-Kit"}, {FM::cinema, u"Kinomodus"},
    {FM::consistency, u"Konsistenz-Werkzeuge"})

BILVARO_LABELS_(EntityKind, {EntityKind::place, u"Ort"}, {EntityKind::element, u"Geschichtselement"})
BILVARO_LABEL_TABLE_(EntityKind, kEntityKindPluralLabels,
    {EntityKind::place, u"Orte"}, {EntityKind::element, u"Geschichtselemente"})

QString EntityKindL10n::displayLabelPlural(EntityKind value, const AppLocalizations&)
{
    // The plural table has a name of its own because kEntityKindLabels is taken by the singular
    // one. It passes the same build check, so a new kind needs a row in both.
    return labelOf(kEntityKindPluralLabels, value);
}

QString ImageResolutionL10n::displayShortLabel(ImageResolution value, const AppLocalizations& l)
{
    const QString full = displayLabel(value, l);
    // The cut falls before the space, so no trailing blank is left: in "Standard (1K …" the pair
    // is found at index 8 and the first eight characters remain. Without a match the full label is
    // returned.
    const qsizetype cut = full.indexOf(QLatin1String(" ("));
    return cut < 0 ? full : full.left(cut);
}

QString PdfFormatL10n::displayLabelWithSize(PdfFormat value, const AppLocalizations& l,
                                            std::optional<qint64> customWidthMm,
                                            std::optional<qint64> customHeightMm)
{
    const QString label = displayLabel(value, l);
    // The custom measures are in millimetres and are handed on as they are; sizeLabelCm decides
    // whether they count. An empty size drops the separator too, so no label ends in a lone dot.
    const QString size = sizeLabelCm(value, customWidthMm, customHeightMm);
    return size.isEmpty() ? label : label + QStringLiteral(" · ") + size;
}

QString CinemaMusicL10n::displayLabel(CinemaMusic value, const AppLocalizations&)
{
    switch (value) {
    case CinemaMusic::sterntraum: return QStringLiteral("Sterntraum (Spieluhr)");
    case CinemaMusic::waldspaziergang: return QStringLiteral("Waldspaziergang");
    case CinemaMusic::abendlied: return QStringLiteral("Abendlied (ruhig)");
    case CinemaMusic::verspielt: return QStringLiteral("Verspielt");
    case CinemaMusic::traumreise: return QStringLiteral("Traumreise (ambient)");
    // Tracks without a case here fall back to the title from the model. A new track thus shows up
    // without a change in this function, but the compiler will not point out that it has no label
    // here.
    default: return label(value);
    }
}

QString UserRoleL10n::displayLabel(UserRole value, const AppLocalizations&)
{
    // The role numbers have a gap (4 is unused), so this is a switch, not a table.
    switch (value) {
    case UserRole::autor: return QStringLiteral("Autor");
    case UserRole::lektorat: return QStringLiteral("Lektorat");
    case UserRole::kinomodus: return QStringLiteral("Kinomodus");
    case UserRole::nurLesen: return QStringLiteral("Nur Lesen");
    case UserRole::admin: return QStringLiteral("Admin");
    }
    // Reached only by a number that is no listed role. Leaving out a default branch lets compilers
    // with switch warnings report a role added without a label.
    return {};
}

QString AuditEntryL10n::displayActionLabel(const AuditEntry& entry, const AppLocalizations&)
{
    // Differs on purpose from AuditEntry::actionLabel, which translates a known code; here even
    // "pod_order_stuck" stays as it is.
    return entry.action;
}
