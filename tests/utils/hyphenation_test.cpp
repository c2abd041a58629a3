/*
 * Checks the splitting of German words into syllables and the placing of soft hyphens in running
 * text. The first test feeds single words to germanHyphenate and compares the parts; the second
 * passes whole sentences to insertSoftHyphens, where spaces, digits and punctuation must survive.
 */
#include "utils/hyphenation.h"

#include <gtest/gtest.h>

TEST(GermanHyphenate, SplitsWordsBySyllableRules)
{
    struct Case {
        const char16_t* word;
        QStringList parts;
    };
    // "ck", "sch" and "ch" are not torn apart: they move to the next part in "Zu-cker" and
    // "Ta-sche", but stay in front when another consonant follows, as in "Wasch-bär". "Abend"
    // stays whole because "A" would stand alone. The empty word gives a list with one empty
    // string, not an empty list.
    const Case cases[] = {
        {u"Kinder", {"Kin", "der"}},
        {u"Zucker", {"Zu", "cker"}},
        {u"Tasche", {"Ta", "sche"}},
        {u"Mädchen", {u"Mäd"_qs, "chen"}},
        {u"Waschbär", {"Wasch", u"bär"_qs}},
        {u"Geschichte", {"Ge", "schich", "te"}},
        {u"Familie", {"Fa", "mi", "lie"}},
        {u"Eichhörnchen", {"Eich", u"hörn"_qs, "chen"}},
        {u"Abenteuer", {"Aben", "teuer"}},
        {u"Straße", {"Stra", u"ße"_qs}},
        // The split after the first letter leaves one letter in front and is dropped.
        {u"Elefant", {"Ele", "fant"}},
        {u"KINDER", {"KIN", "DER"}},
        {u"Eule", {"Eule"}},
        {u"Hund", {"Hund"}},
        {u"Fisch", {"Fisch"}},
        {u"Abend", {"Abend"}},
        {u"Café", {u"Café"_qs}},
        {u"", {""}},
    };
    for (const Case& c : cases) {
        const QString word = QString::fromUtf16(c.word);
        const QStringList parts = hyphenation::germanHyphenate(word);
        EXPECT_EQ(parts, c.parts) << word.toStdString();
        // Joining the parts must restore the word exactly, so no letter is lost, doubled or
        // changed in case, and no hyphen is added.
        EXPECT_EQ(parts.join(QString()), word);
    }
}

TEST(InsertSoftHyphens, MarksEveryWordAndKeepsTheRest)
{
    // U+00AD is normally invisible, so the expected texts are put together from pieces to show
    // where it belongs. "Die" has no split point and gets no mark.
    const QChar shy(0x00AD);
    EXPECT_EQ(hyphenation::insertSoftHyphens(u"Die Kinder spielen."_qs),
              QString(u"Die Kin"_qs + shy + u"der spie"_qs + shy + u"len."_qs));
    // é is no German letter: it splits "Cafébesuch" into two runs and stays unchanged.
    EXPECT_EQ(hyphenation::insertSoftHyphens(u"Cafébesuch 12, Kinder!"_qs),
              QString(u"Caf"_qs + u"ébe"_qs + shy + u"such 12, Kin"_qs + shy + u"der!"_qs));
    EXPECT_EQ(hyphenation::insertSoftHyphens(QString()), QString());
}
