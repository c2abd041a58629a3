/*
 * Turns the setup enums into labels, sizes, asset paths, prices and presets by looking up constant
 * tables. An accessor hands its table and the enum value to row() and reads one column of the
 * result. The rows carry no key, so a table's order has to follow the value list in book_setup.h,
 * and a value added or moved there needs the same change here. Some functions build on other
 * accessors, as sizeLabelCm does on sizeMm and applyPresets on the preset getters, while
 * apiSizeString and formatMm compute without a table. The tables are constant, so calls need no
 * particular order.
 */
#include "models/book_setup.h"
#include "models/enum_rows.h"

#include <algorithm>
#include <cmath>

namespace {

using enumrows::optionalText;
using enumrows::row;
using enumrows::text;

// Turns the tables' negative marker into an absent value. Zero stays a real value, which the
// minWords of 0 for "Pappbuch" relies on.
std::optional<int> optionalInt(int value) { return value < 0 ? std::nullopt : std::optional<int>(value); }

struct PdfFormatRow {
    const char* label;
    double widthMm;
    double heightMm;
    // nullptr where there is no code. luluSizeCode and isLuluReady both read this column, so they
    // agree on which formats count as ready.
    const char* luluSizeCode;
};

// Sizes are width before height. The inch formats are converted at 25.4 mm, so 7.5 in is 190.5 mm,
// and their codes give the same sides in hundredths of an inch, 7.5 in being 0750. The zeros of
// the last row are never used as a size, because sizeMm handles custom before it reads the table.
constexpr PdfFormatRow kPdfFormats[] = {
    {"Quadratisch (20×20 cm)", 200, 200, nullptr},
    {"Kinderbuch (14,8×15,6 cm)", 148, 156, nullptr},
    {"A4 Hochformat", 210, 297, "0827X1169"},
    {"A4 Querformat", 297, 210, "1169X0827"},
    {"A5 Hochformat", 148, 210, "0583X0827"},
    {"A5 Querformat", 210, 148, nullptr},
    {"A6 Hochformat", 105, 148, nullptr},
    {"A6 Querformat", 148, 105, nullptr},
    {"Lulu quadratisch 7,5 in", 190.5, 190.5, "0750X0750"},
    {"Lulu quadratisch 8,5 in", 215.9, 215.9, "0850X0850"},
    {"Lulu quer 9 × 7 in", 228.6, 177.8, "0900X0700"},
    {"Lulu quer 11 × 8,5 in", 279.4, 215.9, "1100X0850"},
    {"Quadratisch 20,5 cm (epubli)", 205, 205, nullptr},
    {"Benutzerdefiniert", 0, 0, nullptr},
};

const char* const kLanguageLabels[] = {"Deutsch", "English"};

struct ResolutionRow {
    // label() joins the two parts as "shortPart (bracketPart)" and shortLabel() cuts at the first
    // " (", so this part must not contain " (" itself.
    const char* shortPart;
    const char* bracketPart;
    const char* apiQuality;
    // Depends on the resolution alone; the aspect and its pixel size do not enter the price.
    double usdPerImage;
};

constexpr ResolutionRow kResolutions[] = {
    {"Entwurf", "1K · niedrige Qualität, schnell & günstig", "low", 0.006},
    {"Standard", "1K · mittlere Qualität", "medium", 0.013},
    {"Druckqualität", "4K · hohe Qualität", "high", 0.1},
};

struct AspectRow {
    const char* label;
    // Used for draft and standard alike; only high reads highSize.
    const char* standardSize;
    const char* highSize;
};

// Sizes are width x height, and all edges are multiples of 16, the step apiSizeString rounds to as
// well. The pixel ratio can therefore miss the label slightly: 1536x656 is about 2.34, while 21:9
// is about 2.33.
constexpr AspectRow kAspects[] = {
    {"Quadratisch (1:1)", "1024x1024", "2880x2880"},
    {"Hochformat (2:3)", "1024x1536", "2352x3520"},
    {"Querformat (3:2)", "1536x1024", "3520x2352"},
    {"Breitbild (16:9)", "1536x864", "3840x2160"},
    {"Kinoformat (21:9)", "1536x656", "3840x1648"},
    {"Halbe Seite (Quer) 210:74", "1536x544", "3840x1360"},
    {"Halbe Seite (Portrait) 105:148", "1024x1440", "2416x3408"},
    {"Querformat Lulu (1,29:1)", "1152x896", "3072x2384"},
    {"DIN quer (1,41:1)", "1456x1024", "3344x2368"},
    {"DIN hoch (1:1,41)", "1024x1456", "2368x3344"},
};

struct ColorModeRow {
    const char* label;
    // A German fragment without capital letter or full stop, the same whatever the language of the
    // book.
    const char* promptPhrase;
};

constexpr ColorModeRow kColorModes[] = {
    {"Farbig", "in kräftigen, harmonischen Farben"},
    {"Schwarz-Weiß", "als reine Schwarz-Weiß-Zeichnung in Graustufen, ohne Farben"},
};

struct FontRow {
    const char* label;
    const char* family;
    const char* regularAsset;
    const char* boldAsset; // nullptr: no bold cut
};

// A font without a bold file has nullptr in the last column, which boldAsset replaces with the
// regular file. The family names are written without blanks, unlike the labels.
constexpr FontRow kFonts[] = {
    {"Nunito (rund)", "Nunito", "assets/fonts/Nunito-Regular.ttf", "assets/fonts/Nunito-Bold.ttf"},
    {"Comic Neue (Comic)", "ComicNeue", "assets/fonts/ComicNeue-Regular.ttf",
     "assets/fonts/ComicNeue-Bold.ttf"},
    {"Patrick Hand (handgeschrieben)", "PatrickHand", "assets/fonts/PatrickHand-Regular.ttf", nullptr},
    {"Andika (klar & gut lesbar)", "Andika", "assets/fonts/Andika-Regular.ttf", nullptr},
    {"Short Stack (rund & kindlich)", "ShortStack", "assets/fonts/ShortStack-Regular.ttf", nullptr},
    {"Indie Flower (locker)", "IndieFlower", "assets/fonts/IndieFlower-Regular.ttf", nullptr},
    {"Gochi Hand (verspielt)", "GochiHand", "assets/fonts/GochiHand-Regular.ttf", nullptr},
    {"Architects Daughter (Skizze)", "ArchitectsDaughter",
     "assets/fonts/ArchitectsDaughter-Regular.ttf", nullptr},
    {"PT Serif (Serifen, klassisch)", "PTSerif", "assets/fonts/PTSerif-Regular.ttf",
     "assets/fonts/PTSerif-Bold.ttf"},
    {"Special Elite (Schreibmaschine)", "SpecialElite", "assets/fonts/SpecialElite-Regular.ttf", nullptr},
    {"Courier Prime (Schreibmaschine)", "CourierPrime", "assets/fonts/CourierPrime-Regular.ttf",
     "assets/fonts/CourierPrime-Bold.ttf"},
    {"Cutive Mono (Schreibmaschine, schmal)", "CutiveMono", "assets/fonts/CutiveMono-Regular.ttf",
     nullptr},
};

// -1 marks "no preset" in the integer columns.
struct BookFormatRow {
    const char* label;
    const char* ageRange;
    const char* icon;
    const char* description;
    int maxPages;
    int minWords;
    int maxWords;
    int minWordsPerScene;
    int maxWordsPerScene;
    // Uses nullopt instead of -1 for "no preset", so imageAspect can return it unchanged.
    std::optional<ImageAspect> imageAspect;
    const char* audienceHint;
};

// The five numbers of a row are maxPages, minWords, maxWords, minWordsPerScene and
// maxWordsPerScene, in that order. "Bilderbuch" thus allows 32 pages, 200 to 1200 words in the
// book and 20 to 60 in a scene. The initialisers are positional, so swapped numbers would still
// compile.
const BookFormatRow kBookFormats[] = {
    {"Pappbuch", "0–3 Jahre", "child_care",
     "Sehr wenige, dicke Seiten mit ganz kurzem Text — oft sogar wortlos.", 16, 0, 120, 2, 20,
     ImageAspect::square,
     "für Kleinkinder von 0 bis 3 Jahren: höchstens ein sehr kurzer, einfacher Satz pro Seite, "
     "vertraute Wörter, viel Bild, klare Handlung."},
    {"Bilderbuch", "3–6 Jahre", "auto_stories", "Bildstarke Seiten mit kurzem Text zum Vorlesen.", 32,
     200, 1200, 20, 60, ImageAspect::landscape,
     "für Kindergartenkinder von 3 bis 6 Jahren: kurze, gut vorlesbare Absätze, anschauliche "
     "Sprache, bildstarke Szenen."},
    {"Erstlesebuch", "6–8 Jahre", "menu_book", "Mehr Text, größere Schrift, einzelne Illustrationen.",
     64, 1000, 5000, 40, 120, ImageAspect::portrait,
     "für Erstleserinnen und Erstleser von 6 bis 8 Jahren: kurze Sätze, einfacher Satzbau, klare "
     "Kapitel, unterstützende Illustrationen."},
    {"Kapitelbuch", "8–12 Jahre", "library_books",
     "Längere Geschichte in Kapiteln mit wenigen Illustrationen.", 128, 5000, 15000, 80, 250,
     ImageAspect::portrait,
     "für Kinder von 8 bis 12 Jahren: längere Kapitel, reichere Sprache und Handlung, sparsam "
     "eingesetzte Illustrationen."},
    {"Frei / Eigenes", "—", "tune", "Keine Vorgaben — Seiten, Wörter und Bildformat frei wählen.", -1,
     -1, -1, -1, -1, std::nullopt, ""},
};

// The enum order runs across each line and then down: the fourth label belongs to the fourth
// value, imageRightTextLeft.
const char* const kSceneLayoutLabels[] = {
    "Bild oben, Text unten",      "Text oben, Bild unten",      "Bild links, Text rechts",
    "Text links, Bild rechts",    "Text um Bild (Bild links)",  "Text um Bild (Bild rechts)",
    "Text im Bild",               "Nur Bild",                   "Nur Text",
};

const char* const kScenePageModeLabels[] = {
    "Text und Bild auf einer Seite",
    "Erst Text, dann Bild (zwei Seiten)",
    "Erst Bild, dann Text (zwei Seiten)",
};

struct PageTypeRow {
    const char* label;
    const char* icon;
};

// Two entries share a line, again read across before down.
constexpr PageTypeRow kPageTypes[] = {
    {"Normale Seite", "description"}, {"Auftaktseite", "flag"},
    {"Widmung", "favorite"},          {"Kapiteltrenner", "bookmark"},
    {"Zwischenseite", "pause"},       {"Schlussseite", "sports_score"},
    {"Verlagsprogramm", "storefront"}, {"Impressum", "info"},
    {"Autorenvita", "person"},
};

const char* const kTextAlignLabels[] = {"Linksbündig", "Zentriert", "Rechtsbündig", "Blocksatz"};
const char* const kCoverTitlePositionLabels[] = {"Oben", "Mittig", "Unten"};
const char* const kBackCoverLayoutLabels[] = {"Text oben, Bild unten", "Bild oben, Text unten",
                                              "Nur Text", "Nur Bild"};

/// One decimal with a decimal comma, ",0" dropped.
QString oneDecimalComma(double value)
{
    // QString::number writes a decimal point whatever the locale, so the ".0" test must come
    // before the point is replaced by a comma. 29.7 gives "29,7" and 21 gives "21".
    QString s = QString::number(value, 'f', 1);
    if (s.endsWith(QLatin1String(".0")))
        s.chop(2);
    // A small negative value such as -0.04 rounds to "-0.0" and is "-0" after the chop; this drops
    // the sign.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

QString label(PdfFormat format) { return text(row(kPdfFormats, format).label); }

std::optional<QString> luluSizeCode(PdfFormat format) { return optionalText(row(kPdfFormats, format).luluSizeCode); }

PageSizeMm sizeMm(PdfFormat format, std::optional<qint64> customWidthMm, std::optional<qint64> customHeightMm)
{
    // Each side falls back on its own: a custom width of 180 without a height gives 180 × 200 mm.
    // For the other formats the custom arguments are ignored.
    if (format == PdfFormat::custom)
        return {static_cast<double>(customWidthMm.value_or(200)), static_cast<double>(customHeightMm.value_or(200))};
    const auto& r = row(kPdfFormats, format);
    return {r.widthMm, r.heightMm};
}

QString sizeLabelCm(PdfFormat format, std::optional<qint64> customWidthMm, std::optional<qint64> customHeightMm)
{
    if (format == PdfFormat::custom)
        return {};
    const PageSizeMm size = sizeMm(format, customWidthMm, customHeightMm);
    // Millimetres divided by ten give centimetres, so A4 portrait, 210 by 297, becomes "21 × 29,7
    // cm".
    return oneDecimalComma(size.width / 10) + QStringLiteral(" × ") + oneDecimalComma(size.height / 10)
        + QStringLiteral(" cm");
}

bool isLuluReady(PdfFormat format) { return row(kPdfFormats, format).luluSizeCode != nullptr; }

QString label(BookLanguage language) { return text(row(kLanguageLabels, language)); }

QString label(ImageResolution resolution)
{
    const auto& r = row(kResolutions, resolution);
    return text(r.shortPart) + QStringLiteral(" (") + text(r.bracketPart) + QLatin1Char(')');
}

QString shortLabel(ImageResolution resolution)
{
    const QString full = label(resolution);
    const qsizetype cut = full.indexOf(QLatin1String(" ("));
    // The whole label is the fallback if the separator is not found.
    return cut < 0 ? full : full.left(cut);
}

QString apiQuality(ImageResolution resolution) { return text(row(kResolutions, resolution).apiQuality); }

double usdPerImage(ImageResolution resolution) { return row(kResolutions, resolution).usdPerImage; }

QString label(ImageAspect aspect) { return text(row(kAspects, aspect).label); }

QString imageSizeString(ImageAspect aspect, ImageResolution resolution)
{
    const auto& r = row(kAspects, aspect);
    // Draft and standard request the same pixels and differ only in apiQuality and price. For
    // portrait both give "1024x1536", while high gives "2352x3520".
    return text(resolution == ImageResolution::high ? r.highSize : r.standardSize);
}

QString label(ColorMode mode) { return text(row(kColorModes, mode).label); }

QString promptPhrase(ColorMode mode) { return text(row(kColorModes, mode).promptPhrase); }

QString label(BookFont font) { return text(row(kFonts, font).label); }

QString family(BookFont font) { return text(row(kFonts, font).family); }

QString regularAsset(BookFont font) { return text(row(kFonts, font).regularAsset); }

QString boldAsset(BookFont font)
{
    const auto& r = row(kFonts, font);
    return text(r.boldAsset ? r.boldAsset : r.regularAsset);
}

BookFormat bookFormatFromIndex(std::optional<qint64> index)
{
    return index ? enumFromIndex<BookFormat>(*index) : BookFormat::frei;
}

// The stored number is the position in the value list, from 0 for pappbuch to 4 for frei.
// Reordering the list or inserting a value before the end would change the meaning of books
// already saved.
qint64 bookFormatIndex(std::optional<BookFormat> format) { return enumIndex(format.value_or(BookFormat::frei)); }

QString label(BookFormat format) { return text(row(kBookFormats, format).label); }
QString ageRange(BookFormat format) { return text(row(kBookFormats, format).ageRange); }
QString icon(BookFormat format) { return text(row(kBookFormats, format).icon); }
QString description(BookFormat format) { return text(row(kBookFormats, format).description); }
std::optional<int> maxPages(BookFormat format) { return optionalInt(row(kBookFormats, format).maxPages); }
std::optional<int> minWords(BookFormat format) { return optionalInt(row(kBookFormats, format).minWords); }
std::optional<int> maxWords(BookFormat format) { return optionalInt(row(kBookFormats, format).maxWords); }
std::optional<int> minWordsPerScene(BookFormat format)
{
    return optionalInt(row(kBookFormats, format).minWordsPerScene);
}
std::optional<int> maxWordsPerScene(BookFormat format)
{
    return optionalInt(row(kBookFormats, format).maxWordsPerScene);
}
std::optional<ImageAspect> imageAspect(BookFormat format) { return row(kBookFormats, format).imageAspect; }
QString audienceHint(BookFormat format) { return text(row(kBookFormats, format).audienceHint); }
bool hasPresets(BookFormat format) { return format != BookFormat::frei; }

// Works on its own copy of the fields and returns it. A preset overwrites whatever the field held
// before, and a missing one leaves the field as it was. For bilderbuch the result has 32 pages,
// 200 to 1200 words and landscape. The words per scene are not among these fields and have to be
// read through their own getters.
BookFormatPresetFields applyPresets(BookFormat format, BookFormatPresetFields fields)
{
    if (const auto v = maxPages(format))
        fields.maxPages = v;
    // The test asks whether a preset exists, not whether it is nonzero, so pappbuch does set
    // minWords to 0.
    if (const auto v = minWords(format))
        fields.minWords = v;
    if (const auto v = maxWords(format))
        fields.maxWords = v;
    if (const auto v = imageAspect(format))
        fields.imageAspect = *v;
    return fields;
}

QString label(SceneLayout layout) { return text(row(kSceneLayoutLabels, layout)); }
QString label(ScenePageMode mode) { return text(row(kScenePageModeLabels, mode)); }
QString label(ScenePageType type) { return text(row(kPageTypes, type).label); }
QString icon(ScenePageType type) { return text(row(kPageTypes, type).icon); }
QString label(SceneTextAlign align) { return text(row(kTextAlignLabels, align)); }
QString label(CoverTitlePosition position) { return text(row(kCoverTitlePositionLabels, position)); }
QString label(BackCoverLayout layout) { return text(row(kBackCoverLayoutLabels, layout)); }

QString apiSizeString(int width, int height, int longEdge)
{
    if (width <= 0 || height <= 0)
        return QStringLiteral("1024x1024");
    // Equal sides count as not upright; both edges then come out the same, so the order makes no
    // difference.
    const bool upright = width < height;
    const double across = upright ? width : height;
    const double along = upright ? height : width;
    // Scales the short side to the long edge and rounds to the nearest multiple of 16. For 210 ×
    // 297 and 1536 that is about 1086, or 67.9 steps, rounded to 68, so 1088 and "1088x1536". The
    // arithmetic is in double, which avoids integer division and overflow of the product.
    int shortEdge = static_cast<int>(std::round(static_cast<double>(longEdge) * across / along / 16.0)) * 16;
    // With a long edge below 256 the lower bound wins.
    shortEdge = std::max(256, std::min(shortEdge, longEdge));
    return upright ? QStringLiteral("%1x%2").arg(shortEdge).arg(longEdge)
                   : QStringLiteral("%1x%2").arg(longEdge).arg(shortEdge);
}

QString formatMm(double value)
{
    // Infinity equals its own floor, so the isfinite test keeps it away from the integer cast,
    // which is undefined for it. NaN already fails the comparison.
    if (value == std::floor(value) && std::isfinite(value))
        return QString::number(static_cast<qint64>(value));
    // Unlike oneDecimalComma, this keeps a zero that comes from rounding: 2.96 is not whole and
    // gives "3,0".
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}
