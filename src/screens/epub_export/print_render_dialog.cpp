/*
 * Shows a print render run while it goes on, and its result and log afterwards. Data flows one
 * way: a snapshot is read from the book, figures are derived from it, and refresh() writes both
 * into the widgets. The timer, changes of the book and a cancel request all lead to refresh(),
 * which keeps the snapshot so that the log buttons and reject() act on the state last displayed.
 * The dialog reaches the book only through its reader function and its cancel signal, both wired
 * up by showPrintRenderDialog.
 */
#include "screens/epub_export/print_render_dialog.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kPrintRenderDialogWidth = 560;
constexpr int kPrintRenderListMaxHeight = 280;
constexpr int kPrintRenderLogWidth = 640;
const QColor kPrintRenderDoneGreen(0x2E, 0x7D, 0x32);

// Failed, cancelled and skipped items count as finished too, so the bar can fill up in a run with
// errors, and only pending and running items enter the time estimate.
bool printRenderFinished(PrintRenderStatus s)
{
    return s == PrintRenderStatus::done || s == PrintRenderStatus::failed || s == PrintRenderStatus::cancelled
           || s == PrintRenderStatus::skipped;
}

QString printRenderIconName(PrintRenderStatus s)
{
    // There is no default case, so a compiler with switch warnings can point out a status added
    // later; a value outside the list gets an empty name.
    switch (s) {
    case PrintRenderStatus::pending: return QStringLiteral("radio_button_unchecked");
    case PrintRenderStatus::running: return QStringLiteral("autorenew");
    case PrintRenderStatus::done: return QStringLiteral("check_circle");
    case PrintRenderStatus::failed: return QStringLiteral("error_outline");
    case PrintRenderStatus::cancelled: return QStringLiteral("block");
    case PrintRenderStatus::skipped: return QStringLiteral("remove_circle_outline");
    }
    return {};
}

/// The theme's error colour; a palette without a theme has white there, unreadable on the dialog.
QColor printRenderErrorColour(const QWidget* w)
{
    const QColor c = uicolor::error(w);
    // Lightness runs from 0 to 255. White has 255 and is replaced by the dark red, which itself
    // has about 104; a theme colour up to 200 is kept.
    return c.lightness() > 200 ? QColor(0xB3, 0x26, 0x1E) : c;
}

QColor printRenderIconColour(PrintRenderStatus s, const QWidget* w)
{
    switch (s) {
    case PrintRenderStatus::running: return uicolor::primary(w);
    case PrintRenderStatus::done: return kPrintRenderDoneGreen;
    case PrintRenderStatus::failed: return printRenderErrorColour(w);
    // Pending, cancelled and skipped items share the muted colour and differ only in their icon.
    default: return uicolor::muted(w);
    }
}

void clearPrintRenderLayout(QVBoxLayout* layout)
{
    // takeAt() hands over the layout item but not its widget, so both are deleted here. The
    // stretch that refresh() adds has no widget, and deleting null does nothing. An empty layout
    // gives null and ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Removed at once, so that nothing finds the old rows until the next rebuild.
        delete item->widget();
        delete item;
    }
}

QLabel* printRenderElided(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    label->setToolTip(text);
    // The visible text may be cut, so rowTexts() and runningTexts() read the whole text from this
    // property.
    label->setProperty("fullText", text);
    return label;
}

} // namespace

PrintRenderSnapshot PrintRenderSnapshot::of(const BookEditorProvider& book)
{
    PrintRenderSnapshot s;
    s.items = book.print().printRenderItems();
    s.active = book.print().isPrintRenderRunning();
    s.startedAt = book.print().printRenderStartedAt();
    s.report = book.print().printRenderReport();
    s.cancelRequested = book.imageJobs().isBatchCancelRequested();
    // A total of 8 with 5 done leaves 3 open jobs; a done count above the total gives 0 instead of
    // a negative number.
    s.openJobs = std::max(0, book.imageJobs().batchTotal() - book.imageJobs().batchDone());
    s.avgSeconds = book.print().printRenderAvgSeconds();
    return s;
}

