#pragma once

class AppContext;

/// Hands the designer's special pages and page extras the app's settings,
/// preferences and the dialogs of other features they open.
void installSpecialPagesHooks(AppContext& context);
