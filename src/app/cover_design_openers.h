#pragma once

#include "screens/cover_design/cover_design_env.h"

class AppContext;

/// The cover, back-cover and spine dialogs' view of the app: preferences,
/// settings and the lettering reader of the story tools.
CoverDesignEnv coverDesignEnvFor(AppContext& context);

/// Sets the book editor's cover design and spine entries to the design dialogs.
void installCoverDesignOpeners(AppContext& context);
