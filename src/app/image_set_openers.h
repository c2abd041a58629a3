#pragma once

#include "screens/cleanup/image_cleanup_screen.h"
#include "screens/image_sets/image_sets_screen.h"

#include <QFuture>
#include <QStringList>
#include <functional>

class AppContext;
class BookEditorProvider;

/// Takes replaced or deleted files of a book off the cloud copy through the
/// app's cloud holder (nothing happens without a syncing session).
std::function<QFuture<void>(const QString& bookId, const QStringList& fileNames)> cloudImageRemoval(
    AppContext& context);

/// What the image sets screen and the storage clean-up get from the app.
ImageSetsScreen::Deps imageSetsDepsOf(AppContext& context, BookEditorProvider& book);
ImageCleanupScreen::Deps imageCleanupDepsOf(AppContext& context, BookEditorProvider& book);

/// Fills the book editor's entries for the image sets screen, the storage
/// clean-up and copying subjects from another book.
void installImageSetOpeners(AppContext& context);
