/*
 * Parses and builds print product codes such as "0850X0850.FC.PRE.PB.080CW444.GXX" and derives
 * page rules, default products and readable descriptions from them. The parsers upper-case and
 * trim their input first, then match it with regular expressions, and answer with none, an empty
 * text or the input itself when it does not fit. For a book without a code, luluDefaultPackageId
 * takes the trim from luluTrimForBook and adds the rest by page count. describeLuluPackageId
 * splits an id with luluPackageSegments and looks each part up in the tables of luluoptions.
 */
#include "services/pod/lulu_package_ids.h"

#include "l10n/app_localizations.h"
#include "utils/number_format.h"

namespace {

/// Width ÷ height above this is landscape, down to its inverse square.
constexpr double kLuluLandscapeRatio = 1.08;
// The reciprocal of 1.08 (1 / 1.08 = 0.9259…), so a page is as far from square upright as it is
// lying on its side.
constexpr double kLuluSquareRatio = 0.9259259259259258;

double luluDecimal(QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); }

} // namespace

// Accepts upper case only, so callers convert first. "0850X0850FCPREPB080CW444GXX" gives the
// captures 0850X0850, FC, PRE, PB, 080CW444 and GXX, with or without dots between them.
const QRegularExpression& luluPackagePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}X\\d{4})\\.?([A-Z]{2})\\.?([A-Z]{3})\\.?([A-Z]{2})\\.?(\\d{3}[A-Z]{2}\\d{3})\\.?([A-Z]{3})$"));
    return pattern;
}

