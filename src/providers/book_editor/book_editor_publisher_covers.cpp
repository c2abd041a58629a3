/*
 * Turns a stored image name of any book into a path on the repository worker; a name that is
 * missing or only whitespace gives none without asking the repository.
 */
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"

QFuture<std::optional<QString>> BookCoversController::resolveBookImage(const QString& bookId,
                                                                     const std::optional<QString>& fileName)
{
    return m_executor.run([&repo = m_repository, bookId, fileName]() -> std::optional<QString> {
        if (!fileName || fileName->trimmed().isEmpty())
            return std::nullopt;
        return repo.resolveImage(bookId, fileName);
    });
}
