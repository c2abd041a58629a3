// How a scene becomes a page and how the cinema presents it.

#include "providers/book_editor/book_editor_internal.h"

namespace {

/// The stored form of an effect, sound or particle: none for `none`.
template <class E>
std::optional<QString> storedEffectName(E value)
{
    if (value == E::none)
        return std::nullopt;
    return enumName(value);
}

constexpr double kDefaultFindRadius = 0.12;

} // namespace

QFuture<void> BookEditorProvider::writeSetting(const QString& id, const std::function<bool(const Scene&)>& unchanged,
                                               SceneChange change)
{
    const std::optional<Scene> scene = sceneById(id);
    if (isLocked() || !scene || (unchanged && unchanged(*scene)))
        return readyVoid();
    return writeScene(id, std::move(change));
}

QFuture<void> BookEditorProvider::writeSettingToAll(const std::function<bool(const Scene&)>& unchanged,
                                                    SceneChange change)
{
    if (isLocked())
        return readyVoid();
    std::vector<std::pair<QString, SceneChange>> changes;
    for (const Scene& scene : m_scenes)
        if (!unchanged || !unchanged(scene))
            changes.emplace_back(scene.id, change);
    if (changes.empty()) {
        emit changed(BookChange::Scenes);
        return readyVoid();
    }
    return writeScenes(changes, true);
}

QFuture<void> BookEditorProvider::setScenePageType(const QString& id, ScenePageType type)
{
    const QString name = enumName(type);
    return writeSetting(id, [name](const Scene& s) { return s.pageType == name; }, [name](Scene& s) { s.pageType = name; });
}

QFuture<void> BookEditorProvider::setSceneLayout(const QString& id, SceneLayout layout)
{
    const QString name = enumName(layout);
    return writeSetting(id, [name](const Scene& s) { return s.layout == name; }, [name](Scene& s) { s.layout = name; });
}

QFuture<void> BookEditorProvider::setScenePageMode(const QString& id, ScenePageMode mode)
{
    const QString name = enumName(mode);
    return writeSetting(id, [name](const Scene& s) { return s.pageMode == name; }, [name](Scene& s) { s.pageMode = name; });
}

QFuture<void> BookEditorProvider::setSceneTextAlign(const QString& id, SceneTextAlign align)
{
    const QString name = enumName(align);
    return writeSetting(id, [name](const Scene& s) { return s.textAlign == name; },
                        [name](Scene& s) { s.textAlign = name; });
}

QFuture<void> BookEditorProvider::setSceneEffects(const QString& id, IntroEffect image, IntroEffect text)
{
    return writeSetting(id, {}, [image = storedEffectName(image), text = storedEffectName(text)](Scene& s) {
        s.imageEffect = image;
        s.textEffect = text;
    });
}

QFuture<void> BookEditorProvider::setSceneSound(const QString& id, SceneSound sound)
{
    return writeSetting(id, {}, [value = storedEffectName(sound)](Scene& s) { s.soundEffect = value; });
}

QFuture<void> BookEditorProvider::setSceneParticle(const QString& id, SceneParticle particle)
{
    return writeSetting(id, {}, [value = storedEffectName(particle)](Scene& s) { s.particleEffect = value; });
}

QFuture<void> BookEditorProvider::setSceneNarrationSfx(const QString& id, const QString& key, bool before)
{
    const std::optional<QString> value = key.isEmpty() ? std::nullopt : std::optional(key);
    return writeSetting(id, {}, [value, before](Scene& s) {
        (before ? s.narrationSfxBefore : s.narrationSfxAfter) = value;
    });
}

QFuture<void> BookEditorProvider::setScenePresenterNote(const QString& id, const QString& note)
{
    return writeSetting(id, [note](const Scene& s) { return s.presenterNote == note; },
                        [note](Scene& s) { s.presenterNote = note; });
}

QFuture<void> BookEditorProvider::toggleSceneBlankBefore(const QString& id)
{
    const std::optional<Scene> scene = sceneById(id);
    const bool value = scene && !scene->blankBefore;
    return writeSetting(id, {}, [value](Scene& s) { s.blankBefore = value; });
}

QFuture<void> BookEditorProvider::toggleSceneBlankAfter(const QString& id)
{
    const std::optional<Scene> scene = sceneById(id);
    const bool value = scene && !scene->blankAfter;
    return writeSetting(id, {}, [value](Scene& s) { s.blankAfter = value; });
}

QFuture<void> BookEditorProvider::setSceneFindGame(const QString& id, const QString& label, std::optional<double> x,
                                                   std::optional<double> y, std::optional<double> radius)
{
    const bool valid = !label.trimmed().isEmpty() && x && y;
    return writeSetting(id, {}, [valid, label = label.trimmed(), x, y, radius](Scene& s) {
        s.findLabel = valid ? label : QString();
        s.findX = valid ? x : std::nullopt;
        s.findY = valid ? y : std::nullopt;
        s.findRadius = valid ? std::optional(radius.value_or(kDefaultFindRadius)) : std::nullopt;
    });
}

QFuture<void> BookEditorProvider::setAllSceneLayouts(SceneLayout layout)
{
    const QString name = enumName(layout);
    return writeSettingToAll([name](const Scene& s) { return s.layout == name; }, [name](Scene& s) { s.layout = name; });
}

QFuture<void> BookEditorProvider::setAllScenePageModes(ScenePageMode mode)
{
    const QString name = enumName(mode);
    return writeSettingToAll([name](const Scene& s) { return s.pageMode == name; },
                             [name](Scene& s) { s.pageMode = name; });
}

QFuture<void> BookEditorProvider::setAllSceneTextAligns(SceneTextAlign align)
{
    const QString name = enumName(align);
    return writeSettingToAll([name](const Scene& s) { return s.textAlign == name; },
                             [name](Scene& s) { s.textAlign = name; });
}

QFuture<void> BookEditorProvider::setAllSceneEffects(IntroEffect image, IntroEffect text)
{
    return writeSettingToAll({}, [image = storedEffectName(image), text = storedEffectName(text)](Scene& s) {
        s.imageEffect = image;
        s.textEffect = text;
    });
}

QFuture<void> BookEditorProvider::setAllSceneSounds(SceneSound sound)
{
    return writeSettingToAll({}, [value = storedEffectName(sound)](Scene& s) { s.soundEffect = value; });
}

QFuture<void> BookEditorProvider::setAllSceneParticles(SceneParticle particle)
{
    return writeSettingToAll({}, [value = storedEffectName(particle)](Scene& s) { s.particleEffect = value; });
}
