#pragma once

// What every area of the open book works with: the book it belongs to, the
// session holding the rows, the repository and its ordered worker. The areas
// live and die with the book, so their queued work keeps the whole book alive.

#include "data/project_repository.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class BookEditorProvider;
class BookSession;
class RepositoryExecutor;

class BookControllerBase {
public:
    BookControllerBase(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                       RepositoryExecutor& executor);
    BookControllerBase(const BookControllerBase&) = delete;
    BookControllerBase& operator=(const BookControllerBase&) = delete;

protected:
    ~BookControllerBase() = default;

    /// A share of the open book's ownership.
    std::shared_ptr<const void> bookOwner() const;

    BookEditorProvider& m_book;
    BookSession& m_session;
    ProjectRepository& m_repository;
    RepositoryExecutor& m_executor;
    // The session's rows, named as the areas read them.
    Project& m_project;
    std::vector<Scene>& m_scenes;
    std::vector<ImageSet>& m_imageSets;
    std::vector<Character>& m_characters;
    std::vector<StoryEntity>& m_entities;
    QHash<QString, std::vector<ReferenceImage>>& m_referenceImages;
};

/// The base of one area, whose queued work holds the area by its own type.
template <class Controller>
class BookController : public BookControllerBase {
public:
    using BookControllerBase::BookControllerBase;

protected:
    ~BookController() = default;

    /// This controller, keeping the open book alive while queued work runs.
    std::shared_ptr<Controller> keepAlive()
    {
        return std::shared_ptr<Controller>(bookOwner(), static_cast<Controller*>(this));
    }
};
