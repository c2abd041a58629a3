/*
 * Lets the designer use the presentation's views through one interface, without including the
 * cinema classes itself. The factory at the end hands out the adapter, which opens the cinema in
 * recording mode, shows the intro preview, or creates page and particle widgets under the parent
 * it is given. It shares ownership of both environments, so they live at least as long as the
 * adapter.
 */
#include "app/cinema_effect_hooks.h"

#include "screens/cinema/cinema_extra_pages.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/cinema/intro_preview_dialog.h"
#include "screens/cinema/particle_layer.h"
#include "screens/storybook_designer/extra_pages_env.h"

namespace {

class AppDesignerCinemaPeers final : public DesignerCinemaPeers {
public:
    // A null cinema environment is replaced by a default one, so recordNarration() can dereference
    // it unchecked.
    AppDesignerCinemaPeers(std::shared_ptr<const CinemaScreenEnv> cinema, std::shared_ptr<const SpecialPagesEnv> pages)
        : m_cinema(cinema ? std::move(cinema) : std::make_shared<const CinemaScreenEnv>())
        , m_pages(std::move(pages))
    {
    }

    void recordNarration(QWidget* parent, BookEditorProvider& book, const QString& sceneId) override
    {
        CinemaScreenOptions options;
        options.startSceneId = sceneId;
        options.recordMode = true;
        openCinemaScreen(parent, book, options, *m_cinema);
    }
    // The leading :: selects the free function; without it the call would find this method and
    // recurse endlessly.
    void showIntroEffectPreview(QWidget* parent, IntroEffect effect, bool asText, const QString& sampleText) override
    {
        ::showIntroEffectPreview(parent, effect, asText, sampleText);
    }
    QWidget* particleLayer(SceneParticle particle, QWidget* parent) override
    {
        return new ParticleLayer(particle, ParticleVariant::preview, TimerSource::system(), parent);
    }
    QWidget* dedicationPage(BookEditorProvider& book, QWidget* parent) override
    {
        return new CinemaDedicationPage(book, parent);
    }
    QWidget* imprintPage(BookEditorProvider& book, QWidget* parent) override
    {
        return new CinemaImprintPage(book, pages(), parent);
    }
    QWidget* authorPage(BookEditorProvider& book, QWidget* parent) override
    {
        return new CinemaAuthorPage(book, pages(), parent);
    }

private:
    // Null pages are kept as null and resolved here on each use, so the imprint and author pages
    // always receive a valid reference.
    const SpecialPagesEnv& pages() const { return m_pages ? *m_pages : SpecialPagesEnv::none(); }

    // Every recording reads the presentation's env as it is then.
    std::shared_ptr<const CinemaScreenEnv> m_cinema;
    std::shared_ptr<const SpecialPagesEnv> m_pages;
};

} // namespace

std::unique_ptr<DesignerCinemaPeers> makeDesignerCinemaPeers(std::shared_ptr<const CinemaScreenEnv> cinema,
                                                             std::shared_ptr<const SpecialPagesEnv> pages)
{
    return std::make_unique<AppDesignerCinemaPeers>(std::move(cinema), std::move(pages));
}
