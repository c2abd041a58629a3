#pragma once

class AppContext;
class QObject;

/// Makes the context's picture guides, which the prompt composers' help
/// buttons open (they show only where the guides are handed). The guides
/// keep their sizes in the context's prefs while `owner` (which outlives
/// nothing that owns the prefs) is alive.
void installPictureGuides(AppContext& context, QObject* owner);
