#pragma once

#include "screens/storybook_designer/extra_pages_env.h"

#include <QString>
#include <QToolButton>
#include <vector>

class AppLocalizations;
class BookEditorProvider;
class QMenu;
struct Project;
struct Scene;

/// One entry of the special pages menu.
struct SpecialPageMenuEntry {
    /// "cover", "back", "spine", "dedication", "imprint", "authorPage", "publisherPage".
    QString value;
    QString title;
    /// Empty for none.
    QString subtitle;
    bool checked = false;
};

/// Extra pages of the book: blanks before and after visible scenes, the
/// dedication page, the author page, the imprint and the publisher page.
int specialPageCount(const Project& book, const std::vector<Scene>& visibleScenes);
/// The entries in menu order; entries whose dialog `bookDesign` lacks (all
/// of them without it) are left out.
std::vector<SpecialPageMenuEntry> specialPageMenuEntries(const Project& book, const AppLocalizations& texts,
                                                         const BookDesignPeers* bookDesign);

/// The designer's title-bar button for the special pages: a badge with the
/// number of extra pages and a menu that opens their dialogs. Entries whose
/// dialog the program lacks (see `SpecialPagesEnv::bookDesign`) are hidden.
class SpecialPagesMenuButton : public QToolButton {
    Q_OBJECT
public:
    SpecialPagesMenuButton(BookEditorProvider& book, const SpecialPagesEnv& env, QWidget* parent = nullptr);

    int badgeCount() const { return m_count; }
    bool badgeVisible() const { return m_count > 0; }
    /// The menu as it would open now.
    QMenu* buildMenu();
    /// Runs the entry's dialog.
    void choose(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    BookEditorProvider& m_book;
    SpecialPagesEnv m_env;
    int m_count = 0;
};
