/*
 * Checks the records a publisher reuses across books: series templates with cover and back
 * settings, the lines of the imprint page, and the catalogue of listed books. Templates are saved,
 * read and removed through a preference store, first a small map and at the end the real
 * LayoutPrefs. The imprint and catalogue tests work on values built in place.
 */
#include "records/tables.h"
#include "models/imprint_info.h"
#include "models/series_template.h"
#include "services/settings/layout_prefs.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// Stands in for a preference store. SeriesTemplate needs just these two methods from it, and a
// missing key must give the caller's default.
struct StringPrefs {
    QMap<QString, QString> strings;
    QString string(const QString& k, const QString& d) const { return strings.value(k, d); }
    void setString(const QString& k, const QString& v) { strings[k] = v; }
};

// The title cell marks which save a template came from, since two saves may share a name.
SeriesTemplate named(const QString& name, int titleCell)
{
    return {name, Json{{"titleCell", titleCell}}, Json::object()};
}

QStringList names(const QList<SeriesTemplate>& list)
{
    QStringList out;
    for (const auto& t : list)
        out << t.name;
    return out;
}

} // namespace

TEST(SeriesTemplates, SaveReplacesExactNamesAndSortsCaseInsensitively)
{
    StringPrefs prefs;
    // Damaged text reads as an empty list, and the next save replaces it instead of failing.
    prefs.strings[SeriesTemplate::prefsKey] = "not json";
    EXPECT_TRUE(SeriesTemplate::readAll(prefs).isEmpty());

    SeriesTemplate::save(prefs, named("mond", 1));
    SeriesTemplate::save(prefs, named("Apfel", 2));
    SeriesTemplate::save(prefs, named("Mond", 3));
    SeriesTemplate::save(prefs, named("mond", 4));
    const QList<SeriesTemplate> all = SeriesTemplate::readAll(prefs);
    // The fourth save replaces the first, as both are exactly "mond", but leaves "Mond" alone.
    // Sorting ignores case, so the two names stay neighbours behind "Apfel".
    EXPECT_EQ(names(all), (QStringList{"Apfel", "Mond", "mond"}));
    EXPECT_EQ(all[2].cover["titleCell"], 4);

    // Removal compares exactly as well, so "mond" stays.
    SeriesTemplate::remove(prefs, "Mond");
    EXPECT_EQ(names(SeriesTemplate::readAll(prefs)), (QStringList{"Apfel", "mond"}));
}

TEST(SeriesTemplates, DamagedElementsAreSkipped)
{
    // An element needs a text name and both a cover and a back. The three others each break this
    // and are dropped without losing the first.
    const QList<SeriesTemplate> read = SeriesTemplate::parseAll(
        R"([{"name": "ok", "cover": {}, "back": {}}, {"name": "kein Rücken", "cover": {}},
            {"name": 3, "cover": {}, "back": {}}, "x"])");
    EXPECT_EQ(names(read), QStringList{"ok"});
}

TEST(SeriesTemplates, SnapshotsHideCellsAndReadersFallBack)
{
    Project book = Project::withDefaults();
    book.coverShowTitle = false;
    book.coverTitleCell = 7;
    book.coverAuthorCell = 22;
    book.backCoverLogoFile = std::nullopt;
    const Json cover = SeriesTemplate::coverOf(book);
    // A hidden title is stored as cell -1, and its real cell 7 is not kept.
    EXPECT_EQ(cover["titleCell"], -1);
    EXPECT_EQ(cover["authorCell"], 22);
    // The exact key counts here and for the back make a setting that is added or lost show up as a
    // failure.
    EXPECT_EQ(cover.size(), 15u);
    const Json back = SeriesTemplate::backOf(book);
    EXPECT_EQ(back["logoFile"], "");
    EXPECT_EQ(back.size(), 25u);

    // Each value has an awkward type. 12.7 is cut to cell 12 and the integer 1 is read as 1.0, but
    // the text "true" is no flag and 4 is no text, so those two readers return the caller's
    // default.
    const Json snapshot{{"cell", 12.7}, {"flag", "true"}, {"scrim", 1}, {"text", 4}};
    EXPECT_EQ(SeriesTemplateRead::cell(snapshot, "cell", -1), 12);
    EXPECT_EQ(SeriesTemplateRead::cell(snapshot, "missing", -1), -1);
    EXPECT_TRUE(SeriesTemplateRead::flag(snapshot, "flag", true));
    EXPECT_FALSE(SeriesTemplateRead::flag(snapshot, "flag", false));
    EXPECT_EQ(SeriesTemplateRead::number(snapshot, "scrim", 0.35), 1.0);
    EXPECT_EQ(SeriesTemplateRead::str(snapshot, "text", "d"), "d");
}

