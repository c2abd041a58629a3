#pragma once

class AppContext;

/// Fills the book editor's entries for the image sets screen, the storage
/// clean-up and copying subjects from another book.
void installImageSetOpeners(AppContext& context);
