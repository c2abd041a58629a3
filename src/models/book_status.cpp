/*
 * Supplies what a book's status badges show: a German label, an icon name and a colour for each
 * value of two enums. Each enum has its own constant table; an accessor picks the row for a value
 * and returns one column of it. The colour accessors also take the theme's primary colour, because
 * a row may defer to it instead of naming its own.
 */
#include "models/book_status.h"
#include "models/enum_rows.h"

namespace {

using enumrows::row;
using enumrows::text;

// An ARGB of 0 marks the theme's primary colour.
constexpr quint32 kThemePrimary = 0;

// Rows hold no enum value, so a table must follow the declaration order of its enum: `editing`,
// the third book status, gets the third row, "Lektorat".
struct BadgeRow {
    const char* label;
    const char* shortLabel;
    const char* icon;
    quint32 argb;
};

constexpr BadgeRow kBookStatuses[] = {
    {"Entwurf", "Entwurf", "edit_note", 0xFF607D8B},
    {"In Arbeit", "In Arbeit", "construction", kThemePrimary},
    {"Lektorat", "Lektorat", "rate_review", 0xFFF57C00},
    {"Fertig", "Fertig", "check_circle", 0xFF43A047},
    {"Veröffentlicht", "Veröffentlicht", "public", 0xFFAB47BC},
};

// `fertig` shares the `done` icon, `rohfassung` the `draft` icon.
constexpr BadgeRow kTextStatuses[] = {
    {"Idee", "Idee", "lightbulb", 0xFF607D8B},
    {"Recherche", "Recherche", "travel_explore", 0xFF00897B},
    {"Stichpunkte", "Stichpunkte", "format_list_bulleted", 0xFF5C6BC0},
    {"Plot", "Plot", "timeline", kThemePrimary},
    {"Grundgerüst", "Grundgerüst", "account_tree", 0xFF7E57C2},
    {"Rohfassung", "Rohfassung", "edit_note", 0xFFF57C00},
    {"Überarbeitung", "Überarbeitung", "auto_fix_high", 0xFFFF8F00},
    {"Fertige Geschichte", "Fertig", "check_circle", 0xFF43A047},
};

QColor badgeColor(const BadgeRow& r, const QColor& themePrimary)
{
    // fromRgba keeps the alpha byte, so a table colour needs its leading FF to be opaque.
    return r.argb == kThemePrimary ? themePrimary : QColor::fromRgba(r.argb);
}

} // namespace

QString label(BookStatus status) { return text(row(kBookStatuses, status).label); }
QString icon(BookStatus status) { return text(row(kBookStatuses, status).icon); }
QColor color(BookStatus status, const QColor& themePrimary) { return badgeColor(row(kBookStatuses, status), themePrimary); }

TextStatus textStatusFromIndex(std::optional<qint64> index)
{
    // Only a present index reaches the range check in enumFromIndex.
    return index ? enumFromIndex<TextStatus>(*index) : TextStatus::idee;
}

QString displayLabel(TextStatus status) { return text(row(kTextStatuses, status).label); }
QString displayLabelShort(TextStatus status) { return text(row(kTextStatuses, status).shortLabel); }
QString icon(TextStatus status) { return text(row(kTextStatuses, status).icon); }
QColor color(TextStatus status, const QColor& themePrimary) { return badgeColor(row(kTextStatuses, status), themePrimary); }
