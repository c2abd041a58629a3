/*
 * Pins down the pure functions behind the text tools: score bands, rounding of the figures,
 * whole-word replacement, page numbering, the book's text, the simplify instruction and PDF names.
 * They need neither a dialog nor a book fixture, so each test passes values in and compares what
 * comes back.
 */
#include "screens/text_tools/text_tools_rules.h"

#include <gtest/gtest.h>

using namespace texttools;

TEST(TextToolsRules, BandsChangeExactlyAtTheirEdges)
{
    // Each limit belongs to the higher band: 80 is still "sehr leicht" and 79.99 is "leicht". The
    // same pair of values guards 60, 50 and 30.
    const std::pair<double, const char*> cases[] = {
        {100, "sehr leicht"}, {80, "sehr leicht"}, {79.99, "leicht"}, {60, "leicht"},       {59.99, "mittel"},
        {50, "mittel"},       {49.99, "anspruchsvoll"}, {30, "anspruchsvoll"}, {29.99, "schwer"}, {0, "schwer"},
    };
    for (const auto& [score, band] : cases)
        EXPECT_EQ(readabilityBand(score), QString::fromUtf8(band)) << score;
}

TEST(TextToolsRules, FiguresRoundHalvesAwayFromZeroAndDecimalsToEven)
{
    ReadabilityMetrics m;
    m.fleschScore = 79.5;  // rounds up to 80, but the band is of the unrounded score
    // A half goes away from zero for whole figures: 8.5 becomes 9, and 12.5 percent below becomes
    // 13.
    m.wordsPerSentence = 8.5;
    // Exactly representable in binary, so this is a true tie. The even digit wins and gives 1.12,
    // where rounding away from zero would give 1.13.
    m.syllablesPerWord = 1.125;
    m.longWordsPercent = 12.5;
    m.words = 42;
    const MetricTexts shown = metricTexts(m);
    EXPECT_EQ(shown.score, "80 (leicht)");
    EXPECT_EQ(shown.sentenceWords, 9);
    EXPECT_EQ(shown.syllables, "1.12");
    EXPECT_EQ(shown.longWords, "13 %");
    EXPECT_EQ(shown.words, 42);
    // Shows the direction for negatives: away from zero is -3, while rounding up would give -2.
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(2.4999), 2);
}

TEST(TextToolsRules, GermanAndEnglishTextsAreMeasuredWithTheirFormula)
{
    const QString german = QStringLiteral("Der Hund spielt im Garten. Die Katze schläft in der Sonne.");
    const QString english = QStringLiteral("The dog plays in the garden. The cat sleeps in the sun.");
    // The flag selects the German measurement, false the English one. The German text has 5 + 6
    // words in two sentences, the English 6 + 6.
    const MetricTexts de = metricTexts(ReadabilityMetrics::of(german, true));
    const MetricTexts en = metricTexts(ReadabilityMetrics::of(english, false));
    EXPECT_EQ(de.words, 11);
    EXPECT_EQ(en.words, 12);
    EXPECT_EQ(de.sentenceWords, 6);  // 5.5 rounds away from zero
    EXPECT_EQ(en.sentenceWords, 6);
    EXPECT_TRUE(de.score.endsWith("(sehr leicht)")) << de.score.toStdString();
    EXPECT_TRUE(en.score.endsWith("(sehr leicht)")) << en.score.toStdString();
    // A text without words shows no figures.
    EXPECT_EQ(ReadabilityMetrics::of(QStringLiteral("  … "), true).words, 0);
}

TEST(TextToolsRules, WholeWordsOnlyAndCaseSensitive)
{
    // Both functions are checked on the same row, so they must agree on what a whole word is.
    // Where nothing is found, the text comes back unchanged.
    struct Case {
        const char* text;
        const char* word;
        bool found;
        const char* replaced;
    };
    // Commas, brackets and the ends of the text are word borders, but letters and digits are not,
    // so "Hund2" stays. The replacement covers each match, as the row with two of them shows.
    const Case cases[] = {
        {"Der Hund bellt.", "Hund", true, "Der Wauwau bellt."},
        {"Die Hundehütte ist leer.", "Hund", false, "Die Hundehütte ist leer."},
        {"Ein hund und ein Hund.", "Hund", true, "Ein hund und ein Wauwau."},
        {"Hund, Hund2 und (Hund)", "Hund", true, "Wauwau, Hund2 und (Wauwau)"},
        {"Schäferhund", "hund", false, "Schäferhund"},
        {"", "Hund", false, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(containsWholeWord(text, word), c.found) << c.text;
        EXPECT_EQ(replaceWholeWord(text, word, QStringLiteral("Wauwau")), QString::fromUtf8(c.replaced)) << c.text;
    }
}

TEST(TextToolsRules, PagesKeepTheirPlaceInTheBook)
{
    std::vector<Scene> scenes(4);
    scenes[0].sceneText = QStringLiteral("Eins");
    scenes[1].sceneText = QStringLiteral("  \n");
    scenes[2].sceneText = QStringLiteral("Drei");
    scenes[3].sceneText = QStringLiteral("Vier");
    QList<qint64> numbers;
    for (const ReadabilityPage& p : readabilityPages(scenes))
        numbers << p.number;
    // The second scene holds only white space and is skipped, yet the later pages keep their
    // positions 3 and 4.
    EXPECT_EQ(numbers, (QList<qint64>{1, 3, 4}));

    Project project{};
    project.sourceStory = QStringLiteral("  ");
    // A blank story counts as none, so the scenes are joined. The blank one becomes an empty
    // string between two separators, which gives four line breaks.
    EXPECT_EQ(bookText(project, scenes), QStringLiteral("Eins\n\n\n\nDrei\n\nVier"));
    project.sourceStory = QStringLiteral(" Es war einmal. ");
    // A story with content takes precedence over the scenes and is trimmed.
    EXPECT_EQ(bookText(project, scenes), QStringLiteral("Es war einmal."));
}

TEST(TextToolsRules, SimplifyInstructionAndAgeLabels)
{
    // Without an age the instruction has no target phrase at all.
    EXPECT_EQ(simplifyInstruction({}), QStringLiteral("Vereinfache den Text: kürzere Sätze, leichtere Wörter, klarer "
                                                      "Aufbau. Behalte Sinn, Figuren und Handlung bei."));
    EXPECT_TRUE(simplifyInstruction(QStringLiteral("4–6 Jahre")).startsWith("Vereinfache den Text fürs Zielalter 4–6 Jahre: "));
    EXPECT_EQ(ageLabel({}), "egal");
    EXPECT_EQ(targetAges().size(), 5);
    // The empty string stands for no target age; ageLabel() shows it as "egal".
    EXPECT_EQ(targetAges().first(), QString());
}

TEST(TextToolsRules, PdfNamesKeepTheirExtensionInAnyCase)
{
    EXPECT_EQ(withPdfExtension("/tmp/Bibel.PDF"), "/tmp/Bibel.PDF");
    EXPECT_EQ(withPdfExtension("/tmp/bibel.pdf"), "/tmp/bibel.pdf");
    EXPECT_EQ(withPdfExtension("/tmp/bibel"), "/tmp/bibel.pdf");
    // Another extension is not replaced: ".pdf" is appended after it.
    EXPECT_EQ(withPdfExtension("/tmp/bibel.md"), "/tmp/bibel.md.pdf");
}
