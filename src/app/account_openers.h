#pragma once

#include "screens/admin_console/admin_console_env.h"

class AppContext;

/// Sets the app's opener of the account screen (`AppContext::showAccountStatus`)
/// and hands it to the views that reach the account screen (the AI hints'
/// "Anmelden"). The account screen reaches the settings screen through
/// `AppContext::showSettingsScreen` at the moment it is opened, so the order
/// in which the two openers are set does not matter.
void installAccountOpeners(AppContext& context);

/// The admin console's services from the program's context, with its app
/// bar's monitoring and sent-mail screens (offered with the admin service)
/// and the appearance sheet (offered with the theme).
AdminConsoleEnv adminConsoleEnvOf(AppContext& context);
