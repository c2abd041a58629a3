#pragma once

#include "screens/book_tray/book_assets_view.h"
#include "screens/subject_manager/subject_manager_screen.h"

class AppContext;
class BookEditorProvider;

/// The AI actions of thumbnails and the lightbox, the image editor and the
/// description dialog; without the story tools the AI entries stay hidden.
SubjectViewHooks subjectViewHooksOf(AppContext& app);
/// The tray of `book` as the app shows it: sketch pad, description and style analysis.
BookAssetsEnv bookAssetsEnvOf(AppContext& app, BookEditorProvider& book);
/// What the subject manager slide-in gets from the app.
SubjectManagerEnv subjectManagerEnvOf(AppContext& context);

/// Fills the book editor's entry for the subject manager slide-in.
void installSubjectManagerOpener(AppContext& context);
