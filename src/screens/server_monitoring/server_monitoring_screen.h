#pragma once

#include "models/admin_records.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class AdminService;
class LayoutPrefs;
class QGridLayout;
class QToolButton;
class QVBoxLayout;

namespace monitoring {

/// A whole number as an integer, else one decimal; "," decimal, "." between thousands.
QString n(double x);
/// Megabytes: from 1024 on "x,yy GB" (no grouping), below "n(x) MB".
QString mb(double x);
/// Two decimals (or `decimals`) with "," and no grouping.
QString fixed(double x, int decimals = 2);
/// The estimated OpenAI cost in USD of the AI section over 30 days.
double costEstimateUsd(const Json& ai);
/// Tile columns for an available width: floor(width / 250) clamped to 1 … 4.
int gridColumns(int width);
/// Width of one tile with 10 px gaps.
double tileWidth(int width);
/// Red (or `warn`) when x > 0, else blue-grey.
QColor alert(double x, QColor warn = QColor(0xE5, 0x39, 0x35));
/// The text of a table cell number.
double cellNumber(const Json& value);

struct Tile {
    QString label;
    QString value;
    QString icon;
    QColor color;
    bool emphasised = false;
};

struct Table {
    QString title;
    QStringList header;
    QList<QStringList> rows;
};

struct Section {
    QString icon;
    QString title;
    QString prefsKey;
    QString summary;
    QList<Tile> tiles;
    QList<Table> tables;
    /// A small note shown after the tables; empty: none.
    QString note;
};

QString standLine(const AdminMonitoring& data);
Section supabaseSection(const AdminMonitoring& data);
Section usersSection(const AdminMonitoring& data);
Section aiSection(const AdminMonitoring& data);
Section exportsAndPrintSection(const AdminMonitoring& data);
Section feedbackSection(const AdminMonitoring& data);
QList<Section> sections(const AdminMonitoring& data);

} // namespace monitoring

/// Read-only dashboard of the backend's figures from one snapshot.
class ServerMonitoringScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kModalId = "monitoring";
    static constexpr int kDefaultWidth = 1040;
    static constexpr int kDefaultHeight = 800;

    struct Deps {
        LayoutPrefs* prefs = nullptr;
        /// The backend vendor's dashboard page of this project; empty: the
        /// environment value BILVARO_SUPABASE_DASHBOARD_URL (the button is
        /// disabled when there is none).
        QString dashboardUrl;
        /// Opens a web page; empty: QDesktopServices.
        std::function<void(const QUrl&)> openUrl;
    };

    ServerMonitoringScreen(AdminService& service, Deps deps, QWidget* parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<AdminMonitoring>& data() const { return m_data; }
    QToolButton* dashboardButton() const { return m_dashboard; }
    QToolButton* refreshButton() const { return m_refresh; }

private:
    void rebuild();

    AdminService& m_service;
    Deps m_deps;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<AdminMonitoring> m_data;
    QToolButton* m_dashboard;
    QToolButton* m_refresh;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_body;
};

/// A grid of tiles whose column count follows its width.
class MonitoringTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit MonitoringTileGrid(const QList<monitoring::Tile>& tiles, QWidget* parent = nullptr);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int width);

    QList<QWidget*> m_tiles;
    QGridLayout* m_grid;
    int m_columns = 0;
};

/// Opens the dashboard as the modal "monitoring" (1040 × 800) over `context`'s window.
void showServerMonitoring(QWidget* context, AdminService& service, LayoutPrefs* prefs = nullptr);
