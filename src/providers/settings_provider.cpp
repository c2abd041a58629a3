#include "providers/settings_provider.h"

SettingsProvider::SettingsProvider(SettingsService& service, QObject* parent) : QObject(parent), m_service(service) {}

void SettingsProvider::init()
{
    SettingsService& s = m_service;
    m_hasApiKey = s.hasApiKey();
    m_quickGenerate = s.getQuickGenerate();
    m_imageQuality = s.getImageQuality();
    m_playfulEffects = s.getPlayfulEffects();
    m_pumTips = s.getPumTips();
    m_showGreeting = s.getShowGreeting();
    m_batterySaver = s.getBatterySaver();
    m_useVoiceRecordings = s.getUseVoiceRecordings();
    m_characterVoices = s.getCharacterVoices();
    m_enhanceRecordings = s.getEnhanceRecordings();
    m_useFindGame = s.getUseFindGame();
    m_useLektorat = s.getUseLektorat();
    m_useLanguageTool = s.getUseLanguageTool();
    m_useRemoteControl = s.getUseRemoteControl();
    m_useColoringPage = s.getUseColoringPage();
    m_printImageFormat = s.getPrintImageFormat();
    m_printGuideMode = s.getPrintGuideMode();
    m_autoAnatomyCheck = s.getAutoAnatomyCheck();
    m_useAnnotateImage = s.getUseAnnotateImage();
    m_syncLockCheck = s.getSyncLockCheck();
    m_roleChooserAtStart = s.getRoleChooserAtStart();
    m_signedInBefore = s.getSignedInBefore();
    m_hiddenModules = s.getHiddenModules();
    m_imprint = s.getImprint();
    emit changed();
}

bool SettingsProvider::aiAvailable() const
{
    if (m_blockedCheck && m_blockedCheck() == true)
        return false;
    if (m_hasApiKey)
        return true;
    if (m_managedAiCheck) {
        if (const auto managed = m_managedAiCheck())
            return *managed;
    }
    return false;
}

bool SettingsProvider::isModuleEnabled(FeatureModule module) const
{
    return !m_hiddenModules.contains(featureModuleKey(module));
}

void SettingsProvider::setModuleEnabled(FeatureModule module, bool enabled)
{
    const QString key = featureModuleKey(module);
    QStringList next = m_hiddenModules;
    if (enabled)
        next.removeAll(key);
    else if (!next.contains(key))
        next.append(key);
    m_hiddenModules = next;
    emit changed();
    m_service.setHiddenModules(next);
}

void SettingsProvider::saveApiKey(const QString& key)
{
    m_service.setApiKey(key);
    init();
}

void SettingsProvider::deleteApiKey()
{
    m_service.deleteApiKey();
    init();
}

void SettingsProvider::markSignedIn()
{
    if (m_signedInBefore)
        return;
    m_signedInBefore = true;
    emit changed();
    m_service.setSignedInBefore();
}

QFuture<void> SettingsProvider::setImprint(const ImprintInfo& imprint)
{
    m_imprint = imprint;
    emit changed();
    return m_service.setImprint(imprint);
}

void SettingsProvider::bindManagedAi(FlagCheck check)
{
    m_managedAiCheck = std::move(check);
    emit changed();
}

void SettingsProvider::bindBlocked(FlagCheck check)
{
    m_blockedCheck = std::move(check);
    emit changed();
}

void SettingsProvider::refreshAiAvailability()
{
    emit changed();
}

template <class T, class Write>
void SettingsProvider::change(T& member, T value, Write write)
{
    member = value;
    emit changed();
    write(value);
}

#define BILVARO_SETTER(Name, member, Type)                                                          \
    void SettingsProvider::set##Name(Type value)                                                   \
    {                                                                                              \
        change(member, std::decay_t<Type>(value), [this](const auto& v) { m_service.set##Name(v); }); \
    }

BILVARO_SETTER(QuickGenerate, m_quickGenerate, bool)
BILVARO_SETTER(ImageQuality, m_imageQuality, const QString&)
BILVARO_SETTER(PlayfulEffects, m_playfulEffects, bool)
BILVARO_SETTER(PumTips, m_pumTips, bool)
BILVARO_SETTER(ShowGreeting, m_showGreeting, bool)
BILVARO_SETTER(BatterySaver, m_batterySaver, bool)
BILVARO_SETTER(UseVoiceRecordings, m_useVoiceRecordings, bool)
BILVARO_SETTER(CharacterVoices, m_characterVoices, bool)
BILVARO_SETTER(EnhanceRecordings, m_enhanceRecordings, bool)
BILVARO_SETTER(UseFindGame, m_useFindGame, bool)
BILVARO_SETTER(UseLektorat, m_useLektorat, bool)
BILVARO_SETTER(UseLanguageTool, m_useLanguageTool, bool)
BILVARO_SETTER(UseRemoteControl, m_useRemoteControl, bool)
BILVARO_SETTER(UseColoringPage, m_useColoringPage, bool)
BILVARO_SETTER(AutoAnatomyCheck, m_autoAnatomyCheck, bool)
BILVARO_SETTER(UseAnnotateImage, m_useAnnotateImage, bool)
BILVARO_SETTER(SyncLockCheck, m_syncLockCheck, bool)
BILVARO_SETTER(RoleChooserAtStart, m_roleChooserAtStart, bool)

#undef BILVARO_SETTER

void SettingsProvider::setPrintImageFormat(const QString& value)
{
    const QString normalised = value == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
    change(m_printImageFormat, normalised, [this](const QString& v) { m_service.setPrintImageFormat(v); });
}

void SettingsProvider::setPrintGuideMode(const QString& value)
{
    const QString normalised = value == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("order");
    change(m_printGuideMode, normalised, [this](const QString& v) { m_service.setPrintGuideMode(v); });
}
