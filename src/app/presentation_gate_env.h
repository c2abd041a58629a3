#pragma once

#include "screens/presentation_gate/presentation_gate_screen.h"

class AppContext;

/// The presentation gate's reach into the running program: the session,
/// settings, book list and repository of the composition root.
PresentationGateEnv presentationGateEnvOf(AppContext& context);
