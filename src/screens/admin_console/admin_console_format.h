#pragma once

#include <QDate>
#include <QString>

class QProgressBar;
class QWidget;

/// Formatters shared by every tab of the admin console.
namespace admin_console {

/// "05.03.2025": day and month with two digits, the year as it is. No time
/// zone conversion; callers pass local time where they mean it.
QString fmtDate(const QDate& date);

/// A token count in thousands: "0", "0,5k", "1,2k", "10,0k" below ten thousand
/// with one decimal, "10k", "123k" from there on.
QString formatTokens(qint64 count);

/// The console's busy indicator: a moving bar without text, `width` wide at most.
QProgressBar* busyBar(QWidget* parent, int width = 160, const QString& objectName = {});

/// `child` centred, as wide as the space allows up to `maxWidth`.
QWidget* centredColumn(QWidget* child, int maxWidth);

} // namespace admin_console
