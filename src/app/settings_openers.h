#pragma once

class AppContext;
struct SettingsScreenDeps;

/// What the settings screen gets from the program's holders and services.
SettingsScreenDeps settingsScreenDepsOf(AppContext& context);

/// Sets `AppContext::showSettings` (the one way every screen opens the
/// settings) and the book editor's settings entry to the settings screen.
void installSettingsOpeners(AppContext& context);
