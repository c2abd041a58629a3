#pragma once

#include "l10n/app_localizations.h"

class QWidget;

/// The German texts for a widget: its scope's catalogue, or the German one
/// when the widget sits outside every scope (a bare dialog, a test).
const AppLocalizations& widgetTexts(const QWidget* context);
