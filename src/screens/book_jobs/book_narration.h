#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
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

/// What the narration asks of the program; the app implements it, tests put a fake in.
class BookNarrationHost {
public:
    virtual ~BookNarrationHost() = default;
    /// MP3 bytes of `text` read with the provider voice, speed and instruction.
    virtual QFuture<QByteArray> speak(const QString& text, const QString& voice, double speed,
                                      const QString& instructions) = 0;
    /// Distinct voices for spoken lines of the characters.
    virtual bool characterVoices() const = 0;
    /// The voice id for `itemCount` pages, `currentVoice` preselected; none on "Abbrechen".
    /// The program asks with pickNarrationVoice.
    virtual QFuture<std::optional<QString>> pickVoice(QWidget* context, const QString& currentVoice, int itemCount) = 0;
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
QFuture<void> narrateWholeBook(QWidget* context, BookEditorProvider& book, std::shared_ptr<BookNarrationHost> host);
