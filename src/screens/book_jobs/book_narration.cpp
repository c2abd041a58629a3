/*
 * Reads a book aloud page by page and stores each recording in the book. narrationItems flattens
 * the book into a list of plain texts, the host supplies the voice and the MP3 bytes, and
 * narrationJob carries each page from speech to storage before it begins the next. The job holds
 * view and book through QPointers and checks them after waiting, since either can vanish while a
 * step runs. The view matters up to the choice of voice and for the closing message; in between,
 * the book alone keeps the run going.
 */
#include "screens/book_jobs/book_narration.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "screens/book_jobs/book_job_support.h"
#include "services/openai/tts_service.h"
#include "utils/constants.h"
#include "utils/scene_markup.h"
#include "widgets/snack_bar.h"
#include "widgets/tts_voice_items.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

std::vector<NarrationItem> narrationItems(const BookEditorProvider& book)
{
    std::vector<NarrationItem> items;
    const Project& project = book.project();
    QStringList titleParts;
    // Title and subtitle become one item, "Title. Subtitle"; if one is blank, the other stands
    // alone without the separator.
    for (const QString& part : {project.title.trimmed(), project.subtitle.trimmed()})
        if (!part.isEmpty())
            titleParts << part;
    if (!titleParts.isEmpty())
        items.push_back({NarrationItem::Kind::titlePage, titleParts.join(QStringLiteral(". ")), {}});
    const QString dedication = project.dedicationText.trimmed();
    if (!dedication.isEmpty())
        items.push_back({NarrationItem::Kind::dedication, dedication, {}});
    for (const Scene& scene : book.scenes()) {
        // The text is trimmed after the markers are removed, so a scene consisting only of markup
        // counts as empty. Skipped scenes make item positions differ from scene positions, which
        // is why each item carries its scene's id.
        const QString text = inlinePlain(stripBlockMarkers(scene.sceneText)).trimmed();
        if (!text.isEmpty())
            items.push_back({NarrationItem::Kind::scene, text, scene.id});
    }
    return items;
}

QString narrationInstruction(const QString& voiceId, bool characterVoices)
{
    const TtsVoiceOption& option = AppConstants::ttsVoiceOption(voiceId);
    // A voice whose own instruction is missing or only whitespace falls back to the standard one.
    const QString base = option.instructions && !option.instructions->trimmed().isEmpty()
                             ? *option.instructions
                             : TtsService::standardInstruction();
    return TtsService::composeInstructions(base, characterVoices);
}

QFuture<std::optional<QString>> pickNarrationVoice(QWidget* context, const QString& currentVoice, int itemCount)
{
    const AppLocalizations& t = uiTexts(context);
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("narrationVoiceDialog"));
    dialog->setWindowTitle(t.bookFrameSheetNarrate());
    dialog->setFixedWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    addJobDialogHeading(layout, QStringLiteral("🎙  ") + t.bookFrameSheetNarrate(), dialog);
    layout->addWidget(new QLabel(t.bookJobsVoice(), dialog));
    auto* box = new QComboBox(dialog);
    box->setObjectName(QStringLiteral("narrationVoice"));
    fillTtsVoiceDropdown(box);
    const int index = box->findData(currentVoice);
    // findData answers -1 for an unknown voice. The book's voice is tried first, then "fable",
    // then the first row, so the box never starts without a selection because of a missing id.
    box->setCurrentIndex(index >= 0 ? index : std::max(0, box->findData(QStringLiteral("fable"))));
    layout->addWidget(box);
    auto* note = new QLabel(t.bookEditorNarratePages(itemCount), dialog);
    note->setWordWrap(true);
    QFont small = note->font();
    small = uifont::scaled(small, 0.9);
    note->setFont(small);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(note).name()));
    layout->addWidget(note);
    addJobDialogButtons(layout, QStringLiteral("🎙  ") + t.bookFrameSheetNarrate(), dialog);
    return openJobChoice<QString>(dialog, [box] {
        const QString id = box->currentData().toString();
        // The list also holds heading rows whose data starts with "__header_"; such a row, or one
        // without data, is no usable voice id and yields "fable".
        if (id.isEmpty() || id.startsWith(QLatin1String("__header_")))
            return QStringLiteral("fable");
        return id;
    });
}

