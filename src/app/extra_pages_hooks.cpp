/*
 * Supplies the designer's special pages with settings, preferences and authors, and with peers
 * that open the layout dialogs and the publisher programme. The peers go through the navigator, so
 * a layout is offered only when its route is registered. installSpecialPagesHooks stores both the
 * environment and the peers in the context.
 */
#include "app/extra_pages_hooks.h"

#include "app/app_context.h"
#include "app/publishing_openers.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "widgets/screen_hooks.h"

namespace {

/// The cover dialogs are the book editor's and the programme the
/// publishing feature's; the designer and the editor only open them.
class AppBookDesignPeers final : public BookDesignPeers {
public:
    explicit AppBookDesignPeers(AppContext& app) : m_app(app) {}

    bool offersLayout(Layout layout) const override
    {
        switch (layout) {
        case Layout::cover:
            return m_app.navigator.offers<CoverDesignRoute>();
        case Layout::backCover:
            return m_app.navigator.offers<BackCoverDesignRoute>();
        case Layout::spine:
            return m_app.navigator.offers<SpineDesignRoute>();
        }
        return false;
    }
    void editLayout(QWidget* parent, BookEditorProvider& book, Layout layout) override
    {
        switch (layout) {
        case Layout::cover:
            // The cover route's opener receives this false as allowGenerate; the spine route has
            // no such choice.
            m_app.navigator.open(parent, CoverDesignRoute{&book, false});
            break;
        case Layout::backCover:
            m_app.navigator.open(parent, BackCoverDesignRoute{&book, false});
            break;
        case Layout::spine:
            m_app.navigator.open(parent, SpineDesignRoute{&book});
            break;
        }
    }
    void showPublisherProgramme(QWidget* parent, const PublisherProgrammeArgs& args) override
    {
        openPublisherProgramme(m_app, parent, args);
    }

private:
    AppContext& m_app;
};

} // namespace

void installSpecialPagesHooks(AppContext& context)
{
    context.specialPages = std::make_shared<SpecialPagesEnv>();
    SpecialPagesEnv& env = *context.specialPages;
    // These pointers are read once, here. The holders must already exist, since one created later
    // would not reach this environment.
    env.settings = context.settingsProvider.get();
    env.prefs = context.prefs.get();
    env.authors = context.authorList.get();
    context.bookDesign = std::make_unique<AppBookDesignPeers>(context);
    // The context owns the peers and the environment borrows them, so context.bookDesign must not
    // be replaced while this environment is in use.
    env.bookDesign = context.bookDesign.get();
}
