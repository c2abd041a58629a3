/*
 * Turns plain lists of numbers into a chart widget. Both axes are set up first, the horizontal one
 * from the longest line and the vertical one from the given top, then each line becomes a series
 * tied to them, and a view placed under the parent shows the result.
 */
#include "screens/admin_console/chart/admin_usage_chart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

QWidget* createAdminUsageChart(const QList<AdminChartLine>& lines, qint64 top, qint64 step, const QColor& gridColor,
                               const QColor& labelColor, QWidget* parent)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 6, 0, 6));
    chart->setBackgroundRoundness(0);

    qsizetype days = 0;
    for (const AdminChartLine& line : lines)
        days = std::max(days, line.values.size());

    auto* xAxis = new QValueAxis;
    // Values sit at x = 0, 1, 2 and so on, so 30 days need the range 0 to 29. The floor of 1 keeps
    // the range from collapsing for one day or none.
    xAxis->setRange(0, double(std::max<qsizetype>(days - 1, 1)));
    xAxis->setVisible(false);
    auto* yAxis = new QValueAxis;
    yAxis->setRange(0, double(std::max<qint64>(top, 1)));
    // Dynamic ticks follow from anchor and interval: a step of 5 with a top of 20 draws lines at
    // 0, 5, 10, 15 and 20.
    yAxis->setTickType(QValueAxis::TicksDynamic);
    yAxis->setTickAnchor(0);
    yAxis->setTickInterval(double(std::max<qint64>(step, 1)));
    yAxis->setLabelFormat(QStringLiteral("%d"));
    QColor grid = gridColor;
    grid.setAlphaF(grid.alphaF() * 0.5);
    yAxis->setGridLineColor(grid);
    yAxis->setLinePen(Qt::NoPen);
    yAxis->setLabelsColor(labelColor);
    QFont labelFont = yAxis->labelsFont();
    labelFont.setPixelSize(10);
    yAxis->setLabelsFont(labelFont);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    for (const AdminChartLine& line : lines) {
        auto* series = new QLineSeries;
        series->setName(line.label);
        QPen pen(line.color, 2);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        series->setPen(pen);
        series->setPointsVisible(false);
        for (qsizetype j = 0; j < line.values.size(); ++j)
            series->append(double(j), double(line.values[j]));
        chart->addSeries(series);
        // Attaching works only once the series and the axes belong to the same chart.
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }

    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("adminUsageChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    return view;
}
