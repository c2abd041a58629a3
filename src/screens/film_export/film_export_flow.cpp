/*
 * Leads a film export from its first question to its result message as a chain of futures: format,
 * music and effects are asked, the encoder is looked for, a folder is picked, the book is built as
 * a PDF and that PDF becomes the film. One shared FilmFlow carries the answers from step to step
 * and holds the promise behind the returned future, which its end() finishes once. PDF and video
 * reports go into a FilmProgressState, and the progress dialog redraws itself from it. The
 * dialog's cancel button raises a flag on the flow, which takes effect where the running work next
 * reads it.
 */
#include "screens/film_export/film_export_flow.h"

#include "widgets/dialog_answer.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "services/audio/app_audio_player.h"
#include "services/audiobook/audiobook_export_service.h"
#include "services/pdf/pdf_export_service.h"
#include "utils/timer_source.h"
#include "utils/user_error.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// `done` gets an empty label because it stands for the finished film and not for a piece of work.
// The return behind the switch covers a value outside the enumerators.
QString filmStepLabel(const AppLocalizations& t, FilmStep step)
{
    switch (step) {
    case FilmStep::pdf: return t.filmExportStepPdf();
    case FilmStep::raster: return t.filmExportStepRaster();
    case FilmStep::music: return t.filmExportStepMusic();
    case FilmStep::encode: return t.filmExportStepEncode();
    case FilmStep::done: return {};
    }
    return {};
}

} // namespace

/// The list dialog of the questions: one button per entry.
QFuture<std::optional<int>> FilmExportQuestions::choose(QWidget* parent, const QString& title,
                                                       const QStringList& entries)
{
    // The dialog lives on the heap because this function returns before the user has answered. The
    // button handlers refer to that heap object, so they stay valid after the return.
    auto* dialogPtr = new QDialog(parent);
    QDialog& dialog = *dialogPtr;
    dialog.setObjectName(QStringLiteral("filmChoice"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(dialogHeading(title, &dialog));
    // Shared by the button handlers and the final reader. It stays empty when the dialog closes
    // without a click on an entry, so closing it gives no answer, while a click on the third entry
    // gives 2.
    auto picked = std::make_shared<std::optional<int>>();
    for (int i = 0; i < entries.size(); ++i) {
        auto* button = new QPushButton(entries[i], &dialog);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 12px;"));
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, picked, i] {
            *picked = i;
            dialog.accept();
        });
        layout->addWidget(button);
    }
    return dialogFinished<std::optional<int>>(dialogPtr, [picked](QDialog&) { return *picked; });
}

// True means going on without an encoder and making frames. Closing the dialog in any other way
// than by the accepting button leaves the result at rejected and answers false.
QFuture<bool> FilmExportQuestions::encoderMissing(QWidget* parent)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* dialogPtr = new QDialog(parent);
    QDialog& dialog = *dialogPtr;
    dialog.setObjectName(QStringLiteral("filmNoEncoder"));
    dialog.setWindowTitle(t.filmExportNoEncoderTitle());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(dialogHeading(t.filmExportNoEncoderTitle(), &dialog));
    auto* text = new QLabel(t.filmExportNoEncoderText(), &dialog);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(t.filmExportCancel(), &dialog);
    auto* go = new QPushButton(t.filmExportMakeFrames(), &dialog);
    go->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    layout->addLayout(buttons);
    return dialogFinished<bool>(dialogPtr, [](QDialog& d) { return d.result() == QDialog::Accepted; });
}

namespace {

// Builds the common frame of the result and the error message but does not open it, so that the
// caller can first add its buttons. The dialog deletes itself on closing; callers need not free
// it. Its layout must remain a QVBoxLayout, because both callers cast it to one.
QDialog* filmMessageDialog(QWidget* parent, const char* name, const QString& title, const QString& body)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(title, dialog));
    auto* text = new QLabel(body, dialog);
    text->setObjectName(QStringLiteral("filmMessage"));
    // The body can hold folder paths or error text, so a character such as < must appear as it is
    // and not be read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    return dialog;
}

QPushButton* filmDialogButton(QDialog* dialog, QHBoxLayout* row, const QString& label, const char* name)
{
    auto* button = new QPushButton(label, dialog);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
}

