#pragma once

#include <QList>
#include <QToolButton>
#include <functional>
#include <utility>

class LayoutVisibilityProvider;
class QAction;
class QMenu;

/// The header button of the scene editor that shows or hides its panes and
/// the help texts; each checkable entry flips one switch of the provider,
/// and the menu follows whenever the provider changes.
class LayoutMenuButton : public QToolButton {
    Q_OBJECT
public:
    /// `showSceneListEntry`: offer "Szenenliste" (only beside the book editor's scene list).
    LayoutMenuButton(LayoutVisibilityProvider* visibility, bool showSceneListEntry, QWidget* parent = nullptr);

    QMenu* layoutMenu() const { return m_menu; }

private:
    void build();
    void refresh();

    LayoutVisibilityProvider* m_visibility;
    bool m_showSceneListEntry;
    QMenu* m_menu;
    QList<std::pair<QAction*, std::function<bool()>>> m_entries;
};
