/*
 * Reads the pane and help-text flags from the preference store once, at construction, and answers
 * the getters from memory afterwards. The setters go through set(), which updates memory, store
 * and listeners in that order. The hint flag has no cached copy and goes to the store on each use.
 */
#include "providers/layout_visibility_provider.h"

namespace {

// Stored choices are found by these names; after a rename the old choice is no longer read and the
// default applies.
constexpr const char* kSceneList = "layout.show.sceneList";
constexpr const char* kIllustration = "layout.show.illustration";
constexpr const char* kText = "layout.show.text";
constexpr const char* kIterations = "layout.show.iterations";
constexpr const char* kSubjects = "layout.show.subjects";
constexpr const char* kSceneFlipper = "layout.show.sceneFlipper";
constexpr const char* kHelpTexts = "layout.show.helpTexts";
constexpr const char* kHintDismissed = "help.dismissed.sceneSubjects";

} // namespace

LayoutVisibilityProvider::LayoutVisibilityProvider(LayoutPrefs& prefs, QObject* parent)
    : QObject(parent),
      m_prefs(prefs),
      m_showSceneList(prefs.flag(QLatin1String(kSceneList), true)),
      m_showIllustration(prefs.flag(QLatin1String(kIllustration), true)),
      m_showText(prefs.flag(QLatin1String(kText), true)),
      m_showIterations(prefs.flag(QLatin1String(kIterations), true)),
      m_showSubjects(prefs.flag(QLatin1String(kSubjects), true)),
      m_showSceneFlipper(prefs.flag(QLatin1String(kSceneFlipper), true)),
      m_showHelpTexts(prefs.flag(QLatin1String(kHelpTexts), true))
{
}

// The field must be the one that belongs to the key. It is assigned before the signal, so
// listeners already read the new value. Setting an unchanged value still writes and notifies.
void LayoutVisibilityProvider::set(bool& field, const char* key, bool value)
{
    field = value;
    m_prefs.setFlag(QLatin1String(key), value);
    emit changed();
}

void LayoutVisibilityProvider::setShowSceneList(bool value) { set(m_showSceneList, kSceneList, value); }
void LayoutVisibilityProvider::setShowIllustration(bool value) { set(m_showIllustration, kIllustration, value); }
void LayoutVisibilityProvider::setShowText(bool value) { set(m_showText, kText, value); }
void LayoutVisibilityProvider::setShowIterations(bool value) { set(m_showIterations, kIterations, value); }
void LayoutVisibilityProvider::setShowSubjects(bool value) { set(m_showSubjects, kSubjects, value); }
void LayoutVisibilityProvider::setShowSceneFlipper(bool value) { set(m_showSceneFlipper, kSceneFlipper, value); }
void LayoutVisibilityProvider::setShowHelpTexts(bool value) { set(m_showHelpTexts, kHelpTexts, value); }

bool LayoutVisibilityProvider::isHintDismissed() const
{
    // The default of false keeps the hint undismissed until dismissHint has stored true.
    return m_prefs.flag(QLatin1String(kHintDismissed), false);
}

void LayoutVisibilityProvider::dismissHint()
{
    m_prefs.setFlag(QLatin1String(kHintDismissed), true);
    emit changed();
}

#include "moc_layout_visibility_provider.cpp"
