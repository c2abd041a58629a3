/*
 * Checks the rules behind editing a book's details, keeping story versions, listing cover links
 * and condensing the story bible. The column rules run as a table: each row fills an update,
 * applies it to a fixed stored book and makes the same change by hand on a second copy, and the
 * two books must be equal. The other tests call one rule at a time with small inputs. No database
 * or open book takes part.
 */
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_subject_rules.h"

#include "data/project_repository.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

// Fills the columns that the table clears (page limit, width, logo, publication time), because
// clearing an empty column would prove nothing. Text status and format start at 0, so the
// positions 5 and 4 written later show up as changes.
Project storedBook()
{
    Project p = Project::withDefaults();
    p.title = QStringLiteral("Alt");
    p.maxPages = 24;
    p.customWidthMm = 210;
    p.coverFit = QStringLiteral("fill");
    p.backCoverLogoFile = QStringLiteral("logo.png");
    p.publishedAt = DateTime::utc(2024, 5, 1);
    p.textStatus = 0;
    p.bookFormat = 0;
    return p;
}

struct DetailsCase {
    const char* name;
    // given fills the update, expected makes the matching change directly on the project.
    std::function<void(BookDetailsUpdate&)> given;
    std::function<void(Project&)> expected;
};

class BookDetailsRules : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(BookDetailsRules, ChangesExactlyTheNamedColumns)
{
    BookDetailsUpdate update;
    GetParam().given(update);
    Project actual = storedBook();
    bookrules::applyBookDetails(actual, update);
    Project expected = storedBook();
    GetParam().expected(expected);
    // Whole projects are compared, so a rule that also touched another column fails the row.
    EXPECT_EQ(actual, expected) << actual.toString().toStdString();
}

