/*
 * Feeds small hand-made lists of project summaries to HomeShelfModel and compares what comes back
 * as plain text or lists of ids. The shelf test runs a table of filter, search, group and sort
 * settings twice for each row, first without an index and then with one, so both search paths must
 * agree. The other tests cover an index whose list has changed since, the text fields a search
 * looks at, and the arithmetic for tile size and columns. The model returns pointers to the
 * summaries, so the list a test passes in has to outlive the result.
 */
#include "providers/home_shelf_model.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Starts from the default project and overwrites what the shelf tests look at. Entries made with
// id and title alone share status "draft" and time 0 for both dates.
ProjectSummary shelfEntry(const QString& id, const QString& title, const QString& status = QStringLiteral("draft"),
                          qint64 textStatus = 0, qint64 updatedMs = 0, qint64 createdMs = 0)
{
    ProjectSummary s;
    s.project = Project::withDefaults();
    s.project.id = id;
    s.project.title = title;
    s.project.status = status;
    s.project.textStatus = textStatus;
    s.project.updatedAt = DateTime::fromMillisecondsSinceEpoch(updatedMs, true);
    s.project.createdAt = DateTime::fromMillisecondsSinceEpoch(createdMs, true);
    return s;
}

// Keeps the order of the entries, so comparing the result checks sorting as well as filtering.
QStringList shelfIds(const std::vector<const ProjectSummary*>& entries)
{
    QStringList out;
    for (const ProjectSummary* e : entries)
        out << e->project.id;
    return out;
}

