/*
 * Checks that the built-in demo stories are complete and consistently shaped, and that title
 * lookup tolerates a short title list. Scene counts, paragraph breaks and the single protagonist
 * are fixed here, so an edited story has to keep them.
 */
#include "models/demo_stories.h"

#include <gtest/gtest.h>

TEST(DemoStories, FiveCompleteStoriesAboutRasko)
{
    ASSERT_EQ(demoStories().size(), 5);
    for (const DemoStory& story : demoStories()) {
        SCOPED_TRACE(story.title.toStdString());
        EXPECT_EQ(story.scenes.size(), 6);
        EXPECT_EQ(story.sceneTitles.size(), 6);
        EXPECT_EQ(story.stylePrompt, demoStylePrompt);
        // Must stop the test here, since first() on an empty list is invalid.
        ASSERT_FALSE(story.characters.isEmpty());
        EXPECT_EQ(story.characters.first().name, "Rasko");
        int protagonists = 0;
        for (const DemoCharacter& c : story.characters)
            protagonists += c.isProtagonist ? 1 : 0;
        EXPECT_EQ(protagonists, 1);
        // Six paragraphs, five empty lines between them.
        EXPECT_EQ(story.story().count(QStringLiteral("\n\n")), 5);
        for (const DemoScene& s : story.scenes) {
            EXPECT_FALSE(s.idea.trimmed().isEmpty());
            // A line break inside a scene would blur the paragraph borders counted above.
            EXPECT_FALSE(s.text.contains('\n'));
        }
    }
}

TEST(DemoStories, MissingSceneTitlesAreEmpty)
{
    // Works on a copy, so the titles can be cut to one without touching the shared list.
    DemoStory story = demoStories().first();
    story.sceneTitles = {QStringLiteral("Erste")};
    EXPECT_EQ(story.sceneTitle(0), "Erste");
    EXPECT_EQ(story.sceneTitle(1), "");
    EXPECT_EQ(story.sceneTitle(-1), "");
}
