/*
 * Builds the texts for an author's page from an Author record. The two namespace functions give
 * the heading and up to two detail lines in the book's language, while authorDisplayName ignores
 * the language and has a German fallback.
 */
#include "models/author_summary.h"

#include "records/tables.h"

namespace authorsummary {

QString aboutAuthorHeading(BookLanguage language, const QString& gender)
{
    // Gender only matters in German, where any value but exactly "female", the empty one included,
    // gives the masculine heading.
    if (language == BookLanguage::en)
        return QStringLiteral("About the author");
    return gender == QLatin1String("female") ? QStringLiteral("Über die Autorin")
                                             : QStringLiteral("Über den Autor");
}

QStringList authorDetailLines(const Author& author, BookLanguage language)
{
    const bool en = language == BookLanguage::en;
    const QString born = en ? QStringLiteral("Born") : QStringLiteral("geboren");
    const QString place = author.birthPlace.trimmed();
    QStringList lines;
    // A blank place counts as unknown: 1980 with "  " gives "geboren 1980".
    if (author.birthYear && !place.isEmpty())
        lines << born + QLatin1Char(' ') + QString::number(*author.birthYear) + QStringLiteral(" in ") + place;
    else if (author.birthYear)
        lines << born + QLatin1Char(' ') + QString::number(*author.birthYear);
    else if (!place.isEmpty())
        lines << born + QStringLiteral(" in ") + place;
    const QString residence = author.residence.trimmed();
    if (!residence.isEmpty())
        lines << (en ? QStringLiteral("Lives in ") : QStringLiteral("lebt in ")) + residence;
    return lines;
}

} // namespace authorsummary

QString authorDisplayName(const Author& author)
{
    // The outer trim removes the blank left over when one part is empty.
    const QString joined = QString(author.firstName.trimmed() + QLatin1Char(' ') + author.name.trimmed()).trimmed();
    return joined.isEmpty() ? QStringLiteral("(ohne Namen)") : joined;
}