// With an encoded film the text names the folder alone; without one it also gives the number of
// frames. The dialog is opened without waiting, so the export's future can finish while the
// message is still on screen.
void showFilmResult(QWidget* context, const VideoExportResult& result, const std::optional<QString>& credit,
                    const FileDialogs& files)
{
    const AppLocalizations& t = uiTexts(context);
    QDialog* dialog = filmMessageDialog(context, "filmResult",
                                        result.encoded ? t.filmExportCreatedTitle() : t.filmExportExportedTitle(),
                                        result.encoded ? t.cinemaFilmCreatedAt(result.folder)
                                                       : t.cinemaFilmFramesSavedAt(result.frames, result.folder));
    // The credit lines go straight into the layout while the buttons gather in `row`. The row is
    // added last, which puts the buttons below the credit, with the copy button to the left of the
    // other two.
    auto* layout = static_cast<QVBoxLayout*>(dialog->layout());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (credit) {
        auto* intro = new QLabel(t.filmExportCreditIntro(), dialog);
        intro->setWordWrap(true);
        QFont small = intro->font();
        small = uifont::scaled(small, 0.85);
        intro->setFont(small);
        layout->addWidget(intro);
        auto* line = new QLabel(*credit, dialog);
        line->setObjectName(QStringLiteral("filmCredit"));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont semi = line->font();
        semi.setWeight(QFont::DemiBold);
        line->setFont(semi);
        layout->addWidget(line);
        auto* copy = filmDialogButton(dialog, row, QStringLiteral("❐ ") + t.filmExportCopyCredit(), "filmCopyCredit");
        // The credit is copied into the handler because the reference belongs to the flow, which
        // may be gone when the button is pressed. Copying leaves this dialog open, and the snack
        // appears on its parent.
        QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, text = *credit] {
            QGuiApplication::clipboard()->setText(text);
            showSnack(dialog->parentWidget(), uiTexts(dialog).filmExportCreditCopied(), SnackKind::info);
        });
    }
    auto* open = filmDialogButton(dialog, row, t.filmExportOpenFolder(), "filmOpenFolder");
    // Opener and folder are captured by value for the same reason: the click can come long after
    // the flow has ended. Without an opener the button just closes the dialog.
    QObject::connect(open, &QPushButton::clicked, dialog, [dialog, open = files.openPath, folder = result.folder] {
        if (open)
            open(folder);
        dialog->accept();
    });
    auto* ok = filmDialogButton(dialog, row, t.filmExportOk(), "filmOk");
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(row);
    dialog->open();
}

void showFilmError(QWidget* context, const QString& message)
{
    const AppLocalizations& t = uiTexts(context);
    QDialog* dialog = filmMessageDialog(context, "filmError", t.filmExportFailedTitle(), t.cinemaFilmExportFailed(message));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = filmDialogButton(dialog, row, t.filmExportOk(), "filmOk");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    dialog->open();
}

/// The state of one film export between its asynchronous steps.
struct FilmFlow {
    // Turns null when the widget is destroyed during the export. The steps test it again after
    // each wait before they open anything on it.
    QPointer<QWidget> context;
    std::shared_ptr<BookEditorProvider> book;
    FilmExportDeps deps;
    double secondsPerPage = 12;
    QPromise<void> done;
    VideoFormat format = VideoFormat::original;
    std::optional<CinemaMusic> track;
    bool cinematic = false;
    QString folder;
    // `cancelled` is a wish: the dialog sets it, and the work reads it at its next report or
    // check. `over` is final: once it is set, late results and reports are dropped.
    bool cancelled = false;
    bool over = false;
    // Created without a parent, so end() has to delete it. The dialog is different: it schedules
    // its own deletion in finishByFlow().
    QPointer<FilmProgressState> state;
    QPointer<FilmProgressDialog> dialog;
    std::optional<QString> credit;

    TimerSource& clock() const { return deps.clock ? *deps.clock : TimerSource::system(); }

