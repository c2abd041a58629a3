#pragma once

class AppContext;

/// Fills the book editor's entry of the book-wide annotation list: the list
/// over the editor, and a tapped annotation's scene in its own editor page
/// at the annotation's offset, sharing the open book.
void installAnnotationListOpener(AppContext& context);
