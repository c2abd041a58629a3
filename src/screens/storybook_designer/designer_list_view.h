#pragma once

#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/page_row.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class Filmstrip;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace designer {
/// The list's filter test (`_matches`), conditions in order: issues, without
/// image, find game, sound, particles, then the search text in text, else title.
bool matchesFilters(const Scene& scene, const DesignerFilters& filters);
/// Thumbnail width of the list's width class: 190 from 820, 132 from 620, else 96.
int thumbWidthFor(int availableWidth);
/// Below 820 the row's actions stand above its content.
bool narrowRowsFor(int availableWidth);
/// The position a dragged row ends at once it has been taken out of the
/// list: the number of other rows whose middle lies above `dropY`.
/// `rowMiddles` are the middles of all rows (the dragged one included) in order.
int finalDropPosition(int from, double dropY, const QList<double>& rowMiddles);
} // namespace designer

/// The designer's list view: the filmstrip over one page row per scene, in
/// book order, reorderable by drag; filtered, it shows the matching rows under
/// the filter notice without filmstrip or drag. Rows are kept by scene id
/// and updated in place on every change of the book.
class DesignerListView : public QWidget {
    Q_OBJECT
public:
    DesignerListView(DesignerContext& context, QWidget* parent = nullptr);
    ~DesignerListView() override;

    /// Rebuilds the rows' inputs and updates them from the book.
    void refresh();
    bool filtered() const;
    /// The rows shown, top to bottom.
    QList<PageRow*> rows() const;
    PageRow* rowFor(const QString& sceneId) const;
    Filmstrip* filmstrip() const { return m_filmstrip; }
    QLabel* filterNotice() const { return m_notice; }
    QScrollArea* scrollArea() const { return m_scroll; }
    /// Scrolls towards the scene at `index` among all scenes (350 ms, ease in and out).
    void jumpTo(int index);
    /// The offset the running or last jump goes to.
    std::optional<double> jumpTarget() const { return m_jumpTarget; }

    // The drag of a row, driven by the row's pointer events (public for tests).
    void beginDrag(PageRow* row, const QPoint& globalPos);
    void moveDrag(const QPoint& globalPos);
    void endDrag(const QPoint& globalPos);
    bool isDragging() const { return bool(m_drag); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PageRow* ensureRow(const Scene& scene, const PageRowInputs& inputs);

    DesignerContext& m_context;
    Filmstrip* m_filmstrip = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_notice = nullptr;
    QHash<QString, PageRow*> m_rows;
    QList<PageRow*> m_order;
    QVariantAnimation* m_jump = nullptr;
    std::optional<double> m_jumpTarget;
    QPointer<PageRow> m_drag;
    QLabel* m_lifted = nullptr;
    int m_dragFrom = -1;
    int m_lastWidth = -1;
};
