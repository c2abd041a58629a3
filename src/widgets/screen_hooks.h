#pragma once

#include "models/prompt_choices.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

/// Process-wide openers of screens that views below the app layer cannot
/// reach themselves; the app fills them at start. An empty entry means the
/// screen is not there, and views hide whatever would open it.
struct ScreenHooks {
    /// Opens the picture guide of a building block with the wire name of the
    /// current value (none when nothing is chosen) and answers the wire name
    /// the user picked there, or none.
    using BlockGuide = std::function<std::optional<QString>(QWidget* parent, PromptBlock block,
                                                            const std::optional<QString>& current)>;
    BlockGuide showBlockGuide;

    static ScreenHooks& instance();
};
