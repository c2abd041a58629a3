#pragma once

#include "screens/admin_console/admin_console_env.h"

class AppContext;

/// Registers the account screen's route, which the views that reach the
/// account screen (the AI hints' "Anmelden") open. The account screen looks
/// up the settings route at the moment it is opened, so the order in which
/// the two are registered does not matter.
void installAccountOpeners(AppContext& context);

/// The admin console's services from the program's context, with its app
/// bar's monitoring and sent-mail screens (offered with the admin service)
/// and the appearance sheet (offered with the theme).
AdminConsoleEnv adminConsoleEnvOf(AppContext& context);
