#pragma once

#include "screens/book_jobs/book_image_jobs.h"

class AppContext;

/// What the whole-book picture jobs get from the app: the confirmation, the
/// AI checks and descriptions, the prices and the cloud clean-up.
BookImageJobServices imageJobServicesOf(AppContext& context);

/// Fills the book editor's entries of the whole-book jobs (translation as a
/// copy, narration, image descriptions, restyle, print quality, upscaling,
/// JPEG conversion, picture size) over the services start-up built. Entries
/// whose services are missing stay empty, so their menu rows stay hidden.
void installBookJobOpeners(AppContext& context);