TEST(ImprintLines, GermanAndEnglishPages)
{
    ImprintInfo publisherOnly;
    publisherOnly.publisherName = "Brimbel Verlag";
    struct Case {
        const char* what;
        ImprintInfo info;
        ImprintBookData book;
        QStringList expected;
    };
    ImprintInfo nothing;
    ImprintInfo phoneOnly;
    phoneOnly.phone = "0123";
    ImprintInfo withAuthor;
    withAuthor.authorName = "Record Autorin";
    const Case cases[] = {
        {"no author, publisher",
         publisherOnly,
         {.title = "Mio", .year = 2025},
         {"Mio", "© 2025 Brimbel Verlag", "Illustrationen mit KI erstellt (Bilvaro)", "", "Brimbel Verlag"}},
        {"nothing at all", nothing, {.title = " ", .year = 2025}, {"© 2025", "Illustrationen mit KI erstellt (Bilvaro)"}},
        {"book author wins",
         withAuthor,
         {.author = " Anna ", .year = 2024},
         {"© 2024 Anna", "Idee und Text: Anna", "Illustrationen mit KI erstellt (Bilvaro)"}},
        {"blank author falls back to the record",
         withAuthor,
         {.author = "  ", .year = 2024},
         {"© 2024 Record Autorin", "Idee und Text: Record Autorin", "Illustrationen mit KI erstellt (Bilvaro)"}},
        {"english details",
         nothing,
         {.edition = " 2. ", .isbn = "978-3", .language = BookLanguage::en, .printedIn = " Printed in EU ", .year = 2025},
         {"© 2025", "Illustrations created with AI (Bilvaro)", "", "Edition: 2.", "ISBN: 978-3", "Printed in EU"}},
        {"phone only",
         phoneOnly,
         {.year = 2025},
         {"© 2025", "Illustrationen mit KI erstellt (Bilvaro)", "", "Tel.: 0123"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info.imprintLines(c.book), c.expected) << c.what;
}

TEST(ImprintInfoJson, LegacyRecordIsTrimmedWithDefaultHeading)
{
    // A heading of blanks counts as missing and gets the default, and the absent flag reads as
    // false. Since the values are already trimmed, writing and reading them again changes nothing.
    const ImprintInfo info = ImprintInfo::fromJson(Json{{"authorName", " Anna "}, {"publisherHeading", "   "}});
    EXPECT_EQ(info.authorName, "Anna");
    EXPECT_EQ(info.publisherHeading, ImprintInfo::defaultPublisherHeading());
    EXPECT_FALSE(info.publisherShowCovers);
    EXPECT_TRUE(ImprintInfo{}.isEmpty());
    EXPECT_EQ(ImprintInfo::fromJson(info.toJson()), info);
}

TEST(PublisherCatalogue, ListedBooksInProgrammeOrder)
{
    const auto book = [](const char* id, const char* title, bool listed, qint64 order) {
        Project p = Project::withDefaults();
        p.id = id;
        p.title = title;
        p.listedInPublisher = listed;
        p.publisherOrder = order;
        return p;
    };
    Project withFormat = book("f", " Fuchs ", true, 1);
    withFormat.bookFormat = 1;
    withFormat.coverImageFile = "  ";
    Project badFormat = book("g", "Gans", true, 2);
    badFormat.bookFormat = 9;
    badFormat.publisherFormatLabel = " Hardcover ";
    badFormat.coverImageFile = "cover.jpg";
    // "b" comes before "a" here although both have order 0, so the result shows that titles break
    // the tie. "x" is not listed, and "self" is left out because its id is passed to the call.
    const QList<Project> books = {book("b", "b", true, 0), book("x", "x", false, 0), book("self", "s", true, 0),
                                  book("a", "A", true, 0), withFormat, badFormat};

    const QList<PublisherEntry> entries = buildPublisherCatalogue(books, QStringLiteral("self"));
    QStringList ids;
    for (const auto& e : entries)
        ids << e.projectId;
    EXPECT_EQ(ids, (QStringList{"a", "b", "f", "g"}));
    EXPECT_EQ(entries[2].formatLabel, "Bilderbuch");
    EXPECT_EQ(entries[2].title, "Fuchs");
    // A file name of blanks counts as no cover.
    EXPECT_EQ(entries[2].coverImageFile, std::nullopt);
    // The book's own label is trimmed and shown, although its format number is 9.
    EXPECT_EQ(entries[3].formatLabel, "Hardcover");
    EXPECT_EQ(entries[3].coverImageFile, "cover.jpg");
    EXPECT_EQ(entries[0].formatLabel, "Frei / Eigenes");
}

TEST(SeriesTemplates, WorkWithTheUiPreferenceStore)
{
    LayoutPrefs prefs; // never loaded: in memory only
    SeriesTemplate::save(prefs, named("Reihe", 1));
    EXPECT_EQ(names(SeriesTemplate::readAll(prefs)), QStringList{"Reihe"});
    SeriesTemplate::remove(prefs, "Reihe");
    EXPECT_TRUE(SeriesTemplate::readAll(prefs).isEmpty());
}
