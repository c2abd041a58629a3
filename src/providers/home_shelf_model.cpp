/*
 * Turns a book list into the shelf by filtering, sorting and then cutting the result into groups.
 * Pointers into the caller's vector are passed along all the way, so that vector must stay alive
 * and unmoved while the result is used. index() keeps lower-cased texts by position; the filter
 * finds them through an entry's address and lower-cases on the spot when they do not fit. The tile
 * functions at the end are static and use none of this state.
 */
#include "providers/home_shelf_model.h"

#include "models/book_status.h"
#include "models/enum_names.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

/// The order of a group key under the shelf's grouping.
struct ShelfKeyOrder {
    int number = 0;
    QString text;
};

// The number decides and the text breaks ties. Text statuses compare as numbers, so "10" comes
// after "9", and book statuses follow the order of their enum.
ShelfKeyOrder shelfKeyOrder(const QString& key, const QString& group)
{
    if (group == QLatin1String("alphabet"))
        return {0, key};
    if (group == QLatin1String("textStatus")) {
        bool ok = false;
        const int value = key.toInt(&ok);
        return {ok ? value : 0, {}};
    }
    return {enumIndex(enumFromName<BookStatus>(key)), {}};
}

QString shelfGroupHeading(const QString& key, const QString& group)
{
    if (group == QLatin1String("status"))
        return label(enumFromName<BookStatus>(key));
    if (group == QLatin1String("textStatus")) {
        bool ok = false;
        const qint64 value = key.toLongLong(&ok);
        return displayLabel(textStatusFromIndex(ok ? std::optional<qint64>(value) : std::nullopt));
    }
    return key;
}

} // namespace

void HomeShelfModel::index(const std::vector<ProjectSummary>& books)
{
    m_folded.clear();
    m_folded.reserve(books.size());
    for (const ProjectSummary& entry : books) {
        const Project& b = entry.project;
        // The last three strings share the entry's buffers and keep them alive. Changing a text
        // therefore gives the entry another buffer address, which folds() notices, and the old
        // address cannot be reused meanwhile.
        m_folded.push_back({b.title.toLower(), b.author.toLower(), b.summary.toLower(), b.title, b.author, b.summary});
    }
    m_indexedFirst = books.empty() ? nullptr : books.data();
}

const HomeShelfModel::FoldedTexts* HomeShelfModel::indexed(const ProjectSummary& entry) const
{
    if (!m_indexedFirst)
        return nullptr;
    // Compared as addresses, so that an entry of another list is never read as one of these.
    const auto first = reinterpret_cast<std::uintptr_t>(m_indexedFirst);
    const auto at = reinterpret_cast<std::uintptr_t>(&entry);
    // The first test must come before the subtraction, which is unsigned and would wrap. The
    // remainder rejects addresses that do not fall on an element boundary.
    if (at < first || (at - first) % sizeof(ProjectSummary) != 0)
        return nullptr;
    const std::size_t i = (at - first) / sizeof(ProjectSummary);
    // The range test guards the element access that follows it.
    if (i >= m_folded.size() || !m_folded[i].folds(entry.project))
        return nullptr;
    return &m_folded[i];
}

HomeShelfModel::FoldedQuery HomeShelfModel::foldedQuery() const
{
    return {query.trimmed().isEmpty(), query.toLower()};
}

bool HomeShelfModel::matchesFolded(const ProjectSummary& entry, const FoldedQuery& q) const
{
    const Project& book = entry.project;
    if (statusFilter != QLatin1String("all") && book.status != statusFilter)
        return false;
    if (q.blank)
        return true;
    if (const FoldedTexts* folded = indexed(entry))
        return folded->title.contains(q.text) || folded->author.contains(q.text) || folded->summary.contains(q.text);
    return book.title.toLower().contains(q.text) || book.author.toLower().contains(q.text)
        || book.summary.toLower().contains(q.text);
}

bool HomeShelfModel::matches(const ProjectSummary& entry) const
{
    return matchesFolded(entry, foldedQuery());
}

