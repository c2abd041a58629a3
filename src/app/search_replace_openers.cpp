#include "app/search_replace_openers.h"

#include "app/app_context.h"
#include "screens/search_replace/search_replace_dialog.h"

void installSearchReplaceOpener(AppContext& context)
{
    context.bookEditorOpeners.searchReplace = [](QWidget* view, BookEditorProvider& book) {
        openSearchReplace(view, book);
    };
}
