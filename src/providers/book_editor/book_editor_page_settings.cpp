// How a scene becomes a page and how the cinema presents it.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_page_settings_controller.h"

namespace {

/// The stored form of an effect, sound or particle: none for `none`.
template <class E>
std::optional<QString> storedEffectName(E value)
{
    // With none stored as an empty value, a scene that never had an effect and one whose effect
    // was switched off look the same in the row.
    if (value == E::none)
        return std::nullopt;
    return enumName(value);
}

// Used by setSceneFindGame when a game comes without a radius; it is in the same unit as the
// radius passed there.
constexpr double kDefaultFindRadius = 0.12;

} // namespace

// Shared with the scene image versions, whose content template and original
// marks are settings of the same kind.
QFuture<void> BookEditorProvider::writeSetting(const QString& id, const std::function<bool(const Scene&)>& unchanged,
                                               SceneChange change)
{
    // Single-scene path of the setters below. It looks the scene up first, because the unchanged
    // test needs its current values.
    const std::optional<Scene> scene = sceneById(id);
    // The order matters: the scene is dereferenced only after it is known to exist. An empty
    // unchanged function means the value is written even if it is the same as before.
    if (m_session->isLocked() || !scene || (unchanged && unchanged(*scene)))
        return readyVoid();
    return writeScene(id, std::move(change));
}

// Gathers the scenes that differ and hands them over in one writeScenes call rather than one write
// each. With ten scenes, four of which already have the layout, six changes are passed on.
QFuture<void> BookPageSettingsController::writeSettingToAll(const std::function<bool(const Scene&)>& unchanged,
                                                            SceneChange change)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    std::vector<std::pair<QString, SceneChange>> changes;
    for (const Scene& scene : m_session.rows().scenes)
        if (!unchanged || !unchanged(scene))
            changes.emplace_back(scene.id, change);
    if (changes.empty()) {
        // Views are told even though no scene differs, whereas writeSetting returns silently in
        // that case.
        m_session.notify(BookChange::Scenes);
        return QtFuture::makeReadyFuture();
    }
    return m_session.writeScenes(changes, true);
}

// Pattern of the four setters from here to setSceneTextAlign: the enum becomes its stored name
// once, and both lambdas hold a copy of it. The first compares, so choosing the current value
// again causes no write; the second assigns.
QFuture<void> BookPageSettingsController::setScenePageType(const QString& id, ScenePageType type)
{
    const QString name = enumName(type);
    return m_book.writeSetting(
        id, [name](const Scene& s) { return s.pageType == name; }, [name](Scene& s) { s.pageType = name; });
}

QFuture<void> BookPageSettingsController::setSceneLayout(const QString& id, SceneLayout layout)
{
    const QString name = enumName(layout);
    return m_book.writeSetting(
        id, [name](const Scene& s) { return s.layout == name; }, [name](Scene& s) { s.layout = name; });
}

QFuture<void> BookPageSettingsController::setScenePageMode(const QString& id, ScenePageMode mode)
{
    const QString name = enumName(mode);
    return m_book.writeSetting(
        id, [name](const Scene& s) { return s.pageMode == name; }, [name](Scene& s) { s.pageMode = name; });
}

QFuture<void> BookPageSettingsController::setSceneTextAlign(const QString& id, SceneTextAlign align)
{
    const QString name = enumName(align);
    return m_book.writeSetting(
        id, [name](const Scene& s) { return s.textAlign == name; }, [name](Scene& s) { s.textAlign = name; });
}

// Both effects are set in one change, so a caller altering one has to pass the current value of
// the other. IntroEffect::none clears a field. Without an unchanged test, the same pair is written
// again.
QFuture<void> BookPageSettingsController::setSceneEffects(const QString& id, IntroEffect image, IntroEffect text)
{
    return m_book.writeSetting(id, {}, [image = storedEffectName(image), text = storedEffectName(text)](Scene& s) {
        s.imageEffect = image;
        s.textEffect = text;
    });
}

QFuture<void> BookPageSettingsController::setSceneSound(const QString& id, SceneSound sound)
{
    return m_book.writeSetting(id, {}, [value = storedEffectName(sound)](Scene& s) { s.soundEffect = value; });
}

QFuture<void> BookPageSettingsController::setSceneParticle(const QString& id, SceneParticle particle)
{
    return m_book.writeSetting(id, {}, [value = storedEffectName(particle)](Scene& s) { s.particleEffect = value; });
}