std::vector<const ProjectSummary*> HomeShelfModel::filteredSorted(const std::vector<ProjectSummary>& books) const
{
    std::vector<const ProjectSummary*> out;
    out.reserve(books.size());
    const FoldedQuery q = foldedQuery();
    for (const ProjectSummary& entry : books) {
        if (matchesFolded(entry, q))
            out.push_back(&entry);
    }
    if (sort == QLatin1String("title")) {
        // Lower-case each title once, not once per comparison.
        std::vector<std::pair<QString, const ProjectSummary*>> keyed;
        keyed.reserve(out.size());
        for (const ProjectSummary* entry : out)
            keyed.emplace_back(entry->project.title.toLower(), entry);
        // Only the folded titles are compared, so entries with equal titles come in no guaranteed
        // order.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].second;
    } else if (sort == QLatin1String("created")) {
        std::sort(out.begin(), out.end(), [](const ProjectSummary* a, const ProjectSummary* b) {
            // The later date sorts first, so the newest book leads.
            return a->project.createdAt.isAfter(b->project.createdAt);
        });
    } else {
        std::sort(out.begin(), out.end(), [](const ProjectSummary* a, const ProjectSummary* b) {
            return a->project.updatedAt.isAfter(b->project.updatedAt);
        });
    }
    return out;
}

QString HomeShelfModel::groupKey(const ProjectSummary& entry, const QString& group)
{
    const Project& book = entry.project;
    if (group == QLatin1String("alphabet")) {
        const QString title = book.title.trimmed();
        // A title of only white space lands under "#"; "  anna" lands under "A".
        return title.isEmpty() ? QStringLiteral("#") : title.left(1).toUpper();
    }
    if (group == QLatin1String("textStatus"))
        return QString::number(book.textStatus);
    return book.status;
}

std::vector<ShelfGroup> HomeShelfModel::groups(const std::vector<const ProjectSummary*>& sorted) const
{
    std::vector<ShelfGroup> out;
    // Ungrouped, an empty shelf still yields one group without entries; the grouped path yields
    // none.
    if (group == QLatin1String("none")) {
        out.push_back({QString(), QString(), sorted});
        return out;
    }
    // Holds positions instead of pointers, because `out` may reallocate as groups are added.
    QHash<QString, std::size_t> byKey;
    for (const ProjectSummary* entry : sorted) {
        const QString key = groupKey(*entry, group);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, out.size());
            out.push_back({key, shelfGroupHeading(key, group), {}});
        }
        // Appending in input order keeps the chosen sort inside each group.
        out[*it].entries.push_back(entry);
    }
    std::vector<ShelfKeyOrder> orders;
    orders.reserve(out.size());
    for (const ShelfGroup& g : out)
        orders.push_back(shelfKeyOrder(g.key, group));
    // Positions are sorted instead of the groups themselves, so that `orders` and `out` keep
    // matching while the comparison reads them.
    std::vector<std::size_t> index(out.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    // Stable, so groups of equal order stay as they first appeared.
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        if (orders[a].number != orders[b].number)
            return orders[a].number < orders[b].number;
        return orders[a].text < orders[b].text;
    });
    std::vector<ShelfGroup> ordered;
    ordered.reserve(out.size());
    for (std::size_t i : index)
        ordered.push_back(std::move(out[i]));
    return ordered;
}

int HomeShelfModel::tileSizeFromStored(double stored)
{
    // NaN would pass through the clamp and make the cast to int undefined.
    if (!std::isfinite(stored))
        return 1;
    // Clamped before the cast, so huge values cannot overflow: 1.5 gives 2, -3 gives 0 and 7 gives
    // 2.
    return static_cast<int>(std::clamp(std::round(stored), 0.0, 2.0));
}

ShelfTileSpec HomeShelfModel::tileSpec(int size)
{
    switch (std::clamp(size, 0, 2)) {
    case 0:
        return {175, 0.68};
    case 2:
        return {320, 0.8};
    default:
        return {245, 0.74};
    }
}

int HomeShelfModel::columnsFor(int width, int size, int spacing)
{
    const int step = tileSpec(size).maxWidth + spacing;
    if (width <= 0)
        return 1;
    // Adding step - 1 rounds the integer division up. For width 1000, size 1 and spacing 20 the
    // step is 265, and 1264 / 265 gives 4 columns; three gaps of 20 leave 235 per tile, within the
    // limit of 245.
    return std::max(1, (width + step - 1) / step);
}
