/*
 * Turns a stored colour text into an ARGB value and picks the ink colour for it. Text that does
 * not parse falls back to the default cover colour, so the ink choice always has a colour to work
 * on.
 */
#include "utils/cover_color.h"

#include <cmath>

namespace covercolor {

quint32 coverColorValue(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return kDefaultCoverArgb;
    if (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    // Six digits carry no alpha, so an opaque one goes in front: "3D2B1F" becomes "FF3D2B1F".
    if (s.size() == 6)
        s.prepend(QStringLiteral("FF"));
    if (s.size() != 8)
        return kDefaultCoverArgb;
    // The digit check comes first because toUInt would also take eight characters such as
    // "0x123456".
    for (const QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return kDefaultCoverArgb;
    bool ok = false;
    const quint32 value = s.toUInt(&ok, 16);
    return ok ? value : kDefaultCoverArgb;
}

QColor coverColorOf(const QString& text) { return QColor::fromRgba(coverColorValue(text)); }

double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB curve before weighting; mid grey #808080 therefore comes to about 0.22, not
    // 0.5, and gets white ink.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

QString readableInkFor(const QString& text)
{
    return relativeLuminance(coverColorOf(text)) > 0.5 ? QStringLiteral("#3D2B1F")
                                                       : QStringLiteral("#FFFFFF");
}

} // namespace covercolor
