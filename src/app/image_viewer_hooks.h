#pragma once

class AppContext;

/// Makes the context's image viewer peers: the views the viewer opens but
/// cannot reach itself, the prompt dialog, the describe dialog (only with a
/// text service, else the button stays hidden) and the image editor as a
/// crop page. Screens hand them to every viewer they open.
void installImageViewerHooks(AppContext& context);

/// Takes them away again (the context they use is going).
void clearImageViewerHooks(AppContext& context);
