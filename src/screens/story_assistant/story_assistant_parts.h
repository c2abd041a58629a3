#pragma once

#include "screens/story_assistant/story_assistant_screen.h"

class CloudProvider;
class SettingsProvider;
class StoryToolsService;

/// The program's services the plot tab and the chat dock need.
struct StoryAssistantServices {
    StoryToolsService* tools = nullptr;
    SettingsProvider* settings = nullptr;
    /// May be null (no session rules).
    CloudProvider* cloud = nullptr;
    LayoutPrefs* prefs = nullptr;
    TimerSource* timers = nullptr;
};

/// Puts the plot tab with its structure templates and, with story tools and
/// settings, the mascot chat dock into `deps`.
void addStoryAssistantParts(StoryAssistantDeps& deps, const StoryAssistantServices& services);
