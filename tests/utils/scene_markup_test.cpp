/*
 * Checks the light markup of scene texts in both uses: `parseInlineRuns` splits a line into runs
 * with bold and italic flags, and `markupToPlain` drops the marks and turns list items into
 * bullets.
 */
#include "utils/scene_markup.h"

#include <gtest/gtest.h>

TEST(SceneMarkup, InlineRuns)
{
    const QList<TextRun> runs = parseInlineRuns("a **b** c *d* e _f_");
    const QList<TextRun> expected{{"a ", false, false}, {"b", true, false}, {" c ", false, false},
                                  {"d", false, true},   {" e ", false, false}, {"f", false, true}};
    EXPECT_EQ(runs, expected);
    // No nesting: underscores stay inside the bold run.
    EXPECT_EQ(parseInlineRuns("**ein _kleiner_ Hund**"), (QList<TextRun>{{"ein _kleiner_ Hund", true, false}}));
    EXPECT_EQ(parseInlineRuns("*"), (QList<TextRun>{{"*", false, false}}));
    EXPECT_EQ(parseInlineRuns("****"), (QList<TextRun>{{"****", false, false}}));
    // The nearest closing star ends the run; the last star has no partner and stays text.
    EXPECT_EQ(parseInlineRuns("*a*b*"), (QList<TextRun>{{"a", false, true}, {"b*", false, false}}));
    EXPECT_TRUE(parseInlineRuns("").isEmpty());
}

TEST(SceneMarkup, BlockMarkersAndPlainText)
{
    struct Case {
        QString in, plain;
    };
    // A heading needs one to three hash signs followed by a blank, so `#Wort` and `#### Vier` stay
    // as they are.
    const std::vector<Case> cases{
        {"## **Kapitel eins**", "Kapitel eins"},
        {"  - ein *kleiner* Hund", "  •  ein kleiner Hund"},
        {"#Wort", "#Wort"},
        {"#### Vier", "#### Vier"},
        {"### Drei\r\n* Punkt", "Drei\n•  Punkt"},
        {"Text ohne Marken", "Text ohne Marken"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markupToPlain(c.in), c.plain) << c.in.toStdString();
}
