#pragma once

class AppContext;
class BookEditorProvider;
struct SceneEditorEnv;

/// Fills the book editor's entries of the AI text tools (story bible,
/// readability) and of the proofreading screen.
void installTextToolsOpeners(AppContext& context);

/// Gives a scene editor of `book` its "Coach" of the image idea.
void addPromptCoach(SceneEditorEnv& env, AppContext& app, BookEditorProvider& book);
