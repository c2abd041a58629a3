#pragma once

#include "models/book_setup.h"

#include <QRegularExpression>
#include <QList>
#include <QString>
#include <array>
#include <optional>

class AppLocalizations;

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

/// The six segments of a package id after trimming, upper-casing and
/// removing every "."; none when the rest is no package id.
std::optional<std::array<QString, 6>> luluPackageSegments(const QString& packageId);

/// One choice of a package id segment: its code and its German label.
struct LuluSegmentOption {
    QString code;
    QString label;
    bool operator==(const LuluSegmentOption&) const = default;
};

/// The choices of each segment, in the order the code builder lists them.
namespace luluoptions {
QList<LuluSegmentOption> trims(const AppLocalizations& t);
QList<LuluSegmentOption> colors(const AppLocalizations& t);
QList<LuluSegmentOption> qualities(const AppLocalizations& t);
QList<LuluSegmentOption> bindings(const AppLocalizations& t);
QList<LuluSegmentOption> papers(const AppLocalizations& t);
QList<LuluSegmentOption> finishes(const AppLocalizations& t);
/// What the current choice means for the book (every other code gets the
/// text of the table's default).
QString qualityInfo(const AppLocalizations& t, const QString& code);
QString bindingInfo(const AppLocalizations& t, const QString& code);
QString paperInfo(const AppLocalizations& t, const QString& code);
QString finishInfo(const AppLocalizations& t, const QString& code);
} // namespace luluoptions

/// The one-line German description of a package id, its six parts joined by
/// " · "; an unlisted trim gets a computed "20,3 × 25,4 cm (8.0 × 10.0 in)",
/// an unlisted code of another segment is shown as it stands. None when the
/// text is no package id.
std::optional<QString> describeLuluPackageId(const AppLocalizations& t, const QString& packageId);
