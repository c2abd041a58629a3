/*
 * Checks how MarkdownText sorts lines into kinds and turns inline marks into HTML.
 */
#include "widgets/markdown_text.h"

#include <gtest/gtest.h>

TEST(MarkdownText, ClassifiesLinesByTheirFirstCharacters)
{
    using K = MarkdownText::LineKind;
    // Blank and whitespace-only lines are both gaps, and an indented dash makes a paragraph, not a
    // list item.
    EXPECT_EQ(MarkdownText::classify("# Eins\n## Zwei\n### Drei\n- Punkt\n* Stern\n\n   \n  - eingerückt\nText"),
              (QList<K>{K::heading1, K::heading2, K::heading3, K::listItem, K::listItem, K::gap, K::gap,
                        K::paragraph, K::paragraph}));
    // CRLF ends one line, so two blank ones give two gaps.
    EXPECT_EQ(MarkdownText::classify("a\r\n\r\n\r\nb"), (QList<K>{K::paragraph, K::gap, K::gap, K::paragraph}));
}

TEST(MarkdownText, InlineTextIsEscapedBeforeFormatting)
{
    EXPECT_EQ(MarkdownText::inlineHtml("<img src=x> **fett**"),
              "&lt;img src=x&gt; <span style=\"font-weight:800\">fett</span>");
    EXPECT_EQ(MarkdownText::inlineHtml("_schräg_"), "<i>schräg</i>");
    MarkdownText view("# Titel\n\n- Punkt");
    EXPECT_GT(view.sizeHint().height(), 0);
}
