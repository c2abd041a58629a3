#pragma once

#include "utils/future_task.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AccountActionsCard;
class AccountBlockedBanner;
class AccountEmptyWithSettings;
class AccountRefreshButton;
class AccountSignedOutView;
class AppLocalizations;
class CloudProvider;
class LayoutPrefs;
class QDialog;
class QScrollArea;
class QStackedWidget;
class QToolButton;

/// What the account screen reaches besides the cloud state holder.
struct AccountScreenEnv {
    /// The cloud state holder; required, not owned, outlives the screen.
    CloudProvider* cloud = nullptr;
    /// Keeps the account card's open state and the sync switch; may be null
    /// (the card then always starts open and the switch is left out).
    LayoutPrefs* prefs = nullptr;
    /// Opens the settings screen over the account screen; empty hides
    /// "Einstellungen öffnen".
    std::function<void(QWidget* context)> showSettings;
    /// Runs one of the screen's dialogs (sign-out question, deletion) and
    /// answers its result code; empty: the dialog opens and its closing answers. Tests answer here.
    std::function<int(QDialog& dialog)> runDialog;
};

/// The state of the optional cloud account: sign-in or registration while
/// nobody is signed in, then the account card with the sync state, a manual
/// sync, sign-out and deletion of the account. Holds nothing of its own:
/// every value comes from `CloudProvider`, and the body follows it on every
/// notification. Each body is made the first time it is needed and kept, so
/// a notification never throws away what the user is typing.
class AccountStatusScreen : public QWidget {
    Q_OBJECT
public:
    /// The four bodies, in the order they are chosen.
    enum class Body { notAvailable, signedOut, profileLoading, account };

    explicit AccountStatusScreen(AccountScreenEnv env, QWidget* parent = nullptr);
    ~AccountStatusScreen() override;

    Body body() const { return m_body; }
    QToolButton* closeButton() const { return m_close; }
    /// Shown only while somebody is signed in.
    AccountRefreshButton* refreshButton() const { return m_refresh; }
    /// The bodies; each is null until it was first shown.
    AccountEmptyWithSettings* emptyView() const { return m_empty; }
    AccountSignedOutView* signedOutView() const { return m_signedOut; }
    AccountBlockedBanner* blockedBanner() const { return m_blocked; }
    AccountActionsCard* actionsCard() const { return m_card; }

    /// Asks "Vom Konto abmelden?" and signs out on yes.
    FutureTask<void> signOut();
    /// The deletion dialog, then the deletion; success closes the screen.
    FutureTask<void> deleteAccount();
    /// Closes the screen (its modal, when it is shown in one).
    void closeScreen();
    /// Where the screen's messages go once it is closing (the window beneath).
    void setMessageContext(QWidget* context) { m_messageContext = context; }

    static constexpr int kModalWidth = 640;
    static constexpr int kModalHeight = 760;
    static inline const char* const kModalId = "accountStatus";

signals:
    void closed();

private:
    void refresh();
    QFuture<int> runDialog(QDialog& dialog);
    /// The screen is still up (not closed or closing) after an await.
    bool stillShown() const { return !m_closing; }

    AccountScreenEnv m_env;
    CloudProvider& m_cloud;
    Body m_body = Body::notAvailable;
    bool m_closing = false;
    QPointer<QWidget> m_messageContext;
    QToolButton* m_close = nullptr;
    AccountRefreshButton* m_refresh = nullptr;
    QStackedWidget* m_stack = nullptr;
    AccountEmptyWithSettings* m_empty = nullptr;
    QScrollArea* m_signedOutPage = nullptr;
    AccountSignedOutView* m_signedOut = nullptr;
    QWidget* m_loadingPage = nullptr;
    QScrollArea* m_accountPage = nullptr;
    AccountBlockedBanner* m_blocked = nullptr;
    AccountActionsCard* m_card = nullptr;
};

/// Opens the account screen as the modal "accountStatus" (640 × 760 until
/// the user resizes it) over the window of `context`; returns when it closes.
void showAccountStatus(QWidget* context, AccountScreenEnv env);

/// Which body the cloud state selects: not set up, nobody signed in, the
/// profile still loading (or its load failed), or the account.
AccountStatusScreen::Body accountBodyFor(const CloudProvider& cloud);

/// The sync state line, first match wins: a sync runs, local changes wait,
/// never synchronised, else the time of the last sync.
QString accountSyncStateText(const CloudProvider& cloud, const AppLocalizations& texts);

/// A local date and time as "05.03.2026 09:07": day, month, hour and minute
/// with two digits, the year unpadded.
QString accountDateTimeText(const QDateTime& at);

/// What must be typed to allow the deletion: the account's e-mail address,
/// or the word "LÖSCHEN" when the account has none (an empty field must
/// never count as confirmation).
QString accountDeleteConfirmText(const QString& email, const AppLocalizations& texts);
/// Whether `typed` confirms: blanks around it ignored, letter case ignored.
bool accountDeleteConfirmed(const QString& typed, const QString& expected);