PrintRenderFigures printRenderFigures(const PrintRenderSnapshot& s, const DateTime& now)
{
    PrintRenderFigures f;
    f.total = int(s.items.size());
    for (const PrintRenderItem& item : s.items) {
        if (printRenderFinished(item.status))
            ++f.finished;
        if (item.status == PrintRenderStatus::failed)
            ++f.failed;
    }
    // Before a start the time is 0. With a report it is the report's duration in whole seconds, so
    // it stands still although the timer goes on. Otherwise it is counted from the start, and a
    // clock that lies before the start gives 0.
    if (!s.startedAt)
        f.elapsedSeconds = 0;
    else if (s.report)
        f.elapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(s.report->duration).count();
    else
        f.elapsedSeconds = std::max<qint64>(0, now.secondsSinceEpoch() - s.startedAt->secondsSinceEpoch());
    // Until an average has been measured, 75 seconds per item are assumed.
    const double average = s.avgSeconds.value_or(75.0);
    // The division by 2 reckons with two items at a time. With 7 items, 2 of them finished, and 75
    // seconds each, 5 * 75 / 2 = 187.5 is rounded up to 188.
    f.remainingSeconds = qint64(std::ceil(double(f.total - f.finished) * average / 2.0));
    return f;
}

// 45 gives "45 s" and 125 gives "2 min 05 s". There is no hour step, so 3725 gives "62 min 05 s".
QString formatPrintRenderDuration(qint64 seconds)
{
    const qint64 m = seconds / 60;
    const qint64 s = seconds % 60;
    if (m < 1)
        return QStringLiteral("%1 s").arg(s);
    return QStringLiteral("%1 min %2 s").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

PrintRenderDialog::PrintRenderDialog(std::function<PrintRenderSnapshot()> read,
                                     TimerSource& timers, QWidget* parent)
    : QDialog(parent), m_read(std::move(read)), m_timers(timers)
{
    setObjectName(QStringLiteral("printRenderDialog"));
    const AppLocalizations& t = uiTexts(parent);
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    m_titleIcon = new QLabel(this);
    m_title = dialogHeading(QString(), this);
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);

    auto* content = new QWidget(this);
    // refresh() derives the widths at which it cuts long labels from the same constant, so the
    // texts keep fitting when it changes.
    content->setFixedWidth(kPrintRenderDialogWidth);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(content);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 4px; background: %1; }"
                                             "QProgressBar::chunk { border-radius: 4px; background: %2; }")
                                  .arg(uicolor::outlineVariant(this).name(), uicolor::primary(this).name()));
    c->addWidget(m_progress);
    m_count = new QLabel(content);
    m_count->setObjectName(QStringLiteral("printRenderCount"));
    c->addWidget(m_count);
    m_time = new QLabel(content);
    m_time->setObjectName(QStringLiteral("printRenderTime"));
    QFont small = m_time->font();
    small = uifont::scaled(small, 0.9);
    m_time->setFont(small);
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
    c->addWidget(m_time);
    // The lines of running items have a container of their own, so refresh() can rebuild them and
    // hide the whole block when there are none.
    m_running = new QWidget(content);
    m_runningLayout = new QVBoxLayout(m_running);
    m_runningLayout->setContentsMargins(0, 0, 0, 0);
    c->addWidget(m_running);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Longer lists scroll inside this height instead of making the dialog grow with the number of
    // items.
    scroll->setMaximumHeight(kPrintRenderListMaxHeight);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    // The layout is already installed on the widget at this point, as QScrollArea requires for the
    // content to be sized and shown.
    scroll->setWidget(m_rows);
    c->addWidget(scroll);
    m_note = new QLabel(content);
    m_note->setObjectName(QStringLiteral("printRenderNote"));
    m_note->setWordWrap(true);
    c->addWidget(m_note);
    layout->addWidget(content);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    const QColor iconColour = uicolor::primary(this);
    m_showLog = new QPushButton(materialicons::icon(QStringLiteral("receipt_long"), iconColour, 18),
                                t.printRenderDlgShowLog(), this);
    m_copyLog = new QPushButton(materialicons::icon(QStringLiteral("content_copy"), iconColour, 18),
                                t.printRenderDlgCopyLog(), this);
    m_cancel = new QPushButton(t.printRenderDlgCancel(), this);
    m_cancel->setFlat(true);
    m_close = new QPushButton(t.printRenderDlgClose(), this);
    m_close->setDefault(true);
    for (QPushButton* b : {m_showLog, m_copyLog, m_cancel, m_close})
        actions->addWidget(b);
    layout->addLayout(actions);

    connect(m_showLog, &QPushButton::clicked, this, [this] {
        if (m_last.report)
            showPrintRenderLog(this, m_last.report->log());
    });
    connect(m_copyLog, &QPushButton::clicked, this, [this] {
        if (!m_last.report)
            return;
        QGuiApplication::clipboard()->setText(m_last.report->log());
        showSnack(parentWidget() ? parentWidget() : this, uiTexts(this).printRenderDlgLogCopied());
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The connected handler has run by the time emit returns, so the refresh() after it
        // already reads the state that follows the cancel request.
        emit cancelRequested();
        refresh();
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    m_ticker = m_timers.start(std::chrono::seconds(1), true, [this] { refresh(); });
    // Comes last because it writes to the widgets created above; it also fills the dialog before
    // the first tick.
    refresh();
}

PrintRenderDialog::~PrintRenderDialog() = default;

// QDialog's close event goes through reject() as well, so the window's close button is held back
// in the same way. The check uses the last snapshot and therefore agrees with the buttons on
// display.
void PrintRenderDialog::reject()
{
    // Escape does not leave a run that is going on; afterwards it closes.
    if (!m_last.active)
        QDialog::reject();
}

// Takes the whole state anew and rebuilds the rows from scratch, so it can be called at any moment
// after construction and does not depend on what changed. Pointers to row widgets are invalid
// after each call.
void PrintRenderDialog::refresh()
{
    const AppLocalizations& t = uiTexts(parentWidget() ? static_cast<QObject*>(parentWidget()) : this);
    m_last = m_read ? m_read() : PrintRenderSnapshot{};
    const PrintRenderSnapshot& s = m_last;
    // The current time comes from the timer source that also drives the ticks, so a substituted
    // source controls the elapsed time as well.
    const PrintRenderFigures f = printRenderFigures(s, DateTime::fromQDateTime(m_timers.now()));

    const bool cancelled = s.report && s.report->cancelled;
    // An active run takes precedence over a report, so the cancelled title appears only after the
    // run has stopped.
    m_title->setText(s.active ? t.printRenderDlgTitleRunning()
                              : cancelled ? t.printRenderDlgTitleCancelled() : t.printRenderDlgTitleDone());
    m_titleIcon->setPixmap(materialicons::pixmap(s.active ? QStringLiteral("print") : QStringLiteral("checklist"),
                                                 uicolor::primary(this), 22));
    setWindowTitle(m_title->text());
    if (f.total == 0) {
        // A range of 0 to 0 turns the bar into a busy indicator, which is what shows as long as
        // there are no items.
        m_progress->setRange(0, 0);
    } else {
        m_progress->setRange(0, f.total);
        m_progress->setValue(f.finished);
    }
    QString count = t.printRenderDlgCount(f.finished, f.total);
    if (f.failed > 0)
        count += t.printRenderDlgFailedSuffix(f.failed);
    m_count->setText(count);
    m_time->setText(s.active ? t.printRenderDlgElapsedRunning(formatPrintRenderDuration(f.elapsedSeconds),
                                                               formatPrintRenderDuration(f.remainingSeconds))
                             : t.printRenderDlgDuration(formatPrintRenderDuration(f.elapsedSeconds)));

    clearPrintRenderLayout(m_runningLayout);
    // Once the run is inactive no such lines are built, even if an item still has the running
    // status.
    if (s.active)
        for (const PrintRenderItem& item : s.items) {
            if (item.status != PrintRenderStatus::running)
                continue;
            auto* row = new QWidget(m_running);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* spinner = new QProgressBar(row);
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(14, 14);
            h->addWidget(spinner);
            // Leaves 530 of the 560 px for the text; the rest is for the 14 px spinner and the
            // spacing.
            QLabel* text = printRenderElided(t.printRenderDlgRendering(item.label), kPrintRenderDialogWidth - 30, row);
            text->setObjectName(QStringLiteral("printRenderRunningLine"));
            h->addWidget(text, 1);
            m_runningLayout->addWidget(row);
        }
    // Without lines the container is hidden and takes no room in the dialog.
    m_running->setVisible(m_runningLayout->count() > 0);

    clearPrintRenderLayout(m_rowsLayout);
    for (const PrintRenderItem& item : s.items) {
        auto* row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("printRenderRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(row);
        icon->setPixmap(materialicons::pixmap(printRenderIconName(item.status),
                                              printRenderIconColour(item.status, this), 18));
        icon->setFixedSize(18, 18);
        h->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        // Cuts the label at 440 px, which leaves 120 px for the icon, the spacing and the trailing
        // text.
        QLabel* label = printRenderElided(item.label, kPrintRenderDialogWidth - 120, row);
        label->setObjectName(QStringLiteral("printRenderRowLabel"));
        texts->addWidget(label);
        if (item.error && !item.error->isEmpty()) {
            auto* error = new QLabel(*item.error, row);
            error->setWordWrap(true);
            error->setStyleSheet(QStringLiteral("color: %1;").arg(printRenderErrorColour(this).name()));
            texts->addWidget(error);
        }
        h->addLayout(texts, 1);
        QString trailing;
        // A known time wins, as in "12 s". Only a pending item shows its resolution instead, as in
        // "300 dpi"; in the remaining cases the label stays empty.
        if (const std::optional<qint64> seconds = item.seconds())
            trailing = QStringLiteral("%1 s").arg(*seconds);
        else if (item.status == PrintRenderStatus::pending && item.dpi)
            trailing = QStringLiteral("%1 dpi").arg(*item.dpi);
        auto* end = new QLabel(trailing, row);
        end->setObjectName(QStringLiteral("printRenderRowTrailing"));
        if (!item.seconds())
            end->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::muted(this).name()));
        h->addWidget(end);
        m_rowsLayout->addWidget(row);
    }
    // Keeps a short list at the top of the scroll area. The next rebuild removes the stretch
    // together with the rows, so stretches do not pile up.
    m_rowsLayout->addStretch();

    // Counted from the report and not from the items, so the note waits for the report, while the
    // suffix of the count line shows failures during the run.
    const int failedInReport = s.report ? s.report->failed() : 0;
    m_note->setText(failedInReport > 0 ? t.printRenderDlgFailedNote(failedInReport) : QString());
    m_note->setVisible(failedInReport > 0);

    m_showLog->setVisible(s.report.has_value());
    m_copyLog->setVisible(s.report.has_value());
    m_cancel->setVisible(s.active);
    // A cancel request alone is not enough: with 3 jobs open the button is disabled and shows the
    // stopping text, and with none open it returns to its normal state.
    const bool stopping = s.cancelRequested && s.openJobs > 0;
    m_cancel->setText(stopping ? t.printRenderDlgCancelling() : t.printRenderDlgCancel());
    m_cancel->setEnabled(!stopping);
    // The opposite of the cancel button's condition, so exactly one of the two is offered.
    m_close->setVisible(!s.active);
}

