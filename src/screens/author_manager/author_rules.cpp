/*
 * Stateless helpers that turn an Author record or typed text into what the author list, hover card
 * and edit dialog use. Filtering runs through a single match test, and the text builders gather
 * only the parts that are set before joining them, so a missing field leaves no stray separator.
 */
#include "screens/author_manager/author_rules.h"

#include "data/project_repository.h"

#include <QStringList>
#include <algorithm>

namespace authorrules {

bool matchesSearch(const Author& author, const QString& search)
{
    const QString needle = search.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    return author.name.toLower().contains(needle) || author.firstName.toLower().contains(needle);
}

std::vector<Author> filterAuthors(const std::vector<Author>& authors, const QString& search)
{
    std::vector<Author> out;
    std::copy_if(authors.begin(), authors.end(), std::back_inserter(out),
                 [&](const Author& a) { return matchesSearch(a, search); });
    return out;
}

QString listSubtitle(const Author& author)
{
    QStringList parts;
    if (author.birthYear)
        parts << QStringLiteral("* ") + QString::number(*author.birthYear);
    if (const QString residence = author.residence.trimmed(); !residence.isEmpty())
        parts << residence;
    return parts.join(QStringLiteral(" · "));
}

QString birthLine(const Author& author)
{
    QStringList parts;
    if (author.birthYear)
        parts << QString::number(*author.birthYear);
    if (const QString place = author.birthPlace.trimmed(); !place.isEmpty())
        parts << place;
    return parts.join(QStringLiteral(", "));
}

// The product is cut to a whole pixel before the cap: a window of 800 gives 240, and from 1000 on
// the result stays 300.
int hoverCardWidth(int windowWidth)
{
    return std::min(int(windowWidth * 0.3), 300);
}

// The outer trim removes the joining space when one of the two names is blank.
QString avatarName(const Author& author)
{
    return QString(author.firstName.trimmed() + u' ' + author.name.trimmed()).trimmed();
}

// Empty text fails the conversion and so gives none, while zero and negative numbers pass, as no
// range is checked.
std::optional<qint64> parseBirthYear(const QString& text)
{
    bool ok = false;
    const qint64 year = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(year) : std::nullopt;
}

} // namespace authorrules
