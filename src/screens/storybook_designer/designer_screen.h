#pragma once

#include "screens/storybook_designer/designer_context.h"

#include <QString>
#include <QWidget>
#include <optional>

class AppLocalizations;
class QIcon;
class QToolButton;

/// The designer's three views, stored by name under "designer.view".
enum class DesignerView { list, spreads, grid };

namespace designer {
/// The view of a stored name; an unknown or empty name is `spreads`.
DesignerView viewFromName(const QString& name);
QString viewName(DesignerView view);
/// The search text the designer opens with for a scene: its trimmed title,
/// else the first five words of its text joined by single blanks.
QString searchSeed(const Scene& scene);
/// Words of the visible scenes' texts (runs of white space split them).
int wordCount(const std::vector<Scene>& scenes);
/// "< 1 Min." below 110 words, else "~n Min." with n = words / 110 rounded half up.
QString readTimeText(const AppLocalizations& texts, int words);
/// The title with `<>:"/\|?*` replaced by "_", trimmed, "Kinderbuch" when
/// empty, followed by the scene-list suffix.
QString sceneListFileName(const AppLocalizations& texts, const QString& title);
/// The Material icon name of a layout (the batch menu and the page row use it).
QString layoutIconName(SceneLayout layout);
QString alignIconName(SceneTextAlign align);
/// A flat tool button showing the icon font's `icon`, or `fallback` text without the font.
QToolButton* iconToolButton(const QString& icon, const QString& fallback, int size, QWidget* parent);
} // namespace designer

/// The storybook designer: title bar, view switcher, status bar, the list
/// controls and the current view over the open book.
class StorybookDesignerScreen : public QWidget {
    Q_OBJECT
public:
    StorybookDesignerScreen(BookEditorProvider& book, DesignerEnv env,
                            const std::optional<QString>& initialSceneId = {}, QWidget* parent = nullptr);
    ~StorybookDesignerScreen() override;

    DesignerContext& context() const { return *m_context; }
    DesignerView view() const { return m_view; }
    void setView(DesignerView view);
    void setCompact(bool on);
    /// The body widget of the current view (the list, spreads or grid view).
    QWidget* body() const { return m_body; }
    /// The icon of a layout, drawn from the icon font.
    static QIcon layoutIcon(SceneLayout layout);

    /// The designer that `inside` lies in, or null.
    static StorybookDesignerScreen* of(const QWidget* inside);
    /// Shows a full page (the scene editor, the cinema) over the designer; it
    /// takes the page. Closing it returns to the designer.
    void pushPage(QWidget* page);
    /// Takes a pushed page away and deletes it later.
    void closePage(QWidget* page);
    /// Puts `next` in the place of the pushed `page`.
    void replacePage(QWidget* page, QWidget* next);
    /// The pushed page on top, or null.
    QWidget* topPage() const;

signals:
    /// The close button was pressed.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Parts;
    void build();
    void refresh();
    void showBody();

    DesignerContext* m_context;
    class QStackedWidget* m_pages = nullptr;
    DesignerView m_view = DesignerView::spreads;
    QWidget* m_body = nullptr;
    std::unique_ptr<Parts> m_parts;
};

/// Opens the designer for the open book as the modal screen
/// "storybookDesigner" (at most 1200 × 860) and returns when it closes.
void showStorybookDesigner(QWidget* parent, BookEditorProvider& book, DesignerEnv env,
                           const std::optional<QString>& initialSceneId = {});
