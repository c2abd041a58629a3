#pragma once

#include "screens/admin_console/admin_console_env.h"
#include "utils/json.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AdminService;
class QAbstractButton;
class QColor;
class ApiConsole;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

/// How the tab reads the backend's answers; kept apart so the rules can be
/// checked without a window.
namespace printadmin {

/// The print services the tab knows, in display order: key and name.
const QList<std::pair<QString, QString>>& services();

/// True only for an exact JSON true.
bool exactlyTrue(const Json& object, const char* key);
/// True unless the value is an exact JSON false (a missing key gives true).
bool trueUnlessFalse(const Json& object, const char* key);

struct LuluStatus {
    bool configured = false;
    bool sandbox = true;
    bool requirePayment = false;
    double marginPercent = 0;
    double marginFixed = 0;
    std::optional<QDateTime> updatedAt;
};
LuluStatus readLuluStatus(const Json& status);

/// The offered services from the backend's map: a missing key is on, except
/// peecho, which is off; unknown keys are dropped.
QList<std::pair<QString, bool>> activeServices(const QMap<QString, bool>& answer);

/// 12 → "12", 1.5 → "1.5"; 0 gives "" (an empty mark-up field).
QString trimNum(double value);
/// A mark-up field: trimmed, "," → "."; empty or unreadable gives 0.
double markupFromText(const QString& text);
/// A typed credential: trimmed, none when nothing is left.
std::optional<QString> credential(const QString& text);
/// "dd.MM.yyyy HH:mm" in local time; empty for a missing or unreadable time.
QString fmtDateTime(const Json& value);

/// A member as text: a string as is, other values as compact JSON; "" when missing or null.
QString textOf(const Json& object, const char* key);
/// The non-empty parts joined by " · ".
QString joinNonEmpty(const QStringList& parts);

/// Print jobs per status from "/print-jobs/statistics/", largest count first.
QList<std::pair<QString, qint64>> statusCounts(const Json& answer);
/// The object entries of `results` of an object answer; none otherwise.
std::optional<QList<Json>> resultObjects(const Json& answer);
/// A job's status: `status.name` for an object, else the text; "" when missing.
QString jobStatus(const Json& job);
/// "<total_cost_incl_tax> <currency>", or "" without costs.
QString jobMoney(const Json& job);
QString jobTitle(const Json& job);
QString jobSubtitle(const Json& job);

/// "active", "inactive" or "missing" for Lulu's webhook list and the target.
QString webhookState(const Json& answer, const QString& target);
QString submissionTitle(const Json& submission);
QString submissionSubtitle(const Json& submission);

enum class OrderLook { shipped, failed, waiting, printing };
OrderLook orderLook(const Json& order);
/// Two decimals with a comma, no grouping: 1234.5 → "1234,50".
QString amountText(double amount);
QString orderTitle(const Json& order);
QString orderSubtitle(const Json& order);

/// Deployment values.
QString luluWebhookTarget();
QString peechoWebhookTarget();
QString luluSandboxHost();
QString luluLiveHost();
QString luluPortalHost();

/// The go-live items ticked by hand, in order: key and the pref key.
QStringList goLiveKeys();
/// Done points of the seven: automatic points exactly true plus ticked ones.
int goLiveDone(bool configured, bool sandbox, std::optional<bool> webhookOk, int ticked);

}  // namespace printadmin

/// The console's "Druckdienst" tab: which print services are offered, the
/// payment switch, Lulu, Expresta, PayPal and Peecho credentials (sent only,
/// never shown again), Lulu's go-live checklist, statistics and webhook, the
/// server's print orders and read-only API consoles.
class PrintServiceTab : public QWidget {
    Q_OBJECT
public:
    explicit PrintServiceTab(const AdminConsoleEnv& env, QWidget* parent = nullptr);
    ~PrintServiceTab() override;

    /// Loads every status again; `done` runs after the last step.
    void reload(std::function<void()> done = {});

    // Read by tests and screenshots.
    bool isLoading() const { return m_loading; }
    std::optional<QString> loadError() const { return m_loadError; }
    QTabWidget* subTabs() const { return m_tabs; }
    ApiConsole* luluConsole() const { return m_luluConsole; }
    ApiConsole* exprestaConsole() const { return m_exprestaConsole; }
    bool serviceActive(const QString& key) const;
    /// The last message shown (text, kind as "success"/"error"/"info").
    std::pair<QString, QString> lastMessage() const { return m_lastMessage; }
    std::optional<QString> webhookStateForTest() const { return m_webhookState; }
    std::optional<QList<std::pair<QString, qint64>>> statusCountsForTest() const { return m_luluStatusCounts; }
    std::optional<QList<Json>> ordersForTest() const { return m_serverOrders; }

