#pragma once

#include "services/backend/cloud_config.h"
#include "models/pod_config.h"
#include "models/pod_order_record.h"
#include "services/settings/secure_store.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class AppDatabase;
class ProjectRepository;
class RepositoryExecutor;
struct ImprintInfo;
struct LanguageToolConfig;

/// The on/off choices of the user settings: each is "true" or "false" under
/// its own key of the secure store, read from it on every call; a key
/// without a value reads as the choice's default.
class SettingsFlags {
public:
    explicit SettingsFlags(SecureStore& store);

    bool getQuickGenerate();
    void setQuickGenerate(bool on);
    bool getPlayfulEffects();
    void setPlayfulEffects(bool on);
    bool getPumTips();
    void setPumTips(bool on);
    bool getShowGreeting();
    void setShowGreeting(bool on);
    bool getBatterySaver();
    void setBatterySaver(bool on);
    bool getUseVoiceRecordings();
    void setUseVoiceRecordings(bool on);
    bool getCharacterVoices();
    void setCharacterVoices(bool on);
    bool getEnhanceRecordings();
    void setEnhanceRecordings(bool on);
    bool getUseFindGame();
    void setUseFindGame(bool on);
    bool getUseLektorat();
    void setUseLektorat(bool on);
    bool getUseLanguageTool();
    void setUseLanguageTool(bool on);
    bool getUseRemoteControl();
    void setUseRemoteControl(bool on);
    bool getUseColoringPage();
    void setUseColoringPage(bool on);
    bool getAutoAnatomyCheck();
    void setAutoAnatomyCheck(bool on);
    bool getUseAnnotateImage();
    void setUseAnnotateImage(bool on);
    bool getSyncLockCheck();
    void setSyncLockCheck(bool on);
    bool getRoleChooserAtStart();
    void setRoleChooserAtStart(bool on);
    bool getSignedInBefore();
    void setSignedInBefore();
    bool getExportAiConsent();
    void setExportAiConsent();

private:
    bool flagOn(const char* key);   // default-on flag
    bool flagOff(const char* key);  // default-off flag
    void write(const char* key, bool on);

    SecureStore& m_store;
};

/// The single gateway to the durable user settings: every value is a string
/// under a fixed key of the secure store, read from it on every call (the
/// program's store answers from its in-memory copy, see CachedSecureStore);
/// the imprint lives in the database row "default" of `imprints`.
/// Failures of the store itself reach the caller as SecureStoreException.
class SettingsService {
public:
    SettingsService(AppDatabase& database, SecureStore& store);

    /// Every key of the secure store that the service reads or writes (what
    /// the store loads at start).
    static const QStringList& storeKeys();

    /// Values are kept by the platform's credential storage.
    bool secureStorageAvailable() const { return m_store.isPlatformStorage(); }
    /// The API keys survive a restart (false: kept for this session only).
    bool secretsPersisted() const { return m_store.persistsSecrets(); }

    // Own AI key and images root
    std::optional<QString> getApiKey();
    void setApiKey(const QString& key);
    void deleteApiKey();
    bool hasApiKey();
    std::optional<QString> getImagesRootPath();
    void setImagesRootPath(const QString& path);

    /// The backend pair; each missing value replaced by the deployment default.
    CloudConfig getCloudConfig();

    /// The on/off choices.
    SettingsFlags& flags() { return m_flags; }

    // Theme
    std::optional<QString> getPaletteId();
    void setPaletteId(const QString& id);
    std::optional<QString> getThemeMode();
    void setThemeMode(const QString& mode);
    QString getUiFont();
    void setUiFont(const QString& font);

    // Feature modules
    QStringList getHiddenModules();
    void setHiddenModules(const QStringList& keys);

    // Choices
    QString getImageQuality();
    void setImageQuality(const QString& quality);
    QString getPrintImageFormat();
    void setPrintImageFormat(const QString& format);
    QString getPrintGuideMode();
    void setPrintGuideMode(const QString& mode);

    // Grammar-check account
    LanguageToolConfig getLanguageToolConfig();
    void setLanguageToolConfig(const LanguageToolConfig& config);

    // Print service
    PodConfig getPodConfig();
    void setPodConfig(const PodConfig& config);
    QList<PodOrderRecord> getPodOrders();
    void addPodOrder(const PodOrderRecord& record);
    void updatePodOrder(const PodOrderRecord& record);
    struct MergeResult {
        int added = 0;
        int updated = 0;
    };
    MergeResult mergePodOrders(const QList<PodOrderRecord>& serverOrders);
    QMap<QString, Json> getPodOrderForm();
    void setPodOrderForm(const QMap<QString, Json>& form);
    void rememberPodAddress(const QMap<QString, QString>& address);
    QList<QMap<QString, QString>> getPodAddresses();

    static constexpr int maxPodOrders = 200;
    static constexpr int maxPodAddresses = 8;

    // Imprint
    /// The imprint as entered (default heading when empty); moves a legacy
    /// value into the database first when there is no row yet.
    ImprintInfo getImprintRaw();
    /// getImprintRaw() with the deployment defaults for author, publisher and website.
    ImprintInfo getImprint();
    /// Ends once the row is stored: on the repository's worker, announced
    /// after commit, when the repository is bound; at once otherwise.
    QFuture<void> setImprint(const ImprintInfo& imprint);
    /// The imprint is read and written through the repository, its writes on
    /// the repository's worker (the composition root binds both, before any
    /// imprint call). Unbound (tools, tests), the row is read and written here.
    void bindRepository(ProjectRepository& repository, RepositoryExecutor& executor);

private:
    std::optional<QString> read(const char* key);
    /// read() for a value that is changed and written back whole; refuses
    /// while the store has not answered for the key.
    std::optional<QString> readForUpdate(const char* key);
    void write(const char* key, const QString& value);
    void remove(const char* key);
    void storePodOrders(QList<PodOrderRecord> orders);
    std::optional<ImprintInfo> migrateLegacyImprint();

    AppDatabase& m_database;
    SecureStore& m_store;
    SettingsFlags m_flags;
    ProjectRepository* m_repository = nullptr;
    RepositoryExecutor* m_executor = nullptr;
};
