#pragma once

#include "models/imprint_info.h"
#include "models/feature_module.h"
#include "services/settings/settings_service.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

/// The app-wide observable copy of the user settings that screens read while
/// they build. Setters change the member, notify, then write through the
/// settings store (a failed write leaves the member changed; a store that
/// writes in the background reports it there, otherwise it reaches the
/// caller). UI thread only.
class SettingsProvider : public QObject {
    Q_OBJECT
public:
    using FlagCheck = std::function<std::optional<bool>()>;

    explicit SettingsProvider(SettingsService& service, QObject* parent = nullptr);

    /// Reads every member from the store, then notifies once. A failing read
    /// stops the load there (members read so far keep their new values, no
    /// notification) and passes the failure on.
    void init();

    /// Whether AI features may run now: never for a blocked account, else
    /// with an own key, else as the managed-AI check answers.
    bool aiAvailable() const;

    /// Values are kept by the platform's credential storage.
    bool secureStorageAvailable() const { return m_service.secureStorageAvailable(); }
    /// The API keys survive a restart (false: kept for this session only).
    bool secretsPersisted() const { return m_service.secretsPersisted(); }

    bool hasApiKey() const { return m_hasApiKey; }
    bool quickGenerate() const { return m_quickGenerate; }
    const QString& imageQuality() const { return m_imageQuality; }
    bool playfulEffects() const { return m_playfulEffects; }
    bool pumTips() const { return m_pumTips; }
    bool showGreeting() const { return m_showGreeting; }
    bool batterySaver() const { return m_batterySaver; }
    bool useVoiceRecordings() const { return m_useVoiceRecordings; }
    bool characterVoices() const { return m_characterVoices; }
    bool enhanceRecordings() const { return m_enhanceRecordings; }
    bool useFindGame() const { return m_useFindGame; }
    bool useLektorat() const { return m_useLektorat; }
    bool useLanguageTool() const { return m_useLanguageTool; }
    bool useRemoteControl() const { return m_useRemoteControl; }
    bool useColoringPage() const { return m_useColoringPage; }
    const QString& printImageFormat() const { return m_printImageFormat; }
    const QString& printGuideMode() const { return m_printGuideMode; }
    bool autoAnatomyCheck() const { return m_autoAnatomyCheck; }
    bool useAnnotateImage() const { return m_useAnnotateImage; }
    bool syncLockCheck() const { return m_syncLockCheck; }
    bool roleChooserAtStart() const { return m_roleChooserAtStart; }
    bool signedInBefore() const { return m_signedInBefore; }
    const ImprintInfo& imprint() const { return m_imprint; }
    const QStringList& hiddenModules() const { return m_hiddenModules; }

    bool isModuleEnabled(FeatureModule module) const;
    void setModuleEnabled(FeatureModule module, bool enabled);

    /// Stores the key, then reloads every member.
    void saveApiKey(const QString& key);
    void deleteApiKey();
    /// Sets `signedInBefore` once; later calls do nothing.
    void markSignedIn();
    /// Keeps the record as given (no deployment defaults) and stores it;
    /// ends once it is stored.
    QFuture<void> setImprint(const ImprintInfo& imprint);

    void bindManagedAi(FlagCheck check);
    void bindBlocked(FlagCheck check);
    /// Only notifies, so that listeners re-ask aiAvailable().
    void refreshAiAvailability();

    void setQuickGenerate(bool value);
    void setImageQuality(const QString& value);
    void setPlayfulEffects(bool value);
    void setPumTips(bool value);
    void setShowGreeting(bool value);
    void setBatterySaver(bool value);
    void setUseVoiceRecordings(bool value);
    void setCharacterVoices(bool value);
    void setEnhanceRecordings(bool value);
    void setUseFindGame(bool value);
    void setUseLektorat(bool value);
    void setUseLanguageTool(bool value);
    void setUseRemoteControl(bool value);
    void setUseColoringPage(bool value);
    /// "png" only for exactly "png", else "jpeg".
    void setPrintImageFormat(const QString& value);
    /// "pdf" only for exactly "pdf", else "order".
    void setPrintGuideMode(const QString& value);
    void setAutoAnatomyCheck(bool value);
    void setUseAnnotateImage(bool value);
    void setSyncLockCheck(bool value);
    void setRoleChooserAtStart(bool value);

signals:
    void changed();

private:
    template <class T, class Write>
    void change(T& member, T value, Write write);

    SettingsService& m_service;
    bool m_hasApiKey = false;
    bool m_quickGenerate = false;
    QString m_imageQuality = QStringLiteral("low");
    bool m_playfulEffects = true;
    bool m_pumTips = true;
    bool m_showGreeting = true;
    bool m_batterySaver = false;
    bool m_useVoiceRecordings = true;
    bool m_characterVoices = false;
    bool m_enhanceRecordings = true;
    bool m_useFindGame = true;
    bool m_useLektorat = true;
    bool m_useLanguageTool = false;
    bool m_useRemoteControl = true;
    bool m_useColoringPage = true;
    QString m_printImageFormat = QStringLiteral("jpeg");
    QString m_printGuideMode = QStringLiteral("order");
    bool m_autoAnatomyCheck = false;
    bool m_useAnnotateImage = true;
    bool m_syncLockCheck = true;
    bool m_roleChooserAtStart = true;
    bool m_signedInBefore = false;
    QStringList m_hiddenModules;
    ImprintInfo m_imprint;
    FlagCheck m_managedAiCheck;
    FlagCheck m_blockedCheck;
};