std::optional<PageSizeMm> luluTrimMm(const QString& packageId)
{
    // Anchored at the start only: a text that begins with a trim yields a size even if the rest is
    // no valid id.
    static const QRegularExpression trim(QStringLiteral("^(\\d{4})X(\\d{4})"));
    const auto match = trim.match(packageId.trimmed().toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    // Hundredths of an inch to millimetres: "0850" is 8.5 inches, 8.5 × 25.4 = 215.9 mm.
    const double w = match.captured(1).toDouble() / 100.0 * 25.4;
    const double h = match.captured(2).toDouble() / 100.0 * 25.4;
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    return PageSizeMm{w, h};
}

QString luluBindingOf(const QString& packageId)
{
    // Neither pattern needs the paper and finish groups, so a shortened id still gives its
    // binding. An id that is dotted in some places and compact in others can match neither and
    // gives the empty text.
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
    // No end anchor, so text after the second number, such as a unit, is ignored; the numbers are
    // compared as millimetres below.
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
    // 297x210 has ratio 1.41 and width 297, giving "1169X0827"; 210x297 has 0.71 and height 297,
    // giving "0827X1169"; 200x200 is square and at most 203 wide, giving "0750X0750".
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
    // These three trims get the "PB" binding at any page count, so a 20-page 297x210 book becomes
    // "1169X0827FCPREPB080CW444GXX".
    const bool landscapeOnlyGlued = trim == QLatin1String("0900X0700") || trim == QLatin1String("1100X0850")
        || trim == QLatin1String("1169X0827");
    // The limit mirrors luluMinPages, where "PB" needs 32 pages; up to 31 pages the other trims
    // take "SS". Change both together.
    const bool saddle = pageCount <= 31 && !landscapeOnlyGlued;
    return trim + (saddle ? QStringLiteral("FCPRESS") : QStringLiteral("FCPREPB")) + QStringLiteral("080CW444GXX");
}

QString luluDottedPackageId(const QString& packageId)
{
    const QString trimmed = packageId.trimmed();
    const auto match = luluPackagePattern().match(trimmed.toUpper());
    if (!match.hasMatch())
        return trimmed;
    // Capture 0 is the whole match, so the groups start at 1.
    QStringList groups;
    for (int i = 1; i <= 6; ++i)
        groups << match.captured(i);
    return groups.join(QLatin1Char('.'));
}

std::optional<std::array<QString, 6>> luluPackageSegments(const QString& packageId)
{
    // Case matters here: the text is upper-cased first, so a lower-case code
    // still reads, but nothing else is let through.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}X\\d{4})([A-Z]{2})([A-Z]{3})([A-Z]{2})(\\d{3}[A-Z]{2}\\d{3})([A-Z]{3})$"));
    // Dots are dropped wherever they stand, which is looser than luluPackagePattern, where a dot
    // may stand only between groups.
    const QString normalised = packageId.trimmed().toUpper().remove(QLatin1Char('.'));
    const auto match = pattern.match(normalised);
    if (!match.hasMatch())
        return std::nullopt;
    std::array<QString, 6> segments;
    for (int i = 0; i < 6; ++i)
        segments[static_cast<size_t>(i)] = match.captured(i + 1);
    return segments;
}

namespace luluoptions {

// The first seven entries are the trims luluTrimForBook can return; describeLuluPackageId also
// takes its labels from here, so a trim missing from this list gets a computed label.
QList<LuluSegmentOption> trims(const AppLocalizations& t)
{
    return {{QStringLiteral("0750X0750"), t.skuTrim0750X0750()}, {QStringLiteral("0850X0850"), t.skuTrim0850X0850()},
            {QStringLiteral("0827X1169"), t.skuTrim0827X1169()}, {QStringLiteral("0583X0827"), t.skuTrim0583X0827()},
            {QStringLiteral("0900X0700"), t.skuTrim0900X0700()}, {QStringLiteral("1100X0850"), t.skuTrim1100X0850()},
            {QStringLiteral("1169X0827"), t.skuTrim1169X0827()}, {QStringLiteral("0550X0850"), t.skuTrim0550X0850()},
            {QStringLiteral("0600X0900"), t.skuTrim0600X0900()}, {QStringLiteral("0500X0800"), t.skuTrim0500X0800()},
            {QStringLiteral("0700X1000"), t.skuTrim0700X1000()}, {QStringLiteral("0850X1100"), t.skuTrim0850X1100()}};
}

QList<LuluSegmentOption> colors(const AppLocalizations& t)
{
    return {{QStringLiteral("FC"), t.skuColorFull()}, {QStringLiteral("BW"), t.skuColorBlackWhite()}};
}

QList<LuluSegmentOption> qualities(const AppLocalizations& t)
{
    return {{QStringLiteral("STD"), t.skuQualityStandard()}, {QStringLiteral("PRE"), t.skuQualityPremium()}};
}

// "LW" has a page minimum in luluMinPages but no entry here, so a description shows that code as
// it stands.
QList<LuluSegmentOption> bindings(const AppLocalizations& t)
{
    return {{QStringLiteral("PB"), t.skuBindingPerfect()},
            {QStringLiteral("CW"), t.skuBindingCasewrap()},
            {QStringLiteral("SS"), t.skuBindingSaddle()},
            {QStringLiteral("CO"), t.skuBindingCoil()}};
}

QList<LuluSegmentOption> papers(const AppLocalizations& t)
{
    return {{QStringLiteral("060UW444"), t.skuPaperUncoatedWhite()},
            {QStringLiteral("080CW444"), t.skuPaperCoatedWhite()},
            {QStringLiteral("060UC444"), t.skuPaperUncoatedCream()}};
}

QList<LuluSegmentOption> finishes(const AppLocalizations& t)
{
    return {{QStringLiteral("GXX"), t.skuFinishGloss()}, {QStringLiteral("MXX"), t.skuFinishMatte()}};
}

QString qualityInfo(const AppLocalizations& t, const QString& code)
{
    return code == QLatin1String("PRE") ? t.skuQualityInfoPremium() : t.skuQualityInfoStandard();
}

QString bindingInfo(const AppLocalizations& t, const QString& code)
{
    if (code == QLatin1String("CW"))
        return t.skuBindingInfoCasewrap();
    if (code == QLatin1String("SS"))
        return t.skuBindingInfoSaddle();
    if (code == QLatin1String("CO"))
        return t.skuBindingInfoCoil();
    return t.skuBindingInfoPerfect();
}

QString paperInfo(const AppLocalizations& t, const QString& code)
{
    if (code == QLatin1String("060UC444"))
        return t.skuPaperInfoUncoatedCream();
    if (code == QLatin1String("080CW444"))
        return t.skuPaperInfoCoatedWhite();
    return t.skuPaperInfoUncoatedWhite();
}

QString finishInfo(const AppLocalizations& t, const QString& code)
{
    return code == QLatin1String("MXX") ? t.skuFinishInfoMatte() : t.skuFinishInfoGloss();
}

} // namespace luluoptions

namespace {

// Falls back to the code itself, so an id with an unlisted paper or finish can still be described.
QString luluOptionLabel(const QList<LuluSegmentOption>& options, const QString& code)
{
    for (const LuluSegmentOption& option : options) {
        if (option.code == code)
            return option.label;
    }
    return code;
}

/// "20,3": hundredths of an inch as centimetres, one decimal, decimal comma.
QString luluHundredthsCm(int hundredths)
{
    return QString::number(hundredths / 100.0 * 2.54, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

std::optional<QString> describeLuluPackageId(const AppLocalizations& t, const QString& packageId)
{
    const auto segments = luluPackageSegments(packageId);
    if (!segments)
        return std::nullopt;
    const QString& trim = (*segments)[0];
    QString trimLabel;
    bool listed = false;
    for (const LuluSegmentOption& option : luluoptions::trims(t)) {
        if (option.code == trim) {
            trimLabel = option.label;
            listed = true;
        }
    }
    if (!listed) {
        // For "0800X1000" the first four digits give 800 and the four after the "X" at index 4
        // give 1000, shown as 20,3 × 25,4 cm and 8 × 10 inches.
        const int w = trim.left(4).toInt();
        const int h = trim.mid(5, 4).toInt();
        trimLabel = t.skuTrimComputed(luluHundredthsCm(w), luluHundredthsCm(h), numfmt::shortestDouble(w / 100.0),
                                      numfmt::shortestDouble(h / 100.0));
    }
    const QStringList parts{trimLabel,
                            luluOptionLabel(luluoptions::colors(t), (*segments)[1]),
                            luluOptionLabel(luluoptions::qualities(t), (*segments)[2]),
                            luluOptionLabel(luluoptions::bindings(t), (*segments)[3]),
                            luluOptionLabel(luluoptions::papers(t), (*segments)[4]),
                            luluOptionLabel(luluoptions::finishes(t), (*segments)[5])};
    return parts.join(QStringLiteral(" · "));
}