    // May be called repeatedly, as happens when endCancelled() closes the dialog and then calls
    // end(). finishByFlow() ignores the second call.
    void closeDialog()
    {
        if (dialog)
            dialog->finishByFlow();
    }
    /// Ends the flow once, whichever way.
    void end()
    {
        if (over)
            return;
        // Set before anything else so that a call coming back in through the closing dialog or the
        // finished future returns at the check above.
        over = true;
        closeDialog();
        // Deleted later and not at once, because end() can be reached from inside a progress
        // report that was on its way to this state.
        if (state)
            state->deleteLater();
        done.finish();
    }
    void endCancelled()
    {
        if (over)
            return;
        // The modal progress dialog goes first, so the snack is not shown behind it. end() comes
        // last because it marks the flow as over.
        closeDialog();
        if (context)
            showSnack(context, uiTexts(context).filmExportCancelled(), SnackKind::info);
        end();
    }
    void endWith(std::exception_ptr error)
    {
        if (over)
            return;
        // Rethrowing is the way to sort a stored exception by type. Cancelled counts as the user's
        // decision and leads to a snack; everything else opens the error dialog.
        try {
            std::rethrow_exception(error);
        } catch (const Cancelled&) {
            // endCancelled() already calls end(), so this branch leaves without reaching the call
            // below.
            return endCancelled();
        } catch (...) {
            closeDialog();
            if (context)
                showFilmError(context, errorSnackText(std::current_exception()));
        }
        end();
    }
};

using FilmFlowPtr = std::shared_ptr<FilmFlow>;

/// Runs `next` on the flow's next turn: a continuation on a future that has
/// ended already would otherwise run inside the caller.
template <class F>
void filmLater(F next)
{
    // Nothing here catches what `next` throws, so the function handed in needs its own try block,
    // as the one in filmCheckEncoder() has.
    QMetaObject::invokeMethod(qApp, std::move(next), Qt::QueuedConnection);
}

void filmRunVideo(const FilmFlowPtr& flow, const QByteArray& pdf)
{
    if (!flow->context)
        return flow->end();
    // Catches a cancel that came after the last PDF report. The throw lands in the catch block of
    // the PDF continuation in filmBuildPdf(), which passes it to endWith() and so to the cancelled
    // message.
    if (flow->cancelled)
        throw Cancelled();
    std::optional<QByteArray> music;
    if (flow->track) {
        const QString path = asset(*flow->track);
        music = flow->deps.loadAsset ? flow->deps.loadAsset(path) : std::nullopt;
        // A track that is not shipped means a film without music.
        if (music && music->isEmpty())
            music.reset();
    }
    VideoExportRequest request;
    request.title = flow->book->project().title;
    request.cinematic = flow->cinematic;
    request.format = flow->format;
    // The weak pointer keeps the request from owning the flow. A flow that no longer exists counts
    // as cancelled, so the work has no reason to go on.
    request.isCancelled = [weak = std::weak_ptr<FilmFlow>(flow)] {
        const auto f = weak.lock();
        return !f || f->cancelled;
    };
    request.music = music;
    request.secondsPerPage = flow->secondsPerPage;
    request.musicExt = flow->track ? assetExt(*flow->track) : QStringLiteral("wav");
    // A QPointer, because a report may arrive after the state has been deleted; it is then
    // ignored.
    QPointer<FilmProgressState> state = flow->state;
    request.onProgress = [state](const FilmProgress& p) {
        if (state)
            state->film(p);
    };
    request.pdf = pdf;
    request.folder = flow->folder;
    // Tells whether music bytes were really loaded. A chosen track that could not be read leaves
    // this false, and the result then shows no credit for music that is not in the film.
    const bool withMusic = music.has_value();
    VideoExportService(flow->deps.ffmpeg)
        .exportFilm(request)
        .then(qApp, [flow, withMusic](QFuture<VideoExportResult> finished) {
            // result() rethrows a failure of the export, so errors of the service and errors
            // raised while showing the result both arrive in the catch block below.
            try {
                const VideoExportResult result = finished.result();
                if (flow->over)
                    return;
                if (flow->state)
                    flow->state->begin(FilmStep::done);
                // Closed before the result opens, so two modal dialogs do not overlap. The flow
                // itself ends after the result has been shown.
                flow->closeDialog();
                flow->credit = withMusic && flow->track ? ::credit(*flow->track) : std::nullopt;
                if (flow->context)
                    showFilmResult(flow->context, result, flow->credit, flow->deps.files);
                flow->end();
            } catch (...) {
                flow->endWith(std::current_exception());
            }
        });
}

