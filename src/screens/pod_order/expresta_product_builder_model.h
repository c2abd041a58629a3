#pragma once

#include "models/book_setup.h"
#include "services/pod/expresta_catalog.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class AppLocalizations;

/// The choices and rules of the Expresta product builder, apart from its
/// view: which catalogue entries each field offers, the size that suits the
/// book, what is still missing and the product code the choices make.
namespace exprestabuild {

/// The id of the book's own page size in the size field.
inline constexpr qint64 kBookSizeId = -1;

/// What the user has chosen (ids are catalogue ids).
struct Choice {
    std::optional<qint64> product;
    std::optional<qint64> contentPaper;
    std::optional<qint64> coverPaper;
    std::optional<qint64> size;
    bool useBookSize = false;
    QString speed = QStringLiteral("relax");
    std::optional<qint64> binding;
    QString bindingEdge = QStringLiteral("left");
    QString colourMode = QStringLiteral("CMYK");
    int sides = 2;
    QString courier = QStringLiteral("courier");
    bool operator==(const Choice&) const = default;
};

/// The four catalogue lists and the couriers of the delivery country.
struct Catalogue {
    QList<Json> products;
    QList<Json> papers;
    QList<Json> sizes;
    QList<Json> bindings;
    QList<Json> couriers;
};

/// The catalogue paths the builder asks for; nothing else reaches the backend.
inline const char* const kProductsPath = "/data/products";
inline const char* const kPapersPath = "/data/papers";
inline const char* const kSizesPath = "/data/sizes";
inline const char* const kBindingsPath = "/data/bindings";
/// "/data/deliveries-by-courier/" + courierCountry(country).
QString couriersPath(const QString& country);
/// The given country trimmed and lower-cased when it is two letters A–Z, else "de".
QString courierCountry(const QString& country);

/// The entry's `id` as an integer (a real truncated); none without a number.
std::optional<qint64> idOf(const Json& entry);
/// A product reference: a number, an object's `id` or a numeric text.
std::optional<qint64> asId(const Json& reference);
/// `name`, else `title`, else `description`, as text.
QString displayName(const Json& entry);
/// `name`, else `title`, as text (the name a code carries).
QString nameOf(const Json& entry);
/// An entry of the list has the id.
bool listed(const QList<Json>& list, std::optional<qint64> id);
/// The display name names a softcover, hardcover or stitched binding.
bool isBookEntry(const Json& entry);
/// Without a product every entry matches; so does one that names no product.
bool entryMatchesProduct(const Json& entry, std::optional<qint64> product);

enum class Field { products, contentPapers, coverPapers, sizes, bindings };
/// The entries a field offers: the kept id always, otherwise the base test
/// of the field and the product's options (or, without known options, the
/// products the entries name); the whole list when nothing would stay.
QList<Json> entriesFor(Field field, const Catalogue& catalogue, std::optional<qint64> keep,
                       const ExprestaProductOptions& options, std::optional<qint64> product);

/// `width` × `height` when both are numbers above 0, else read from the name.
std::optional<PageSizeMm> sizeOfEntry(const Json& entry);
/// The first entry that fits the page upright or turned; else, unless
/// `exactOnly`, the one nearest in shape and size.
std::optional<qint64> bestSizeFor(const QList<Json>& sizes, PageSizeMm page, bool exactOnly);
/// Width above 1.08 × height.
bool isLandscapeBook(PageSizeMm page);

/// The synthetic book-size entry (id -1).
Json bookSizeEntry(const AppLocalizations& t, PageSizeMm page);
/// "{name} (#{id})", "ID {id}", the book-size entry's name unchanged.
QString label(const AppLocalizations& t, const Json& entry);
/// The size field's label; turned ("quer") sizes for a landscape book.
QString sizeLabel(const AppLocalizations& t, const Json& entry, PageSizeMm page);

/// The line under the size field.
struct SizeFitHint {
    bool fits = false;
    QString text;
};
std::optional<SizeFitHint> sizeFitHint(const AppLocalizations& t, const Catalogue& catalogue, const Choice& choice,
                                       PageSizeMm page);

/// A binding is chosen, or the product's known options name cover papers.
bool needsCover(const Choice& choice, const ExprestaProductOptions& options);
/// The first missing choice, or none.
std::optional<QString> missing(const AppLocalizations& t, const Choice& choice, const ExprestaProductOptions& options);

/// The choices of a current code; whatever cannot be read keeps its start value.
Choice seedFromCode(const QString& code);
/// After the catalogue arrived: seeded ids that are not listed are dropped,
/// and without a size the exactly fitting one is chosen.
void applyCatalogue(Choice& choice, const Catalogue& catalogue, PageSizeMm page);
/// After the chosen product's options arrived (known options only): drops
/// what they do not allow, takes a sole binding and a sole needed cover
/// paper, and the nearest size when none is chosen.
void applyOptions(Choice& choice, const Catalogue& catalogue, const ExprestaProductOptions& options, PageSizeMm page);

QString courierValue(const Json& courier);
QString courierLabel(const AppLocalizations& t, const Json& courier);

/// The product code of the choices: compact JSON in its fixed key order.
QString composeCode(const Catalogue& catalogue, const Choice& choice, PageSizeMm page);

} // namespace exprestabuild

/// The German description lines of an Expresta product code, or none when
/// the text is no such code. `landscape`: the book is wider than 1.08 × its
/// height, so sizes are shown turned.
std::optional<QStringList> describeExprestaCode(const AppLocalizations& t, const QString& code, bool landscape);
/// "12-34-0-56-0": product, content paper, cover paper, size ("S" for the
/// book size) and binding; none when the text is no Expresta product code.
std::optional<QString> exprestaShortCode(const QString& code);
