/*
 * Holds what the whole-book jobs share: the question before a job, the rows of its choice dialog,
 * its progress dialog, its error message and the arithmetic for percentages, sizes, minutes and
 * widths. A job awaits askJobConfirm, which turns the callback-style JobConfirm into a future, and
 * then keeps a BookJobProgressDialog open while it works. The dialog's cancel button merely sets a
 * flag, so stopping depends on the job polling cancelRequested() between its steps.
 */
#include "screens/book_jobs/book_job_support.h"

#include "l10n/app_localizations.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

void showJobError(QWidget* view, std::exception_ptr error)
{
    // Without a view the error is dropped silently, so a job may report a failure after its window
    // has closed.
    if (view)
        showSnack(view, errorSnackText(error), SnackKind::error);
}

void addJobDialogHeading(QVBoxLayout* layout, const QString& text, QWidget* dialog)
{
    auto* heading = new QLabel(text, dialog);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    layout->addWidget(heading);
}

QPushButton* addJobDialogButtons(QVBoxLayout* layout, const QString& confirmText, QDialog* dialog)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(uiTexts(dialog).sharedCancel(), dialog);
    auto* ok = new QPushButton(confirmText, dialog);
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

JobConfirm defaultJobConfirm(LayoutPrefs* prefs)
{
    // The closure keeps the bare pointer, so `prefs` must outlive every JobConfirm made here.
    return [prefs](QWidget* parent, const QString& message, const QString& title, const ConfirmOptions& options,
                   std::function<void(bool)> answered) {
        askConfirm(parent, prefs, message, title, options, parent, std::move(answered));
    };
}

JobConfirmAnswer askJobConfirm(const JobConfirm& confirm, QWidget* parent, const QString& message,
                               const QString& title, const ConfirmOptions& options)
{
    // With no way to ask, the answer is no, and the job does not start.
    if (!confirm)
        return {parent, QtFuture::makeReadyFuture(false)};
    // A cancelled future holds no result; onCanceled turns it into a plain false, so the waiting
    // job resumes and ends normally.
    return {parent, answerLater<bool>([&](auto done) { confirm(parent, message, title, options, std::move(done)); })
                        .onCanceled([] { return false; })};
}

// Parented to the top-level window rather than to `parent` itself, because find() searches that
// window's children.
BookJobProgressDialog::BookJobProgressDialog(const QString& title, const QString& status, QWidget* parent)
    : QDialog(parent ? parent->window() : nullptr)
{
    setObjectName(QStringLiteral("bookJobProgress"));
    setWindowTitle(title);
    setModal(true);
    // Together with the empty reject() override, this keeps the title bar and Escape from hiding
    // the dialog while the job still runs.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont f = heading->font();
    f.setBold(true);
    f = uifont::scaled(f, 1.15);
    heading->setFont(f);
    layout->addWidget(heading);
    auto* row = new QHBoxLayout;
    row->addWidget(createSpinnerArc(22, 2, this));
    row->addSpacing(12);
    m_status = new QLabel(status, this);
    m_status->setObjectName(QStringLiteral("bookJobStatus"));
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new QPushButton(uiTexts(this).sharedCancel(), this);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    // The flag is never reset; greying the button shows that the request was taken while the
    // current step runs on.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        m_cancelButton->setEnabled(false);
    });
    setMinimumWidth(360);
    show();
}

void BookJobProgressDialog::setStatus(const QString& status)
{
    m_status->setText(status);
}

QString BookJobProgressDialog::status() const
{
    return m_status->text();
}

void BookJobProgressDialog::finish()
{
    // Hiding takes effect at once, whereas the object lives until the event loop deletes it.
    hide();
    deleteLater();
}

BookJobProgressDialog* BookJobProgressDialog::find(QWidget* context)
{
    QWidget* top = context ? context->window() : nullptr;
    if (!top)
        return nullptr;
    // The visibility test skips a finished dialog that still awaits its deletion.
    for (auto* dialog : top->findChildren<BookJobProgressDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

int jobProgressPercent(int done, int total)
{
    if (total <= 0)
        return 0;
    // 1 of 8 gives 12.5 and so 13; a `done` above `total` is not clamped and exceeds 100.
    return static_cast<int>(std::lround(100.0 * done / total));
}

QString jobProgressSuffix(int done, int total)
{
    if (total <= 0)
        return {};
    return QStringLiteral(" · %1 %").arg(jobProgressPercent(done, total));
}

QString formatImageSize(qint64 bytes, bool german)
{
    const double mb = double(bytes) / 1048576.0;
    if (mb < 1.0)
        return QString::number(static_cast<qint64>(std::floor(double(bytes) / 1024.0 + 0.5))) + QStringLiteral(" KB");
    // The decimals are chosen before rounding, so 9.999 MB still gets two and reads "10,00 MB".
    QString text = QString::number(mb, 'f', mb >= 10 ? 1 : 2);
    if (german)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text + QStringLiteral(" MB");
}

int printRenderMinutes(int pictures)
{
    // 75 s per picture, two at a time: whole minutes, rounded up, in integers.
    const int seconds2 = pictures * 75;  // twice the wall-clock seconds
    // Three pictures: 225 + 119 = 344, divided by 120 gives 2 minutes for 112.5 seconds; zero
    // pictures give 0.
    return (seconds2 + 119) / 120;
}

int managerSlideInWidth(int screenWidth)
{
    if (screenWidth < 600)
        return screenWidth;
    // Multiplying first keeps the integer division exact enough: 800 gives 533, while 2 / 3 alone
    // would be 0.
    if (screenWidth < 1000)
        return screenWidth * 2 / 3;
    return screenWidth / 2;
}

#include "moc_book_job_support.cpp"
