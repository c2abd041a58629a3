#pragma once

#include "utils/future_task.h"

#include <QDialog>
#include <QWidget>

class CloudLoginForm;
class CloudProvider;
class CloudSyncToggle;
class CollapsibleCard;
class LayoutPrefs;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SyncProgress;

/// The body while the cloud is not set up: the empty state and, with
/// `offersSettings` (the settings screen can be reached), "Einstellungen öffnen".
class AccountEmptyWithSettings : public QWidget {
    Q_OBJECT
public:
    explicit AccountEmptyWithSettings(bool offersSettings, QWidget* parent = nullptr);

    /// Null when the settings screen cannot be opened from here.
    QPushButton* settingsButton() const { return m_settings; }

signals:
    /// "Einstellungen öffnen" was pressed.
    void settingsRequested();

private:
    QPushButton* m_settings = nullptr;
};

/// The body while nobody is signed in: a card with the sign-in form and the
/// sync switch. A successful sign-in starts a manual sync.
class AccountSignedOutView : public QWidget {
    Q_OBJECT
public:
    AccountSignedOutView(CloudProvider& cloud, LayoutPrefs* prefs, QWidget* parent = nullptr);

    CloudLoginForm* loginForm() const { return m_form; }
    /// Null without preferences to store the choice in.
    CloudSyncToggle* syncToggle() const { return m_toggle; }

private:
    CloudLoginForm* m_form = nullptr;
    CloudSyncToggle* m_toggle = nullptr;
};

/// The warning card above the account card of a blocked account; no actions.
class AccountBlockedBanner : public QWidget {
    Q_OBJECT
public:
    explicit AccountBlockedBanner(QWidget* parent = nullptr);
};

/// The account card ("Konto", folded state kept as "account.actions"): the
/// e-mail address, the sync state with "Synchronisieren", the sync progress,
/// "Abmelden" and "Konto löschen". Follows the cloud state holder in place.
class AccountActionsCard : public QWidget {
    Q_OBJECT
public:
    AccountActionsCard(CloudProvider& cloud, LayoutPrefs* prefs, QWidget* parent = nullptr);

    CollapsibleCard* card() const { return m_card; }
    /// The folded card's subtitle: the e-mail address, else the sync state.
    QString summaryText() const;
    QString syncText() const;
    // The body's views; null until the card was open once.
    QWidget* emailRow() const { return m_emailRow; }
    QLabel* emailLabel() const { return m_email; }
    QLabel* syncIcon() const { return m_syncIcon; }
    QLabel* syncLabel() const { return m_syncLabel; }
    QPushButton* syncButton() const { return m_syncButton; }
    SyncProgress* syncProgress() const { return m_progress; }
    QPushButton* signOutButton() const { return m_signOut; }
    QPushButton* deleteButton() const { return m_delete; }
    /// Whether the sync icon shows the pending colour.
    bool showsPending() const { return m_pending; }

    void refresh();

signals:
    void signOutRequested();
    void deleteRequested();

private:
    QWidget* buildBody();

    CloudProvider& m_cloud;
    CollapsibleCard* m_card = nullptr;
    QWidget* m_emailRow = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_syncIcon = nullptr;
    QLabel* m_syncLabel = nullptr;
    QPushButton* m_syncButton = nullptr;
    SyncProgress* m_progress = nullptr;
    QPushButton* m_signOut = nullptr;
    QPushButton* m_delete = nullptr;
    bool m_pending = false;
};

/// The app bar's button that loads the profile again: a small progress ring
/// in its place while the load runs; presses meanwhile are ignored.
class AccountRefreshButton : public QWidget {
    Q_OBJECT
public:
    AccountRefreshButton(CloudProvider& cloud, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QToolButton* button() const { return m_button; }
    QWidget* spinner() const { return m_spinner; }
    /// What a click does: one load at a time.
    void press();

private:
    FutureTask<void> runLoad();
    void apply();

    CloudProvider& m_cloud;
    QToolButton* m_button = nullptr;
    QWidget* m_spinner = nullptr;
    bool m_loading = false;
};

/// "Konto endgültig löschen?": what is lost, what stays on this device, and
/// a field for the confirmation text (the account's e-mail address, or
/// "LÖSCHEN" for an account without one). "Endgültig löschen" is enabled only
/// while the field matches; it accepts the dialog, "Abbrechen" rejects it.
class AccountDeleteDialog : public QDialog {
    Q_OBJECT
public:
    AccountDeleteDialog(const QString& email, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    /// What the field must hold.
    QString expected() const { return m_expected; }

    static constexpr int kContentWidth = 460;

private:
    QString m_expected;
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};
