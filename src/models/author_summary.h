#pragma once

#include "models/book_setup.h"

#include <QString>
#include <QStringList>

struct Author;

/// Heading and detail lines of the about-the-author page.
namespace authorsummary {

QString aboutAuthorHeading(BookLanguage language, const QString& gender);
/// Birth line and residence line, each only when known.
QStringList authorDetailLines(const Author& author, BookLanguage language);

} // namespace authorsummary

/// First name and name, each trimmed, joined by a blank; "(ohne Namen)" when both are empty.
QString authorDisplayName(const Author& author);
