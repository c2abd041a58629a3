/*
 * Shows a worker's archive progress by reading a shared record on a timer, and passes the wish to
 * cancel back through that same record. The worker is not called from here: the bar follows the
 * record's count, and a cancel sets a flag in it.
 */
#include "widgets/archive_progress_dialog.h"

#include "l10n/app_localizations.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ArchiveProgressDialog::ArchiveProgressDialog(const QString& text, std::shared_ptr<ArchiveProgress> progress,
                                             QWidget* parent)
    : QDialog(parent), m_progress(std::move(progress)), m_text(new QLabel(text, this)),
      m_bar(new QProgressBar(this)), m_cancel(new QPushButton(uiTexts(parent).sharedCancel(), this)),
      m_poll(new QTimer(this))
{
    setObjectName(QStringLiteral("archiveProgress"));
    setWindowTitle(text);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    m_text->setWordWrap(true);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &ArchiveProgressDialog::reject);
    connect(m_poll, &QTimer::timeout, this, &ArchiveProgressDialog::poll);
    // The timer is a child of the dialog, so polling runs from construction, even before the
    // window shows, and ends with the dialog.
    m_poll->start(100);
    // A small book is done before the dialog would be worth seeing.
    QTimer::singleShot(400, this, [this] { show(); });
}

int ArchiveProgressDialog::shownPermille() const { return m_bar->value(); }

void ArchiveProgressDialog::reject()
{
    // QDialog::reject() is not called, so the dialog stays up and keeps polling until its owner
    // deletes it.
    m_progress->cancelRequested = true;
    m_cancel->setEnabled(false);
}

void ArchiveProgressDialog::poll() { m_bar->setValue(m_progress->permille()); }

#include "moc_archive_progress_dialog.cpp"
