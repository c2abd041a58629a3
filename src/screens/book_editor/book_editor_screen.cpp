#include "screens/book_editor/book_editor_screen.h"

#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/book_editor/open_book_registry.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

BookEditorScreen::BookEditorScreen(const BookEditorDeps& deps, const QString& bookId, bool startCinema,
                                   bool startAssistant, QWidget* parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_bookId(bookId)
    , m_startCinema(startCinema)
    , m_startAssistant(startAssistant)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* bar = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("← ") + t.bookEditorScreenBack(), this);
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, &BookEditorScreen::closeRequested);
    bar->addWidget(m_back);
    bar->addStretch(1);
    layout->addLayout(bar);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() + 8);
    f.setWeight(QFont::ExtraBold);
    m_title->setFont(f);
    layout->addWidget(m_title);
    m_status = new QLabel(t.bookEditorScreenLoading(), this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    layout->addStretch(1);

    if (!m_deps.repository || !m_deps.executor) {
        m_loading = false;
        m_progress->hide();
        m_status->setText(t.presentGateLoadFailed(t.bookEditorScreenNoStorage()));
        return;
    }
    QPointer<BookEditorScreen> self(this);
    auto progress = [self](const BookLoadProgress& p) {
        if (self)
            self->onProgress(p);
    };
    BookEditorProvider::load(*m_deps.repository, *m_deps.executor, m_deps.images, nullptr, bookId, progress,
                             m_deps.timers)
        .then(QCoreApplication::instance(), [self, bookId](QFuture<BookEditorProvider::Ptr> done) {
            BookEditorProvider::Ptr book;
            QString failure;
            try {
                book = done.result();
            } catch (...) {
                failure = errorSnackText(std::current_exception());
                qWarning().noquote() << QStringLiteral("Buch %1 konnte nicht geöffnet werden: %2").arg(bookId, failure);
            }
            if (!self) {
                // The page went while the book opened: close it again.
                if (book)
                    book->dispose();
                return;
            }
            self->m_book = std::move(book);
            if (!self->m_book)
                self->m_status->setText(uiTexts(self).presentGateLoadFailed(failure));
            self->onLoaded();
        });
}

BookEditorScreen::~BookEditorScreen()
{
    // The last flush runs on; the registry no longer sees a disposed book.
    if (m_book && !m_book->isDisposed())
        m_book->dispose();
}

void BookEditorScreen::onProgress(const BookLoadProgress& progress)
{
    m_progress->setValue(int(progress.fraction * 1000));
}

void BookEditorScreen::onLoaded()
{
    m_loading = false;
    m_progress->hide();
    if (m_book) {
        if (m_deps.openBooks)
            m_deps.openBooks->track(m_book);
        const AppLocalizations& t = uiTexts(this);
        const QString title = m_book->project().title.trimmed();
        m_title->setText(title.isEmpty() ? t.homeUntitled() : title);
        m_status->setText(t.bookEditorScreenSceneCount(qint64(m_book->scenes().size())));
        connect(m_book.get(), &BookEditorProvider::changed, this, [this] {
            const AppLocalizations& tt = uiTexts(this);
            const QString title2 = m_book->project().title.trimmed();
            m_title->setText(title2.isEmpty() ? tt.homeUntitled() : title2);
            m_status->setText(tt.bookEditorScreenSceneCount(qint64(m_book->scenes().size())));
        });
    }
    emit loadFinished();
}

QString BookEditorScreen::titleText() const
{
    return m_title->text();
}

QString BookEditorScreen::statusText() const
{
    return m_status->text();
}
