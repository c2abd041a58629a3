#pragma once

#include <QString>
#include <optional>
#include <vector>

struct Author;

/// The text rules of the author list and its edit dialog.
namespace authorrules {

/// True when the trimmed, lower-cased search is empty or occurs in the
/// lower-cased first or last name (the pen name is not searched).
bool matchesSearch(const Author& author, const QString& search);
/// The authors that pass the search, in their order.
std::vector<Author> filterAuthors(const std::vector<Author>& authors, const QString& search);
/// "* 1975 · Köln": the birth year and the trimmed residence, each when set.
QString listSubtitle(const Author& author);
/// "1975, Köln": the birth year and the trimmed birth place, each when set.
QString birthLine(const Author& author);
/// The hover card's width: 30 % of the window, at most 300 px.
int hoverCardWidth(int windowWidth);
/// The name the avatar takes its initials from: empty for a nameless author.
QString avatarName(const Author& author);
/// The whole number of the trimmed text; none for anything else.
std::optional<qint64> parseBirthYear(const QString& text);

} // namespace authorrules
