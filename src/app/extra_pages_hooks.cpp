#include "app/extra_pages_hooks.h"

#include "app/app_context.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "screens/cinema/cinema_extra_pages.h"
#include "widgets/screen_hooks.h"

void installSpecialPagesHooks(AppContext& context)
{
    context.specialPages = std::make_shared<SpecialPagesEnv>();
    SpecialPagesEnv& env = *context.specialPages;
    env.settings = context.settingsProvider.get();
    env.prefs = context.prefs.get();
    env.authors = context.authorList.get();

    // The cover dialogs are the book editor's; the designer only opens them.
    ScreenHooks& hooks = ScreenHooks::instance();
    AppContext* app = &context;
    if (context.navigator.offers<CoverDesignRoute>())
        hooks.editCoverLayout = [app](QWidget* parent, BookEditorProvider& book) {
            app->navigator.open(parent, CoverDesignRoute{&book, false});
        };
    if (context.navigator.offers<BackCoverDesignRoute>())
        hooks.editBackCoverLayout = [app](QWidget* parent, BookEditorProvider& book) {
            app->navigator.open(parent, BackCoverDesignRoute{&book, false});
        };
    if (context.navigator.offers<SpineDesignRoute>())
        hooks.editSpineLayout = [app](QWidget* parent, BookEditorProvider& book) {
            app->navigator.open(parent, SpineDesignRoute{&book});
        };

    // The designer previews its special pages as the presentation draws them.
    hooks.cinemaDedicationPage = [](BookEditorProvider& book, QWidget* parent) -> QWidget* {
        return new CinemaDedicationPage(book, parent);
    };
    std::shared_ptr<const SpecialPagesEnv> pages = context.specialPages;
    hooks.cinemaImprintPage = [pages](BookEditorProvider& book, QWidget* parent) -> QWidget* {
        return new CinemaImprintPage(book, *pages, parent);
    };
    hooks.cinemaAuthorPage = [pages](BookEditorProvider& book, QWidget* parent) -> QWidget* {
        return new CinemaAuthorPage(book, *pages, parent);
    };
}
