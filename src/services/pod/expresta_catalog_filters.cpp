/*
 * Decides from an entry's text and measurements whether a catalogue size or paper can go into a
 * picture book. The checks start from nameOf(), whose lower-case text lets plain substring tests
 * work. Papers then pass word lists and a weight range read through paperGrams(), while sizes need
 * a fitting name as well as numeric width and height. The only thing kept between calls is the
 * compiled regular expressions.
 */
#include "services/pod/expresta_catalog_filters.h"

#include "models/pod_json.h"

#include <QRegularExpression>
#include <initializer_list>

namespace {

// Matches inside longer words too: "wand" also hits "leinwand". The test is case-sensitive, so the
// words must be lower case like the names from nameOf().
bool filterNameHasAny(const QString& name, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (name.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

/// Words of papers that are no picture-book paper: films, crafts, posters,
/// office forms, postcards, calendars, boxes, stickers.
bool filterExcludedPaper(const QString& name)
{
    return filterNameHasAny(name, {"folie", "vinyl", "haft", "plastik", "transparent", "kraft", "textil", "farbkern",
                                   "gold", "perlmutt", "poster", "durchschreib", "kanzlei", "creme", "wine", "banner",
                                   "stempel", "wand", "boden", "film", "postkarte", "kalender", "schachtel",
                                   "aufkleber", "portrait-leinen"});
}

double filterMillimetres(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    // A missing or non-numeric measure becomes 0, which then fails the 140 mm lower limit.
    return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool filterGramsWithin(const QString& name, int low, int high)
{
    const std::optional<int> grams = exprestacatalog::paperGrams(name);
    return grams && *grams >= low && *grams <= high;
}

} // namespace

namespace exprestacatalog {

QString nameOf(const Json& entry)
{
    if (!entry.is_object())
        return {};
    // The first key that is present and not null decides, even if its text is empty; later keys
    // are then not tried.
    for (const char* key : {"name", "title", "description"}) {
        const auto it = entry.find(key);
        if (it == entry.end() || it->is_null())
            continue;
        const QString text = podjson::textOf(*it);
        return text.toLower();
    }
    return {};
}

bool isPictureBookSize(const Json& size, bool known)
{
    const QString name = nameOf(size);
    if (known) {
        if (filterNameHasAny(name, {"kreis", "dreieck", "falz", "gefalzt", "mappe", "umschlag", "fenster", "din lang",
                                    "dl ", "din c"}))
            return false;
    } else {
        // Needs the × sign itself: "210 × 210 mm" matches, "210 x 210 mm" does not.
        static const QRegularExpression withSize(QStringLiteral(R"(\d+\s*×\s*\d+\s*mm)"));
        if (!withSize.match(name).hasMatch())
            return false;
    }
    if (!size.is_object())
        return false;
    const double width = filterMillimetres(size, "width");
    const double height = filterMillimetres(size, "height");
    // Both limits are inclusive: 148 × 210 passes, 105 × 148 fails on its width.
    return width >= 140 && width <= 300 && height >= 140 && height <= 300;
}

std::optional<int> paperGrams(const QString& name)
{
    static const QRegularExpression weight(QStringLiteral(R"((\d{2,3})\s*g\s*/\s*m)"));
    const QRegularExpressionMatch m = weight.match(name.toLower());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

bool isPictureBookCoverPaper(const Json& paper)
{
    const QString name = nameOf(paper);
    const bool laminated = name.contains(QLatin1String("folienkaschiert"));
    // "folienkaschiert" contains the excluded word "folie", so laminated card must bypass this
    // list or it would be thrown out here.
    if (!laminated && (filterExcludedPaper(name) || name.contains(QLatin1String("leinen"))))
        return false;
    if (laminated && filterNameHasAny(name, {"postkarte", "kalender", "schachtel"}))
        return false;
    // A name without a readable weight is rejected as well.
    if (!filterGramsWithin(name, 200, 400))
        return false;
    return laminated || filterNameHasAny(name, {"matt", "glänz", "glanz", "foto", "karton weiß", "karton weiss"});
}

bool isPictureBookContentPaper(const Json& paper)
{
    const QString name = nameOf(paper);
    if (name.contains(QLatin1String("folienkaschiert")) || name.contains(QLatin1String("karton")) ||
        filterExcludedPaper(name) || name.contains(QLatin1String("leinen")))
        return false;
    if (!filterGramsWithin(name, 100, 200))
        return false;
    return filterNameHasAny(name,
                            {"matt", "glänz", "glanz", "foto", "ungestrichen", "naturpapier", "recycling", "buchpapier"});
}

} // namespace exprestacatalog
