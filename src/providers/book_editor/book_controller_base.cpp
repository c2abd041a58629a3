/*
 * Binds each row reference once to the session's own rows, so every area built on this base reads
 * and changes the same live data, and shares the open book's ownership with queued work.
 */
#include "providers/book_editor/book_controller_base.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_session.h"

BookControllerBase::BookControllerBase(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                                       RepositoryExecutor& executor)
    : m_book(book), m_session(session), m_repository(repository), m_executor(executor),
      m_project(session.rows().project), m_scenes(session.rows().scenes), m_imageSets(session.rows().imageSets),
      m_characters(session.rows().characters), m_entities(session.rows().entities),
      m_referenceImages(session.rows().referenceImages)
{
}

std::shared_ptr<const void> BookControllerBase::bookOwner() const
{
    // Needs a book already owned by a shared_ptr; otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return m_book.shared_from_this();
}
