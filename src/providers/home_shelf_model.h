#pragma once

#include "data/project_repository.h"

#include <QString>
#include <vector>

/// One headed group of the shelf; `heading` is empty for the single group
/// of the ungrouped shelf.
struct ShelfGroup {
    QString key;
    QString heading;
    std::vector<const ProjectSummary*> entries;
};

/// The size and shape of the shelf's tiles at one of the three tile sizes.
struct ShelfTileSpec {
    /// The largest width a tile gets.
    int maxWidth = 245;
    /// Tile width divided by tile height.
    double ratio = 0.74;
};

/// The shelf's choices and what they make of the book list: the filter by
/// search text and status, the sort order and the grouping. Widget-free, so
/// that the step every keystroke runs can be measured and tested on its own.
/// The entries it answers point into the list it was given.
class HomeShelfModel {
public:
    /// Search text as typed (white space around it matters, see matches()).
    QString query;
    /// "all" or a book status name.
    QString statusFilter = QStringLiteral("all");
    /// "none", "alphabet", "status" or "textStatus".
    QString group = QStringLiteral("none");
    /// "recent", "title" or "created"; anything else sorts as "recent".
    QString sort = QStringLiteral("recent");

    /// Status first; a blank query lets everything through, otherwise the
    /// lower-cased query (not trimmed) must occur in the lower-cased title,
    /// author or short description.
    bool matches(const ProjectSummary& entry) const;
    /// The matching entries in the chosen order (titles by character code,
    /// no locale rules).
    std::vector<const ProjectSummary*> filteredSorted(const std::vector<ProjectSummary>& books) const;
    /// The sorted entries cut into headed groups, in group order.
    std::vector<ShelfGroup> groups(const std::vector<const ProjectSummary*>& sorted) const;
    /// Filter, sort and group in one go.
    std::vector<ShelfGroup> shelf(const std::vector<ProjectSummary>& books) const
    {
        return groups(filteredSorted(books));
    }

    /// The group key of one entry under `group`.
    static QString groupKey(const ProjectSummary& entry, const QString& group);

    /// A stored tile size rounded to the nearest whole number and kept in 0 … 2.
    static int tileSizeFromStored(double stored);
    /// Tiles of size 0, 1 or 2 (others are clamped).
    static ShelfTileSpec tileSpec(int size);
    /// Columns of a grid `width` wide: width ÷ (largest tile width + spacing), rounded up, at least 1.
    static int columnsFor(int width, int size, int spacing);
};
