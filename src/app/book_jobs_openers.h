#pragma once

class AppContext;

/// Fills the book editor's entries of the whole-book jobs (translation as a
/// copy, narration, image descriptions, restyle, print quality, upscaling,
/// JPEG conversion, picture size) over the services start-up built. Entries
/// whose services are missing stay empty, so their menu rows stay hidden.
void installBookJobOpeners(AppContext& context);
