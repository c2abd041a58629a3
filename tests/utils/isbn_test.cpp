/*
 * Covers ISBN handling from typed text to printed form: normalising, validating, recomputing the
 * check digit and placing the hyphens. The functions accept hyphens, and both the 10-digit and the
 * 13-digit form.
 */
#include "utils/isbn.h"

using namespace isbn;

TEST(Isbn, Normalize)
{
    EXPECT_EQ(normalizeIsbn(QStringLiteral("  978-3-16 148410-0 ")), QStringLiteral("9783161484100"));
    EXPECT_EQ(normalizeIsbn(QStringLiteral("3-16-148410-x")), QStringLiteral("316148410X"));
}

TEST(Isbn, Validate)
{
    struct Case { const char* text; bool valid; };
    // An X stands for 10 and is valid only as the last character of the 10-digit form, in either
    // case.
    const Case cases[] = {
        {"978-3-16-148410-0", true}, {"3-16-148410-X", true}, {"978-3-16-148410-1", false},
        {"97831614841", false},      {"978316148410", false}, {"97A3161484100", false},
        {"3X6148410X", false},       {"", false},             {"316148410x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidIsbn(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(Isbn, RecalcChecksum)
{
    // The weights 1 and 3 over 978316148410 sum to 100, so the check digit is 0.
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("978-3-16-148410-9")), QStringLiteral("9783161484100"));
    // The weights 10 down to 2 over 316148410 sum to 177; 10 more makes 187 = 17 × 11, hence X.
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("3-16-148410-1")), QStringLiteral("316148410X"));
    // Twelve digits are only stripped of hyphens; no check digit is added.
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("978-3-16-148410")), QStringLiteral("978316148410"));
}

TEST(Isbn, FormatByTheRangeTable)
{
    // Known ISBNs as their publishers print them: the registrant element's
    // length follows the agency's ranges, not a fixed title element.
    struct Case { const char* isbn; const char* prefix; const char* out; };
    // Formatting doesn't depend on a correct check digit: 9789940123456 sums to 119, which calls
    // for 1, and is split all the same. A prefix that doesn't fit the ISBN, such as 979-8, is
    // ignored, and a fitting one overrides the table: 978-3-5515 leaves 5167 as the title element.
    // Text that is no ISBN comes back trimmed.
    const Case cases[] = {
        {"9783161484100", "", "978-3-16-148410-0"},
        {"316148410X", "", "3-16-148410-X"},
        {"9780306406157", "", "978-0-306-40615-7"},
        {"0306406152", "", "0-306-40615-2"},
        {"9781402894626", "", "978-1-4028-9462-6"},
        {"9783499251238", "", "978-3-499-25123-8"},
        {"349925123X", "", "3-499-25123-X"},
        {"9783551551672", "", "978-3-551-55167-2"},
        {"9783950000016", "", "978-3-9500000-1-6"},
        {"9780140449136", "", "978-0-14-044913-6"},
        {"9784101010014", "", "978-4-10-101001-4"},
        {"9787020002207", "", "978-7-02-000220-7"},
        {"9789027439642", "", "978-90-274-3964-2"},
        {"9788420471839", "", "978-84-204-7183-9"},
        {"9788072031238", "", "978-80-7203-123-8"},
        {"9786001191251", "", "978-600-119-125-1"},
        {"9789992158104", "", "978-99921-58-10-4"},
        {"9789940123456", "", "978-9940-1-2345-6"},
        {"9791090636071", "", "979-10-90636-07-1"},
        {"9791012345678", "", "979-10-12-34567-8"},
        {"9798350123456", "", "979-8-3501-2345-6"},
        {"9791220012348", "", "979-12-200-1234-8"},
        // Ranges the agency has not assigned: the group rule with a two-digit title element.
        {"9786612345678", "", "978-6-612345-67-8"},
        {"9798123456789", "", "979-8-123456-78-9"},
        {"9789990012345", "", "978-99900-12-34-5"},
        // With the imprint's prefix the ISBN is split after it.
        {"9783161484100", "978-3-16", "978-3-16-148410-0"},
        {"9783161484100", "978-3-16- ", "978-3-16-148410-0"},
        {"9783161484100", "979-8", "978-3-16-148410-0"},
        {"9783551551672", "978-3-5515", "978-3-5515-5167-2"},
        {" abc ", "978", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatIsbn(QString::fromUtf8(c.isbn), QString::fromUtf8(c.prefix)), QString::fromUtf8(c.out))
            << c.isbn << " / " << c.prefix;
}