void filmBuildPdf(const FilmFlowPtr& flow)
{
    BookEditorProvider& book = *flow->book;
    // With layout preferences at hand the book's effective settings are used, otherwise the book's
    // own, and plain defaults when it has none. runFilmExport() chooses the same way to mark the
    // default track.
    const CinemaSettings cinema = flow->deps.prefs ? book.details().effectiveCinemaSettings(*flow->deps.prefs)
                                                   : book.details().bookCinemaSettings().value_or(CinemaSettings{});
    // Shared because the two author continuations below fill in the missing parts after this
    // function has returned.
    auto args = std::make_shared<PdfBuildArgs>();
    args->project = book.project();
    for (const Scene& s : book.bookScenes())
        args->scenes << s;
    // Holds the book by shared pointer, so file names can still be resolved during the build even
    // if the editor has let go of it.
    args->fileForName = [b = flow->book](const std::optional<QString>& name) { return b->fileForName(name); };
    args->flourish = cinema.flourish;
    args->showFlourish = cinema.showFlourish;
    args->eggColorful = cinema.eggColorful;
    args->combinedImageShare = cinema.combinedImageShare;
    if (flow->deps.settings)
        args->imprint = flow->deps.settings->imprint();
    // Both author parts are awaited before the build starts.
    book.details().authorDetailSummary().then(qApp, [flow, args](QFuture<QStringList> details) {
        // An exception in a continuation does not reach the code that attached it, so each nested
        // level has its own catch that ends the flow.
        try {
            args->authorDetails = details.result();
        } catch (...) {
            return flow->endWith(std::current_exception());
        }
        flow->book->details().authorBioForExport().then(qApp, [flow, args](QFuture<QString> bio) {
            try {
                args->authorBio = bio.result();
                // Without a widget there is nowhere to show a message, so the export ends quietly
                // before the costly build begins.
                if (!flow->context)
                    return flow->end();
                if (!flow->deps.pdf)
                    throw UserError(uiTexts(nullptr).filmExportPdfUnavailable());
                PdfBuildOptions options;
                options.imageDpi = 150;
                QPointer<FilmProgressState> state = flow->state;
                // The build's callback holds the flow weakly, and reports that come after the end
                // are ignored. This matters after a cancel, when the build goes on reporting
                // although the flow is over.
                options.onProgress = [weak = std::weak_ptr<FilmFlow>(flow), state](const PdfBuildProgress& p) {
                    const auto f = weak.lock();
                    if (!f || f->over)
                        return;
                    // The shared build has no stop of its own: a cancel ends the
                    // export at its next report and the build's bytes are dropped.
                    if (f->cancelled)
                        return f->endCancelled();
                    if (state)
                        state->pdf(p);
                };
                flow->deps.pdf->buildPdf(*args, options).then(qApp, [flow](QFuture<QByteArray> built) {
                    // A cancel seen in a progress report has already ended the flow, and the bytes
                    // are dropped here. If no report followed the cancel, `over` is still false
                    // and filmRunVideo() notices the flag instead.
                    if (flow->over)
                        return;
                    try {
                        const QByteArray pdf = built.result();
                        filmRunVideo(flow, pdf);
                    } catch (...) {
                        flow->endWith(std::current_exception());
                    }
                });
            } catch (...) {
                flow->endWith(std::current_exception());
            }
        });
    });
}

void filmChooseFolder(const FilmFlowPtr& flow, bool encoder);

// A found encoder leads straight to the folder choice. Otherwise the user decides whether frames
// alone are wanted; without a questions object nobody can agree to that, and the export ends.
void filmAfterEncoderCheck(const FilmFlowPtr& flow, bool encoder)
{
    QWidget* context = flow->context;
    if (!context)
        return flow->end();
    if (encoder)
        return filmChooseFolder(flow, encoder);
    if (!flow->deps.questions)
        return flow->end();
    // The answer arrives after this function has returned, beyond the reach of the caller's catch,
    // so the handler needs its own.
    onAnswered(flow->deps.questions->encoderMissing(context), context, [flow](bool goOn) {
        try {
            if (goOn)
                filmChooseFolder(flow, false);
            else
                flow->end();
        } catch (...) {
            flow->endWith(std::current_exception());
        }
    });
}

