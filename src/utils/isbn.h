#pragma once

#include <QString>

/// Text functions every ISBN passes through; none fails on any input.
namespace isbn {

/// Whitespace and hyphens removed, upper-cased (a final "x" becomes "X").
QString normalizeIsbn(const QString& text);
/// True for an ISBN-10 or ISBN-13 whose check digit is right.
bool isValidIsbn(const QString& text);
/// Completes or corrects the check digit of 13 digits or an ISBN-10 form;
/// anything else comes back normalised but unchanged.
QString recalcIsbnChecksum(const QString& text);
/// The ISBN with hyphens: after the publisher prefix when the ISBN begins
/// with it, else by the ISBN range table (group, registrant, publication,
/// check digit), or for a range the table does not assign, by the group
/// ranges with a two-digit title element.
QString formatIsbn(const QString& isbn, const QString& publisherPrefix = {});

} // namespace isbn
