#pragma once

#include "models/story_bible.h"
#include "screens/text_tools/text_tools_env.h"
#include "widgets/widget_texts.h"

#include <QFuture>
#include <QString>
#include <optional>
#include <stdexcept>

class QWidget;

/// The small dialogs the text tools share, through the env's questions when given.
namespace texttools {

/// A request the app did not provide.
template <class T>
QFuture<T> failedRequest()
{
    return QtFuture::makeExceptionalFuture<T>(
        std::make_exception_ptr(std::runtime_error(uiTexts(nullptr).aiToolsMascotUnavailable().toStdString())));
}

// The questions open without waiting (the env's questions answer at once);
// the answer ends once the dialog closes, and is cancelled when the dialog
// goes unanswered with its parent.

/// The text prompt: title, one field 440 wide, "Abbrechen" / "Anwenden"; the trimmed text, none when cancelled.
QFuture<std::optional<QString>> prompt(QWidget* parent, const TextToolsEnv& env, const QString& title,
                                       const QString& initial, bool multiline);
/// "Figur bearbeiten" with the five fields; every text trimmed, none when cancelled.
QFuture<std::optional<BibleCharacter>> editCharacter(QWidget* parent, const TextToolsEnv& env,
                                                     const BibleCharacter& current);
/// A question with two buttons; true for `yes`.
QFuture<bool> ask(QWidget* parent, const TextToolsEnv& env, const QString& title, const QString& text,
                  const QString& yes, const QString& no);
/// "Änderungen verwerfen?" before unsaved edits go.
QFuture<bool> askDiscard(QWidget* parent, const TextToolsEnv& env);
/// Asks where to save `document` (Markdown, proposed as `fileName`), writes it
/// as UTF-8 and says how it went in a snack on `parent`.
void saveMarkdown(QWidget* parent, const TextToolsEnv& env, const QString& caption, const QString& fileName,
                  const QString& document);

} // namespace texttools
