#pragma once

class AppContext;

/// Fills the book editor's "Suchen & Ersetzen" entry (menu and Ctrl+R).
void installSearchReplaceOpener(AppContext& context);
