#pragma once

#include "providers/book_editor/book_editor_provider.h"

#include <QFuture>
#include <memory>
#include <vector>

/// The books open in this run, so that quitting can write what they still
/// hold in memory (debounced scene edits) before the database closes.
/// Holds them weakly: a book closed by its screen simply drops out.
/// UI thread only.
class OpenBookRegistry {
public:
    /// Adds an opened book; adding one twice keeps one entry.
    void track(const BookEditorProvider::Ptr& book);
    /// The books still alive and not disposed.
    std::vector<BookEditorProvider::Ptr> openBooks();
    /// Disposes every open book (its last flush) and ends when all flushes
    /// have ended, whether written or failed; failures are logged.
    QFuture<void> closeAll();

private:
    std::vector<std::weak_ptr<BookEditorProvider>> m_books;
};
