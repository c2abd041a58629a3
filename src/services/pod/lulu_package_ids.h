#pragma once

#include "models/book_setup.h"

#include <QRegularExpression>
#include <QString>
#include <optional>

// The grammar of the print service's product codes (pod package ids) and
// the page rules of its bindings. Pure functions.

/// The six groups (trim, colour, quality, binding, paper, finish), each dot
/// between them optional; compiled once.
const QRegularExpression& luluPackagePattern();

/// The trim size in millimetres from the first group (hundredths of an inch).
std::optional<PageSizeMm> luluTrimMm(const QString& packageId);
/// The binding group of a dotted or compact id, or the empty text.
QString luluBindingOf(const QString& packageId);
/// 4 for "SS" and "CO", 24 for "CW" and "LW", else 32 (case ignored).
int luluMinPages(const QString& binding);
/// 4 for "SS", else 2 (case ignored).
int luluPageMultiple(const QString& binding);
/// The trim code that fits a book's trim text ("210x297"); "0850X0850" when unreadable.
QString luluTrimForBook(const QString& trimText);
/// The compact default product for a page count and a trim text.
QString luluDefaultPackageId(int pageCount, const QString& trimText);
/// The six groups joined with "."; the trimmed input when it is no package id.
QString luluDottedPackageId(const QString& packageId);
