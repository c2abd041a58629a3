#pragma once

class AppContext;

/// Fills the book editor's entries of the AI text tools (story bible,
/// readability) and of the proofreading screen.
void installTextToolsOpeners(AppContext& context);
