#pragma once

#include "models/pod_order_record.h"
#include "utils/future_task.h"
#include "widgets/confirm_dialog.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class AppLocalizations;
class LayoutPrefs;
class PodProvider;
class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TimerSource;
struct ColorScheme;

/// The status groups of the orders list, in the order they are shown.
enum class PodOrderGroup { open, production, shipped, delivered, closed, other };

/// How one stored print order reads in the orders list: its status group,
/// date, price, production and arrival lines. Pure functions of the record
/// and the clock, so the list and its tests agree on every wording.
namespace podorderview {

/// Every group in list order.
QList<PodOrderGroup> allGroups();
/// The group of a status label (trimmed, compared in upper case); any other
/// label, the empty one included, is `other`.
PodOrderGroup groupOf(const QString& statusLabel);
/// "open", "production", … as stored in the preferences.
QString groupName(PodOrderGroup group);
/// The group of a stored name; none for the empty text or an unknown name.
std::optional<PodOrderGroup> groupFromName(const QString& name);
QString groupLabel(PodOrderGroup group, const AppLocalizations& t);
QColor groupColor(PodOrderGroup group, const ColorScheme& scheme);

/// Local day as 05.03.2025.
QString formatDate(const DateTime& moment);
/// " · 12,50 EUR" for a cost above 0; "" for an ended order; else the
/// notice that the price is still being worked out.
QString pricePart(const PodOrderRecord& record, const AppLocalizations& t);
/// The line under the title: service, number, creation day and time, then
/// the quantity and the price part.
QString detailText(const PodOrderRecord& record, const AppLocalizations& t);
/// The production start with the time left, or that the wait is over; none
/// without a production date or once production began.
std::optional<QString> productionLine(const PodOrderRecord& record, const QDateTime& now, const AppLocalizations& t);
/// The expected arrival; none without both dates or for a delivered or
/// ended order.
std::optional<QString> etaLine(const PodOrderRecord& record, const QDate& today, const AppLocalizations& t);
/// "Bezahlt: 12,50 EUR per PayPal · Zahlung …"; none without a paid amount.
std::optional<QString> paidLine(const PodOrderRecord& record, const AppLocalizations& t);
/// "Nachdruck bestellen" when the print files can be used again, else "Nochmal bestellen".
QString reorderLabel(const PodOrderRecord& record, const AppLocalizations& t);
/// Only web addresses (http, https with a host) are handed to the system.
bool isOpenableLink(const QString& link);
/// What a failure shows: a print service's own message, else the error's text.
QString failureText(std::exception_ptr error);

} // namespace podorderview

/// What the orders list asks and opens through; tests hand scripted answers.
class PodOrdersAsks {
public:
    virtual ~PodOrdersAsks() = default;

    /// A yes/no question, answered once it is closed.
    virtual QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                                  const ConfirmOptions& options) = 0;
    /// Opens a web address with the system's default application.
    virtual void openLink(const QUrl& link) = 0;

    /// The program's: the shared confirmation and the system's browser.
    static PodOrdersAsks& standard();
};

/// What the orders list works with.
struct PodOrdersDeps {
    PodProvider* pod = nullptr;
    LayoutPrefs* prefs = nullptr;
    /// The clock of the production and arrival lines; null: the system's.
    TimerSource* timers = nullptr;
    /// When set, every order offers to be ordered again through it.
    std::function<void(const PodOrderRecord& record)> onReorder;
};

/// "Meine Druckaufträge": the print orders stored on this computer, newest
/// first, with search, status filter and grouping, and per order a status
/// refresh, the cancel while the service allows it, tracking links and a
/// reorder; the app bar imports the account's orders from the backend.
/// Order data and service calls all go through the print state holder.
class PodOrdersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "podOrders";
    static constexpr int kMaxWidth = 760;
    static constexpr int kMaxHeight = 720;
    static constexpr int kContentWidth = 640;

    explicit PodOrdersScreen(PodOrdersDeps deps, PodOrdersAsks& asks = PodOrdersAsks::standard(),
                             QWidget* parent = nullptr);
    ~PodOrdersScreen() override;

    /// Reads the orders anew and brings them up to date (also the reload button).
    QFuture<void> reload();
    FutureTask<void> refresh(QString id);
    FutureTask<void> cancel(QString id);
    FutureTask<void> importFromServer();
    void setFilter(std::optional<PodOrderGroup> group);
    void toggleGrouped();
    void toggleCollapsed(PodOrderGroup group);
    void setSearch(const QString& text);

    const std::optional<QList<PodOrderRecord>>& orders() const { return m_orders; }
    const QSet<QString>& newIds() const { return m_newIds; }
    bool isBusy(const QString& id) const { return m_busy.contains(id); }
    bool isImporting() const { return m_importing; }
    bool isGrouped() const { return m_grouped; }
    std::optional<PodOrderGroup> filter() const { return m_filter; }
    /// The orders matching the search, whatever the filter.
    QList<PodOrderRecord> searched() const;
    /// The orders shown: the searched ones of the filter's group.
    QList<PodOrderRecord> filtered() const;
    bool isCollapsed(PodOrderGroup group) const;
    QLineEdit* searchField() const { return m_search; }
    /// The load started last (at the opening, by the reload button or an import).
    QFuture<void> currentLoad() const { return m_loading; }
    /// The list's content (chips, sections and tiles).
    QWidget* listWidget() const { return m_listHost; }

signals:
    /// The close button or Ctrl+Backspace.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FutureTask<void> load();
    void readPrefs();
    void showOrders(QList<PodOrderRecord> orders);
    void replaceRecord(const PodOrderRecord& record);
    void setBusy(const QString& id, bool busy);
    void rebuild();
    void rebuildBar();
    QWidget* buildChips();
    QWidget* buildSectionHeader(PodOrderGroup group, int count, const PodOrderRecord& first);
    QWidget* buildTile(const PodOrderRecord& record);
    void addTiles(QVBoxLayout* list, const QList<PodOrderRecord>& records);
    QDateTime now() const;
    std::optional<PodOrderRecord> shownRecord(const QString& id) const;

    PodOrdersDeps m_deps;
    PodOrdersAsks* m_asks;
    std::optional<QList<PodOrderRecord>> m_orders;
    QFuture<void> m_loading;
    QSet<QString> m_busy;
    QSet<QString> m_newIds;
    std::optional<PodOrderGroup> m_filter;
    bool m_grouped = true;
    bool m_importing = false;
    bool m_prefsRead = false;
    QStackedWidget* m_stack = nullptr;
    QLineEdit* m_search = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QToolButton* m_importButton = nullptr;
    QWidget* m_importSpinner = nullptr;
    QToolButton* m_groupButton = nullptr;
};

/// Gives a print screen its column layout with the app bar at the top (the
/// title, then room for the actions) and answers the bar's layout.
QHBoxLayout* podScreenAppBar(QWidget* screen, const QString& title);

/// Opens the orders list as the modal "podOrders" (at most 760 × 720) over
/// the window of `context`; returns when it is closed.
void showPodOrdersScreen(QWidget* context, PodOrdersDeps deps);
