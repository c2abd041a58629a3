#include "screens/admin_console/admin_console_format.h"

#include <QProgressBar>

#include <QHBoxLayout>
#include <QWidget>
#include <cmath>

namespace admin_console {

QString fmtDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString formatTokens(qint64 count)
{
    if (count == 0)
        return QStringLiteral("0");
    const double thousands = double(count) / 1000.0;
    // Rounded the way a printed number rounds: 9999 is "10,0k", not "10k",
    // because the one-decimal form is chosen from the value before rounding.
    QString text = std::abs(thousands) < 10.0 ? QString::number(thousands, 'f', 1)
                                               : QString::number(thousands, 'f', 0);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QLatin1Char('k');
}

QWidget* centredColumn(QWidget* child, int maxWidth)
{
    // Stretch factors rather than an alignment: an aligned item keeps its
    // size hint and would not grow up to the maximum.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    child->setMaximumWidth(maxWidth);
    row->addStretch(1);
    row->addWidget(child, 10000);
    row->addStretch(1);
    return holder;
}

QProgressBar* busyBar(QWidget* parent, int width, const QString& objectName)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(width);
    return bar;
}

} // namespace admin_console
