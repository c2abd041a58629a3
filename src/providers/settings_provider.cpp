/*
 * Mirrors the stored settings in members that the getters hand out, and emits changed() when the
 * mirror or an AI check may have moved. init() fills the mirror in one pass. The two key methods
 * write to the store first and then rerun init(), whereas the other setters update the member,
 * notify, and write last. The blocked and managed-AI checks are not mirrored: aiAvailable() calls
 * them afresh, so whoever owns their state must call refreshAiAvailability() when an answer
 * changes.
 */
#include "providers/settings_provider.h"

SettingsProvider::SettingsProvider(SettingsService& service, QObject* parent) : QObject(parent), m_service(service) {}

void SettingsProvider::init()
{
    SettingsService& s = m_service;
    SettingsFlags& f = m_service.flags();
    // Members are assigned directly, not through the setters, so loading neither writes back to
    // the store nor notifies once per value.
    m_hasApiKey = s.hasApiKey();
    m_quickGenerate = f.getQuickGenerate();
    m_imageQuality = s.getImageQuality();
    m_playfulEffects = f.getPlayfulEffects();
    m_pumTips = f.getPumTips();
    m_showGreeting = f.getShowGreeting();
    m_batterySaver = f.getBatterySaver();
    m_useVoiceRecordings = f.getUseVoiceRecordings();
    m_characterVoices = f.getCharacterVoices();
    m_enhanceRecordings = f.getEnhanceRecordings();
    m_useFindGame = f.getUseFindGame();
    m_useLektorat = f.getUseLektorat();
    m_useLanguageTool = f.getUseLanguageTool();
    m_useRemoteControl = f.getUseRemoteControl();
    m_useColoringPage = f.getUseColoringPage();
    m_printImageFormat = s.getPrintImageFormat();
    m_printGuideMode = s.getPrintGuideMode();
    m_autoAnatomyCheck = f.getAutoAnatomyCheck();
    m_useAnnotateImage = f.getUseAnnotateImage();
    m_syncLockCheck = f.getSyncLockCheck();
    m_roleChooserAtStart = f.getRoleChooserAtStart();
    m_signedInBefore = f.getSignedInBefore();
    m_hiddenModules = s.getHiddenModules();
    m_imprint = s.getImprint();
    emit changed();
}

bool SettingsProvider::aiAvailable() const
{
    // Must stay first, so that an own key cannot override a block. An unbound check is skipped,
    // and comparing the optional with true lets both nullopt and false fall through.
    if (m_blockedCheck && m_blockedCheck() == true)
        return false;
    if (m_hasApiKey)
        return true;
    // Reached only without an own key. A nullopt answer means not known yet or not applicable to
    // this method, and ends in false.
    if (m_managedAiCheck) {
        if (const auto managed = m_managedAiCheck())
            return *managed;
    }
    return false;
}

bool SettingsProvider::isModuleEnabled(FeatureModule module) const
{
    // The list names what is hidden, so a module missing from it counts as enabled and an empty
    // list enables every module.
    return !m_hiddenModules.contains(featureModuleKey(module));
}

void SettingsProvider::setModuleEnabled(FeatureModule module, bool enabled)
{
    const QString key = featureModuleKey(module);
    QStringList next = m_hiddenModules;
    // removeAll also clears duplicates that came from the store, and the contains test keeps a
    // second hide from adding the key again. A call that alters nothing still notifies and writes.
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
    // The store goes first because init() reads hasApiKey() back from it. The key text itself is
    // not kept here.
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
    // The guard relies on init() having run: before that the member is false, so a call would
    // notify and write whatever the store holds.
    if (m_signedInBefore)
        return;
    m_signedInBefore = true;
    emit changed();
    m_service.flags().setSignedInBefore();
}

QFuture<void> SettingsProvider::setImprint(const ImprintInfo& imprint)
{
    // Listeners already read the new record during changed(), before the returned future has
    // finished.
    m_imprint = imprint;
    emit changed();
    return m_service.setImprint(imprint);
}

void SettingsProvider::bindManagedAi(FlagCheck check)
{
    // Binding can alter what aiAvailable() answers, hence the notification. An empty function
    // unbinds the check.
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

// The value is taken as a copy, so an argument that refers to the member itself stays intact
// through the assignment. There is no comparison with the old value: setting the same value again
// still notifies and writes.
template <class T, class Write>
void SettingsProvider::change(T& member, T value, Write write)
{
    member = value;
    emit changed();
    write(value);
}

// decay_t strips const and the reference, so const QString& becomes a QString copy for change().
#define BILVARO_SETTER(Name, member, Type)                                                          \
    void SettingsProvider::set##Name(Type value)                                                   \
    {                                                                                              \
        change(member, std::decay_t<Type>(value), [this](const auto& v) { m_service.set##Name(v); }); \
    }
// The same steps for bool settings, which are written through flags() instead of the service
// itself.
#define BILVARO_FLAG_SETTER(Name, member)                                                           \
    void SettingsProvider::set##Name(bool value)                                                   \
    {                                                                                              \
        change(member, value, [this](bool v) { m_service.flags().set##Name(v); });                  \
    }

// Each name is pasted into both the setter here and the one called on the store, so the two must
// share it.
BILVARO_FLAG_SETTER(QuickGenerate, m_quickGenerate)
BILVARO_SETTER(ImageQuality, m_imageQuality, const QString&)
BILVARO_FLAG_SETTER(PlayfulEffects, m_playfulEffects)
BILVARO_FLAG_SETTER(PumTips, m_pumTips)
BILVARO_FLAG_SETTER(ShowGreeting, m_showGreeting)
BILVARO_FLAG_SETTER(BatterySaver, m_batterySaver)
BILVARO_FLAG_SETTER(UseVoiceRecordings, m_useVoiceRecordings)
BILVARO_FLAG_SETTER(CharacterVoices, m_characterVoices)
BILVARO_FLAG_SETTER(EnhanceRecordings, m_enhanceRecordings)
BILVARO_FLAG_SETTER(UseFindGame, m_useFindGame)
BILVARO_FLAG_SETTER(UseLektorat, m_useLektorat)
BILVARO_FLAG_SETTER(UseLanguageTool, m_useLanguageTool)
BILVARO_FLAG_SETTER(UseRemoteControl, m_useRemoteControl)
BILVARO_FLAG_SETTER(UseColoringPage, m_useColoringPage)
BILVARO_FLAG_SETTER(AutoAnatomyCheck, m_autoAnatomyCheck)
BILVARO_FLAG_SETTER(UseAnnotateImage, m_useAnnotateImage)
BILVARO_FLAG_SETTER(SyncLockCheck, m_syncLockCheck)
BILVARO_FLAG_SETTER(RoleChooserAtStart, m_roleChooserAtStart)

#undef BILVARO_SETTER
#undef BILVARO_FLAG_SETTER

void SettingsProvider::setPrintImageFormat(const QString& value)
{
    // The comparison is case-sensitive: "PNG" becomes "jpeg". The member and the store both get
    // the normalised text, while init() takes the stored text as it is.
    const QString normalised = value == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
    change(m_printImageFormat, normalised, [this](const QString& v) { m_service.setPrintImageFormat(v); });
}

void SettingsProvider::setPrintGuideMode(const QString& value)
{
    // "PDF" or an empty text therefore becomes "order".
    const QString normalised = value == QLatin1String("pdf") ? QStringLiteral("pdf") : QStringLiteral("order");
    change(m_printGuideMode, normalised, [this](const QString& v) { m_service.setPrintGuideMode(v); });
}

#include "moc_settings_provider.cpp"
