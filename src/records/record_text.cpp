/*
 * Turns a field value into text; the optional overload in the header unwraps its value and calls
 * one of these.
 */
#include "records/record_text.h"

#include "utils/number_format.h"

namespace recordtext {

QString show(const QString& v) { return v; }
QString show(qint64 v) { return QString::number(v); }
QString show(double v) { return numfmt::shortestDouble(v); }
QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString show(const DateTime& v) { return v.toString(); }

} // namespace recordtext
