/*
 * Pins the hint's exact wording, where the last argument switches from the plain label to the
 * finished one with a total.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

TEST(AiCostHint, JoinsThePiecesWithTwoBlanksBeforeTheCost)
{
    EXPECT_EQ(aiCostHintText(1200, QStringLiteral("0,01 €"), false), "KI-Textaktion: ~1200 Tokens ·  ca. 0,01 €");
    EXPECT_EQ(aiCostHintText(52000, QStringLiteral("0,05 €"), true),
              "Pummelwicht fertig · ~52000 Tokens gesamt ·  ca. 0,05 €");
}
