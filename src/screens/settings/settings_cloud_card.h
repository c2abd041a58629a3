#pragma once

#include <QDateTime>
#include <QString>
#include <QList>
#include <QWidget>
#include <memory>

class CloudActionButton;
class CloudLoginForm;
class CloudProvider;
class CloudSyncToggle;
class CollapsibleCard;
class LayoutPrefs;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class SettingsProvider;
class SyncProgress;

/// "Cloud-Konto", shown only when the backend client started: sign-in or
/// the signed-in account with its sync state, "Jetzt synchronisieren" and
/// "Abmelden", and the three sync switches. "sync.enabled" is stored before
/// the holder hears of it; "sync.wifiOnly" is read once when the card is
/// made; the two dependent switches are disabled, still showing their
/// values, while sync is off. Follows CloudProvider and SettingsProvider.
class CloudAccountCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kExpandedKey = "settings.cloudAccountExpanded";
    static inline const QString kWifiOnlyKey = QStringLiteral("sync.wifiOnly");
    /// Below this window width the header shows only the sign-in icon and
    /// the switch descriptions sit behind info icons.
    static constexpr int kCompactWidth = 600;

    CloudAccountCard(CloudProvider& cloud, SettingsProvider& settings, LayoutPrefs& prefs,
                     QWidget* parent = nullptr);
    ~CloudAccountCard() override;

    /// "Cloud-Konto", or "Cloud-Konto · zuletzt 05.03.2025 09:07" after a sync.
    QString titleText() const;
    /// "Synchronisiert …", "Noch nicht synchronisiert" or "Zuletzt synchronisiert um 09:07".
    QString statusLineText() const;
    bool wifiOnly() const { return m_wifiOnly; }
    void setWifiOnly(bool on);
    /// Compact layout (set from the window width on every resize).
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    CollapsibleCard* card() const { return m_card; }
    /// The badge's label ("Angemeldet" / "Abgemeldet"); hidden in compact mode.
    QLabel* badgeLabel() const { return m_badgeText; }
    /// Null while signed in.
    CloudLoginForm* loginForm() const { return m_login; }
    /// Null while signed out.
    QLabel* emailLabel() const { return m_email; }
    QLabel* statusLabel() const { return m_status; }
    /// "Sync-Fehler: …", shown only in the error status with an error text.
    QLabel* errorLabel() const { return m_error; }
    /// "Jetzt synchronisieren"; null while signed out.
    CloudActionButton* syncButton() const { return m_syncNow; }
    /// "Abmelden"; null while signed out.
    CloudActionButton* signOutButton() const { return m_signOut; }
    QCheckBox* syncSwitch() const;
    QCheckBox* wifiSwitch() const { return m_wifi; }
    QCheckBox* lockSwitch() const { return m_lock; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    void rebuildAccount();
    void refresh();

    CloudProvider& m_cloud;
    SettingsProvider& m_settings;
    LayoutPrefs& m_prefs;
    bool m_wifiOnly;
    bool m_compact = false;
    /// Signed in when the account part was last built.
    bool m_builtSignedIn = false;
    bool m_accountBuilt = false;

    /// The body until the card first opens and adopts it.
    std::unique_ptr<QWidget> m_unadoptedBody;
    CollapsibleCard* m_card = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeIcon = nullptr;
    QLabel* m_badgeText = nullptr;
    QWidget* m_accountHost = nullptr;
    QWidget* m_account = nullptr;
    CloudLoginForm* m_login = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    SyncProgress* m_progress = nullptr;
    CloudActionButton* m_syncNow = nullptr;
    CloudActionButton* m_signOut = nullptr;
    CloudSyncToggle* m_syncToggle = nullptr;
    QCheckBox* m_wifi = nullptr;
    QCheckBox* m_lock = nullptr;
    /// The switch descriptions and the info icons that stand for them in compact mode.
    struct Description {
        QLabel* text;
        QToolButton* info;
    };
    QList<Description> m_descriptions;
};
