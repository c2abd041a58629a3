#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class BookEditorProvider;
class QWidget;

/// One page to be read aloud: its plain text and where its recording goes.
struct NarrationItem {
    enum class Kind { titlePage, dedication, scene };
    Kind kind = Kind::scene;
    QString text;
    /// The scene's id for a scene item.
    QString sceneId;
};

/// Title page (title and subtitle), dedication and every scene (hidden ones
/// too) in book order; pages without text are left out.
std::vector<NarrationItem> narrationItems(const BookEditorProvider& book);

/// What the narration talks to; the app fills it, tests put fakes in.
struct BookNarrationServices {
    /// MP3 bytes of `text` read with the provider voice, speed and instruction.
    std::function<QFuture<QByteArray>(const QString& text, const QString& voice, double speed,
                                      const QString& instructions)>
        speak;
    /// Distinct voices for spoken lines of the characters.
    std::function<bool()> characterVoices;
    /// Asks for the voice id; empty: the voice dialog.
    std::function<std::optional<QString>(QWidget* context, int itemCount)> pickVoice;
};

/// The voice dialog, preselected with the book's voice (else "fable"); the
/// choice is not stored in the book. None on "Abbrechen".
QFuture<std::optional<QString>> pickNarrationVoice(QWidget* context, const QString& currentVoice, int itemCount);

/// The speaking instruction of a voice: its own, else the standard one, with
/// the sentence on character voices appended when asked for.
QString narrationInstruction(const QString& voiceId, bool characterVoices);

/// Reads the whole book aloud page by page and stores each recording at once;
/// "Abbrechen" stops before the next page. A failure ends the run with only
/// its error (and the number of pages done). Returns at once; the future
/// ends with the job.
QFuture<void> narrateWholeBook(QWidget* context, BookEditorProvider& book, const BookNarrationServices& services);
