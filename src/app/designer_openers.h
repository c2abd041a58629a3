#pragma once

#include <memory>

class AppContext;
class DesignerHost;

/// The designer's reach into the composed program (one for every designer).
std::shared_ptr<DesignerHost> appDesignerHost(AppContext& context);

/// Fills the book editor's entries of the storybook designer (with and
/// without a scene); the scene editor reaches it through them too.
void installDesignerOpeners(AppContext& context);
