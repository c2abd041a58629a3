/*
 * Equips the story assistant screen with its plot tab and chat dock by storing factory callbacks
 * in its dependencies. A factory is set only if the services it needs are present, and it runs
 * later, when the screen calls it with itself. The chat shares the screen's request flag through a
 * small lock, and signals carry tab changes and state updates between the two.
 */
#include "screens/story_assistant/story_assistant_parts.h"

#include "screens/story_assistant/mascot_chat_dock.h"
#include "screens/story_assistant/story_plot_tab.h"
#include "screens/story_assistant/story_structure_picker.h"
#include "utils/timer_source.h"

#include <QPlainTextEdit>

namespace {

/// The screen's own request flag: the chat's requests begin and end there.
class ScreenRequestLock final : public AiRequestLock {
public:
    explicit ScreenRequestLock(StoryAssistantScreen& screen) : m_screen(screen) {}
    bool isBusy() const override { return m_screen.isBusy(); }
    // Calls come in pairs from the dock: true when a question is sent, false when its stream has
    // finished or failed.
    void setBusy(bool busy) override
    {
        if (busy)
            m_screen.beginAiRequest();
        else
            m_screen.endAiRequest();
    }

private:
    StoryAssistantScreen& m_screen;
};

} // namespace

void addStoryAssistantParts(StoryAssistantDeps& deps, const StoryAssistantServices& services)
{
    TimerSource* timers = services.timers ? services.timers : &TimerSource::system();
    if (services.prefs) {
        // Captures by value because the callback outlives this call. The copy still points to the
        // same services, which must exist when the screen builds the tab.
        deps.makePlotTab = [services, timers](StoryAssistantScreen& screen) {
            auto* tab = new StoryPlotTab(screen.book(), *services.prefs, services.cloud, *timers,
                                         screen.plotDocument(), &screen);
            QObject::connect(tab, &StoryPlotTab::plotTabRequested, &screen,
                             [s = &screen] { s->setCurrentTab(StoryAssistantScreen::plotTab); });
            return StoryAssistantPage{tab, tab->plotEditor(), {}};
        };
    }
    // Sending needs both the tools and the settings. The cloud provider may be null and is handed
    // on as it is.
    if (services.tools && services.settings) {
        deps.makeChatDock = [services, timers](StoryAssistantScreen& screen) {
            StoryAssistantScreen* s = &screen;
            MascotChatLinks links;
            links.story = screen.storyDocument();
            links.plot = screen.plotDocument();
            links.notes = screen.notesDocument();
            links.storyEditor = screen.storyEditor();
            // The lock refers to the screen without owning it; the dock that holds it is a child
            // of that screen.
            links.busy = std::make_shared<ScreenRequestLock>(*s);
            auto* dock = new MascotChatDock(screen.book(), *services.tools, *services.settings, services.cloud, *timers,
                                            std::move(links), &screen);
            QObject::connect(dock, &MascotChatDock::backRequested, s, [s] { s->toggleChat(); });
            QObject::connect(dock, &MascotChatDock::storyTabRequested, s,
                             [s] { s->setCurrentTab(StoryAssistantScreen::storyTab); });
            // Lets the send button and the chips follow when another request of the screen starts
            // or ends.
            QObject::connect(s, &StoryAssistantScreen::stateChanged, dock, &MascotChatDock::refresh);
            // The last entry switches the dock's full-screen layout; the plot tab above leaves it
            // empty.
            return StoryAssistantPage{dock, nullptr, [dock](bool full) { dock->setFullScreen(full); }};
        };
    }
}
