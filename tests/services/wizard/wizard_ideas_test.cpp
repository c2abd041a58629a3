/*
 * Drives the generation of picture ideas for scenes against a fake AI whose requests stay open
 * until the test answers them. A run starts up to four requests at once and sends the next draft
 * when an answer or a failure frees a place. Tests therefore alternate between answering and
 * settle(), which lets the event loop deliver results and start further requests. The returned
 * list keeps the order of the drafts, whatever the order of the answers.
 */
#include "services/wizard/wizard_ideas.h"

#include "support/event_wait.h"
#include "support/fake_wizard_ai.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The title is filled so that a test can see it missing from the result, and the numbered text
// ties each answer to its scene.
QList<SceneDraft> drafts(int n)
{
    QList<SceneDraft> list;
    for (int i = 0; i < n; ++i)
        list.push_back({u"T"_s, u"Szene %1"_s.arg(i), {}});
    return list;
}

// Runs a fixed number of event rounds for states where the run is still waiting for answers;
// waiting for its end there would not return.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(WizardIdeas, ReversedAnswersLandOnTheirOwnScenes)
{
    FakeWizardAi ai;
    QObject owner;
    QList<std::pair<int, int>> progress;
    WizardIdeaContext context{u"Igel: klein"_s, u"Ball"_s, u"Wald"_s, u"Herbst"_s, BookLanguage::en};
    QFuture<QList<SceneDraft>> run = generateSceneIdeas(ai, drafts(10), context, &owner, [&](int done, int total) {
        progress << std::pair{done, total};
    });
    settle();
    ASSERT_EQ(ai.ideaCalls.size(), 4);
    EXPECT_EQ(ai.ideaCalls[0].sceneText, u"Szene 0"_s);
    EXPECT_EQ(ai.ideaCalls[0].characters, u"Igel: klein"_s);
    EXPECT_EQ(ai.ideaCalls[0].objects, u"Ball"_s);
    EXPECT_EQ(ai.ideaCalls[0].places, u"Wald"_s);
    EXPECT_EQ(ai.ideaCalls[0].setting, u"Herbst"_s);
    EXPECT_EQ(ai.ideaCalls[0].language, BookLanguage::en);
    // Answer the open requests newest first until every scene was asked.
    while (!run.isFinished()) {
        // The last unfinished index wins, so answers arrive in reverse. If none is open while the
        // run is unfinished, the assertion ends the test instead of looping forever.
        int newest = -1;
        for (int i = 0; i < ai.ideaCalls.size(); ++i)
            if (!ai.ideaCalls[i].promise->future().isFinished())
                newest = i;
        ASSERT_GE(newest, 0);
        // One failure must not end the run: scene 5 keeps its empty idea and still counts as
        // progress. The spaces around the other answers check trimming.
        if (ai.ideaCalls[newest].sceneText == u"Szene 5"_s)
            ai.failIdea(newest);
        else
            ai.answerIdea(newest, u"  Bild zu "_s + ai.ideaCalls[newest].sceneText + u" "_s);
        settle();
    }
    EXPECT_EQ(ai.peakIdeas, 4);
    const QList<SceneDraft> result = run.result();
    ASSERT_EQ(result.size(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(result[i].title.isEmpty());
        EXPECT_EQ(result[i].text, u"Szene %1"_s.arg(i));
        EXPECT_EQ(result[i].illustrationIdea, i == 5 ? QString() : u"Bild zu Szene %1"_s.arg(i));
    }
    ASSERT_EQ(progress.size(), 10);
    EXPECT_EQ(progress.first(), (std::pair{1, 10}));
    EXPECT_EQ(progress.last(), (std::pair{10, 10}));
}

TEST(WizardIdeas, BlankDraftsAreNotSentAndKeepTheirIdea)
{
    FakeWizardAi ai;
    QObject owner;
    // The first draft has no text to send; the second gets a blank answer, which must not replace
    // the idea it already had.
    QList<SceneDraft> input{{{}, u"  \n "_s, u"alt"_s}, {{}, u"Text"_s, u"eigene"_s}};
    QFuture<QList<SceneDraft>> run = generateSceneIdeas(ai, input, {}, &owner);
    settle();
    ASSERT_EQ(ai.ideaCalls.size(), 1);
    ai.answerIdea(0, u"   "_s);
    pumpUntilFinished(run);
    EXPECT_EQ(run.result()[0].illustrationIdea, u"alt"_s);
    EXPECT_EQ(run.result()[1].illustrationIdea, u"eigene"_s);
}

TEST(WizardIdeas, ThreeDraftsUseThreeWorkersAndNoneGiveAnEmptyList)
{
    FakeWizardAi ai;
    QObject owner;
    QFuture<QList<SceneDraft>> run = generateSceneIdeas(ai, drafts(3), {}, &owner);
    settle();
    EXPECT_EQ(ai.ideaCalls.size(), 3);
    for (int i = 0; i < 3; ++i)
        ai.answerIdea(i, u"I"_s);
    pumpUntilFinished(run);
    EXPECT_EQ(run.result().size(), 3);

    QFuture<QList<SceneDraft>> empty = generateSceneIdeas(ai, {}, {}, &owner);
    ASSERT_TRUE(empty.isFinished());
    EXPECT_TRUE(empty.result().isEmpty());
}

TEST(WizardIdeas, AGoneOwnerDropsTheRun)
{
    FakeWizardAi ai;
    auto owner = std::make_unique<QObject>();
    int progressCalls = 0;
    QFuture<QList<SceneDraft>> run =
        generateSceneIdeas(ai, drafts(6), {}, owner.get(), [&](int, int) { ++progressCalls; });
    settle();
    // Four of the six requests are open when the owner goes. Their late answers must neither
    // report progress nor start the remaining two.
    owner.reset();
    for (int i = 0; i < ai.ideaCalls.size(); ++i)
        ai.answerIdea(i, u"I"_s);
    settle();
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(ai.ideaCalls.size(), 4);
}
