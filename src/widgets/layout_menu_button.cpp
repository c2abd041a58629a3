/*
 * Builds a checkable menu in which an entry pairs an action with a getter of the visibility
 * provider. A click writes the opposite of the provider's current value; the provider's change
 * signal then leads to refresh(), which sets the check marks from the getters. The provider is
 * held as a plain pointer and used by the entries' functions, so it must not be null and must
 * outlive the button's use of it.
 */
#include "widgets/layout_menu_button.h"
#include "widgets/shared_icons.h"

#include "providers/layout_visibility_provider.h"
#include "widgets/widget_texts.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <functional>

LayoutMenuButton::LayoutMenuButton(LayoutVisibilityProvider* visibility, bool showSceneListEntry, QWidget* parent)
    : QToolButton(parent), m_visibility(visibility), m_showSceneListEntry(showSceneListEntry)
{
    setIcon(sharedStandardIcon(QStyle::SP_FileDialogListView));
    setToolTip(uiTexts(parent ? static_cast<QObject*>(parent) : this).layoutMenuTooltip());
    setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(this);
    setMenu(m_menu);
    // The entries must exist before refresh() can mark them; the call at the end of the
    // constructor shows the provider's starting state, for which no change signal comes.
    build();
    connect(m_visibility, &LayoutVisibilityProvider::changed, this, &LayoutMenuButton::refresh);
    refresh();
}

void LayoutMenuButton::build()
{
    const AppLocalizations& l = uiTexts(this);
    LayoutVisibilityProvider* v = m_visibility;
    const auto add = [&](const QString& text, const char* value, std::function<bool()> get,
                         std::function<void(bool)> set) {
        QString shown = text;
        // The menu reads "&" as a mnemonic marker; these labels mean the character itself.
        QAction* a = m_menu->addAction(shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The untranslated value identifies the entry whatever language its label is in.
        a->setData(QString::fromLatin1(value));
        a->setCheckable(true);
        // The provider stores and notifies; the check marks follow from its state.
        connect(a, &QAction::triggered, this, [get, set = std::move(set)] { set(!get()); });
        m_entries.append({a, std::move(get)});
    };
    if (m_showSceneListEntry)
        add(l.layoutSceneList(), "list", [v] { return v->showSceneList(); }, [v](bool on) { v->setShowSceneList(on); });
    add(l.layoutSceneFlipper(), "flipper", [v] { return v->showSceneFlipper(); },
        [v](bool on) { v->setShowSceneFlipper(on); });
    add(l.layoutIllustration(), "illustration", [v] { return v->showIllustration(); },
        [v](bool on) { v->setShowIllustration(on); });
    add(l.layoutIterations(), "iterations", [v] { return v->showIterations(); },
        [v](bool on) { v->setShowIterations(on); });
    add(l.layoutSubjects(), "subjects", [v] { return v->showSubjects(); }, [v](bool on) { v->setShowSubjects(on); });
    add(l.layoutText(), "text", [v] { return v->showText(); }, [v](bool on) { v->setShowText(on); });
    m_menu->addSeparator();
    add(l.layoutHelpTexts(), "help", [v] { return v->showHelpTexts(); }, [v](bool on) { v->setShowHelpTexts(on); });
}

void LayoutMenuButton::refresh()
{
    for (const auto& [action, get] : m_entries)
        action->setChecked(get());
}

#include "moc_layout_menu_button.cpp"
