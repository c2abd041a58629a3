#include "providers/book_editor/open_book_registry.h"

#include <QDebug>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <exception>

void OpenBookRegistry::track(const BookEditorProvider::Ptr& book)
{
    if (!book)
        return;
    for (const auto& open : openBooks()) {
        if (open == book)
            return;
    }
    m_books.push_back(book);
}

std::vector<BookEditorProvider::Ptr> OpenBookRegistry::openBooks()
{
    std::vector<BookEditorProvider::Ptr> alive;
    std::erase_if(m_books, [&alive](const std::weak_ptr<BookEditorProvider>& weak) {
        BookEditorProvider::Ptr book = weak.lock();
        if (!book || book->isDisposed())
            return true;
        alive.push_back(std::move(book));
        return false;
    });
    return alive;
}

QFuture<void> OpenBookRegistry::closeAll()
{
    struct Pending {
        QPromise<void> promise;
        std::atomic<int> left = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<void> all = pending->promise.future();
    const std::vector<BookEditorProvider::Ptr> books = openBooks();
    m_books.clear();
    pending->left = int(books.size());
    if (books.empty()) {
        pending->promise.finish();
        return all;
    }
    for (const BookEditorProvider::Ptr& book : books) {
        // The continuation keeps the book alive until its flush has ended;
        // it may run on whichever thread ended the flush.
        const QString bookId = book->project().id;
        book->dispose().then([pending, book, bookId](QFuture<void> flushed) {
            try {
                flushed.waitForFinished();
            } catch (const std::exception& e) {
                qWarning().noquote() << QStringLiteral("Letztes Speichern von %1 fehlgeschlagen: %2")
                                            .arg(bookId, QString::fromUtf8(e.what()));
            } catch (...) {
                qWarning().noquote() << QStringLiteral("Letztes Speichern von %1 fehlgeschlagen").arg(bookId);
            }
            if (--pending->left == 0)
                pending->promise.finish();
        });
    }
    return all;
}