/// "heading: id id | heading: id" for the whole shelf.
QString shelfText(const std::vector<ShelfGroup>& groups)
{
    // A group without a heading still prints its colon: an ungrouped shelf reads ": zebra aepfel",
    // and one empty group reads ": ".
    QStringList parts;
    for (const ShelfGroup& g : groups)
        parts << g.heading + QStringLiteral(": ") + shelfIds(g.entries).join(QLatin1Char(' '));
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// The two times of each book are chosen to give different orders. The update times 900 down to 400
// match the list order, while the creation times 900, 500, 300, 200, 100, 50 give odd, aepfel,
// blank, umlaut, zebra, one. A sort that read the wrong date would therefore show up.
TEST(HomeShelfModel, FilterSortAndGroupTable)
{
    // Newest change first, as the list holder delivers them.
    const std::vector<ProjectSummary> books{
        shelfEntry("zebra", "Zebra", "done", 7, 900, 100),
        shelfEntry("aepfel", "Äpfel im Korb", "inProgress", 2, 800, 500),
        shelfEntry("blank", "   ", "draft", 0, 700, 300),
        shelfEntry("odd", "anton", "fertigish", 9, 600, 900),
        shelfEntry("umlaut", "äffchen", "editing", 3, 500, 200),
        shelfEntry("one", "1 Hund", "published", 5, 400, 50),
    };
    // The title rows depend on folded case. By raw code points "Zebra" (Z is 90) would come before
    // "anton" (a is 97), yet odd is expected before zebra. Likewise "äffchen" precedes "Äpfel im
    // Korb" because f comes before p once both begin with ä.
    const struct {
        const char* name;
        QString query, status, group, sort;
        QString expected;
    } cases[] = {
        {"ungrouped recent", "", "all", "none", "recent", ": zebra aepfel blank odd umlaut one"},
        {"unknown sort is recent", "", "all", "none", "bogus", ": zebra aepfel blank odd umlaut one"},
        {"created descending", "", "all", "none", "created", ": odd aepfel blank umlaut zebra one"},
        // Code points: blank, digits, then letters; ä after z.
        {"title by code point", "", "all", "none", "title", ": blank one odd zebra umlaut aepfel"},
        // "#" first, digits next, umlaut groups share one heading after Z.
        {"alphabet groups", "", "all", "alphabet", "title", "#: blank | 1: one | A: odd | Z: zebra | Ä: umlaut aepfel"},
        // A status that is no name is grouped under its own key, headed and ordered as a draft.
        {"status groups", "", "all", "status", "recent",
         "Entwurf: blank | Entwurf: odd | In Arbeit: aepfel | Lektorat: umlaut | Fertig: zebra | Veröffentlicht: one"},
        // Text status 9 is headed "Idee" and comes after every valid stage.
        {"text status groups", "", "all", "textStatus", "recent",
         "Idee: blank | Stichpunkte: aepfel | Plot: umlaut | Rohfassung: one | Fertige Geschichte: zebra | Idee: odd"},
        {"done filter never shows an unknown status", "", "done", "none", "recent", ": zebra"},
        {"blank search filters nothing", "   ", "all", "none", "recent", ": zebra aepfel blank odd umlaut one"},
        {"case-blind search", "ÄPF", "all", "none", "recent", ": aepfel"},
        {"leading space is kept", " anton", "all", "none", "recent", ": "},
        {"no match leaves one empty group", "xyz", "all", "none", "recent", ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new model, so no index from an earlier row is left when the first
        // comparison runs.
        HomeShelfModel model;
        model.query = c.query;
        model.statusFilter = c.status;
        model.group = c.group;
        model.sort = c.sort;
        EXPECT_EQ(shelfText(model.shelf(books)), c.expected);
        // The folded search texts give the same shelf as folding on the fly.
        model.index(books);
        EXPECT_EQ(shelfText(model.shelf(books)), c.expected);
    }
}

// An index must not make the search answer from old texts, neither after an entry was edited in
// place nor when a different list is passed in.
TEST(HomeShelfModel, AnIndexedListSearchesTheTextsItHoldsNow)
{
    std::vector<ProjectSummary> books{shelfEntry("a", "Mond"), shelfEntry("b", "Sonne")};
    HomeShelfModel model;
    model.index(books);
    model.query = QStringLiteral("STERN");
    // Neither "Mond" nor "Sonne" contains "stern", so the empty result is correct for the texts as
    // they were indexed.
    EXPECT_EQ(shelfIds(model.filteredSorted(books)), QStringList{});
    // Changed in place after the index was made: the entry is folded anew.
    books[1].project.title = QStringLiteral("Sterne");
    EXPECT_EQ(shelfIds(model.filteredSorted(books)), QStringList{QStringLiteral("b")});
    // An equal list elsewhere is searched by its own texts.
    const std::vector<ProjectSummary> other{shelfEntry("c", "Sternschnuppe")};
    EXPECT_EQ(shelfIds(model.filteredSorted(other)), QStringList{QStringLiteral("c")});
}

// The search text may occur in the title, the author or the summary, whatever its case: "müller"
// is found in "Maria Müller" and "DACKEL" in "Ein Dackel im Schnee".
TEST(HomeShelfModel, SearchMatchesAuthorOrShortDescription)
{
    ProjectSummary s = shelfEntry("x", "Titel");
    s.project.author = QStringLiteral("Maria Müller");
    s.project.summary = QStringLiteral("Ein Dackel im Schnee");
    HomeShelfModel model;
    for (const char* q : {"müller", "DACKEL", "titel"}) {
        model.query = QString::fromUtf8(q);
        EXPECT_TRUE(model.matches(s)) << q;
    }
    // The leading space is part of the search text. "Titel" has nothing in front of it, and the
    // other two fields do not contain the word.
    model.query = QStringLiteral(" titel");
    EXPECT_FALSE(model.matches(s));
}

// Rounding and limiting to 0..2 work together: 1.6 becomes 2, 0.4 becomes 0, -3 is raised to 0 and
// 7 is lowered to 2. NaN cannot be rounded to a size and gives the middle size 1.
TEST(HomeShelfModel, StoredTileSizeIsRoundedAndClamped)
{
    const std::pair<double, int> cases[] = {{1.6, 2}, {-3, 0}, {7, 2}, {0.4, 0}, {1, 1}, {std::nan(""), 1}};
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(HomeShelfModel::tileSizeFromStored(stored), expected) << stored;
}

TEST(HomeShelfModel, ColumnsAreTheWidthOverTileAndSpacingRoundedUp)
{
    EXPECT_EQ(HomeShelfModel::columnsFor(1000, 1, 16), 4);  // 1000 / 261 = 3.8
    // Size 1 with spacing 16 has a step of 261, and 522 / 261 is exactly 2. One more unit of width
    // makes the quotient slightly larger than 2, and rounding up gives 3.
    EXPECT_EQ(HomeShelfModel::columnsFor(522, 1, 16), 2);   // exactly two steps
    EXPECT_EQ(HomeShelfModel::columnsFor(523, 1, 16), 3);
    EXPECT_EQ(HomeShelfModel::columnsFor(400, 0, 12), 3);   // 400 / 187
    EXPECT_EQ(HomeShelfModel::columnsFor(100, 2, 16), 1);
    // Zero width would round up to zero columns; the result never goes below 1 here.
    EXPECT_EQ(HomeShelfModel::columnsFor(0, 2, 16), 1);
    EXPECT_EQ(HomeShelfModel::tileSpec(0).maxWidth, 175);
    EXPECT_DOUBLE_EQ(HomeShelfModel::tileSpec(2).ratio, 0.8);
}
