#include "services/pod/lulu_package_ids.h"

namespace {

/// Width ÷ height above this is landscape, down to its inverse square.
constexpr double kLuluLandscapeRatio = 1.08;
constexpr double kLuluSquareRatio = 0.9259259259259258;

double luluDecimal(QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); }

} // namespace

const QRegularExpression& luluPackagePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}X\\d{4})\\.?([A-Z]{2})\\.?([A-Z]{3})\\.?([A-Z]{2})\\.?(\\d{3}[A-Z]{2}\\d{3})\\.?([A-Z]{3})$"));
    return pattern;
}

std::optional<PageSizeMm> luluTrimMm(const QString& packageId)
{
    static const QRegularExpression trim(QStringLiteral("^(\\d{4})X(\\d{4})"));
    const auto match = trim.match(packageId.trimmed().toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    const double w = match.captured(1).toDouble() / 100.0 * 25.4;
    const double h = match.captured(2).toDouble() / 100.0 * 25.4;
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    return PageSizeMm{w, h};
}

QString luluBindingOf(const QString& packageId)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{4}X\\d{4}\\.[A-Z]{2}\\.[A-Z]{3}\\.([A-Z]{2})\\."));
    static const QRegularExpression compact(QStringLiteral("^\\d{4}X\\d{4}[A-Z]{2}[A-Z]{3}([A-Z]{2})"));
    const QString id = packageId.trimmed().toUpper();
    if (const auto m = dotted.match(id); m.hasMatch())
        return m.captured(1);
    if (const auto m = compact.match(id); m.hasMatch())
        return m.captured(1);
    return {};
}

int luluMinPages(const QString& binding)
{
    const QString code = binding.toUpper();
    if (code == QLatin1String("SS") || code == QLatin1String("CO"))
        return 4;
    if (code == QLatin1String("CW") || code == QLatin1String("LW"))
        return 24;
    return 32;
}

int luluPageMultiple(const QString& binding) { return binding.toUpper() == QLatin1String("SS") ? 4 : 2; }

QString luluTrimForBook(const QString& trimText)
{
    static const QRegularExpression size(
        QStringLiteral("^\\s*(\\d+(?:[.,]\\d+)?)\\s*[xX×]\\s*(\\d+(?:[.,]\\d+)?)"));
    const auto match = size.match(trimText);
    const QString fallback = QStringLiteral("0850X0850");
    if (!match.hasMatch())
        return fallback;
    const double w = luluDecimal(match.captured(1));
    const double h = luluDecimal(match.captured(2));
    if (!(w > 0) || !(h > 0))
        return fallback;
    const double ratio = w / h;
    if (ratio > kLuluLandscapeRatio) {
        if (w >= 280)
            return QStringLiteral("1169X0827");
        if (w >= 250)
            return QStringLiteral("1100X0850");
        return QStringLiteral("0900X0700");
    }
    if (ratio >= kLuluSquareRatio)
        return w <= 203 ? QStringLiteral("0750X0750") : fallback;
    return h >= 270 ? QStringLiteral("0827X1169") : QStringLiteral("0583X0827");
}

QString luluDefaultPackageId(int pageCount, const QString& trimText)
{
    const QString trim = luluTrimForBook(trimText);
    if (trim == QLatin1String("0850X0850"))
        return pageCount >= 32 ? QStringLiteral("0850X0850FCPREPB080CW444GXX")
                               : QStringLiteral("0850X0850FCPRESS060UW444GXX");
    const bool landscapeOnlyGlued = trim == QLatin1String("0900X0700") || trim == QLatin1String("1100X0850")
        || trim == QLatin1String("1169X0827");
    const bool saddle = pageCount <= 31 && !landscapeOnlyGlued;
    return trim + (saddle ? QStringLiteral("FCPRESS") : QStringLiteral("FCPREPB")) + QStringLiteral("080CW444GXX");
}

QString luluDottedPackageId(const QString& packageId)
{
    const QString trimmed = packageId.trimmed();
    const auto match = luluPackagePattern().match(trimmed.toUpper());
    if (!match.hasMatch())
        return trimmed;
    QStringList groups;
    for (int i = 1; i <= 6; ++i)
        groups << match.captured(i);
    return groups.join(QLatin1Char('.'));
}
