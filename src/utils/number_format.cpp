/*
 * Formats a double with std::to_chars, which ignores the locale, after handling NaN and the
 * infinities by name.
 */
#include "utils/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace numfmt {

QString shortestDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
    // For 7.0 to_chars writes "7", so the suffix keeps the text recognisable as a real; an
    // exponent form needs none.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace numfmt