void filmChooseFolder(const FilmFlowPtr& flow, bool encoder)
{
    QWidget* context = flow->context;
    if (!context)
        return flow->end();
    const AppLocalizations& t = uiTexts(context);
    const std::optional<QString> picked =
        flow->deps.files.chooseFolder ? flow->deps.files.chooseFolder(context, t.filmExportFolderTitle())
                                      : std::nullopt;
    // The context is tested a second time because the widget can be destroyed while the folder
    // dialog is open. No folder means a quiet end without a message.
    if (!picked || !flow->context)
        return flow->end();
    // The film gets its own subfolder in the picked one: with the base name "buch" and the picked
    // folder /films, the target is /films/buch-film.
    flow->folder = QDir(*picked).filePath(filmFolderBase(flow->book->project().title) + QStringLiteral("-film"));

    // The state must exist before the dialog, whose constructor reads the list of steps and
    // connects to its changes. The first step begins after the dialog is open, and the work starts
    // last.
    flow->state = new FilmProgressState(encoder, flow->clock());
    auto* progress = new FilmProgressDialog(flow->state, flow->clock(), context);
    // Sets the flag and nothing more; dialog and flow stay open until the running step notices it.
    // The weak pointer keeps the dialog from prolonging the flow's life.
    QObject::connect(progress, &FilmProgressDialog::cancelRequested, progress, [weak = std::weak_ptr<FilmFlow>(flow)] {
        if (const auto f = weak.lock())
            f->cancelled = true;
    });
    flow->dialog = progress;
    flow->dialog->open();
    flow->state->begin(FilmStep::pdf);
    filmBuildPdf(flow);
}

void filmCheckEncoder(const FilmFlowPtr& flow)
{
    VideoExportService(flow->deps.ffmpeg).encoderAvailable().then(qApp, [flow](QFuture<bool> found) {
        const bool encoder = found.result();
        filmLater([flow, encoder] {
            try {
                filmAfterEncoderCheck(flow, encoder);
            } catch (...) {
                flow->endWith(std::current_exception());
            }
        });
    });
}


} // namespace

QString filmFolderBase(const QString& title)
{
    return titleSlug(title, QStringLiteral("buch"));
}

FilmProgressDialog::FilmProgressDialog(FilmProgressState* state, TimerSource& clock, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    const AppLocalizations& t = uiTexts(parent);
    setObjectName(QStringLiteral("filmProgress"));
    setWindowTitle(t.filmExportProgressTitle());
    setModal(true);
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dialogHeading(t.filmExportProgressTitle(), this));
    m_rowBox = new QVBoxLayout;
    layout->addLayout(m_rowBox);
    // One row per step, in the order of steps(). refresh() finds a row by the same index, so the
    // order must not change afterwards.
    for (FilmStep step : state->steps()) {
        auto* row = new QLabel(filmStepLabel(t, step), this);
        row->setTextFormat(Qt::PlainText);
        m_rows << row;
        m_rowBox->addWidget(row);
    }
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("filmDetail"));
    layout->addWidget(m_detail);
    if (!state->encoderAvailable()) {
        auto* note = new QLabel(t.filmExportNoEncoderNote(), this);
        note->setObjectName(QStringLiteral("filmNoEncoderNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_bar = new QProgressBar(this);
    // Thousandths of the whole: refresh() turns a fraction of 0.4567 into 457, which moves more
    // smoothly than whole percents.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("filmTime"));
    layout->addWidget(m_time);
    m_cancelling = new QLabel(t.filmExportCancelling(), this);
    m_cancelling->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_cancelling->setWordWrap(true);
    m_cancelling->hide();
    layout->addWidget(m_cancelling);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(t.filmExportCancel(), this);
    m_cancel->setObjectName(QStringLiteral("filmCancel"));
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The button is disabled first, so a second click cannot ask again. The signal informs the
    // flow, while requestCancel() informs the state, from which refresh() learns that the
    // cancelling line must be shown.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        emit cancelRequested();
        if (m_state)
            m_state->requestCancel();
    });
    connect(state, &FilmProgressState::changed, this, &FilmProgressDialog::refresh);
    // Elapsed and remaining time move on even when no progress is reported, so the dialog also
    // refreshes once a second.
    m_ticker = clock.start(std::chrono::seconds(1), true, [this] { refresh(); });
    refresh();
}

FilmProgressDialog::~FilmProgressDialog()
{
    // The ticker's callback uses this dialog and must not fire after it is gone.
    if (m_ticker)
        m_ticker->cancel();
}

