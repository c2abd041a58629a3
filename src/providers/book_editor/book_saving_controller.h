#pragma once

// Saving the open book and its lock: the state of the debounced scene edits,
// the manual save and locking the book against changes. The session owns
// that state; this is the face the screens use.

#include "providers/book_editor/book_controller_base.h"

#include <QDateTime>
#include <QFuture>
#include <optional>

class BookSavingController : public BookController<BookSavingController> {
public:
    using BookController::BookController;

    bool isLocked() const;
    bool hasUnsavedChanges() const;
    bool isSaving() const;
    std::optional<QDateTime> lastSavedAt() const;
    /// Writes every dirty scene, in the order they were first edited.
    QFuture<void> flushPendingSaves();
    /// The manual save: flushes and shows isSaving() for at least a second.
    /// A second call while one runs returns at once.
    QFuture<void> saveNow();
    QFuture<void> setLocked(bool locked);
};
