#pragma once

#include "services/settings/layout_prefs.h"

#include <QObject>

/// Which panes of the scene workspace are shown, whether help texts are
/// shown, and whether the subjects hint was dismissed; kept in the UI
/// preference store.
class LayoutVisibilityProvider : public QObject {
    Q_OBJECT
public:
    explicit LayoutVisibilityProvider(LayoutPrefs& prefs, QObject* parent = nullptr);

    bool showSceneList() const { return m_showSceneList; }
    bool showIllustration() const { return m_showIllustration; }
    bool showText() const { return m_showText; }
    bool showIterations() const { return m_showIterations; }
    bool showSubjects() const { return m_showSubjects; }
    bool showSceneFlipper() const { return m_showSceneFlipper; }
    bool showHelpTexts() const { return m_showHelpTexts; }

    void setShowSceneList(bool value);
    void setShowIllustration(bool value);
    void setShowText(bool value);
    void setShowIterations(bool value);
    void setShowSubjects(bool value);
    void setShowSceneFlipper(bool value);
    void setShowHelpTexts(bool value);

    /// Read from the store each time.
    bool isHintDismissed() const;
    void dismissHint();

signals:
    void changed();

private:
    void set(bool& field, const char* key, bool value);

    LayoutPrefs& m_prefs;
    bool m_showSceneList;
    bool m_showIllustration;
    bool m_showText;
    bool m_showIterations;
    bool m_showSubjects;
    bool m_showSceneFlipper;
    bool m_showHelpTexts;
};
