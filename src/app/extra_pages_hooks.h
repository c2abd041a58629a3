#pragma once

class AppContext;

/// Hands the designer's special pages and page extras the app's settings and
/// preferences, and makes the cover dialogs and the publisher programme they
/// and the book editor open (the presentation's views come with the cinema's
/// openers).
void installSpecialPagesHooks(AppContext& context);
