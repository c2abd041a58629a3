#pragma once

class AppContext;
class BookEditorProvider;
struct SceneEditorEnv;

/// Fills the book editor's entry of the book-wide annotation list: the list
/// over the editor, and a tapped annotation's scene in its own editor page
/// at the annotation's offset, sharing the open book.
void installAnnotationListOpener(AppContext& context);

/// The scene editor's surroundings in the app (preferences, holders, AI
/// services) for a scene page opened outside the book editor.
SceneEditorEnv appSceneEditorEnv(AppContext& app, BookEditorProvider& book);
