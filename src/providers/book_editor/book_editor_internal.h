#pragma once

// Shared by the implementation files of BookEditorProvider only.

#include "providers/book_editor/book_session.h"
#include "utils/cancelled.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_versions_controller.h"

#include <QFuture>
#include <exception>
#include <vector>

namespace bookeditor {

/// The failure a finished future ended with, or null.
template <class T>
std::exception_ptr failureOf(const QFuture<T>& future)
{
    try {
        QFuture<T>(future).waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

/// True for the refusal of a request while a batch is being cancelled.
inline bool isBatchCancel(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

/// Logs a failure nobody waits for (timer and lifecycle flushes).
void reportUnawaited(const char* what, const std::exception_ptr& error);

/// Worker side: the stored scene with that id, from one read of the book's
/// scenes; VanishedRowException when it is gone.
Scene storedScene(ProjectRepository& repository, const QString& bookId, const QString& sceneId);

/// Worker side: throws UserError with a German message naming the file when
/// the picture the author picked does not decode or is larger than any print
/// needs (imageresample::checkPictureFile), before anything is stored.
void refuseUnusablePicture(const QString& path);

} // namespace bookeditor
