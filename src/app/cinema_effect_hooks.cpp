#include "app/cinema_effect_hooks.h"

#include "screens/cinema/intro_preview_dialog.h"
#include "screens/cinema/particle_layer.h"
#include "widgets/screen_hooks.h"

void installCinemaEffectHooks()
{
    ScreenHooks& hooks = ScreenHooks::instance();
    hooks.showIntroEffectPreview = [](QWidget* parent, IntroEffect effect, bool asText, const QString& sampleText) {
        showIntroEffectPreview(parent, effect, asText, sampleText);
    };
    hooks.particleLayer = [](SceneParticle particle, QWidget* parent) -> QWidget* {
        return new ParticleLayer(particle, ParticleVariant::preview, TimerSource::system(), parent);
    };
}
