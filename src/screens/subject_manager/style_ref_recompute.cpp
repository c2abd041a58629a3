/*
 * Asks whether the active image set's style references should be redrawn, runs the redraw behind a
 * progress dialog and reports how it ended. The functions at the top turn counts, times and set
 * fields into display texts without needing a widget, so the dialogs and the closing message can
 * share them. runStyleRefRecompute sets the order: check the set and its sources, ask, open the
 * progress dialog, start the run, close the dialog, then report. The progress dialog keeps no
 * counts of its own; it reads the book again on book changes and on a one-second tick.
 */
#include "screens/subject_manager/style_ref_recompute.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "utils/timer_source.h"
#include "widgets/image_cache.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace stylerecompute {

namespace {
// First guess used while no reference is done and no real rate exists: 4 references give 4 × 90 =
// 360 s, shown as "6:00".
constexpr qint64 kSecondsPerReferenceAtFirst = 90;
}

QString clockText(qint64 seconds)
{
    // Elapsed time is a difference of two clock readings and turns negative if the clock is set
    // back. Unclamped, -5 would print as "0:-5".
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString timeText(qint64 elapsedSeconds, int total, int done)
{
    const AppLocalizations& l = uiTexts(nullptr);
    QString text = l.styleRecomputeElapsed(clockText(elapsedSeconds));
    // A total of 0 means the batch size is not known yet, so only the elapsed time is shown.
    if (total >= 1) {
        const double perReference =
            done > 0 ? double(elapsedSeconds) / done : double(kSecondsPerReferenceAtFirst);
        // The rate is a double so that no fraction is lost before the rounding: 100 s for 3 of 5
        // gives 33.33 s each, times 2 is 66.67, rounded to 67 or "1:07". The inner max keeps the
        // estimate at zero should `done` exceed `total`.
        const qint64 remaining = std::llround(perReference * std::max(0, total - done));
        text += QStringLiteral(" · ") + l.styleRecomputeRemaining(clockText(remaining));
    }
    return text;
}

// Trimming only decides whether the name counts as blank; a name that is used keeps its own
// spaces.
QString displayName(const ImageSet& set) { return set.name.trimmed().isEmpty() ? set.styleLabel : set.name; }

QString styleText(const ImageSet& set)
{
    return set.styleLabel.trimmed().isEmpty() ? set.stylePrompt : set.styleLabel;
}

QStringList confirmPoints(int sourceCount, const QString& style, ImageResolution resolution)
{
    const AppLocalizations& l = uiTexts(nullptr);
    const QString tier = shortLabel(resolution);
    // The confirm dialog lists the points in exactly this order. A single source and the high
    // resolution have wordings of their own.
    return {sourceCount == 1 ? l.styleRecomputeSourceOne() : l.styleRecomputeSourceMany(sourceCount),
            l.styleRecomputeDescribe(style),
            resolution == ImageResolution::high ? l.styleRecomputeQualityHigh(tier) : l.styleRecomputeQuality(tier),
            l.styleRecomputeReplaces(),
            l.styleRecomputeKeeps(),
            l.styleRecomputeDuration()};
}

QString resultMessage(int made, const QString& name)
{
    const AppLocalizations& l = uiTexts(nullptr);
    // Zero counts as "nothing made" and must be caught before the plural form below would print
    // it.
    if (made <= 0)
        return l.styleRecomputeNone();
    return made == 1 ? l.styleRecomputeDoneOne(name) : l.styleRecomputeDoneMany(made, name);
}

} // namespace stylerecompute

using namespace stylerecompute;

StyleRefConfirmDialog::StyleRefConfirmDialog(const QString& name, const QStringList& points, QWidget* parent)
    : QDialog(parent), m_points(points)
{
    // The points are stored as passed in and get their bullets only on the labels, so points()
    // returns the bare texts.
    const AppLocalizations& l = uiTexts(this);
    setObjectName(QStringLiteral("styleRefConfirm"));
    setWindowTitle(l.styleRecomputeTitle(name));
    setFixedWidth(460);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(0);
    m_title = new QLabel(l.styleRecomputeTitle(name), this);
    // The title contains the set's name. QLabel would otherwise guess the format and could read a
    // name with angle brackets as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    col->addWidget(m_title);
    col->addSpacing(12);
    auto* lead = new QLabel(l.styleRecomputeLead(), this);
    lead->setWordWrap(true);
    lead->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(lead);
    col->addSpacing(8);
    for (int i = 0; i < points.size(); ++i) {
        if (i > 0)
            col->addSpacing(6);
        auto* point = new QLabel(QStringLiteral("•  ") + points[i], this);
        point->setTextFormat(Qt::PlainText);
        point->setWordWrap(true);
        col->addWidget(point);
    }
    col->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_confirm = new QPushButton(l.styleRecomputeConfirm(), this);
    // Enter confirms unless another button of the dialog has the focus.
    m_confirm->setDefault(true);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: "
                                            "palette(highlighted-text); border-radius: 16px; padding: 6px 16px; }"));
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_confirm);
    col->addLayout(buttons);
}