namespace {

/// The job itself. It goes on while its book lives (the recordings go into
/// the book, not into the view) and stops before the next page once the
/// book has gone; the messages need the view.
FutureTask<void> narrationJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book,
                              std::shared_ptr<BookNarrationHost> host)
{
    const AppLocalizations& t = uiTexts(view);
    // The texts are copied here, so edits made while the job runs do not reach the recordings.
    const std::vector<NarrationItem> items = narrationItems(*book);
    if (items.empty()) {
        // A book-level message: this is about the whole book, not one scene.
        showSnack(view, t.bookJobsNarrateNoText(), SnackKind::error);
        co_return;
    }
    const int count = static_cast<int>(items.size());
    const QString current = book->project().ttsVoice.value_or(QStringLiteral("fable"));
    // An answer that is there at once goes on at once.
    const QFuture<std::optional<QString>> picked = host->pickVoice(view, current, count);
    std::optional<QString> voice;
    if (picked.isFinished())
        voice = picked.result();
    else
        voice = co_await awaitFuture(view, picked);
    // Covers a cancelled choice as well as a view or book that went away while the dialog was
    // open.
    if (!voice || !view || !book)
        co_return;

    // Speech is awaited with the application as guard, so closing the view does not drop the job
    // in the middle of a page.
    QObject* const app = QCoreApplication::instance();
    JobProgress progress;
    progress.open(t.bookFrameSheetNarrate(), t.ttsNarrateBookRunning(0, count), view);
    // Read once, so all pages of a run are spoken with the same setting even if it changes
    // meanwhile.
    const bool characterVoices = host->characterVoices();
    const TtsVoiceOption& option = AppConstants::ttsVoiceOption(*voice);
    int done = 0;
    std::optional<QString> failure;
    // Cancelling is looked at only between pages: pressed during page 3 of 10, it still lets page
    // 3 be spoken and stored. A progress dialog that vanished with its window reports no cancel,
    // so the loop carries on.
    for (int i = 0; i < count && !progress.cancelRequested(); ++i) {
        progress.setStatus(t.ttsNarrateBookRunning(i + 1, count));
        const NarrationItem& item = items[static_cast<std::size_t>(i)];
        try {
            const QFuture<QByteArray> spoken =
                host->speak(item.text, option.voice, option.speed, narrationInstruction(*voice, characterVoices));
            const QByteArray mp3 = co_await awaitFuture(app, spoken);
            // The book may have gone while the page was being spoken; there is then nowhere to
            // store the recording.
            if (!book)
                break;
            // Scenes are stored under their id. The other two kinds share one call, whose flag is
            // true for the dedication and false for the title page.
            if (item.kind == NarrationItem::Kind::scene)
                co_await awaitFuture(book, book->sceneImages().saveSceneNarrationBytes(item.sceneId, mp3));
            else
                co_await awaitFuture(book, book->sceneImages().saveSpecialNarrationBytes(mp3, item.kind == NarrationItem::Kind::dedication));
            // Counted only once the save has ended, so a failure on the third page, in speech or
            // in saving, reports 2 pages.
            ++done;
        } catch (...) {
            failure = errorSnackText(std::current_exception());
            break;
        }
    }
    // Closed before the message appears; if the coroutine is dropped earlier, the destructor of
    // `progress` closes the dialog instead.
    progress.finish();
    if (!view)
        co_return;
    // After a failure the error stays the last word, with what was kept.
    if (failure)
        showSnack(view, t.bookJobsNarrateFailed(*failure, done), SnackKind::error);
    else
        showSnack(view, t.ttsNarrateBookDone(done), SnackKind::success);
}

} // namespace

QFuture<void> narrateWholeBook(QWidget* context, BookEditorProvider& book, std::shared_ptr<BookNarrationHost> host)
{
    // The job keeps only weak pointers to the view and the book but shares ownership of the host,
    // which therefore lives as long as the run.
    return narrationJob(context, &book, std::move(host));
}
