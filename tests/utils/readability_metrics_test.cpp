/*
 * Checks the readability figures of a text against values counted by hand: words, words per
 * sentence, syllables per word, share of long words and the Flesch score. `ReadabilityMetrics::of`
 * takes the text and a flag that selects the German or the English formula.
 */
#include "utils/readability_metrics.h"

#include <gtest/gtest.h>

namespace {

// The score gets a tolerance because it is a sum of rounded products; the other figures are single
// quotients.
void expectFigures(const ReadabilityMetrics& m, qint64 words, double wps, double spw, double longPct, double score)
{
    EXPECT_EQ(m.words, words);
    EXPECT_DOUBLE_EQ(m.wordsPerSentence, wps);
    EXPECT_DOUBLE_EQ(m.syllablesPerWord, spw);
    EXPECT_DOUBLE_EQ(m.longWordsPercent, longPct);
    EXPECT_NEAR(m.fleschScore, score, 1e-9);
}

} // namespace

TEST(ReadabilityMetrics, GermanAndEnglishFigures)
{
    const QString german = u"Die kleine Raupe frisst sich durch einen wunderschönen Apfel. "
                           u"Danach schläft sie lange unter einem Blatt."_qs;
    // 16 words, 2 sentences, 27 syllables, one word (wunderschönen) with 3 or more.
    expectFigures(ReadabilityMetrics::of(german, true), 16, 8.0, 27.0 / 16, 6.25, 180 - 8.0 - 58.5 * 27.0 / 16);
    // The flag changes only the formula.
    expectFigures(ReadabilityMetrics::of(german, false), 16, 8.0, 27.0 / 16, 6.25,
                  206.835 - 1.015 * 8.0 - 84.6 * 27.0 / 16);

    const QString english = u"The little caterpillar eats through a beautiful apple. "
                            u"Afterwards it sleeps for a long time under a leaf."_qs;
    // 300 / 18 stands for three long words among 18: caterpillar, beautiful and Afterwards.
    expectFigures(ReadabilityMetrics::of(english, false), 18, 9.0, 29.0 / 18, 300.0 / 18,
                  206.835 - 1.015 * 9.0 - 84.6 * 29.0 / 18);
}

TEST(ReadabilityMetrics, ZeroValueAndClamping)
{
    const ReadabilityMetrics zero;
    EXPECT_EQ(ReadabilityMetrics::of(QString(), true), zero);
    EXPECT_EQ(ReadabilityMetrics::of(u"  \n\t "_qs, true), zero);
    // Digits and punctuation are no words, so the result is the zero value and not a division by
    // zero.
    EXPECT_EQ(ReadabilityMetrics::of(u"123 … !? 42."_qs, false), zero);
    EXPECT_EQ(zero.fleschScore, 0.0);

    // Very short words score 117.5 before clamping.
    const ReadabilityMetrics easy = ReadabilityMetrics::of(u"Da ist ein Hund. Er ist so gut."_qs, true);
    EXPECT_EQ(easy.fleschScore, 100.0);
    EXPECT_DOUBLE_EQ(easy.wordsPerSentence, 4.0);

    const ReadabilityMetrics hard = ReadabilityMetrics::of(
        u"Unabhängigkeitserklärungen verursachen Verständigungsschwierigkeiten, "
        u"Ausnahmegenehmigungsverfahren und Bundesverfassungsgerichtsentscheidungen"_qs,
        true);
    // With 6 words per sentence, more than 174 / 58.5 = 2.97 syllables per word push the score
    // below zero, where it is held at 0.
    EXPECT_EQ(hard.fleschScore, 0.0);
    // Without any sentence mark the text counts as one sentence.
    EXPECT_DOUBLE_EQ(hard.wordsPerSentence, 6.0);
}