QString StyleRefConfirmDialog::title() const { return m_title->text(); }

StyleRefProgressDialog::StyleRefProgressDialog(BookEditorProvider& book, const QString& name, TimerSource& timers,
                                               QWidget* parent)
    : QDialog(parent), m_book(book), m_timers(timers)
{
    // Every row is built once here; refresh() later only fills, shows or hides them. That is why
    // the constructor has to end with a refresh.
    const AppLocalizations& l = uiTexts(this);
    setObjectName(QStringLiteral("styleRefProgress"));
    setWindowTitle(l.styleRecomputeRunning(name));
    // Together with show() this blocks the other windows without a nested event loop, so the
    // caller can go on and start the run.
    setModal(true);
    setMaximumWidth(420);
    setMinimumWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    m_title = new QLabel(l.styleRecomputeRunning(name), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    col->addWidget(m_title);
    col->addSpacing(12);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    col->addWidget(m_bar);
    col->addSpacing(10);
    m_count = new QLabel(this);
    m_count->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(m_count);

    m_itemRow = new QWidget(this);
    auto* item = new QHBoxLayout(m_itemRow);
    item->setContentsMargins(0, 8, 0, 0);
    item->setSpacing(8);
    auto* spin = new QProgressBar(m_itemRow);
    // A range of 0 to 0 turns a QProgressBar into a busy indicator, used here as a small spinner.
    spin->setRange(0, 0);
    spin->setTextVisible(false);
    spin->setFixedSize(14, 14);
    item->addWidget(spin, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_item = new QLabel(m_itemRow);
    m_item->setStyleSheet(QStringLiteral("font-weight: 600; color: palette(highlight);"));
    m_stage = new QLabel(m_itemRow);
    m_stage->setWordWrap(true);
    m_stage->setStyleSheet(QStringLiteral("font-size: 11px;"));
    m_retry = new QLabel(l.styleRecomputeTimeout(), m_itemRow);
    m_retry->setStyleSheet(QStringLiteral("font-size: 11px; color: #b3261e;"));
    texts->addWidget(m_item);
    texts->addWidget(m_stage);
    texts->addWidget(m_retry);
    item->addLayout(texts, 1);
    col->addWidget(m_itemRow);

    col->addSpacing(8);
    m_time = new QLabel(this);
    m_time->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(uicolor::muted(m_time).name()));
    col->addWidget(m_time);

    m_lastBox = new QWidget(this);
    auto* last = new QVBoxLayout(m_lastBox);
    last->setContentsMargins(0, 12, 0, 0);
    last->setSpacing(4);
    auto* lastCaption = new QLabel(l.styleRecomputeLastDone(), m_lastBox);
    lastCaption->setStyleSheet(QStringLiteral("font-size: 11px;"));
    last->addWidget(lastCaption);
    m_lastPicture = new QLabel(m_lastBox);
    m_lastPicture->setFixedHeight(140);
    m_lastPicture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    last->addWidget(m_lastPicture);
    col->addWidget(m_lastBox);

    col->addSpacing(16);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    // This row and the cancel button share the bottom line; refresh() shows one or the other.
    m_cancelRow = new QWidget(this);
    auto* cancelling = new QHBoxLayout(m_cancelRow);
    cancelling->setContentsMargins(0, 0, 0, 0);
    cancelling->setSpacing(10);
    auto* spin2 = new QProgressBar(m_cancelRow);
    spin2->setRange(0, 0);
    spin2->setTextVisible(false);
    spin2->setFixedSize(16, 16);
    cancelling->addWidget(spin2);
    auto* cancellingText = new QLabel(l.styleRecomputeCancelling(), m_cancelRow);
    cancellingText->setWordWrap(true);
    cancelling->addWidget(cancellingText, 1);
    bottom->addWidget(m_cancelRow, 1);
    m_cancel = new QPushButton(QStringLiteral("⏹  ") + l.sharedCancel(), this);
    // Only requests the stop. The dialog stays open until the run itself ends and finishRun() is
    // called.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_book.imageJobs().cancelBatch(); });
    bottom->addWidget(m_cancel);
    col->addLayout(bottom);

    // Read from the same clock as in refresh(), so a substituted clock controls the whole display.
    // It has to be set before the first refresh, which subtracts it.
    m_openedAt = m_timers.now().toMSecsSinceEpoch();
    onBookChanged(&m_book, this, BookChange::Jobs | BookChange::References | BookChange::Pictures | BookChange::ImageSets, &StyleRefProgressDialog::refresh);
    QPointer<StyleRefProgressDialog> self(this);
    // The elapsed time moves on even when the book reports no change, hence the repeating tick.
    m_tick = m_timers.start(std::chrono::seconds(1), true, [self] {
        if (self)
            self->refresh();
    });
    refresh();
}

// Defaulted here because destroying the unique_ptr needs the full Timer type, which the header
// only forward-declares.
StyleRefProgressDialog::~StyleRefProgressDialog() = default;

void StyleRefProgressDialog::refresh()
{
    const AppLocalizations& l = uiTexts(this);
    const int total = m_book.imageJobs().batchTotal();
    const int done = m_book.imageJobs().batchDone();
    // Without a total the bar runs as a busy indicator and the text speaks of collecting; the
    // first known total switches it to real progress.
    if (total >= 1) {
        m_bar->setRange(0, total);
        // QProgressBar ignores values outside its range, so a `done` above the total would leave
        // the bar at its old position.
        m_bar->setValue(std::min(done, total));
        m_count->setText(l.styleRecomputeProgress(done, total));
    } else {
        m_bar->setRange(0, 0);
        m_count->setText(l.styleRecomputeCollecting());
    }
    const QString item = m_book.sets().restyleStatus();
    m_itemRow->setVisible(!item.isEmpty());
    m_item->setText(item);
    const QString stage = m_book.sets().restyleStage();
    m_stage->setText(stage);
    m_stage->setVisible(!stage.isEmpty());
    m_retry->setVisible(m_book.imageJobs().isRetryingAfterTimeout());
    const qint64 elapsed = (m_timers.now().toMSecsSinceEpoch() - m_openedAt) / 1000;
    m_time->setText(stylerecompute::timeText(elapsed, total, done));

    const std::optional<QString> lastFile = m_book.tray().lastRestyledImage();
    m_lastBox->setVisible(lastFile.has_value());
    // The image epoch is part of the key so that a picture redrawn under the same file name is
    // loaded again, while ticks with nothing new cause no request.
    const QString identity = lastFile ? *lastFile + QLatin1Char('|') + QString::number(m_book.imageEpoch()) : QString();
    if (lastFile && identity != m_lastShown) {
        // Stored before the request, so refreshes during the load do not ask for the same picture
        // again.
        m_lastShown = identity;
        QPointer<StyleRefProgressDialog> self(this);
        ImageCache::instance().request(*lastFile, 420, this, [self](const QImage& image, QSize) {
            if (!self || image.isNull())
                return;
            // 372 is the widest the content can get: the 420 maximum width less two margins of 24.
            // A square picture ends up as 140 × 140. A null image returns above and leaves the
            // previous picture in place.
            self->m_lastPicture->setPixmap(QPixmap::fromImage(
                image.scaled(QSize(372, 140), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        });
    }
    // A request counts only while the batch has a total; with a total of 0 the button stays
    // visible.
    const bool cancelling = m_book.imageJobs().isBatchCancelRequested() && total > 0;
    m_cancelRow->setVisible(cancelling);
    m_cancel->setVisible(!cancelling);
}

QString StyleRefProgressDialog::titleText() const { return m_title->text(); }
QString StyleRefProgressDialog::countText() const { return m_count->text(); }
// isHidden() tells whether the row itself was hidden. isVisible() would also be false whenever the
// dialog is not on screen, so these getters work on an unshown dialog too.
QString StyleRefProgressDialog::itemText() const { return m_itemRow->isHidden() ? QString() : m_item->text(); }
QString StyleRefProgressDialog::stageText() const { return m_stage->isHidden() ? QString() : m_stage->text(); }
QString StyleRefProgressDialog::timeText() const { return m_time->text(); }
// The retry label sits inside the item row, so it shows only if neither of the two is hidden.
bool StyleRefProgressDialog::showsRetry() const { return !m_itemRow->isHidden() && !m_retry->isHidden(); }
bool StyleRefProgressDialog::showsLastDone() const { return !m_lastBox->isHidden(); }
bool StyleRefProgressDialog::showsCancelling() const { return !m_cancelRow->isHidden(); }

void StyleRefProgressDialog::finishRun()
{
    // Set first so that reject() no longer holds the dialog open. The tick is stopped before
    // closing, so it cannot refresh a dialog that is waiting for its deletion. done() here is
    // QDialog's own method, not a count.
    m_finishing = true;
    m_tick.reset();
    done(QDialog::Accepted);
}

void StyleRefProgressDialog::reject()
{
    // Escape and the window's close leave the run alone; only its end closes this.
    if (m_finishing)
        QDialog::reject();
}

QFuture<void> runStyleRefRecompute(QWidget* context, const SubjectViewContext& view, const ImageDescriber* describer,
                                   StyleRefRecomputeRun run)
{
    // `view.book` must not be null. The returned future finishes after the closing message, or at
    // once when there is nothing to do or the answer is no.
    BookEditorProvider& book = *view.book;
    const std::optional<ImageSet> set = book.sets().activeImageSet();
    if (!set)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(context);
    const int sources = book.tray().styleRefRecomputeSourceCount();
    // Checked before asking, so nobody confirms a run that has nothing to draw from. A missing
    // active set ends silently above, while missing sources are explained.
    if (sources == 0) {
        showSnack(context, l.styleRecomputeNoSources());
        return QtFuture::makeReadyFuture();
    }
    const ImageResolution resolution = enumFromName<ImageResolution>(book.project().imageResolution);
    // Taken once, so the question, the progress title and the closing message name the same set.
    const QString name = displayName(*set);
    QPointer<QWidget> caller(context);
    // Dialog and run go on after this function has returned; the shared pointer keeps the book
    // alive until the last step.
    auto keep = book.shared_from_this();
    // Runs once "Neu berechnen" was chosen, while the caller still lives.
    const auto go = [caller, keep, view, describer, run, name]() -> QFuture<void> {
        if (!caller)
            return QtFuture::makeReadyFuture();
        QWidget* context = caller;
        BookEditorProvider& book = *keep;
        TimerSource& timers = run.timers ? *run.timers : TimerSource::system();
        // The dialog deletes itself on closing and can also go with its parent, so it is held
        // through a QPointer.
        QPointer<StyleRefProgressDialog> progress = new StyleRefProgressDialog(book, name, timers, context);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        // Opened before the run starts, so the collecting phase is already visible.
        progress->show();
        if (run.onProgress)
            run.onProgress(*progress);
        const auto closeProgress = [progress] {
            if (progress)
                progress->finishRun();
        };
        QFuture<int> running;
        try {
            // The call can also throw before it returns a future. The catch closes the dialog and
            // turns the exception into a failed future, so the caller gets failures by one route.
            running = keep->sets().restyleStyleRefsForActiveSet(describer, true);
        } catch (...) {
            closeProgress();
            return QtFuture::makeExceptionalFuture(std::current_exception());
        }
        // Taking the future instead of the int makes this step run after a failure too; otherwise
        // the dialog would stay open. With qApp as context it runs even if the calling widget is
        // gone.
        return running.then(qApp, [caller, keep, view, name, closeProgress](QFuture<int> done) {
            // Has to come before result(), which rethrows the failure of a run and leaves this
            // function.
            closeProgress();
            // A failure of the whole run goes to the caller.
            const int made = done.result();
            if (!caller)
                return;
            // An error of a single picture takes the place of the count, even if other references
            // were made.
            if (const std::exception_ptr error = keep->imageJobs().takeLastBatchError()) {
                view.showImageError(caller, error, uiTexts(caller).styleRecomputeFailed());
                return;
            }
            showSnack(caller, resultMessage(made, name), made > 0 ? SnackKind::success : SnackKind::info);
        });
    };
    auto* ask = new StyleRefConfirmDialog(name, confirmPoints(sources, styleText(*set), resolution), context);
    if (run.ask) {
        // The answer comes from the hook without the dialog being shown. It is deleted by hand
        // before go() opens the progress dialog.
        const bool yes = run.ask(*ask);
        delete ask;
        return yes ? go() : QtFuture::makeReadyFuture();
    }
    // The answer handler itself returns a future; unwrap() flattens the two, so the caller waits
    // for the whole run and not just for the answer.
    return dialogFinished<QFuture<void>>(
               ask,
               [go](StyleRefConfirmDialog& dialog) {
                   return dialog.result() == QDialog::Accepted ? go() : QtFuture::makeReadyFuture();
               },
               context)
        .unwrap();
}

#include "moc_style_ref_recompute.cpp"
