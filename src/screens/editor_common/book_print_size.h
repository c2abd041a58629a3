#pragma once

#include "models/book_setup.h"

class BookEditorProvider;

/// The book's page size in millimetres (page format with the custom size).
PageSizeMm bookPrintSizeMm(const BookEditorProvider& book);
