#pragma once

class AppContext;
class BookEditorProvider;
struct SceneEditorEnv;

/// The scene editor's services as the app's own pages get them (an editor
/// page opened from a list or a check, outside the book editor view).
SceneEditorEnv appSceneEditorEnv(AppContext& app, BookEditorProvider& book);

/// Fills the book editor's entry of the book-wide annotation list: the list
/// over the editor, and a tapped annotation's scene in its own editor page
/// at the annotation's offset, sharing the open book.
void installAnnotationListOpener(AppContext& context);
