#pragma once

#include "screens/storybook_designer/page_flow.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class AppLocalizations;
class DesignerContext;
class QComboBox;
class QHBoxLayout;
class QMouseEvent;
class ScenePagePreview;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

/// What a page row shows beside its scene; the list view hands it in on
/// every refresh.
struct PageRowInputs {
    /// The scene's position among all scenes, hidden ones included.
    int index = 0;
    QString sceneId;
    /// Width of the preview column: 190, 132 or 96 (150 in the page dialog).
    int thumbWidth = 190;
    designer::ScenePaging paging;
    bool compact = false;
    bool reorderable = false;
    /// The action buttons stand above the content instead of at the row's end.
    bool narrow = false;
    /// The cinema extras start opened.
    bool extrasExpanded = false;

    bool operator==(const PageRowInputs&) const = default;
};

namespace designer {
/// "Kein Bild" and "Kein Text", as far as the scene's layout shows them, and
/// the characters of its text the print leaves out.
QStringList sceneWarnings(const AppLocalizations& texts, const Scene& scene, int textLeftOut = 0);
/// The layouts the row offers: all nine, or, for a scene without text,
/// `imageOnly` and the current one in table order.
std::vector<SceneLayout> offeredLayouts(const Scene& scene);
/// The move dialog's answer (1-based, any whole number) as a 0-based target clamped to 0 .. count − 1.
int clampedMoveTarget(int position, int count);
/// The digits of the move dialog's field read as a whole number; none for no number.
std::optional<int> parseMovePosition(const QString& text);
/// The row's title: the paging label, " · " and the title when it has one.
QString pageRowTitle(const AppLocalizations& texts, const ScenePaging& paging, const Scene& scene);
} // namespace designer

/// The page or pages of one scene side by side, as the book prints them:
/// a two-page scene shows its text and image page (in the order of its
/// page mode), numbered from `pageNumber`.
class ScenePreviewFromScene : public QWidget {
    Q_OBJECT
public:
    ScenePreviewFromScene(DesignerContext& context, QWidget* parent = nullptr);
    void setScene(const Scene& scene, std::optional<int> pageNumber);
    /// The page previews shown (one or two), left to right.
    QList<ScenePagePreview*> pages() const { return m_pages; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DesignerContext& m_context;
    QHBoxLayout* m_layout;
    QList<ScenePagePreview*> m_pages;
};

/// The card of one scene in the designer's list: its page preview, page
/// numbers, warnings and text excerpt, and every per-page setting (layout,
/// split, alignment, blank pages, order, duplicate, delete). A refresh
/// updates the controls in place, so an open drop-down survives a change of
/// the book.
class PageRow : public QFrame {
    Q_OBJECT
public:
    PageRow(DesignerContext& context, const PageRowInputs& inputs, QWidget* parent = nullptr);
    ~PageRow() override;

    const PageRowInputs& inputs() const { return m_inputs; }
    QString sceneId() const { return m_inputs.sceneId; }
    /// Takes new inputs and the scene as the book has it now.
    void refresh(const PageRowInputs& inputs);
    void refresh();

    /// The drag handle (null while the row is not reorderable).
    QWidget* dragHandle() const;
    ScenePreviewFromScene* preview() const;
    /// Whether an entry of the page actions menu ("up", "down", "moveTo",
    /// "duplicate", "layoutToAll", "delete") can be chosen now.
    bool menuEntryEnabled(const QString& value) const;
    /// Runs a menu entry as if it had been chosen.
    void runMenuAction(const QString& value);

signals:
    /// A press on the handle or a long press on the row asks to drag it.
    void dragRequested(PageRow* row, const QPoint& globalPos);
    void dragMoved(const QPoint& globalPos);
    void dragReleased(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Parts;
    void build();
    void fill();
    void openMenu();
    void openScene();
    void previewImage();
    void openInCinema();
    void moveDialog();
    void layoutToAll();
    void deleteScene();

    DesignerContext& m_context;
    PageRowInputs m_inputs;
    std::unique_ptr<Parts> m_parts;
};
