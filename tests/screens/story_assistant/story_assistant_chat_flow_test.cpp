// The writing assistant with its real parts: the mascot chat answers from a
// loopback AI server beside the story, and its answer goes into the story.

#include "screens/story_assistant/story_assistant_screen.h"

#include "screens/story_assistant/mascot_chat_dock.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "screens/story_assistant/story_assistant_parts.h"
#include "story_plot_fixture.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture is its own host: the screen asks it whether AI and editing are allowed, which ties
// those answers to the settings of the test.
class StoryAssistantChatFlowTest : public StoryAssistantPartsFixture, public StoryAssistantHost {
protected:
    StoryAssistantChatFlowTest() : ai(storyToolsAssistantAi(tools)) {}
    ~StoryAssistantChatFlowTest() override
    {
        // The screen holds plain pointers to the fixture's objects and to the fixture as host. It
        // is therefore destroyed first, and the events left over are run while those objects still
        // exist.
        screen.reset();
        pump();
    }

    // Call it after openBook, since the book's pointer is taken here. The parts have to be added
    // to the dependencies before the screen is built from them. Width decides the layout: the test
    // uses 1280 for chat beside story and 640 for chat alone.
    void makeScreen(int width, int height)
    {
        StoryAssistantDeps d;
        d.book = book.get();
        d.ai = ai.get();
        d.prefs = &prefs;
        d.timers = &timers;
        d.host = this;
        StoryAssistantServices services;
        services.prefs = &prefs;
        services.timers = &timers;
        services.tools = &tools;
        services.settings = &settings;
        services.cloud = &cloud;
        addStoryAssistantParts(d, services);
        screen = std::make_unique<StoryAssistantScreen>(d);
        screen->resize(width, height);
        screen->show();
        pump();
    }

    // The AI follows the settings; the rest of the program is as if absent.
    bool aiAvailable() const override { return settings.aiAvailable(); }
    bool canEdit() const override { return true; }
    bool offersStoryPdf() const override { return false; }
    void openStoryPdf(QWidget*, BookEditorProvider&, const QString&) override {}

    std::unique_ptr<StoryAssistantAi> ai;
    std::unique_ptr<StoryAssistantScreen> screen;
};

TEST_F(StoryAssistantChatFlowTest, ChatBesideTheStoryAnswersAndInsertsIntoIt)
{
    uicheck::ThemeScope look;
    openBook();
    makeScreen(1280, 860);
    screen->setCurrentTab(StoryAssistantScreen::storyTab);
    screen->storyDocument()->setPlainText(u"Es war einmal ein kleiner Bär, der im Wald wohnte."_s);
    // The call is a toggle, so it would hide a chat that is already open.
    if (!screen->isChatShown())
        screen->toggleChat();
    pump();

    auto* dock = screen->findChild<MascotChatDock*>();
    ASSERT_TRUE(dock);
    ASSERT_TRUE(dock->isVisible());
    streamAnswer({u"Vielleicht findet er "_s, u"eine Biene."_s});
    dock->questionField()->setText(u"Wie geht es weiter?"_s);
    QTest::keyClick(dock->questionField(), Qt::Key_Return);
    // Both conditions are needed: before the question is sent the screen is idle too, and during
    // the stream the messages may already number two.
    ASSERT_TRUE(spinUntil([&] { return dock->messages().size() == 2 && !screen->isBusy(); }));
    pump();
    EXPECT_EQ(dock->messages()[1].text, u"Vielleicht findet er eine Biene."_s);
    ASSERT_EQ(server.requests().size(), 1);
    // The request body is UTF-8, so the umlaut is spelled as its two bytes. Finding the story text
    // there proves that the chat sends the screen's own document.
    EXPECT_TRUE(server.requests()[0].body.contains("kleiner B\xc3\xa4r"));
    saveWidgetShot(*screen, "story_assistant_wide_chat_live");
    uicheck::expectUiClean(*screen, "story_assistant_wide_chat_live");
    // Narrowing and widening keeps the same dock, whose answer is inserted afterwards.
    screen->resize(640, 860);
    pump();
    EXPECT_TRUE(screen->isChatOnly());
    saveWidgetShot(*screen, "story_assistant_narrow_chat_live");
    uicheck::expectUiClean(*screen, "story_assistant_narrow_chat_live");
    screen->resize(1280, 860);
    pump();

    // "Einfügen" appends the answer to the story.
    ASSERT_TRUE(dock->bubbleAction(1, 0));
    // The story is compared by its end, as the answer goes behind the text that was there.
    dock->bubbleAction(1, 0)->click();
    pump();
    EXPECT_TRUE(screen->storyText().endsWith(u"Vielleicht findet er eine Biene."_s)) << screen->storyText().toStdString();
}

} // namespace
