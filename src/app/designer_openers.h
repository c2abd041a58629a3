#pragma once

class AppContext;

/// Fills the book editor's entries of the storybook designer (with and
/// without a scene); the scene editor reaches it through them too.
void installDesignerOpeners(AppContext& context);