    // The operations behind the buttons.
    void saveLulu();
    void saveExpresta();
    void saveSwitch(std::optional<bool> requirePayment, std::optional<bool> sandbox);
    void testConnection(bool lulu);
    void setServiceActive(const QString& key, bool value);
    void loadLuluStats();
    void checkWebhook();
    void registerWebhook(std::function<void()> after = {});
    void showWebhookLog();
    void loadOrders();
    void savePaypal();
    void testPaypal();
    void savePeecho();
    void testPeecho();

private:
    AdminService& admin();
    void message(const QString& text, const QString& kind);
    void errorMessage(std::exception_ptr error);
    /// Ends a credentials save: on success the fields are cleared (nothing
    /// stored is ever shown again), `savedText` confirms and the status is
    /// reloaded; a refusal or failure says so and keeps the fields.
    void finishCredentialSave(const QFuture<bool>& saved, bool PrintServiceTab::*busy, QList<QLineEdit*> fields,
                              QString savedText);
    /// Ends a connection test of one service: says whether it answered and
    /// clears that service's busy flag.
    void finishConnectionTest(const QFuture<void>& test, bool PrintServiceTab::*busy);
    void refresh();
    QWidget* buildGeneralPage();
    QWidget* buildLuluPage();
    QWidget* buildExprestaPage();
    QWidget* buildPeechoPage();
    QWidget* buildPaypalSection();
    QWidget* buildOrdersSection();
    QWidget* buildGoLiveCard();
    QWidget* buildStatsCard();
    void refreshLulu();
    void refreshGoLive();
    void refreshStats();
    void refreshOrders();
    void refreshPaypal();
    void refreshPeecho();
    void showServiceInfo(const QString& key);

    template <class T>
    void withTimeout(QFuture<T> future, std::function<void(std::optional<T>, QString)> handler);

    AdminConsoleEnv m_env;
    std::unique_ptr<AdminService> m_standby;

    // Status.
    bool m_loading = true;
    std::optional<QString> m_loadError;
    bool m_luluConfigured = false;
    bool m_luluSandbox = true;
    bool m_requirePayment = false;
    std::optional<QDateTime> m_luluUpdatedAt;
    bool m_luluSaving = false;
    bool m_luluTesting = false;
    bool m_exprestaTesting = false;
    bool m_exprestaConfigured = false;
    bool m_exprestaSandbox = true;
    bool m_exprestaSaving = false;
    QList<std::pair<QString, bool>> m_activeServices;

    // Lulu statistics and webhook.
    bool m_webhookRegistering = false;
    std::optional<bool> m_webhookOk;
    bool m_webhookChecking = false;
    std::optional<QString> m_webhookState;
    std::optional<QList<std::pair<QString, qint64>>> m_luluStatusCounts;
    std::optional<QList<Json>> m_luluRecentJobs;
    bool m_statsLoading = false;

    // Server orders.
    std::optional<QList<Json>> m_serverOrders;
    bool m_ordersLoading = false;

    // PayPal and Peecho.
    bool m_paypalSandbox = true;
    bool m_paypalSandboxConfigured = false;
    bool m_paypalLiveConfigured = false;
    bool m_paypalSaving = false;
    bool m_paypalTesting = false;
    bool m_peechoSandbox = true;
    bool m_peechoConfigured = false;
    bool m_peechoSaving = false;
    bool m_peechoTesting = false;

    std::pair<QString, QString> m_lastMessage;

