#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QWidget;

// The activity chart of the admin overview. It lives in its own small library
// so that only this file is compiled against Qt Charts.

/// One line of the chart: its label, colour and a value per day.
struct AdminChartLine {
    QString label;
    QColor color;
    QList<qint64> values;
};

/// A line chart of `lines` (all of the same length, at least two days) on a
/// value axis from 0 to `top` with grid lines every `step`; no markers, no
/// fill, no dates inside the plot. `gridColor` and `labelColor` style the axis.
QWidget* createAdminUsageChart(const QList<AdminChartLine>& lines, qint64 top, qint64 step, const QColor& gridColor,
                               const QColor& labelColor, QWidget* parent);
