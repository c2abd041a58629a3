/*
 * Connects the navigator's search-and-replace route with the dialog, handing on the requesting
 * view and its book.
 */
#include "app/search_replace_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "screens/search_replace/search_replace_dialog.h"

void installSearchReplaceOpener(AppContext& context)
{
    registerRoute<SearchReplaceRoute>(context.navigator, [](QWidget* view, BookEditorProvider& book) {
        openSearchReplace(view, book);
    });
}
