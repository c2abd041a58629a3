/*
 * Turns the cover and back-cover fields of a book into JSON snapshots, and lists of named
 * templates into stored text and back. The save and remove templates in the header read the whole
 * list through parseAll, change it and write it back through serialiseAll. An element that
 * fromJson rejects is therefore gone from the store after the next write. Applying a snapshot goes
 * through the SeriesTemplateRead functions, which supply a fallback value by value.
 */
#include "models/series_template.h"
#include "records/tables.h"
#include "models/json_read.h"

#include <algorithm>

namespace {

std::string s(const QString& text) { return text.toStdString(); }

// Folds a visibility flag into the cell number, so the snapshot needs no separate key for it: cell
// 4 with the flag off is stored as -1, with the flag on as 4.
qint64 shownCell(bool shown, qint64 cell) { return shown ? cell : -1; }

} // namespace

std::optional<SeriesTemplate> SeriesTemplate::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto name = value.find("name");
    const auto cover = value.find("cover");
    const auto back = value.find("back");
    // The types are checked before the values are taken, because get<std::string>() throws on a
    // value that is not a string. The contents of cover and back are not looked at here; missing
    // or odd keys inside them are left to the fallbacks of the readers.
    if (name == value.end() || !name->is_string() || cover == value.end() || !cover->is_object()
        || back == value.end() || !back->is_object())
        return std::nullopt;
    return SeriesTemplate{QString::fromStdString(name->get<std::string>()), *cover, *back};
}

Json SeriesTemplate::toJson() const { return Json{{"name", s(name)}, {"cover", cover}, {"back", back}}; }

Json SeriesTemplate::coverOf(const Project& b)
{
    // The keys are the stored format: after a rename, templates saved earlier would no longer be
    // found under the new key. Subtitle and ISBN have no flag folded in, so their cells are stored
    // as they are.
    return Json{
        {"template", s(b.coverTemplate)},
        {"lettering", s(b.coverLettering)},
        {"titleCell", shownCell(b.coverShowTitle, b.coverTitleCell)},
        {"subtitleCell", b.coverSubtitleCell},
        {"authorCell", shownCell(b.coverShowAuthor, b.coverAuthorCell)},
        {"publisherCell", shownCell(b.coverShowPublisher, b.coverPublisherCell)},
        {"isbnCell", b.coverIsbnCell},
        {"titleAlign", s(b.coverTitleAlign)},
        {"textInImage", b.coverTextInImage},
        {"textColor", s(b.coverTextColor)},
        {"textShadow", b.coverTextShadow},
        {"titleFont", s(b.coverTitleFont)},
        {"scrim", b.coverScrim},
        {"color", s(b.coverColor)},
        {"scene", s(b.coverSceneChoices)},
    };
}

Json SeriesTemplate::backOf(const Project& b)
{
    // All cells are copied unchanged, without the -1 rule of coverOf. A book without a logo file
    // stores an empty text, so the snapshot does not tell an absent logo from an empty file name.
    return Json{
        {"template", s(b.backCoverTemplate)},
        {"titleCell", b.backCoverTitleCell},
        {"blurbCell", b.backCoverBlurbCell},
        {"authorCell", b.backCoverAuthorCell},
        {"publisherCell", b.backCoverPublisherCell},
        {"isbnCell", b.backCoverIsbnCell},
        {"urlCell", b.backCoverUrlCell},
        {"barcodeCell", b.backCoverBarcodeCell},
        {"textAlign", s(b.backCoverTextAlign)},
        {"textInImage", b.backCoverTextInImage},
        {"useCover", b.backCoverUseCover},
        {"ageCell", b.backCoverAgeCell},
        {"qrCell", b.backCoverQrCell},
        {"logoCell", b.backCoverLogoCell},
        {"seriesCell", b.backCoverSeriesCell},
        {"quoteCell", b.backCoverQuoteCell},
        {"textColor", s(b.backCoverTextColor)},
        {"textShadow", b.backCoverTextShadow},
        {"textFont", s(b.backCoverTextFont)},
        {"scrim", b.backCoverScrim},
        {"scene", s(b.backCoverSceneChoices)},
        {"qrUrl", s(b.backCoverQrUrl)},
        {"seriesText", s(b.backCoverSeriesText)},
        {"logoFile", s(b.backCoverLogoFile.value_or(QString()))},
        {"lettering", s(b.backCoverLettering)},
    };
}

QList<SeriesTemplate> SeriesTemplate::parseAll(const QString& stored)
{
    QList<SeriesTemplate> out;
    const auto parsed = json::tryParse(stored);
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json& element : *parsed) {
        // One bad element is skipped and the others are kept.
        if (auto t = fromJson(element))
            out << std::move(*t);
    }
    // Save replaces only an exactly equal name, so "Nord" and "nord" can both be in the list. They
    // compare equal here, and the stable sort keeps them in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const SeriesTemplate& a, const SeriesTemplate& b) {
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

QString SeriesTemplate::serialiseAll(const QList<SeriesTemplate>& templates)
{
    // Starting from an explicit array makes an empty list come out as an empty array, not as null,
    // which parseAll would not take for a list.
    Json array = Json::array();
    for (const SeriesTemplate& t : templates)
        array.push_back(t.toJson());
    return json::dump(array);
}

namespace SeriesTemplateRead {

bool flag(const Json& map, const char* key, bool fallback) { return json::boolean(map, key).value_or(fallback); }

QString str(const Json& map, const char* key, const QString& fallback) { return json::stringOr(map, key, fallback); }

qint64 cell(const Json& map, const char* key, qint64 fallback)
{
    return jsonread::lenientInteger(map, key, fallback);
}

double number(const Json& map, const char* key, double fallback) { return json::number(map, key).value_or(fallback); }

} // namespace SeriesTemplateRead
