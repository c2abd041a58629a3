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
    /// Lower-cases the search texts of `books` once, so that the filter a
    /// keystroke runs only compares. Call it again whenever the list changes:
    /// the folded texts are used for the entries of the list given last
    /// (found by their place in it, while their texts are the ones folded);
    /// entries of any other list are folded as they are filtered.
    void index(const std::vector<ProjectSummary>& books);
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

private:
    struct FoldedTexts {
        QString title;
        QString author;
        QString summary;
        /// The texts folded, shared with the entry: an entry whose texts are
        /// other strings now (a list changed in place) is folded anew.
        QString sourceTitle;
        QString sourceAuthor;
        QString sourceSummary;
        bool folds(const Project& book) const
        {
            return book.title.constData() == sourceTitle.constData()
                && book.author.constData() == sourceAuthor.constData()
                && book.summary.constData() == sourceSummary.constData();
        }
    };
    /// The query as matches() compares it, worked out once per filter run.
    struct FoldedQuery {
        bool blank = true;
        QString text;
    };
    FoldedQuery foldedQuery() const;
    bool matchesFolded(const ProjectSummary& entry, const FoldedQuery& q) const;
    /// The folded texts of `entry` when it is an entry of the indexed list.
    const FoldedTexts* indexed(const ProjectSummary& entry) const;

    std::vector<FoldedTexts> m_folded;
    const ProjectSummary* m_indexedFirst = nullptr;
};
