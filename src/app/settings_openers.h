#pragma once

class AppContext;
class QWidget;
struct SettingsScreenDeps;

/// What the settings screen gets from the program's holders and services.
SettingsScreenDeps settingsScreenDepsOf(AppContext& context);

/// Opens the settings over `where` with the OpenAI key field focused (the AI
/// hints' "Key eintragen").
void showApiKeySettings(AppContext& context, QWidget* where);

/// Registers the settings route (the one way every screen opens the
/// settings) with the settings screen.
void installSettingsOpeners(AppContext& context);
