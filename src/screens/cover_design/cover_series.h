#pragma once

#include "models/series_template.h"
#include "providers/book_editor/book_details_update.h"
#include "screens/cover_design/cover_design_state.h"

#include <QFuture>
#include <QString>
#include <optional>

class BookEditorProvider;
class QWidget;

namespace coverseries {

/// Takes a template's cover part into the dialog's working copy; a value
/// that is missing or of another type keeps the current one, except the
/// lettering and the mood, which a template without them resets.
void applyToState(CoverDesignState& state, const Json& cover);
/// The back-cover fields the cover dialog writes for an applied template,
/// with the book's values where the template has none.
BookDetailsUpdate backUpdate(const Project& book, const Json& back);
/// The cover fields of a template's cover part, with the book's values
/// where the template has none; the darkening is clamped like every reader's.
BookDetailsUpdate coverUpdate(const Project& book, const Json& cover);
/// Writes a template's cover part to the book in one update.
QFuture<void> applyCoverSettings(BookEditorProvider& book, const Json& cover);

} // namespace coverseries

/// "Reihen-Vorlage speichern": the trimmed name, none when cancelled or
/// blank. Window-modal; the answer ends once it closes, and is cancelled when
/// `parent` goes first.
QFuture<std::optional<QString>> askSeriesName(QWidget* parent);
