/*
 * Holds the logic of the product builder that needs no widgets: filtering catalogue entries,
 * matching sizes, finding gaps and converting a Choice to and from its JSON code. A choice
 * normally starts in seedFromCode(), loses unlisted ids in applyCatalogue(), is narrowed to the
 * product's options in applyOptions(), is checked by missing() and ends in composeCode(). Only the
 * two apply functions change a Choice they are given; nothing here keeps state between calls. The
 * last two functions read a finished code back without any catalogue, relying on the names stored
 * in it.
 */
#include "screens/pod_order/expresta_product_builder_model.h"

#include "l10n/app_localizations.h"
#include "services/pod/expresta_catalog_filters.h"
#include "services/pod/pod_formats.h"
#include "models/pod_json.h"

#include <QRegularExpression>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

/// The first present, non-null member of `keys`, as text; empty when none.
QString exprestaFirstText(const Json& entry, std::initializer_list<const char*> keys)
{
    if (!entry.is_object())
        return {};
    for (const char* key : keys) {
        // The first key that is present decides, even when its text is empty: an empty "name" next
        // to a filled "title" gives an empty result.
        if (const Json* v = podjson::member(entry, key))
            return podjson::textOf(*v);
    }
    return {};
}

const Json* exprestaFirstMember(const Json& entry, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (const Json* v = podjson::member(entry, key))
            return v;
    }
    return nullptr;
}

bool exprestaHasValue(const Json& object, const char* key) { return podjson::member(object, key) != nullptr; }

/// "12,5" and "12.5" both read; an unreadable number counts as 0.
double exprestaDecimal(QString text)
{
    bool ok = false;
    const double value = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? value : 0.0;
}

bool exprestaKept(const Json& entry, std::optional<qint64> keep)
{
    return exprestabuild::idOf(entry) == keep;
}

// Null means that the options do not restrict the field. That is the case for products, because
// options belong to an already chosen product.
const QSet<qint64>* exprestaOptionSet(exprestabuild::Field field, const ExprestaProductOptions& options)
{
    switch (field) {
    case exprestabuild::Field::products:
        return nullptr;
    case exprestabuild::Field::contentPapers:
        return &options.papers;
    case exprestabuild::Field::coverPapers:
        return &options.coverPapers;
    case exprestabuild::Field::sizes:
        return &options.sizes;
    case exprestabuild::Field::bindings:
        return &options.bindings;
    }
    return nullptr;
}

// Content and cover papers share one catalogue list; exprestaBaseTest() is what tells them apart.
const QList<Json>& exprestaListOf(exprestabuild::Field field, const exprestabuild::Catalogue& c)
{
    switch (field) {
    case exprestabuild::Field::products:
        return c.products;
    case exprestabuild::Field::contentPapers:
    case exprestabuild::Field::coverPapers:
        return c.papers;
    case exprestabuild::Field::sizes:
        return c.sizes;
    case exprestabuild::Field::bindings:
        break;
    }
    return c.bindings;
}

// The first filter, applied before any product options. Products and bindings are recognised by
// words in their names, papers and sizes by the catalogue filters. The size test also depends on
// whether the options are known.
bool exprestaBaseTest(exprestabuild::Field field, const Json& entry, const ExprestaProductOptions& options)
{
    switch (field) {
    case exprestabuild::Field::products:
    case exprestabuild::Field::bindings:
        return exprestabuild::isBookEntry(entry);
    case exprestabuild::Field::contentPapers:
        return exprestacatalog::isPictureBookContentPaper(entry);
    case exprestabuild::Field::coverPapers:
        return exprestacatalog::isPictureBookCoverPaper(entry);
    case exprestabuild::Field::sizes:
        return exprestacatalog::isPictureBookSize(entry, options.known);
    }
    return false;
}

// Returns a pointer into the list, valid only as long as the list is unchanged. An empty id is
// refused first, because idOf() is also empty for an entry without a readable id and the two would
// compare equal.
const Json* exprestaEntryWithId(const QList<Json>& list, std::optional<qint64> id)
{
    if (!id)
        return nullptr;
    for (const Json& entry : list) {
        if (exprestabuild::idOf(entry) == id)
            return &entry;
    }
    return nullptr;
}

