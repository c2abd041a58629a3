/*
 * Checks the comparison of texts expected in an image with the lines read from it.
 * `checkImageTexts` puts an expected text into `matched`, or into `mismatches` with the closest
 * reading or `nullopt`, or into neither if it has no letters to compare. The other tests pin the
 * normalisation and edit distance.
 */
#include "utils/image_text_check.h"

using imagetext::levenshtein;
using imagetext::normalized;

TEST(ImageTextCheck, Normalize)
{
    EXPECT_EQ(normalized(QStringLiteral("  DER Mond-Fuchs!  ")), QStringLiteral("der mond fuchs"));
    EXPECT_EQ(normalized(QStringLiteral("Über Straße")), QStringLiteral("über straße"));
    // Umlauts and ß survive, but other accented letters become separators, so `Café` loses its end
    // and `Señor` falls into two words.
    EXPECT_EQ(normalized(QStringLiteral("Café")), QStringLiteral("caf"));
    EXPECT_EQ(normalized(QStringLiteral("Señor")), QStringLiteral("se or"));
    EXPECT_EQ(levenshtein(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(levenshtein(QString(), QStringLiteral("abc")), 3);
}

TEST(ImageTextCheck, Cases)
{
    struct Case {
        QString name;
        QStringList expected, read;
        QStringList matched;
        QList<TextMismatch> mismatches;
    };
    // A mismatch keeps the expected spelling but shows the reading in normalised form. For `abcde`
    // against `abxyz` the distance is 3 over 5, a similarity of 0.4, so no candidate is reported.
    const QList<Case> cases{
        {"no read lines", {"Mia", "!!"}, {}, {}, {{"Mia", std::nullopt}}},
        {"punctuation only is in neither list", {"?!"}, {"Mia"}, {}, {}},
        {"hyphen and case do not matter", {"Anna-Lena"}, {"ANNA LENA kommt"}, {"Anna-Lena"}, {}},
        // 4 of 9 letters: distance 5 over 9 = 0.44.
        {"word prefix is no match", {"Mond"}, {"Mondfuchs"}, {}, {{"Mond", std::nullopt}}},
        {"one letter missing", {"Der Mondfuchs"}, {"Der Mondfuch", "Lena Berg"}, {}, {{"Der Mondfuchs", "der mondfuch"}}},
        // "abcd" against "abxy": distance 2 over 4 = exactly 0.5.
        {"exactly one half is found", {"abcd"}, {"abxy"}, {}, {{"abcd", "abxy"}}},
        {"below one half is absent", {"abcde"}, {"abxyz"}, {}, {{"abcde", std::nullopt}}},
        // "ab" and "ac" both at 0.5 for "ax": the earlier window wins.
        {"tie keeps the first candidate", {"ax"}, {"ab ac"}, {}, {{"ax", "ab"}}},
    };
    for (const Case& c : cases) {
        const ImageTextCheck r = checkImageTexts(c.expected, c.read);
        EXPECT_EQ(r.matched, c.matched) << c.name.toStdString();
        EXPECT_EQ(r.mismatches, c.mismatches) << c.name.toStdString();
    }
}