QString PrintRenderDialog::titleText() const { return m_title->text(); }
QString PrintRenderDialog::countText() const { return m_count->text(); }
QString PrintRenderDialog::timeText() const { return m_time->text(); }
// isVisibleTo() ignores whether the dialog itself is on screen, so the note can also be read
// before the dialog is shown.
QString PrintRenderDialog::noteText() const { return m_note->isVisibleTo(this) ? m_note->text() : QString(); }

QStringList PrintRenderDialog::rowTexts() const
{
    QStringList out;
    // Old rows are deleted at once during a rebuild, so only current ones are found. Each gives
    // the uncut label and the trailing text, for example "Cover|12 s".
    for (QWidget* row : m_rows->findChildren<QWidget*>(QStringLiteral("printRenderRow"), Qt::FindDirectChildrenOnly)) {
        const auto* label = row->findChild<QLabel*>(QStringLiteral("printRenderRowLabel"));
        const auto* end = row->findChild<QLabel*>(QStringLiteral("printRenderRowTrailing"));
        out << (label ? label->property("fullText").toString() : QString()) + QLatin1Char('|')
                   + (end ? end->text() : QString());
    }
    return out;
}

QStringList PrintRenderDialog::runningTexts() const
{
    QStringList out;
    for (const QLabel* l : m_running->findChildren<QLabel*>(QStringLiteral("printRenderRunningLine")))
        out << l->property("fullText").toString();
    return out;
}

