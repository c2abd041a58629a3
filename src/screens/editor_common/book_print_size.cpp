/*
 * Turns the project's stored page format name and custom measures into a size in millimetres.
 */
#include "screens/editor_common/book_print_size.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"

PageSizeMm bookPrintSizeMm(const BookEditorProvider& book)
{
    const Project& p = book.project();
    return sizeMm(enumFromName<PdfFormat>(p.pageFormat), p.customWidthMm, p.customHeightMm);
}
