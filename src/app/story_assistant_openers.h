#pragma once

class AppContext;

/// Fills the book editor's "Schreibassistent" entry (book menu, start view
/// and the book properties' button).
void installStoryAssistantOpener(AppContext& context);
