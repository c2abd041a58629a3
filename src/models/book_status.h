#pragma once

#include "models/enum_names.h"

#include <QColor>
#include <QString>
#include <optional>

/// Production state of a whole book (book column `status`, by name).
#define BILVARO_BOOK_STATUS_VALUES(X) X(draft) X(inProgress) X(editing) X(done) X(published)
BILVARO_ENUM(BookStatus, draft, BILVARO_BOOK_STATUS_VALUES)
#undef BILVARO_BOOK_STATUS_VALUES

/// Stage of a book's story text (book column `text_status`, by index).
#define BILVARO_TEXT_STATUS_VALUES(X)                                                              \
    X(idee) X(recherche) X(stichpunkte) X(plot) X(grundgeruest) X(rohfassung) X(ueberarbeitung)   \
        X(fertig)
BILVARO_ENUM(TextStatus, idee, BILVARO_TEXT_STATUS_VALUES)
#undef BILVARO_TEXT_STATUS_VALUES

QString label(BookStatus status);
/// Name of the icon in the UI's icon font.
QString icon(BookStatus status);
/// Badge colour; `inProgress` takes the theme's primary colour.
QColor color(BookStatus status, const QColor& themePrimary);

/// Reads a stored `text_status`; an absent value or an index outside 0 … 7 gives `idee`.
TextStatus textStatusFromIndex(std::optional<qint64> index);
/// "Fertige Geschichte" for `fertig`, the stage's name otherwise.
QString displayLabel(TextStatus status);
/// As displayLabel, but "Fertig" for `fertig`.
QString displayLabelShort(TextStatus status);
/// Name of the icon in the UI's icon font.
QString icon(TextStatus status);
/// Badge colour; `plot` takes the theme's primary colour.
QColor color(TextStatus status, const QColor& themePrimary);
