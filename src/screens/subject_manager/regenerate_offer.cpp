/*
 * Asks whether the scenes that use a subject should be redrawn and, if so, runs that batch behind
 * a progress dialog. offerRegenerateScenesForSubject first rules out cases with nothing to ask,
 * then shows the question and reads its answer after closing. The progress dialog takes its
 * numbers from the book's job controller on change notifications and is closed by the code that
 * started the run, not by the user. The book is kept alive through the run, while the view may
 * disappear, in which case the result goes unreported.
 */
#include "screens/subject_manager/regenerate_offer.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "services/settings/layout_prefs.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// One scene has its own wording without a number; other counts are inserted into the text, so 3
// yields the plural form with 3. The offer returns before asking when the count is 0.
QString regenerateOfferQuestion(const QString& name, int count)
{
    const AppLocalizations& l = uiTexts(qApp);
    return count == 1 ? l.regenOfferQuestionOne(name) : l.regenOfferQuestionMany(name, count);
}

RegenerateOfferDialog::RegenerateOfferDialog(const QString& name, int count, QWidget* parent) : QDialog(parent)
{
    const AppLocalizations& l = uiTexts(this);
    setWindowTitle(l.regenOfferTitle());
    setModal(true);
    // The 440 pixels allowed for the question plus the left and right margins of 24 each, 488 in
    // total.
    setMaximumWidth(440 + 48);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(l.regenOfferTitle(), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    col->addWidget(title);
    m_question = new QLabel(regenerateOfferQuestion(name, count), this);
    // The name is free text; as plain text, a name containing markup such as "<b>" is shown
    // literally instead of being formatted.
    m_question->setTextFormat(Qt::PlainText);
    m_question->setWordWrap(true);
    m_question->setMaximumWidth(440);
    col->addWidget(m_question);
    col->addSpacing(12);
    m_boxRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_boxRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_box = new QCheckBox(m_boxRow);
    row->addWidget(m_box);
    auto* label = new QLabel(l.regenOfferDontShow(), m_boxRow);
    row->addWidget(label, 1);
    // A tap anywhere on the row toggles the box.
    m_boxRow->installEventFilter(this);
    // The label covers most of the row and receives its own mouse events, so it needs the filter
    // as well. The box has none and handles its clicks itself.
    label->installEventFilter(this);
    col->addWidget(m_boxRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(l.sharedCancel(), this);
    m_cancel->setFlat(true);
    m_confirm = new QPushButton(l.regenOfferConfirm(), this);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

QString RegenerateOfferDialog::question() const { return m_question->text(); }
bool RegenerateOfferDialog::dontShowAgain() const { return m_box->isChecked(); }
void RegenerateOfferDialog::setDontShowAgain(bool on) { m_box->setChecked(on); }

// The event type is tested before the cast, since other events are not mouse events. Returning
// true consumes the release after toggling; other buttons and events take the normal path.
bool RegenerateOfferDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched != m_box &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_box->toggle();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The window hints ask for a title bar without a close button, in keeping with reject(), which
// refuses to close during the run.
RegenerateProgressDialog::RegenerateProgressDialog(BookEditorProvider& book, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_book(book)
{
    const AppLocalizations& l = uiTexts(this);
    setModal(true);
    setMaximumWidth(360);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    m_bar = new QProgressBar(this);
    m_bar->setFixedSize(260, 8);
    m_bar->setTextVisible(false);
    col->addWidget(m_bar, 0, Qt::AlignHCenter);
    col->addSpacing(14);
    m_text = new QLabel(this);
    col->addWidget(m_text);
    col->addSpacing(6);
    auto* hint = new QLabel(l.regenProgressHint(), this);
    hint->setStyleSheet(QStringLiteral("font-size: 11px;"));
    col->addWidget(hint);
    col->addSpacing(16);
    m_cancel = new QPushButton(QStringLiteral("⏹  ") + l.sharedCancel(), this);
    m_cancelling = new QLabel(l.restyleRunCancelling(), this);
    col->addWidget(m_cancel, 0, Qt::AlignHCenter);
    col->addWidget(m_cancelling, 0, Qt::AlignHCenter);
    // Requests the cancellation but leaves the dialog open; it closes when the run's future
    // finishes.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_book.imageJobs().cancelBatch(); });
    onBookChanged(&m_book, this, BookChange::Jobs | BookChange::References | BookChange::Pictures | BookChange::ImageSets, &RegenerateProgressDialog::refresh);
    // Fills the dialog at once, as the notifications cover later changes only.
    refresh();
}

QString RegenerateProgressDialog::progressText() const { return m_text->text(); }

void RegenerateProgressDialog::refresh()
{
    const int total = m_book.imageJobs().batchTotal();
    const int done = m_book.imageJobs().batchDone();
    // With a total of 0 the range becomes 0 to 0, which Qt draws as a busy bar. Otherwise the
    // range is set before the value, and done is capped at total: 6 of 5 becomes 5, whereas
    // QProgressBar would ignore a value beyond its maximum.
    if (total >= 1) {
        m_bar->setRange(0, total);
        m_bar->setValue(std::min(done, total));
    } else {
        m_bar->setRange(0, 0);
    }
    m_text->setText(uiTexts(this).regenProgressText(done, total));
    // A request counts only while a batch has a total, so the button and the "cancelling" label
    // swap places no earlier than that.
    const bool cancelling = m_book.imageJobs().isBatchCancelRequested() && total >= 1;
    m_cancel->setVisible(!cancelling);
    m_cancelling->setVisible(cancelling);
}

// The way to close the dialog from code: it sets the flag that reject() checks, then calls the
// base version directly. With WA_DeleteOnClose set, this also deletes the dialog.
void RegenerateProgressDialog::finishRun()
{
    m_finishing = true;
    QDialog::reject();
}

// Escape and window closing arrive here and are ignored until finishRun() has set the flag, so the
// dialog stays up while scenes are still being drawn.
void RegenerateProgressDialog::reject()
{
    if (m_finishing)
        QDialog::reject();
}

QFuture<void> offerRegenerateScenesForSubject(QWidget* context, BookEditorProvider& book, LayoutPrefs* prefs,
                                              const QString& kind, const QString& name, const QString& id,
                                              RegenerateOfferAsk ask)
{
    const QString disabledKey = QLatin1String(kRegenOfferDisabledKey);
    // Without prefs the offer cannot have been switched off, so only the lock counts.
    if (book.saving().isLocked() || (prefs && prefs->flag(disabledKey, false)))
        return QtFuture::makeReadyFuture();
    const int count = int(book.subjects().scenesUsingSubject(kind, id).size());
    if (count == 0)
        return QtFuture::makeReadyFuture();
    QPointer<QWidget> view(context);
    auto keep = book.shared_from_this();
    // The answer is read once the dialog has closed; the context (and with it
    // the book's screen) may have gone by then.
    const auto answered = [view, keep, prefs, disabledKey, kind, id](RegenerateOfferDialog& dialog) -> QFuture<void> {
        const bool yes = dialog.result() == QDialog::Accepted;
        // Evaluated before the yes/no answer, so ticking the box and cancelling still switches the
        // offer off. The key does not depend on the subject, so this applies to all of them. prefs
        // is a plain pointer and must outlive the question.
        if (dialog.dontShowAgain() && prefs)
            prefs->setFlag(disabledKey, true);
        if (!yes || !view)
            return QtFuture::makeReadyFuture();
        QWidget* context = view;
        // Guarded because the dialog deletes itself on closing and also goes with its parent
        // window, possibly before the run ends.
        QPointer<RegenerateProgressDialog> progress =
            new RegenerateProgressDialog(*keep, context ? context->window() : nullptr);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->show();
        // Receives the future rather than the number, so it also runs after a failure. The dialog
        // has to be closed before result() is called, because result() rethrows and would skip the
        // closing.
        return keep->imageJobs().regenerateScenesForSubject(kind, id).then(qApp, [view, keep, progress](QFuture<int> done) {
            if (progress)
                progress->finishRun();
            const int made = done.result(); // a failure of the whole run goes on to the caller
            if (!view)
                return;
            const AppLocalizations& l = uiTexts(view);
            // Checked before the count, so a run that drew 3 scenes but left an error shows the
            // failure and not the success message.
            if (keep->imageJobs().takeLastBatchError())
                showErrorSnackBar(view, l.regenFailed());
            else if (made == 0)
                showSnack(view, l.regenNone());
            else
                showSnack(view, l.regenDone(made), SnackKind::success);
        });
    };
    return answerDialog<void>(new RegenerateOfferDialog(name, count, context), context, ask, answered);
}

#include "moc_regenerate_offer.cpp"