    // Views.
    QStackedWidget* m_stack = nullptr;
    QLabel* m_errorText = nullptr;
    QTabWidget* m_tabs = nullptr;
    QMap<QString, QCheckBox*> m_serviceSwitches;
    QMap<QString, QLabel*> m_serviceStates;
    QCheckBox* m_paymentSwitch = nullptr;
    QLabel* m_luluCardTitle = nullptr;
    QLabel* m_luluCardSubtitle = nullptr;
    QLineEdit* m_luluKey = nullptr;
    QLineEdit* m_luluSecret = nullptr;
    QLabel* m_luluKeyLabel = nullptr;
    QLabel* m_luluSecretLabel = nullptr;
    QCheckBox* m_luluSandboxSwitch = nullptr;
    QLineEdit* m_markupPercent = nullptr;
    QLineEdit* m_markupFixed = nullptr;
    QPushButton* m_webhookButton = nullptr;
    QPushButton* m_luluTestButton = nullptr;
    QPushButton* m_luluSaveButton = nullptr;
    ApiConsole* m_luluConsole = nullptr;
    QLabel* m_exprestaCardTitle = nullptr;
    QLabel* m_exprestaCardSubtitle = nullptr;
    QLineEdit* m_exprestaEmail = nullptr;
    QLineEdit* m_exprestaPassword = nullptr;
    QLabel* m_exprestaEmailLabel = nullptr;
    QLabel* m_exprestaPasswordLabel = nullptr;
    QCheckBox* m_exprestaSandboxSwitch = nullptr;
    QPushButton* m_exprestaTestButton = nullptr;
    QPushButton* m_exprestaSaveButton = nullptr;
    ApiConsole* m_exprestaConsole = nullptr;
    QLabel* m_goLiveHeading = nullptr;
    QLabel* m_goLiveMarks[3] = {};
    QLabel* m_goLiveSubtitles[3] = {};
    QPushButton* m_checkButton = nullptr;
    QPushButton* m_registerButton = nullptr;
    QPushButton* m_reactivateButton = nullptr;
    QPushButton* m_logButton = nullptr;
    QList<QCheckBox*> m_manualItems;
    QLabel* m_statsHeading = nullptr;
    QLabel* m_statsHint = nullptr;
    QPushButton* m_statsButton = nullptr;
    QWidget* m_statsBody = nullptr;
    QPushButton* m_ordersButton = nullptr;
    QWidget* m_ordersBody = nullptr;
    QLabel* m_paypalCardTitle = nullptr;
    QLabel* m_paypalCardSubtitle = nullptr;
    QWidget* m_paypalCard = nullptr;
    QCheckBox* m_paypalSandboxSwitch = nullptr;
    QLineEdit* m_paypalFields[4] = {};
    QLabel* m_paypalLabels[4] = {};
    QPushButton* m_paypalTestButton = nullptr;
    QPushButton* m_paypalSaveButton = nullptr;
    QLabel* m_peechoCardTitle = nullptr;
    QLabel* m_peechoCardSubtitle = nullptr;
    QLineEdit* m_peechoKey = nullptr;
    QLineEdit* m_peechoSecret = nullptr;
    QLabel* m_peechoKeyLabel = nullptr;
    QLabel* m_peechoSecretLabel = nullptr;
    QCheckBox* m_peechoSandboxSwitch = nullptr;
    QPushButton* m_peechoTestButton = nullptr;
    QPushButton* m_peechoSaveButton = nullptr;
};

namespace printadmin {
/// Small view pieces shared by the tab's files.
QLabel* heading(const QString& text, QWidget* parent);
QLabel* muted(const QString& text, QWidget* parent);
QWidget* divider(QWidget* parent);
/// A service logo of `size` px: the image asset when one ships, else an empty box.
QLabel* logo(const QString& key, int size, QWidget* parent);
/// A labelled one-line field; `secret` hides the text.
QLineEdit* labelledField(QVBoxLayout* layout, QLabel*& label, const QString& objectName, bool secret,
                         QWidget* parent);
/// A status card: a frame named `objectName` with a bold title and a muted
/// subtitle below it (named "<objectName>.title" and ".subtitle").
QFrame* statusCard(const QString& objectName, QLabel*& title, QLabel*& subtitle, QWidget* parent);
/// A switch row with title and subtitle.
QCheckBox* switchRow(QVBoxLayout* layout, const QString& title, const QString& subtitle, const QString& objectName,
                     QWidget* parent);
/// Gives `button` the Material icon `name`, or the text `fallback` without the icon font.
void setButtonIcon(QAbstractButton* button, const QString& name, const QString& fallback);
/// A label showing the Material icon `name` (or `fallback` as text).
QLabel* iconLabel(const QString& name, const QColor& color, int size, const QString& fallback, QWidget* parent);
/// Empties a container's layout.
void clearLayout(QWidget* container);
}  // namespace printadmin
