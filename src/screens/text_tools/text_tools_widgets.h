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
// `done` gets the answer once the dialog closes.

/// The text prompt: title, one field 440 wide, "Abbrechen" / "Anwenden"; the trimmed text, none when cancelled.
void prompt(QWidget* parent, const TextToolsEnv& env, const QString& title, const QString& initial, bool multiline,
            std::function<void(std::optional<QString>)> done);
/// "Figur bearbeiten" with the five fields; every text trimmed, none when cancelled.
void editCharacter(QWidget* parent, const TextToolsEnv& env, const BibleCharacter& current,
                   std::function<void(std::optional<BibleCharacter>)> done);
/// A question with two buttons; true for `yes`.
void ask(QWidget* parent, const TextToolsEnv& env, const QString& title, const QString& text, const QString& yes,
         const QString& no, std::function<void(bool)> done);
/// "Änderungen verwerfen?" before unsaved edits go.
void askDiscard(QWidget* parent, const TextToolsEnv& env, std::function<void(bool)> done);
/// Asks where to save `document` (Markdown, proposed as `fileName`), writes it
/// as UTF-8 and says how it went in a snack on `parent`.
void saveMarkdown(QWidget* parent, const TextToolsEnv& env, const QString& caption, const QString& fileName,
                  const QString& document);

} // namespace texttools
