#pragma once

class AppContext;

/// Gives the image viewer the views it opens but cannot reach itself: the
/// prompt dialog, the describe dialog (only with a text service, else the
/// button stays hidden) and the image editor as a crop page.
void installImageViewerHooks(AppContext& context);

/// Takes them away again (the context they use is going).
void clearImageViewerHooks();