/// The trimmed name of the entry with that id; empty when there is none.
QString exprestaNameIn(const QList<Json>& list, std::optional<qint64> id, bool trimmed = true)
{
    const Json* entry = exprestaEntryWithId(list, id);
    if (!entry)
        return {};
    const QString name = exprestabuild::nameOf(*entry);
    return trimmed ? name.trimmed() : name;
}

} // namespace

namespace exprestabuild {

// Accepts exactly two ASCII letters, as the result becomes part of a request path: " AT " gives
// "at", while "Austria" or an empty text falls back to "de".
QString courierCountry(const QString& country)
{
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
    const QString trimmed = country.trimmed();
    return twoLetters.match(trimmed).hasMatch() ? trimmed.toLower() : QStringLiteral("de");
}

QString couriersPath(const QString& country)
{
    return QStringLiteral("/data/deliveries-by-courier/") + courierCountry(country);
}

// Reads "id" only when it is a JSON number; an id written as text is left to asId().
std::optional<qint64> idOf(const Json& entry)
{
    const Json* id = entry.is_object() ? podjson::member(entry, "id") : nullptr;
    if (!id || !id->is_number())
        return std::nullopt;
    // Integers are taken directly, since a detour through double would round large ids.
    if (id->is_number_integer())
        return id->get<qint64>();
    const double value = id->get<double>();
    // Up to this bound, just below 2 to the power of 53, a double holds whole numbers exactly, and
    // the cast stays within the range of qint64. A fraction is cut off, so 12.7 becomes 12.
    if (!std::isfinite(value) || std::abs(value) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(value);
}

// Reads a reference to a product in any of three forms: a number, an object with an "id", or text.
// " 42 " gives 42, while "42a" gives nothing. Numbers are wrapped in an object so that idOf()
// applies the same limits to them.
std::optional<qint64> asId(const Json& reference)
{
    if (reference.is_number())
        return idOf(Json{{"id", reference}});
    if (reference.is_object())
        return idOf(reference);
    if (reference.is_string()) {
        bool ok = false;
        const qint64 value = QString::fromStdString(reference.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

QString displayName(const Json& entry) { return exprestaFirstText(entry, {"name", "title", "description"}); }

QString nameOf(const Json& entry) { return exprestaFirstText(entry, {"name", "title"}); }

bool listed(const QList<Json>& list, std::optional<qint64> id) { return exprestaEntryWithId(list, id) != nullptr; }

// Looks for one of the binding words anywhere in the lower-cased name, so "Softcover A4" counts
// and "Poster" does not. The description is consulted only when the entry has neither name nor
// title. New words must be added in lower case.
bool isBookEntry(const Json& entry)
{
    static const char* const words[] = {"softcover",   "soft cover",  "paperback",   "perfect",    "klebebindung",
                                        "klebegebunden", "broschur",  "broschür",    "hardcover",  "hard cover",
                                        "hardback",    "saddle",      "stitch",      "staple",     "rückendraht",
                                        "rückstich",   "heftung",     "geheftet"};
    const QString name = displayName(entry).toLower();
    for (const char* word : words) {
        // The words contain umlauts, so they are decoded as UTF-8 rather than Latin-1.
        if (name.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// An entry that names no product is taken to suit all of them, as is any entry while no product is
// chosen. For product 5, a "product_id" of 5 matches, and so does a "product_ids" list of 3 and
// "5", because asId() also reads text; a "product_id" of 3 alone does not.
bool entryMatchesProduct(const Json& entry, std::optional<qint64> product)
{
    if (!product || !entry.is_object())
        return true;
    const Json* single = exprestaFirstMember(entry, {"product_type_id", "product_id", "product"});
    const Json* many = exprestaFirstMember(entry, {"product_type_ids", "product_ids", "products", "compatible_products"});
    if (!single && !many)
        return true;
    if (single && asId(*single) == product)
        return true;
    if (many && many->is_array()) {
        for (const Json& reference : *many) {
            if (asId(reference) == product)
                return true;
        }
    }
    return false;
}

// Filters one catalogue list for one field while keeping its order. The entry to keep skips all
// tests, so the current selection stays visible. With known options 3 and 8, listed entries 3 and
// 5, and 5 to be kept, the result is 3 and 5.
QList<Json> entriesFor(Field field, const Catalogue& catalogue, std::optional<qint64> keep,
                       const ExprestaProductOptions& options, std::optional<qint64> product)
{
    const QList<Json>& list = exprestaListOf(field, catalogue);
    const QSet<qint64>* allowed = exprestaOptionSet(field, options);
    QList<Json> out;
    for (const Json& entry : list) {
        if (exprestaKept(entry, keep)) {
            out << entry;
            continue;
        }
        if (!exprestaBaseTest(field, entry, options))
            continue;
        if (allowed) {
            // Known options decide alone. Only without them are the product references inside the
            // entry consulted.
            if (options.known) {
                const std::optional<qint64> id = idOf(entry);
                if (!id || !allowed->contains(*id))
                    continue;
            } else if (!entryMatchesProduct(entry, product)) {
                continue;
            }
        }
        out << entry;
    }
    // If the filters leave nothing, the whole list is returned, so that the user still has
    // something to pick from.
    return out.isEmpty() ? list : out;
}

// Numeric width and height are preferred, but only when both are above zero. Otherwise the size is
// read from the name, which may also yield nothing.
std::optional<PageSizeMm> sizeOfEntry(const Json& entry)
{
    if (entry.is_object()) {
        const Json* w = podjson::member(entry, "width");
        const Json* h = podjson::member(entry, "height");
        if (w && h && w->is_number() && h->is_number() && w->get<double>() > 0 && h->get<double>() > 0)
            return PageSizeMm{w->get<double>(), h->get<double>()};
    }
    return podformats::sizeFromLabel(nameOf(entry));
}

// Finds the catalogue size closest to the page, ignoring orientation by comparing long side with
// long side and short with short. With exactOnly set, only a real fit is returned and the nearest
// candidate is discarded.
std::optional<qint64> bestSizeFor(const QList<Json>& sizes, PageSizeMm page, bool exactOnly)
{
    const double bookLong = std::max(page.width, page.height);
    const double bookShort = std::min(page.width, page.height);
    std::optional<qint64> best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Json& entry : sizes) {
        const std::optional<qint64> id = idOf(entry);
        const std::optional<PageSizeMm> size = id ? sizeOfEntry(entry) : std::nullopt;
        if (!id || !size)
            continue;
        // A fit ends the search at once, whatever scores came before, so the first fitting entry
        // in list order wins.
        if (podformats::sizeFitsEitherWay(*size, page.width, page.height))
            return id;
        const double entryLong = std::max(size->width, size->height);
        const double entryShort = std::min(size->width, size->height);
        // A lower score is better, and the shape weighs more than the dimensions. For a 297 x 210
        // page, a 200 x 200 entry scores 3 * 0.414 + 107 / 507, about 1.45, while 148 x 210 scores
        // 3 * 0.005 + 149 / 507, about 0.31, and wins although it is further off in size.
        const double score = 3 * std::abs(entryLong / entryShort - bookLong / bookShort)
            + (std::abs(entryLong - bookLong) + std::abs(entryShort - bookShort)) / (bookLong + bookShort);
        // The strict comparison keeps the earlier entry when two score the same.
        if (score < bestScore) {
            bestScore = score;
            best = id;
        }
    }
    return exactOnly ? std::nullopt : best;
}

bool isLandscapeBook(PageSizeMm page) { return page.width > podformats::kOrientationThreshold * page.height; }

// Has the shape of a catalogue entry, so the box filling code can treat it like one. It is
// recognised by kBookSizeId alone, which therefore must not equal a real catalogue id.
Json bookSizeEntry(const AppLocalizations& t, PageSizeMm page)
{
    return Json{{"id", kBookSizeId},
                {"name", t.exprestaSizeBook(podformats::sizeLabelCm(page.width, page.height)).toStdString()}};
}

QString label(const AppLocalizations& t, const Json& entry)
{
    const std::optional<qint64> id = idOf(entry);
    // The name of the book size entry is already a complete text, so its artificial id is not
    // shown.
    if (id == kBookSizeId)
        return nameOf(entry);
    const QString name = displayName(entry);
    if (!name.trimmed().isEmpty())
        return t.exprestaEntryNamed(name, id.value_or(0));
    return t.exprestaEntryId(id ? QString::number(*id) : QString());
}

// For a landscape book the sizes are labelled with the longer side first; only the text changes,
// not the entry. Portrait and square books get the plain label.
QString sizeLabel(const AppLocalizations& t, const Json& entry, PageSizeMm page)
{
    if (!isLandscapeBook(page))
        return label(t, entry);
    const std::optional<qint64> id = idOf(entry);
    if (id == kBookSizeId)
        return t.exprestaSizeBookLandscape(label(t, entry));
    const std::optional<PageSizeMm> size = sizeOfEntry(entry);
    // With sides less than 1 mm apart the entry is practically square, and turning it would mean
    // nothing.
    if (!size || std::abs(size->width - size->height) < 1.0)
        return label(t, entry);
    static const QRegularExpression named(QStringLiteral(
        "^(.*?)\\s*[–-]\\s*(\\d+(?:[.,]\\d+)?)\\s*[x×]\\s*(\\d+(?:[.,]\\d+)?)\\s*mm\\s*$"));
    const QString name = nameOf(entry).trimmed();
    // Handles names of the form "A4 – 210 × 297 mm": the parts are "A4", 210 and 297, and the
    // numbers are swapped to 297 and 210. They stay text, so their spelling in the catalogue is
    // preserved.
    if (const auto m = named.match(name); m.hasMatch()) {
        QString first = m.captured(2);
        QString second = m.captured(3);
        if (exprestaDecimal(second) > exprestaDecimal(first))
            std::swap(first, second);
        return t.exprestaSizeLandscapeNamed(m.captured(1), first, second, id.value_or(0));
    }
    static const QRegularExpression sizePart(QStringLiteral("\\s*\\d+\\s*[x×]\\s*\\d+\\s*mm"));
    // For other names the size part is cut out and the turned size is added anew: "148x210 mm
    // Blanko" leaves "Blanko". If nothing remains, the full name is used.
    QString rest = QString(name).remove(sizePart).trimmed();
    if (rest.isEmpty())
        rest = name;
    const double longer = std::max(size->width, size->height);
    const double shorter = std::min(size->width, size->height);
    return t.exprestaSizeLandscapeOther(rest, podformats::sizeLabelCm(longer, shorter), id.value_or(0));
}

// Compares the chosen size with the page. There is no hint while no size is chosen, when the
// chosen one is not in the catalogue, or when its dimensions cannot be read.
std::optional<SizeFitHint> sizeFitHint(const AppLocalizations& t, const Catalogue& catalogue, const Choice& choice,
                                       PageSizeMm page)
{
    std::optional<PageSizeMm> size;
    if (choice.useBookSize) {
        size = page;
    } else {
        const Json* entry = exprestaEntryWithId(catalogue.sizes, choice.size);
        if (!entry)
            return std::nullopt;
        size = sizeOfEntry(*entry);
    }
    if (!size)
        return std::nullopt;
    const QString bookSize = podformats::sizeLabelCm(page.width, page.height);
    if (podformats::sizeFitsEitherWay(*size, page.width, page.height))
        return SizeFitHint{true, t.exprestaSizeFits(bookSize)};
    // An upright entry is shown turned for a landscape book, so both sizes in the message read the
    // same way round: for a 297 x 210 book, 148 x 210 appears as 210 x 148.
    const bool turn = isLandscapeBook(page) && size->height > size->width;
    const QString shown = turn ? podformats::sizeLabelCm(size->height, size->width)
                               : podformats::sizeLabelCm(size->width, size->height);
    return SizeFitHint{false, t.exprestaSizeMismatch(shown, bookSize)};
}

// The single rule for when a cover paper is required. The dialog, missing() and applyOptions() all
// ask here, which keeps error marks, the apply check and the automatic choice consistent.
bool needsCover(const Choice& choice, const ExprestaProductOptions& options)
{
    return choice.binding.has_value() || (options.known && !options.coverPapers.isEmpty());
}

// Reports just the first gap, in a fixed order, and nothing when the choice is complete.
// composeCode() expects this check to have passed.
std::optional<QString> missing(const AppLocalizations& t, const Choice& choice, const ExprestaProductOptions& options)
{
    if (!choice.product)
        return t.exprestaMissingProduct();
    if (!choice.contentPaper)
        return t.exprestaMissingContentPaper();
    if (!choice.size && !choice.useBookSize)
        return t.exprestaMissingSize();
    if (!choice.coverPaper && needsCover(choice, options))
        return t.exprestaMissingCoverPaper();
    return std::nullopt;
}

// Reads only ids and settings; names in the code are ignored because composeCode() looks them up
// again. Text that is not a JSON object gives the default choice.
Choice seedFromCode(const QString& code)
{
    Choice choice;
    const std::optional<Json> object = json::tryParseObject(code.trimmed());
    if (!object)
        return choice;
    const Json& o = *object;
    // The order of reading decides what survives a value of the wrong type. If "size_id" is the
    // odd one, product and both papers are kept, while the size and everything after it stay at
    // their defaults.
    try {
        choice.product = podjson::optionalInteger(o, "product_type_id");
        choice.contentPaper = podjson::optionalInteger(o, "content_paper_id");
        choice.coverPaper = podjson::optionalInteger(o, "cover_paper_id");
        choice.size = podjson::optionalInteger(o, "size_id");
        const Json* custom = podjson::member(o, "custom_size");
        // Only a literal true counts. It then overrides a "size_id" in the same code, since the
        // two exclude each other.
        choice.useBookSize = custom && custom->is_boolean() && custom->get<bool>();
        if (choice.useBookSize)
            choice.size.reset();
        choice.speed = podjson::optionalText(o, "production_speed").value_or(QStringLiteral("relax"));
        choice.binding = podjson::optionalInteger(o, "binding_id");
        choice.bindingEdge = podjson::optionalText(o, "binding_placement").value_or(QStringLiteral("left"));
        choice.colourMode = podjson::optionalText(o, "separation_mode").value_or(QStringLiteral("CMYK"));
        choice.sides = static_cast<int>(podjson::optionalInteger(o, "sides").value_or(2));
        if (const Json* courier = podjson::member(o, "courier"); courier && courier->is_string())
            choice.courier = QString::fromStdString(courier->get<std::string>());
    } catch (const podjson::WrongType&) {
        // What was read before the odd value stays.
    }
    return choice;
}

// Clears each id that the catalogue does not list, then tries to preselect a size. The product
// must be settled before that, because it takes part in filtering the sizes.
void applyCatalogue(Choice& choice, const Catalogue& catalogue, PageSizeMm page)
{
    if (!listed(catalogue.products, choice.product))
        choice.product.reset();
    if (!listed(catalogue.papers, choice.contentPaper))
        choice.contentPaper.reset();
    if (!listed(catalogue.papers, choice.coverPaper))
        choice.coverPaper.reset();
    if (!listed(catalogue.sizes, choice.size))
        choice.size.reset();
    if (!listed(catalogue.bindings, choice.binding))
        choice.binding.reset();
    if (!choice.size && !choice.useBookSize) {
        const QList<Json> sizes = entriesFor(Field::sizes, catalogue, std::nullopt, ExprestaProductOptions::empty(),
                                             choice.product);
        // Only an exact fit is taken here, as the product's options are not applied yet; the
        // nearest size is left to applyOptions().
        choice.size = bestSizeFor(sizes, page, true);
    }
}

// First drops what the product does not allow, then fills gaps that have an obvious answer.
// Unknown options leave the choice untouched.
void applyOptions(Choice& choice, const Catalogue& catalogue, const ExprestaProductOptions& options, PageSizeMm page)
{
    if (!options.known)
        return;
    if (choice.contentPaper && !options.papers.contains(*choice.contentPaper))
        choice.contentPaper.reset();
    if (choice.coverPaper && !options.coverPapers.contains(*choice.coverPaper))
        choice.coverPaper.reset();
    if (choice.size && !options.sizes.contains(*choice.size))
        choice.size.reset();
    if (choice.binding && !options.bindings.contains(*choice.binding))
        choice.binding.reset();
    // The binding is settled before the cover paper, because needsCover() depends on it. A value
    // is filled in only if a single candidate remains; with several, the user decides.
    if (!choice.binding) {
        const QList<Json> bindings = entriesFor(Field::bindings, catalogue, std::nullopt, options, choice.product);
        if (bindings.size() == 1)
            choice.binding = idOf(bindings.first());
    }
    if (!choice.coverPaper && needsCover(choice, options)) {
        const QList<Json> covers = entriesFor(Field::coverPapers, catalogue, std::nullopt, options, choice.product);
        if (covers.size() == 1)
            choice.coverPaper = idOf(covers.first());
    }
    if (!choice.size && !choice.useBookSize) {
        const QList<Json> sizes = entriesFor(Field::sizes, catalogue, std::nullopt, options, choice.product);
        // Unlike in applyCatalogue(), the nearest size is accepted when none fits exactly, so
        // sizeFitHint() may then report a mismatch.
        choice.size = bestSizeFor(sizes, page, false);
    }
}

// The order of the keys decides what is stored in the code, and it differs from that of
// courierLabel(): an entry with code "abc" and name "Abc" is stored as "abc" and shown as "Abc".
QString courierValue(const Json& courier) { return exprestaFirstText(courier, {"courier", "code", "slug", "id", "name"}); }

QString courierLabel(const AppLocalizations& t, const Json& courier)
{
    const QString text = exprestaFirstText(courier, {"name", "title", "code"});
    if (!text.isEmpty() || (courier.is_object() && exprestaFirstMember(courier, {"name", "title", "code"})))
        return text;
    const Json* id = courier.is_object() ? podjson::member(courier, "id") : nullptr;
    return t.exprestaEntryId(id ? podjson::textOf(*id) : QString());
}

// Writes names next to the ids, so that describeExprestaCode() can explain the code without a
// catalogue. The zeros for product and content paper are mere fallbacks, as missing() reports both
// gaps beforehand.
QString composeCode(const Catalogue& catalogue, const Choice& choice, PageSizeMm page)
{
    Json code = Json::object();
    code["product_type_id"] = choice.product.value_or(0);
    code["product_name"] = exprestaNameIn(catalogue.products, choice.product).toStdString();
    code["content_paper_name"] = exprestaNameIn(catalogue.papers, choice.contentPaper).toStdString();
    if (choice.coverPaper)
        code["cover_paper_name"] = exprestaNameIn(catalogue.papers, choice.coverPaper).toStdString();
    // Guards both "size_name" and "size_id", so a code carries either these or "custom_size", not
    // both.
    const bool catalogueSize = !choice.useBookSize && choice.size.has_value();
    if (catalogueSize)
        code["size_name"] = exprestaNameIn(catalogue.sizes, choice.size).toStdString();
    // The dimensions are written for both kinds of size and left out when the catalogue entry has
    // none that can be read.
    std::optional<PageSizeMm> size;
    if (choice.useBookSize)
        size = page;
    else if (const Json* entry = exprestaEntryWithId(catalogue.sizes, choice.size))
        size = sizeOfEntry(*entry);
    if (size) {
        code["size_w"] = size->width;
        code["size_h"] = size->height;
    }
    code["content_paper_id"] = choice.contentPaper.value_or(0);
    if (choice.coverPaper)
        code["cover_paper_id"] = *choice.coverPaper;
    if (choice.useBookSize)
        code["custom_size"] = true;
    if (catalogueSize)
        code["size_id"] = *choice.size;
    if (choice.binding) {
        code["binding_id"] = *choice.binding;
        code["binding_name"] = exprestaNameIn(catalogue.bindings, choice.binding, false).toStdString();
    }
    // The default speed is omitted; seedFromCode() and describeExprestaCode() both read a missing
    // value as "relax".
    if (choice.speed != QLatin1String("relax"))
        code["production_speed"] = choice.speed.toStdString();
    // The edge has no meaning without a binding, so it is left out, just as the dialog hides its
    // field.
    if (choice.binding)
        code["binding_placement"] = choice.bindingEdge.toStdString();
    code["sides"] = choice.sides;
    code["separation_mode"] = choice.colourMode.toStdString();
    const QString courier = choice.courier.trimmed();
    code["courier"] = (courier.isEmpty() ? QStringLiteral("courier") : courier).toStdString();
    return json::dump(code);
}

} // namespace exprestabuild

namespace {

/// The name under `nameKey`, else "#{id}", else empty.
QString exprestaNamed(const Json& code, const char* nameKey, const char* idKey)
{
    if (const Json* name = podjson::member(code, nameKey)) {
        const QString text = podjson::textOf(*name).trimmed();
        // A blank name counts as missing, so a code with the id 12 then shows "#12".
        if (!text.isEmpty())
            return text;
    }
    if (const Json* id = podjson::member(code, idKey))
        return QLatin1Char('#') + podjson::textOf(*id);
    return {};
}

// The presence of "product_type_id" is what marks a text as a code of this kind. Anything else
// gives an empty result, which both public readers pass on to their callers.
std::optional<Json> exprestaCodeObject(const QString& code)
{
    std::optional<Json> object = json::tryParseObject(code);
    if (!object || !podjson::member(*object, "product_type_id"))
        return std::nullopt;
    return object;
}

bool exprestaIsTrue(const Json& code, const char* key)
{
    const Json* v = podjson::member(code, key);
    return v && v->is_boolean() && v->get<bool>();
}

} // namespace

// Builds the lines from the code alone. Cover paper and binding appear only when the code has
// their ids; the other lines are always there, with defaults filled in.
std::optional<QStringList> describeExprestaCode(const AppLocalizations& t, const QString& code, bool landscape)
{
    const std::optional<Json> object = exprestaCodeObject(code);
    if (!object)
        return std::nullopt;
    const Json& c = *object;
    const auto line = [](const QString& labelText, const QString& value) -> QString {
        return labelText + QStringLiteral(": ") + value;
    };
    QStringList lines;
    lines << line(t.exprestaFieldProduct(), exprestaNamed(c, "product_name", "product_type_id"));
    lines << line(t.exprestaFieldContentPaper(), exprestaNamed(c, "content_paper_name", "content_paper_id"));
    if (exprestaHasValue(c, "cover_paper_id"))
        lines << line(t.exprestaDescCoverPaper(), exprestaNamed(c, "cover_paper_name", "cover_paper_id"));

    QString sizeText = exprestaIsTrue(c, "custom_size") ? t.exprestaDescCustomSize()
                                                        : exprestaNamed(c, "size_name", "size_id");
    const Json* w = podjson::member(c, "size_w");
    const Json* h = podjson::member(c, "size_h");
    if (w && h && w->is_number() && h->is_number()) {
        double first = w->get<double>();
        double second = h->get<double>();
        // Applies the same 1 mm limit for square sizes as sizeLabel(). For a landscape book, 210
        // and 297 are shown as 297 by 210 with a landscape note.
        const bool turned = landscape && std::abs(first - second) >= 1.0;
        if (turned) {
            if (second > first)
                std::swap(first, second);
            sizeText += t.exprestaDescLandscape();
        }
        sizeText += QStringLiteral(" (") + podformats::sizeLabelCm(first, second) + QLatin1Char(')');
    }
    lines << line(t.exprestaFieldSize(), sizeText);
    if (exprestaHasValue(c, "binding_id"))
        lines << line(t.exprestaDescBinding(), exprestaNamed(c, "binding_name", "binding_id"));

    const Json* sides = podjson::member(c, "sides");
    // Anything other than the number 1 reads as two-sided, which matches the default of 2 in
    // seedFromCode().
    const bool oneSided = sides && sides->is_number() && sides->get<double>() == 1;
    const Json* separation = podjson::member(c, "separation_mode");
    QString colour = separation ? podjson::textOf(*separation) : QStringLiteral("CMYK");
    if (colour == QLatin1String("Gray"))
        colour = t.exprestaColourGray();
    lines << line(t.exprestaDescPrint(),
                  (oneSided ? t.exprestaSidesOne() : t.exprestaSidesTwo()) + QStringLiteral(", ") + colour);

    const Json* speed = podjson::member(c, "production_speed");
    const QString speedText = speed ? podjson::textOf(*speed) : QString();
    lines << line(t.exprestaFieldSpeed(), speedText == QLatin1String("express")          ? t.exprestaSpeedExpress()
                                          : speedText == QLatin1String("lightning_fast") ? t.exprestaSpeedLightning()
                                                                                         : t.exprestaSpeedRelax());
    const Json* courier = podjson::member(c, "courier");
    lines << line(t.exprestaDescShipping(), courier ? podjson::textOf(*courier) : QStringLiteral("courier"));
    // Without a stored product name the lines may show bare ids, so a closing note is added.
    if (!podjson::member(c, "product_name"))
        lines << t.exprestaDescRecompose();
    return lines;
}

// Joins the five ids with hyphens and puts 0 for a missing one and S for the book's own size.
// Product 5 with content paper 12, the book size and neither cover paper nor binding gives
// "5-12-0-S-0".
std::optional<QString> exprestaShortCode(const QString& code)
{
    const std::optional<Json> object = exprestaCodeObject(code);
    if (!object)
        return std::nullopt;
    const auto part = [&](const char* key) -> QString {
        const Json* v = podjson::member(*object, key);
        return v ? podjson::textOf(*v) : QStringLiteral("0");
    };
    const QString size = exprestaIsTrue(*object, "custom_size") ? QStringLiteral("S") : part("size_id");
    return QStringList{part("product_type_id"), part("content_paper_id"), part("cover_paper_id"), size,
                       part("binding_id")}
        .join(QLatin1Char('-'));
}