// The flow's way of closing the dialog, effective once. Ticker and state are cut off first, so no
// refresh reaches a dialog that is waiting for deletion; `done` here is QDialog's and not the
// flow's promise.
void FilmProgressDialog::finishByFlow()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_ticker)
        m_ticker->cancel();
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    done(QDialog::Accepted);
    deleteLater();
}

void FilmProgressDialog::refresh()
{
    if (!m_state)
        return;
    const AppLocalizations& t = uiTexts(this);
    const QList<FilmStep> steps = m_state->steps();
    // Rows before `current` are ticked, the one at it is bold and later ones are grey. With four
    // steps, being at the last gives 3 and ticks rows 0 to 2; `done` gives 4, which ticks all
    // four. A step missing from the list gives -1 and leaves every row grey.
    const qsizetype current = m_state->step() == FilmStep::done ? steps.size() : steps.indexOf(m_state->step());
    for (qsizetype i = 0; i < steps.size() && i < m_rows.size(); ++i) {
        const QString label = filmStepLabel(t, steps[i]);
        QLabel* row = m_rows[i];
        QFont f = row->font();
        f.setBold(i == current);
        row->setFont(f);
        if (i < current) {
            row->setText(QStringLiteral("✔ ") + label);
            row->setStyleSheet(QStringLiteral("color: #2E7D32;"));
        } else if (i == current) {
            row->setText(QStringLiteral("◌ ") + label);
            row->setStyleSheet({});
        } else {
            row->setText(QStringLiteral("○ ") + label);
            row->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        }
    }
    // The detail line of the current step.
    QString detail;
    switch (m_state->step()) {
    case FilmStep::pdf: {
        // Before the first report there is no phase yet, and the line shows the text for fonts.
        const auto& p = m_state->lastPdf();
        if (!p || p->phase == PdfBuildPhase::fonts)
            detail = t.filmExportPdfFonts();
        else if (p->phase == PdfBuildPhase::images)
            detail = t.filmStepPdfImages(p->done, p->total);
        else if (p->phase == PdfBuildPhase::pages)
            detail = t.filmStepPdfPages(p->done, p->total);
        else
            detail = t.filmExportPdfJoining();
        break;
    }
    case FilmStep::raster: {
        const auto& f = m_state->lastFilm();
        // A total of 0 means the number of pages is not known yet, so a starting text replaces a
        // count such as "0 of 0".
        detail = f && f->total != 0 ? t.filmStepRasterPages(f->done, f->total) : t.filmExportRasterStarting();
        break;
    }
    case FilmStep::music: detail = t.filmExportStepMusic(); break;
    case FilmStep::encode:
        detail = m_state->lastFilm() && m_state->lastFilm()->cinematic ? t.filmExportEncodeCinematic()
                                                                       : t.filmExportEncodeSlideshow();
        break;
    case FilmStep::done: break;
    }
    m_detail->setText(detail);
    m_bar->setValue(int(std::lround(m_state->fraction() * 1000)));
    // Empty as long as no estimate exists; the line then says that the remaining time is unknown.
    // An estimate is rounded to whole seconds, so 12.6 is shown as 13.
    const std::optional<double> rest = m_state->remainingSeconds();
    m_time->setText(t.filmProgressElapsed(filmClock(m_state->elapsedMs() / 1000)) + QStringLiteral(" · ") +
                    (rest ? t.filmProgressRemaining(filmClock(std::llround(*rest))) : t.filmExportRemainingUnknown()));
    m_cancelling->setVisible(m_state->cancelRequested());
}

// The texts include the leading mark, so they also tell which steps are ticked, running or
// waiting.
QStringList FilmProgressDialog::rowTexts() const
{
    QStringList out;
    for (QLabel* row : m_rows)
        out << row->text();
    return out;
}

QString FilmProgressDialog::detailText() const { return m_detail->text(); }
QString FilmProgressDialog::timeText() const { return m_time->text(); }

