#pragma once

#include "models/admin_records.h"
#include "screens/admin_console/admin_console_env.h"

#include <QDate>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

/// Grid spacing of the activity chart for a whole-number maximum: 1 up to 5,
/// else the first of p, 2p, 5p, 10p not below maximum / 4.
qint64 adminNiceStep(qint64 maximum);
/// The top of the chart's scale: the smallest multiple of the step not below
/// the maximum (taken as at least 1).
qint64 adminChartTop(qint64 maximum);
/// "05.03.": day and month of a chart end.
QString adminAxisLabel(const QDate& day);
/// Columns of the key-figure grid for a window width: 3 from 520 on, else 2.
int adminStatColumns(int windowWidth);

/// The overview tab: four key figures and a chart of daily activity over 7, 30
/// or 90 days.
class AdminDashboardTab : public QWidget {
    Q_OBJECT
public:
    explicit AdminDashboardTab(const AdminConsoleEnv& env, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    bool seriesLoading() const { return m_seriesLoading; }
    const std::optional<QString>& error() const { return m_error; }
    int days() const { return m_days; }
    const QList<UsageSeriesPoint>& series() const { return m_series; }
    int statColumns() const { return m_columns; }
    /// Starts a full reload of counters and series.
    void load();
    /// Chooses the chart range and reloads the series only.
    void chooseDays(int days);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void loadSeries();
    QWidget* buildChartCard(QWidget* parent);

    AdminConsoleEnv m_env;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<AdminStats> m_stats;
    QList<UsageSeriesPoint> m_series;
    int m_days = 30;
    bool m_seriesLoading = false;
    int m_columns = 0;
    QWidget* m_content = nullptr;
    std::shared_ptr<int> m_loadTicket = std::make_shared<int>(0);
};
