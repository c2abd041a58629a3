/*
 * Maps the feature modules to their stored keys and German switch labels and finds a module again
 * by its key. The reverse lookup compares against featureModuleKey, so a key is spelled in one
 * place.
 */
#include "models/feature_module.h"

QString featureModuleKey(FeatureModule module)
{
    switch (module) {
    case FeatureModule::writeAssistant: return QStringLiteral("feat_write");
    case FeatureModule::marketing: return QStringLiteral("feat_marketing");
    case FeatureModule::cinema: return QStringLiteral("feat_cinema");
    case FeatureModule::consistency: return QStringLiteral("feat_consistency");
    }
    // Each enumerator returns above; this is for a value outside the enum.
    return {};
}

QString featureModuleLabel(FeatureModule module)
{
    switch (module) {
    case FeatureModule::writeAssistant: return QStringLiteral("Schreibassistent");
    case FeatureModule::marketing: return QStringLiteral("Marketing-Kit");
    case FeatureModule::cinema: return QStringLiteral("Kinomodus");
    case FeatureModule::consistency: return QStringLiteral("Konsistenz-Werkzeuge");
    }
    return {};
}

std::optional<FeatureModule> featureModuleFromKey(const QString& key)
{
    for (const FeatureModule module : enumValues<FeatureModule>()) {
        if (featureModuleKey(module) == key)
            return module;
    }
    return std::nullopt;
}

QList<FeatureModule> featureModulesInSettingsOrder()
{
    // Written out by hand because it differs from the declaration order, so a module missing here
    // is missing from the returned list.
    return {FeatureModule::cinema, FeatureModule::consistency, FeatureModule::writeAssistant, FeatureModule::marketing};
}