QFuture<void> runFilmExport(QWidget* context, BookEditorProvider& book, double secondsPerPage,
                            const FilmExportDeps& deps)
{
    // Without a widget nothing can be asked, so the caller gets a future that has already
    // finished.
    if (!context)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = uiTexts(context);
    if (deps.cloud && deps.cloud->isAccountBlocked()) {
        showSnack(context, t.filmExportAccountBlocked(), SnackKind::error);
        return QtFuture::makeReadyFuture();
    }
    // No member or global holds the flow. The pending handlers and continuations do, through their
    // shared pointers, so a callback meant to keep the export going must capture `flow` strongly.
    auto flow = std::make_shared<FilmFlow>();
    flow->context = context;
    // Keeps the book alive for the whole export. The provider must already be owned by a
    // shared_ptr, otherwise shared_from_this() throws.
    flow->book = book.shared_from_this();
    flow->deps = deps;
    // Changes the flow's own copy of the dependencies. A file that cannot be opened gives no
    // bytes, and the film is then made without music.
    if (!flow->deps.loadAsset)
        flow->deps.loadAsset = [](const QString& path) -> std::optional<QByteArray> {
            QFile file(AppAudioPlayer::assetPath(path));
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        };
    flow->secondsPerPage = secondsPerPage;
    flow->done.start();
    // Taken before the first question, because the flow can end within this very call, for example
    // when there is no questions object.
    QFuture<void> future = flow->done.future();
    // Each question opens once the one before is answered; an answer that
    // comes after the editor closed ends the export.
    const std::function<void(const QString&, const QStringList&, std::function<void(std::optional<int>)>)> ask =
        [flow](const QString& title, const QStringList& entries, std::function<void(std::optional<int>)> then) {
            QWidget* where = flow->context;
            if (!where)
                return flow->end();
            auto answered = [flow, then = std::move(then)](std::optional<int> answer) {
                if (!flow->context)
                    return flow->end();
                try {
                    then(answer);
                } catch (...) {
                    flow->endWith(std::current_exception());
                }
            };
            // Without a questions object a question counts as cancelled. For the format, which
            // comes first, that ends the export.
            if (!flow->deps.questions)
                return answered(std::nullopt);
            onAnswered(flow->deps.questions->choose(where, title, entries), where, std::move(answered));
        };

    QStringList formats;
    for (VideoFormat f : videoFormats())
        formats << videoFormatLabel(f);
    // The format is the one question whose cancel stops everything. The index is checked against
    // the labels, which were built in the order of videoFormats().
    ask(t.filmExportFormatTitle(), formats, [flow, ask, formats](std::optional<int> format) {
        if (!format || *format < 0 || *format >= formats.size())
            return flow->end();
        flow->format = videoFormats()[*format];

        const AppLocalizations& t = uiTexts(flow->context);
        const BookEditorProvider& book = *flow->book;
        LayoutPrefs* prefs = flow->deps.prefs;
        const CinemaSettings cinema = prefs ? book.details().effectiveCinemaSettings(*prefs)
                                            : book.details().bookCinemaSettings().value_or(CinemaSettings{});
        // "No music" takes entry 0, which shifts the tracks by one: picking entry 3 means
        // tracks[2]. The tracks are captured with the handler so that the index fits the list that
        // was shown.
        QStringList music{t.filmExportNoMusic()};
        const QList<CinemaMusic> tracks = offeredMusic();
        for (CinemaMusic track : tracks)
            music << label(track)
                         + (track == cinema.music ? QStringLiteral(" ") + t.filmExportDefaultMark() : QString());
        // Cancelling here does not stop the export. It leaves the track empty, just as entry 0
        // does, and the effects question follows.
        ask(t.filmExportMusicTitle(), music, [flow, ask, tracks](std::optional<int> picked) {
            if (picked && *picked >= 1 && *picked <= int(tracks.size()))
                flow->track = tracks[*picked - 1];
            const AppLocalizations& t = uiTexts(flow->context);
            ask(t.filmExportEffectsTitle(), {t.filmExportCinematic(), t.filmExportSlideshow()},
                [flow](std::optional<int> effects) {
                    // Entry 0 is the cinematic film. Both the second entry and a cancelled
                    // question give the slideshow, and the export goes on either way.
                    flow->cinematic = effects && *effects == 0;
                    filmCheckEncoder(flow);
                });
        });
    });
    // Returned while the first question may still be open; it finishes when the flow ends, also
    // after a cancel or an error, which are shown to the user and not passed on through the
    // future.
    return future;
}

#include "moc_film_export_flow.cpp"
