#pragma once

#include "models/admin_records.h"

#include <QByteArray>
#include <QList>
#include <QString>

class AppLocalizations;

/// The rules of the users tab that need no widget: the CSV export and the
/// account tile's subtitle.
namespace admin_users {

/// Page size of the list on screen and of the export requests.
constexpr int listPageSize = 100;
constexpr int exportPageSize = 500;

/// One CSV field: ";" becomes ",", CR and LF become a blank, and a field that
/// a spreadsheet would read as a formula (leading "=", "+", "-", "@", tab or
/// CR) gets a leading "'". Fields are never quoted.
QString csvField(const QString& text);

/// The whole export: the header "email;rolle;gesperrt;registriert;zuletzt_aktiv",
/// then one line per account, every line ending with a single LF; UTF-8
/// without a byte-order mark. Dates are the calendar day as the backend sent it.
QByteArray usersCsv(const QList<AdminUserInfo>& users);

/// `path` with ".csv" appended unless it already ends so (any case).
QString csvTargetPath(const QString& path);

/// "Lektorat · 12k KI-Tokens · gesperrt": the role, the AI tokens from 1 on,
/// and the blocked mark.
QString tileSubtitle(const AdminUserInfo& user, const AppLocalizations& texts);

/// The first character of the trimmed e-mail in upper case, "?" for none.
QString avatarLetter(const QString& email);

} // namespace admin_users
