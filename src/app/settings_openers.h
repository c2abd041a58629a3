#pragma once

class AppContext;
class QWidget;
struct SettingsScreenDeps;

/// What the settings screen gets from the program's holders and services.
SettingsScreenDeps settingsScreenDepsOf(AppContext& context);

/// Opens the settings over `where` with the OpenAI key field focused (the AI
/// hints' "Key eintragen").
void showApiKeySettings(AppContext& context, QWidget* where);

/// Sets `AppContext::showSettings` (the one way every screen opens the
/// settings) and the book editor's settings entry to the settings screen.
void installSettingsOpeners(AppContext& context);
