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
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("978-3-16-148410-9")), QStringLiteral("9783161484100"));
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("3-16-148410-1")), QStringLiteral("316148410X"));
    EXPECT_EQ(recalcIsbnChecksum(QStringLiteral("978-3-16-148410")), QStringLiteral("978316148410"));
}

TEST(Isbn, Format)
{
    struct Case { const char* isbn; const char* prefix; const char* out; };
    const Case cases[] = {
        {"9783161484100", "", "978-3-161484-10-0"},
        {"316148410X", "", "3-161484-10-X"},
        {"9783161484100", "978-3-16", "978-3-16-148410-0"},
        {"9783161484100", "978-3-16- ", "978-3-16-148410-0"},
        {"9783161484100", "979-8", "978-3-161484-10-0"},
        {"9791012345678", "", "979-10-12345-67-8"},
        {"9798123456789", "", "979-8-123456-78-9"},
        {"9786001234567", "", "978-600-1234-56-7"},
        {"9788012345678", "", "978-80-12345-67-8"},
        {"9789940123456", "", "978-9940-123-45-6"},
        {"9789990012345", "", "978-99900-12-34-5"},
        {"9786612345678", "", "978-6-612345-67-8"},
        {" abc ", "978", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatIsbn(QString::fromUtf8(c.isbn), QString::fromUtf8(c.prefix)), QString::fromUtf8(c.out))
            << c.isbn << " / " << c.prefix;
}
