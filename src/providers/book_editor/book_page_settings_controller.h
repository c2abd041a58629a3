#pragma once

// How each scene of the open book becomes a page and how the cinema presents
// it: page type, layout, page mode, text alignment, effects, sound, particles,
// narration effects, presenter notes, blank pages and the find game. Every
// setting is written at once; none is written on a locked book.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"
#include "models/cinema_settings.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class BookPageSettingsController : public BookController<BookPageSettingsController> {
public:
    using BookController::BookController;

    QFuture<void> setScenePageType(const QString& id, ScenePageType type);
    QFuture<void> setSceneLayout(const QString& id, SceneLayout layout);
    QFuture<void> setScenePageMode(const QString& id, ScenePageMode mode);
    QFuture<void> setSceneTextAlign(const QString& id, SceneTextAlign align);
    QFuture<void> setSceneEffects(const QString& id, IntroEffect image, IntroEffect text);
    QFuture<void> setSceneSound(const QString& id, SceneSound sound);
    QFuture<void> setSceneParticle(const QString& id, SceneParticle particle);
    /// An empty key clears the effect; `before` picks the one before the narration.
    QFuture<void> setSceneNarrationSfx(const QString& id, const QString& key, bool before);
    QFuture<void> setScenePresenterNote(const QString& id, const QString& note);
    QFuture<void> toggleSceneBlankBefore(const QString& id);
    QFuture<void> toggleSceneBlankAfter(const QString& id);
    /// A blank label or a missing x or y clears the game; the radius defaults to 0.12.
    QFuture<void> setSceneFindGame(const QString& id, const QString& label, std::optional<double> x,
                                   std::optional<double> y, std::optional<double> radius);
    QFuture<void> setAllSceneLayouts(SceneLayout layout);
    QFuture<void> setAllScenePageModes(ScenePageMode mode);
    QFuture<void> setAllSceneTextAligns(SceneTextAlign align);
    QFuture<void> setAllSceneEffects(IntroEffect image, IntroEffect text);
    QFuture<void> setAllSceneSounds(SceneSound sound);
    QFuture<void> setAllSceneParticles(SceneParticle particle);

private:
    using SceneChange = std::function<void(Scene&)>;

    /// Writes `change` to every scene (one write each), skipping those for
    /// which `unchanged` holds; notifies once, also when nothing was written.
    QFuture<void> writeSettingToAll(const std::function<bool(const Scene&)>& unchanged, SceneChange change);
};
