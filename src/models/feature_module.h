#pragma once

#include "models/enum_names.h"

#include <QList>
#include <QString>
#include <optional>

#define BILVARO_FEATURE_MODULE(X) X(writeAssistant) X(marketing) X(cinema) X(consistency)
/// The feature modules the user can switch off (kept in `hiddenModules`).
BILVARO_ENUM(FeatureModule, writeAssistant, BILVARO_FEATURE_MODULE)
#undef BILVARO_FEATURE_MODULE

/// The key stored in `hiddenModules` ("feat_write", …).
QString featureModuleKey(FeatureModule module);
/// The German label of the settings switch.
QString featureModuleLabel(FeatureModule module);
/// The module with that key, none for an unknown key.
std::optional<FeatureModule> featureModuleFromKey(const QString& key);
/// The order of the switches on the settings screen.
QList<FeatureModule> featureModulesInSettingsOrder();
