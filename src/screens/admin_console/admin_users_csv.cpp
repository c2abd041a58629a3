/*
 * Turns account records into text: a semicolon-separated export in UTF-8, plus the subtitle and
 * avatar letter of an account. For the export, usersCsv() passes each value through csvField()
 * before joining, so only the joins create separators and line ends.
 */
#include "screens/admin_console/admin_users_csv.h"

#include "l10n/app_localizations_de.h"
#include "l10n/enum_labels.h"
#include "screens/admin_console/admin_console_format.h"
#include "screens/admin_console/admin_users_texts.h"

#include <QDate>

namespace admin_users {

namespace {

// A missing date gives an empty field, so each row keeps its five columns.
QString csvDate(const std::optional<DateTime>& at)
{
    if (!at)
        return {};
    // The day as written by the backend, without a change of zone.
    return admin_console::fmtDate(QDate(at->year(), at->month(), at->day()));
}

} // namespace

// Replaces separators instead of quoting them: "a;b" becomes "a,b". A leading formula character
// gets an apostrophe, so "=1+1" becomes "'=1+1" and spreadsheets take it as text.
QString csvField(const QString& text)
{
    QString out = text;
    static const QString formulaLeads = QStringLiteral("=+-@\t\r");
    if (!out.isEmpty() && formulaLeads.contains(out.front()))
        out.prepend(QLatin1Char('\''));
    for (QChar& c : out) {
        if (c == QLatin1Char(';'))
            c = QLatin1Char(',');
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return out;
}

QByteArray usersCsv(const QList<AdminUserInfo>& users)
{
    // Role labels come from the German texts whatever the interface language, matching the fixed
    // German header.
    const AppLocalizationsDe texts;
    QString out = QStringLiteral("email;rolle;gesperrt;registriert;zuletzt_aktiv\n");
    for (const AdminUserInfo& user : users) {
        const QStringList fields = {user.email, UserRoleL10n::displayLabel(user.role, texts),
                                    user.blocked ? QStringLiteral("ja") : QStringLiteral("nein"),
                                    csvDate(user.createdAt), csvDate(user.lastSignInAt)};
        QStringList safe;
        for (const QString& field : fields)
            safe.append(csvField(field));
        out += safe.join(QLatin1Char(';'));
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

// The ending is compared without regard to case: "list.CSV" stays, "list" becomes "list.csv".
QString csvTargetPath(const QString& path)
{
    if (path.toLower().endsWith(QLatin1String(".csv")))
        return path;
    return path + QStringLiteral(".csv");
}

QString tileSubtitle(const AdminUserInfo& user, const AppLocalizations& texts)
{
    QString out = UserRoleL10n::displayLabel(user.role, texts);
    // Usage below one token adds no suffix.
    if (user.aiTokensUsed >= 1)
        out += texts.adminConsoleAiTokensSuffix(admin_console::formatTokens(user.aiTokensUsed));
    if (user.blocked)
        out += AdminUsersTexts::blockedSuffix();
    return out;
}

QString avatarLetter(const QString& email)
{
    const QString trimmed = email.trimmed();
    // A blank address gives a question mark.
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

} // namespace admin_users
