#pragma once

#include "l10n/app_localizations.h"

/// The German texts of the repository's messages. The data layer has no
/// catalogue scope of the UI tree, so it reads the built-in German catalogue.
const AppLocalizations& repositoryTexts();
