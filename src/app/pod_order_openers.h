#pragma once

class AppContext;

/// Gives the print order screen the app's services and fills the book
/// editor's and the book card's "Buch drucken lassen" entry.
void installPodOrderOpener(AppContext& context);
