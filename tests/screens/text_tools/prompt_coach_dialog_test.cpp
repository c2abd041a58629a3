/*
 * Follows one image prompt from the scene through the coach request and back into the scene's
 * illustration idea. The dialog gets its own Scene value and a draft; the coach's answer is a
 * proposal that reaches the book once the apply button is clicked. An empty answer leaves no such
 * button.
 */
#include "screens/text_tools/prompt_coach_dialog.h"

#include "screens/text_tools/text_tools_support.h"

#include <QPushButton>

class PromptCoachTest : public TextToolsFixture {};

TEST_F(PromptCoachTest, CoachesInGermanAndTakesThePromptOverAsTheIdea)
{
    const QString id = createBook({{QStringLiteral("A"), QStringLiteral("  Mia segelt im Sturm.  "), {}}});
    Project p = *repo.loadProject(id);
    // The book is English, yet the request below must carry BookLanguage::de: the coaching
    // language does not follow the project.
    p.language = QStringLiteral("en");
    repo.updateProject(p);
    open(id);
    const Scene scene = book->scenes().at(0);
    PromptCoachDialog dialog(*book, scene, env(), nullptr);
    dialog.show();
    // Without an image idea the scene text is the idea.
    EXPECT_EQ(dialog.draft(), QStringLiteral("Mia segelt im Sturm."));
    dialog.run();
    ASSERT_EQ(coach.calls.size(), 1);
    const auto& [facts, characters, idea, language, text] = coach.calls[0].args;
    EXPECT_EQ(facts, "");
    EXPECT_EQ(characters, "");
    EXPECT_EQ(idea, QStringLiteral("Mia segelt im Sturm."));
    EXPECT_EQ(language, BookLanguage::de);
    EXPECT_EQ(text, scene.sceneText);
    coach.answer({QStringLiteral("Aquarell: kleines Segelboot in hohen Wellen"), {QStringLiteral("Stil genannt")}});
    settleEvents();
    // The answer alone must not replace the user's draft.
    EXPECT_EQ(dialog.draft(), QStringLiteral("Mia segelt im Sturm."));
    auto* take = dialog.findChild<QPushButton*>("coachApply");
    ASSERT_TRUE(take);
    take->click();
    EXPECT_EQ(book->scenes().at(0).illustrationIdea, QStringLiteral("Aquarell: kleines Segelboot in hohen Wellen"));
    EXPECT_FALSE(dialog.isVisible());
    settle();
}

TEST_F(PromptCoachTest, AnUnreadableAnswerOffersNothingToTakeOver)
{
    openBook();
    PromptCoachDialog dialog(*book, book->scenes().at(0), env(), nullptr);
    dialog.show();
    dialog.run();
    // An empty PromptCoaching stands for the unreadable answer; the dialog returns to its body
    // view, not the error view.
    coach.answer({});
    settleEvents();
    EXPECT_FALSE(dialog.findChild<QPushButton*>("coachApply"));
    EXPECT_EQ(dialog.view(), ToolScaffold::View::body);
}
