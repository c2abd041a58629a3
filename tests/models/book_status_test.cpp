/*
 * Covers the status badges of books and texts and the choices offered for image prompts. Names and
 * stored indexes that match nothing must resolve to a usable default, so that label and colour
 * lookups have a value to work on.
 */
#include "models/book_status.h"
#include "models/prompt_choices.h"

#include <gtest/gtest.h>

TEST(BookStatus, UnknownNamesAndStoredIndexesFallBack)
{
    for (const std::optional<QString>& text :
         {std::optional<QString>("Draft"), std::optional<QString>(QString()), std::optional<QString>()})
        EXPECT_EQ(enumFromName<BookStatus>(text), BookStatus::draft);
    EXPECT_EQ(enumFromName<BookStatus>(QStringLiteral("published")), BookStatus::published);

    // 7 is the last valid index and 8 the first one past it; both ends and a missing value read as
    // idee.
    const std::vector<std::pair<std::optional<qint64>, TextStatus>> stored = {
        {8, TextStatus::idee}, {-1, TextStatus::idee}, {std::nullopt, TextStatus::idee},
        {7, TextStatus::fertig}, {3, TextStatus::plot},
    };
    for (const auto& [index, expected] : stored)
        EXPECT_EQ(textStatusFromIndex(index), expected);
    EXPECT_EQ(displayLabel(textStatusFromIndex(8)), "Idee");
    // The value is ARGB with alpha first. Red is passed as the primary colour to show that idee
    // ignores it.
    EXPECT_EQ(color(textStatusFromIndex(8), Qt::red), QColor::fromRgba(0xFF607D8B));
    EXPECT_EQ(displayLabel(TextStatus::fertig), "Fertige Geschichte");
    EXPECT_EQ(displayLabelShort(TextStatus::fertig), "Fertig");
}

TEST(BookStatus, ThemeColouredBadgesFollowThePrimaryColour)
{
    // Two different primaries are tried, so a fixed colour that happens to equal one of them
    // cannot pass.
    for (const QColor primary : {QColor(Qt::red), QColor(0x12, 0x34, 0x56)}) {
        EXPECT_EQ(color(BookStatus::inProgress, primary), primary);
        EXPECT_EQ(color(TextStatus::plot, primary), primary);
        EXPECT_NE(color(BookStatus::done, primary), primary);
    }
}

TEST(PromptChoices, PreviewAssetsAndViewKeys)
{
    EXPECT_EQ(previewAsset(FaceExpression::hasIdea), "assets/expressions/hasIdea.jpg");
    EXPECT_EQ(previewAsset(Mood::happy), "assets/moods/happy.jpg");
    EXPECT_EQ(previewAsset(TextSpace::top), std::nullopt);
    EXPECT_EQ(viewLabelForKey("left"), "Seitenansicht (links)");
    // View keys match by exact case, and an unknown key gives no label instead of a default one.
    EXPECT_EQ(viewLabelForKey("Left"), std::nullopt);
    EXPECT_EQ(viewLabelForKey(""), std::nullopt);
    // Here the caller chooses the fallback.
    EXPECT_EQ(enumFromNameOr<Mood>(QStringLiteral("grumpy"), Mood::cozy), Mood::cozy);
}