QFuture<void> showPrintRenderDialog(QWidget* context, BookEditorProvider& editor)
{
    return showPrintRenderDialog(context, editor, TimerSource::system());
}

QFuture<void> showPrintRenderDialog(QWidget* context, BookEditorProvider& editor, TimerSource& timers)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (!context) {
        promise->finish();
        return future;
    }
    // The reader and the cancel handler keep this plain pointer, so the book has to outlive the
    // dialog.
    BookEditorProvider* book = &editor;
    auto* dialog = new PrintRenderDialog([book] { return PrintRenderSnapshot::of(*book); }, timers, context);
    QObject::connect(dialog, &PrintRenderDialog::cancelRequested, dialog, [book] { book->imageJobs().cancelBatch(); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Brings changes of the print state, the jobs and the pictures into view without waiting for
    // the next tick.
    onBookChanged(book, dialog, BookChange::Print | BookChange::Jobs | BookChange::Pictures, &PrintRenderDialog::refresh);
    // Tied to destruction and not to closing, so the future also ends when the parent takes the
    // dialog down with it. The handler's share keeps the promise alive after this function
    // returns.
    QObject::connect(dialog, &QObject::destroyed, qApp, [promise] { promise->finish(); });
    dialog->open();
    return future;
}

void showPrintRenderLog(QWidget* context, const QString& text)
{
    const AppLocalizations& t = uiTexts(context);
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("printRenderLog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.printRenderDlgLogTitle());
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.printRenderDlgLogTitle(), dialog));
    auto* view = new QPlainTextEdit(dialog);
    view->setReadOnly(true);
    // Has to follow setReadOnly(), which resets these flags to selection by mouse alone.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    view->setFont(mono);
    view->setPlainText(text.isEmpty() ? t.printRenderDlgLogEmpty() : text);
    view->setFixedWidth(kPrintRenderLogWidth);
    const QWidget* window = context ? context->window() : nullptr;
    // A window 900 px high allows 540 px for the log; without a window the limit is 480 px.
    view->setMaximumHeight(window ? int(window->height() * 0.6) : 480);
    layout->addWidget(view);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* copy = new QPushButton(materialicons::icon(QStringLiteral("content_copy"), uicolor::primary(dialog), 18),
                                 t.printRenderDlgLogCopy(), dialog);
    copy->setObjectName(QStringLiteral("printRenderLogCopy"));
    auto* close = new QPushButton(t.printRenderDlgClose(), dialog);
    close->setDefault(true);
    actions->addWidget(copy);
    actions->addWidget(close);
    layout->addLayout(actions);
    QPointer<QWidget> snackHost = context;
    // Copies the log itself, so an empty log puts empty text on the clipboard and not the
    // placeholder shown in the view. With a null context the snack appears on the log dialog.
    QObject::connect(copy, &QPushButton::clicked, dialog, [text, snackHost, dialog] {
        QGuiApplication::clipboard()->setText(text);
        showSnack(snackHost ? snackHost.data() : dialog, uiTexts(dialog).printRenderDlgLogCopied());
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
}

#include "moc_print_render_dialog.cpp"