// An empty key removes the sound. The flag picks the field, so with before set to true only
// narrationSfxBefore changes and narrationSfxAfter keeps its value.
QFuture<void> BookPageSettingsController::setSceneNarrationSfx(const QString& id, const QString& key, bool before)
{
    const std::optional<QString> value = key.isEmpty() ? std::nullopt : std::optional(key);
    return m_book.writeSetting(
        id, {}, [value, before](Scene& s) { (before ? s.narrationSfxBefore : s.narrationSfxAfter) = value; });
}

// The note is compared and stored exactly as given, so a difference in spaces alone is written
// too.
QFuture<void> BookPageSettingsController::setScenePresenterNote(const QString& id, const QString& note)
{
    return m_book.writeSetting(
        id, [note](const Scene& s) { return s.presenterNote == note; }, [note](Scene& s) { s.presenterNote = note; });
}

// The new value is worked out here and captured, rather than flipped inside the change: a scene
// with blankBefore false gets true however often the change is applied. For an unknown id the
// value is false, but writeSetting refuses the write anyway.
QFuture<void> BookPageSettingsController::toggleSceneBlankBefore(const QString& id)
{
    const std::optional<Scene> scene = m_book.sceneById(id);
    const bool value = scene && !scene->blankBefore;
    return m_book.writeSetting(id, {}, [value](Scene& s) { s.blankBefore = value; });
}

// Works like toggleSceneBlankBefore on its own field; the two blanks are independent, so a scene
// can have both.
QFuture<void> BookPageSettingsController::toggleSceneBlankAfter(const QString& id)
{
    const std::optional<Scene> scene = m_book.sceneById(id);
    const bool value = scene && !scene->blankAfter;
    return m_book.writeSetting(id, {}, [value](Scene& s) { s.blankAfter = value; });
}

// A game needs a label that is not blank and both coordinates; if one is missing, all four fields
// are cleared, so no half-filled game is stored. " Hut " at 0.4 and 0.6 without a radius is stored
// as "Hut", 0.4, 0.6 and 0.12. The same call without y removes the game.
QFuture<void> BookPageSettingsController::setSceneFindGame(const QString& id, const QString& label,
                                                           std::optional<double> x, std::optional<double> y,
                                                           std::optional<double> radius)
{
    const bool valid = !label.trimmed().isEmpty() && x && y;
    // The label is trimmed as it is captured, so the name inside the lambda means the trimmed
    // text.
    return m_book.writeSetting(id, {}, [valid, label = label.trimmed(), x, y, radius](Scene& s) {
        s.findLabel = valid ? label : QString();
        s.findX = valid ? x : std::nullopt;
        s.findY = valid ? y : std::nullopt;
        s.findRadius = valid ? std::optional(radius.value_or(kDefaultFindRadius)) : std::nullopt;
    });
}

// The unchanged test works per scene here: those already in this layout stay out of the batch, and
// if that leaves none, views are only notified.
QFuture<void> BookPageSettingsController::setAllSceneLayouts(SceneLayout layout)
{
    const QString name = enumName(layout);
    return writeSettingToAll([name](const Scene& s) { return s.layout == name; }, [name](Scene& s) { s.layout = name; });
}

QFuture<void> BookPageSettingsController::setAllScenePageModes(ScenePageMode mode)
{
    const QString name = enumName(mode);
    return writeSettingToAll([name](const Scene& s) { return s.pageMode == name; },
                             [name](Scene& s) { s.pageMode = name; });
}

QFuture<void> BookPageSettingsController::setAllSceneTextAligns(SceneTextAlign align)
{
    const QString name = enumName(align);
    return writeSettingToAll([name](const Scene& s) { return s.textAlign == name; },
                             [name](Scene& s) { s.textAlign = name; });
}

// No unchanged test is passed, so every scene goes into the batch and loses its own choice of
// effects. Only a book without scenes takes the path that merely notifies.
QFuture<void> BookPageSettingsController::setAllSceneEffects(IntroEffect image, IntroEffect text)
{
    return writeSettingToAll({}, [image = storedEffectName(image), text = storedEffectName(text)](Scene& s) {
        s.imageEffect = image;
        s.textEffect = text;
    });
}

// SceneSound::none clears the sound of all scenes, since storedEffectName turns it into an empty
// value.
QFuture<void> BookPageSettingsController::setAllSceneSounds(SceneSound sound)
{
    return writeSettingToAll({}, [value = storedEffectName(sound)](Scene& s) { s.soundEffect = value; });
}

// The name is converted once, and each scene's change carries its own copy of it.
QFuture<void> BookPageSettingsController::setAllSceneParticles(SceneParticle particle)
{
    return writeSettingToAll({}, [value = storedEffectName(particle)](Scene& s) { s.particleEffect = value; });
}