// For a column that can be empty, the update knows three states: left out keeps the stored value,
// an empty inner optional clears it, and a value replaces it. With 24 stored, the page limit stays
// 24, becomes empty or becomes 32. Giving std::nullopt to coverFit is the same as leaving it out,
// so "fill" stays. Text status and book format are stored as numbers; status, language and fonts
// are stored as names.
INSTANTIATE_TEST_SUITE_P(
    Table, BookDetailsRules,
    ::testing::Values(
        DetailsCase{"nothing_given_keeps_all", [](auto&) {}, [](auto&) {}},
        DetailsCase{"title_written", [](auto& u) { u.title = QStringLiteral("Neu"); },
                    [](auto& p) { p.title = QStringLiteral("Neu"); }},
        DetailsCase{"empty_title_is_a_value", [](auto& u) { u.title = QString(); }, [](auto& p) { p.title.clear(); }},
        DetailsCase{"max_pages_absent_keeps", [](auto& u) { u.minWords = qint64(5); },
                    [](auto& p) { p.minWords = 5; }},
        DetailsCase{"max_pages_none_clears", [](auto& u) { u.maxPages = std::optional<qint64>(); },
                    [](auto& p) { p.maxPages.reset(); }},
        DetailsCase{"max_pages_written", [](auto& u) { u.maxPages = std::optional<qint64>(32); },
                    [](auto& p) { p.maxPages = 32; }},
        DetailsCase{"custom_width_none_clears", [](auto& u) { u.customWidthMm = std::optional<qint64>(); },
                    [](auto& p) { p.customWidthMm.reset(); }},
        DetailsCase{"logo_none_clears", [](auto& u) { u.backCoverLogoFile = std::optional<QString>(); },
                    [](auto& p) { p.backCoverLogoFile.reset(); }},
        DetailsCase{"published_none_clears", [](auto& u) { u.publishedAt = std::optional<DateTime>(); },
                    [](auto& p) { p.publishedAt.reset(); }},
        DetailsCase{"cover_fit_none_keeps", [](auto& u) { u.coverFit = std::nullopt; }, [](auto&) {}},
        DetailsCase{"text_status_by_position", [](auto& u) { u.textStatus = TextStatus::rohfassung; },
                    [](auto& p) { p.textStatus = 5; }},
        DetailsCase{"book_format_by_position", [](auto& u) { u.bookFormat = BookFormat::frei; },
                    [](auto& p) { p.bookFormat = 4; }},
        DetailsCase{"status_by_name", [](auto& u) { u.status = BookStatus::inProgress; },
                    [](auto& p) { p.status = QStringLiteral("inProgress"); }},
        DetailsCase{"language_by_name", [](auto& u) { u.language = BookLanguage::en; },
                    [](auto& p) { p.language = QStringLiteral("en"); }},
        DetailsCase{"fonts_go_to_their_columns",
                    [](auto& u) {
                        // Two different fonts, so that swapped columns would be noticed.
                        u.font = BookFont::andika;
                        u.specialFont = BookFont::ptSerif;
                    },
                    [](auto& p) {
                        p.fontFamily = QStringLiteral("andika");
                        p.specialPageFontFamily = QStringLiteral("ptSerif");
                    }},
        DetailsCase{"flags_cells_and_reals",
                    [](auto& u) {
                        u.dropCap = true;
                        u.backCoverQrCell = qint64(17);
                        u.coverScrim = 0.4;
                        u.dedicationPageSide = QStringLiteral("odd");
                    },
                    [](auto& p) {
                        p.dropCap = true;
                        p.backCoverQrCell = 17;
                        p.coverScrim = 0.4;
                        p.dedicationPageSide = QStringLiteral("odd");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookDetailsStoryVersion, OnlyAChangedNonBlankStoryIsKept)
{
    struct Case {
        const char* stored;
        std::optional<QString> given;
        bool kept;
    };
    // The old story is kept when it holds more than white space and the given text differs from
    // it. An empty given text still counts as a change, unlike an absent one.
    const Case cases[] = {
        {"Es war einmal", QStringLiteral("Neu"), true},   {"Es war einmal", QStringLiteral("Es war einmal"), false},
        {"Es war einmal", std::nullopt, false},           {"", QStringLiteral("Neu"), false},
        {"  \n ", QStringLiteral("Neu"), false},          {"Es war einmal", QString(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bookrules::keepsStoryVersion(QString::fromUtf8(c.stored), c.given), c.kept) << c.stored;
}

TEST(BookSubjectRules, CoverLinkLists)
{
    EXPECT_EQ(bookrules::parseRefList(QString()), QStringList());
    EXPECT_EQ(bookrules::parseRefList(QStringLiteral("{\"a\":1}")), QStringList());
    EXPECT_EQ(bookrules::parseRefList(QStringLiteral("[kaputt")), QStringList());
    // Entries that are not strings are skipped, here 3 and null; the rest keeps its order.
    EXPECT_EQ(bookrules::parseRefList(QStringLiteral("[\"place:1\", 3, null, \"character:2\"]")),
              (QStringList{"place:1", "character:2"}));

    const QString once = bookrules::toggledRefList(QString(), QStringLiteral("place:1"));
    EXPECT_EQ(once, QStringLiteral("[\"place:1\"]"));
    EXPECT_EQ(bookrules::toggledRefList(once, QStringLiteral("character:2")),
              QStringLiteral("[\"place:1\",\"character:2\"]"));
    // Taking out the last entry leaves an empty array, not an empty text.
    EXPECT_EQ(bookrules::toggledRefList(once, QStringLiteral("place:1")), QStringLiteral("[]"));
}

TEST(BookSubjectRules, BibleDigest)
{
    StoryBible bible;
    // Ole's text is blank, so he gets no line; Mia's second text, mutig, does not appear in the
    // digest either.
    bible.characters = {{QStringLiteral("Mia"), QStringLiteral("  rote Mütze "), QStringLiteral("mutig"), {}, {}},
                        {QStringLiteral("Ole"), QStringLiteral("  "), {}, {}, {}}};
    bible.items = {{QStringLiteral("Ball"), QStringLiteral("blau")}, {QStringLiteral("Stein"), QString()}};
    bible.places = {{QStringLiteral("Wald"), QStringLiteral("dunkel")}};
    bible.canon = {QStringLiteral(" Mia ist sieben "), QStringLiteral("  ")};
    bible.tone = QStringLiteral("heiter");
    // The lines come in the order characters, items, canon, with their texts trimmed. Stein is
    // left out for lack of a text, but the blank canon entry still leaves a bare dash. The place
    // and the tone add nothing.
    EXPECT_EQ(bookrules::bibleDigest(bible), QStringLiteral("Mia: rote Mütze\nBall: blau\n- Mia ist sieben\n-"));

    StoryBible placesOnly;
    placesOnly.places = bible.places;
    placesOnly.tone = bible.tone;
    EXPECT_EQ(bookrules::bibleDigest(placesOnly), QString());
    EXPECT_EQ(bookrules::bibleDigest(StoryBible()), QString());
}

} // namespace
