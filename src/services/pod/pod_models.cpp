/*
 * Gives shipping levels their wire names and German texts, reads them back, and supplies the small
 * calculations of the order models. The wire name is the enum value's own name, so renaming a
 * value changes what is exchanged with the service. Unknown or absent input falls back to a
 * default or an empty text instead of failing.
 */
#include "services/pod/pod_models.h"

namespace podshipping {

QString wireName(PodShippingLevel level) { return enumName(level); }

QString label(PodShippingLevel level)
{
    switch (level) {
    case PodShippingLevel::mail:
        return QStringLiteral("Standard");
    case PodShippingLevel::priority:
        return QStringLiteral("Priorität");
    case PodShippingLevel::ground:
        return QStringLiteral("Boden");
    case PodShippingLevel::expedited:
        return QStringLiteral("Beschleunigt");
    case PodShippingLevel::express:
        return QStringLiteral("Express");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new level lacks its text.
    return {};
}

QString explanation(PodShippingLevel level)
{
    switch (level) {
    case PodShippingLevel::mail:
        return QStringLiteral("Günstigster Versand, meist ohne Sendungsverfolgung und mit der längsten Laufzeit.");
    case PodShippingLevel::priority:
        return QStringLiteral(
            "Bevorzugte Zustellung, in der Regel mit Sendungsverfolgung – schneller als Standard.");
    case PodShippingLevel::ground:
        return QStringLiteral(
            "Versand auf dem Landweg: günstig bei mittlerer Laufzeit, oft mit Sendungsverfolgung.");
    case PodShippingLevel::expedited:
        return QStringLiteral("Schneller als Standard, mit Sendungsverfolgung – ein guter Mittelweg.");
    case PodShippingLevel::express:
        return QStringLiteral(
            "Schnellste Zustellung (oft 1–3 Werktage) mit Sendungsverfolgung – am teuersten.");
    }
    return {};
}

PodShippingLevel fromWire(const std::optional<QString>& text)
{
    if (text) {
        // Comparing through wireName keeps reading and writing in step, so a new level needs no
        // second table. "Mail" is not equal to "mail" and ends at the fallback, which here is also
        // `mail`.
        for (PodShippingLevel level : enumValues<PodShippingLevel>()) {
            if (wireName(level) == *text)
                return level;
        }
    }
    return PodShippingLevel::mail;
}

} // namespace podshipping

int PodQuoteRequest::totalQuantity() const
{
    // The main book is not part of `lineItems`: 2 copies plus items of 1 and 3 give 6.
    int total = quantity;
    for (const PodLineItem& item : lineItems)
        total += item.quantity;
    return total;
}

QString PodShippingOption::etaLabel() const
{
    // Tests presence, not value, so a bound of 0 days counts as given. Bounds 3 and 3 give "ca. 3
    // Tage", 3 and 5 give "3–5 Tage".
    if (etaMinDays && etaMaxDays) {
        if (*etaMinDays == *etaMaxDays)
            return QStringLiteral("ca. %1 Tage").arg(*etaMinDays);
        return QStringLiteral("%1–%2 Tage").arg(*etaMinDays).arg(*etaMaxDays);
    }
    // With one bound known, that bound is shown as an approximate time.
    if (etaMinDays || etaMaxDays)
        return QStringLiteral("ca. %1 Tage").arg(etaMinDays ? *etaMinDays : *etaMaxDays);
    return {};
}

PodException::PodException(const QString& message, std::optional<int> statusCode)
    : UserError(message)
    , m_statusCode(statusCode)
{
}
