#pragma once

#include "models/book_setup.h"

struct Project;

/// The size of one printed cover page of a book in millimetres: the book's
/// own cover page width and height when both are set and above 0, else the
/// page size of its page format (custom sizes included).
PageSizeMm coverPageMm(const Project& project);
