#include "screens/book_editor/book_editor_screen.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/open_book_registry.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/book_editor/book_load_progress_view.h"
#include "utils/timer_source.h"
#include "widgets/image_cache.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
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
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // Loading and failure share a page with an empty title bar.
    m_waitPage = new QWidget(m_pages);
    auto* wait = new QVBoxLayout(m_waitPage);
    wait->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("← ") + t.bookEditorScreenBack(), m_waitPage);
    m_back->setFlat(true);
    connect(m_back, &QPushButton::clicked, this, &BookEditorScreen::closeRequested);
    bar->addWidget(m_back);
    bar->addStretch(1);
    wait->addLayout(bar);
    m_error = new QLabel(m_waitPage);
    m_error->setObjectName(QStringLiteral("loadError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->hide();
    wait->addWidget(m_error, 1);
    m_pages->addWidget(m_waitPage);

    if (!m_deps.repository || !m_deps.executor) {
        onLoaded(t.bookEditorScreenNoStorage());
        return;
    }
    QPointer<BookEditorScreen> self(this);
    auto progress = [self](const BookLoadProgress& p) {
        // Reports after the page went are dropped.
        if (!self)
            return;
        self->m_lastProgress = p;
        if (self->m_progressView)
            self->m_progressView->setProgress(p);
    };
    // Most books open within a few frames: the progress would only flash,
    // and building it costs as much as a good part of the editor. It comes
    // once the load has taken a moment.
    TimerSource& timers = m_deps.timers ? *m_deps.timers : TimerSource::system();
    m_progressTimer = timers.start(kProgressDelay, false, [self] {
        if (self)
            self->showProgress();
    });
    BookEditorProvider::load(*m_deps.repository, *m_deps.executor, m_deps.images, m_deps.prompts, bookId, progress,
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
            self->onLoaded(failure);
        });
}

BookEditorScreen::~BookEditorScreen()
{
    // The view lets go of the holder first (detaches, asks for a sync),
    // then the holder writes what is pending and closes.
    delete m_view;
    m_view = nullptr;
    if (m_book && !m_book->isDisposed())
        m_book->dispose();
}

QString BookEditorScreen::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void BookEditorScreen::showProgress()
{
    if (!m_loading || m_progressView)
        return;
    m_progressView = new BookLoadProgressView(m_waitPage);
    if (m_lastProgress)
        m_progressView->setProgress(m_lastProgress);
    // Between the title bar and the (hidden) error text.
    auto* wait = static_cast<QVBoxLayout*>(m_waitPage->layout());
    wait->insertWidget(wait->indexOf(m_error), m_progressView, 1);
    m_progressView->show();
}

void BookEditorScreen::onLoaded(const QString& failure)
{
    m_loading = false;
    m_progressTimer.reset();
    if (!m_book) {
        if (m_progressView)
            m_progressView->hide();
        m_error->setText(uiTexts(this).sceneEditorError(failure));
        m_error->show();
        emit loadFinished();
        return;
    }
    if (m_deps.openBooks)
        m_deps.openBooks->track(m_book);
    // Pictures the book rewrites must not be shown from the decoded cache.
    ImageCache::instance().followBook(*m_book);
    m_view = new BookEditorView(*m_book, m_deps, m_startCinema, m_startAssistant, m_pages);
    connect(m_view, &BookEditorView::closeRequested, this, &BookEditorScreen::closeRequested);
    m_pages->addWidget(m_view);
    m_pages->setCurrentWidget(m_view);
    emit loadFinished();
}

#include "moc_book_editor_screen.cpp"
