/*
 * Shows the scenes of the open book as a scrolling column of rows that can be dragged into a new
 * order. refresh() alone turns book, filters, lock and width into rows: it reuses a row by its
 * scene id, drops rows no longer shown and lays the column out anew when the order differs. The
 * context's signals and a resize into another width class lead there. A drag goes through
 * beginDrag(), moveDrag() and endDrag(); refresh() does nothing while one runs, so endDrag() ends
 * the drag state before it touches the book.
 */
#include "screens/storybook_designer/designer_list_view.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "screens/storybook_designer/filmstrip.h"
#include "widgets/widget_texts.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace designer {

// Each filter that is on can only reject, so a scene has to pass all of them; with no filter on
// and a blank search every scene matches.
bool matchesFilters(const Scene& scene, const DesignerFilters& f)
{
    const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    const bool noImage = !scene.imageFile || scene.imageFile->isEmpty();
    if (f.issuesOnly && !sceneHasIssue(scene))
        return false;
    // A text-only scene lacks nothing without an image, so its layout keeps it out of this
    // filter's matches.
    if (f.withoutImage && !(layout != SceneLayout::textOnly && noImage))
        return false;
    if (f.findGame && scene.findLabel.trimmed().isEmpty())
        return false;
    auto effectSet = [](const std::optional<QString>& v) {
        return v && !v->isEmpty() && *v != QLatin1String("none");
    };
    if (f.soundEffect && !effectSet(scene.soundEffect))
        return false;
    if (f.particleEffect && !effectSet(scene.particleEffect))
        return false;
    const QString query = f.searchText.trimmed().toLower();
    if (query.isEmpty())
        return true;
    return scene.sceneText.toLower().contains(query) || scene.title.toLower().contains(query);
}

int thumbWidthFor(int availableWidth)
{
    if (availableWidth >= 820)
        return 190;
    if (availableWidth >= 620)
        return 132;
    return 96;
}

bool narrowRowsFor(int availableWidth)
{
    return availableWidth < 820;
}

// Example: middles 50, 150, 250, from 0 and dropY 200 give 1, as just the row at 150 counts.
// Counting the dragged row too would give 2, one place too far. A drop exactly on a middle lands
// before that row.
int finalDropPosition(int from, double dropY, const QList<double>& rowMiddles)
{
    int position = 0;
    for (int i = 0; i < rowMiddles.size(); ++i)
        if (i != from && rowMiddles[i] < dropY)
            ++position;
    return position;
}

} // namespace designer

DesignerListView::DesignerListView(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("designerListView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* stripHost = new QWidget(this);
    auto* stripLayout = new QVBoxLayout(stripHost);
    stripLayout->setContentsMargins(16, 6, 16, 2);
    m_filmstrip = new Filmstrip(context, stripHost);
    connect(m_filmstrip, &Filmstrip::jumpRequested, this, [this](int index) { jumpTo(index); });
    stripLayout->addWidget(m_filmstrip);
    outer->addWidget(stripHost);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("designerListScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(m_content);
    m_rowsLayout->setSpacing(12);
    m_notice = new QLabel(m_content);
    m_notice->setObjectName(QStringLiteral("designerFilterNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("background: rgba(204, 219, 255, 0.5); border-radius: 10px; padding: 10px;"));
    m_rowsLayout->addWidget(m_notice);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll, 1);

    m_jump = new QVariantAnimation(this);
    m_jump->setDuration(350);
    m_jump->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_jump, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(qRound(v.toDouble())); });

    connect(&context, &DesignerContext::changed, this, &DesignerListView::refresh);
    connect(&context, &DesignerContext::filtersChanged, this, &DesignerListView::refresh);
    connect(&context, &DesignerContext::compactChanged, this, &DesignerListView::refresh);
    refresh();
}

DesignerListView::~DesignerListView() = default;

bool DesignerListView::filtered() const
{
    return m_context.filters().active();
}

QList<PageRow*> DesignerListView::rows() const
{
    return m_order;
}

PageRow* DesignerListView::rowFor(const QString& sceneId) const
{
    return m_rows.value(sceneId);
}

// A new row belongs to m_content; m_rows is just the index by scene id. Its drag signals are
// connected once, here, and a known row merely gets new inputs.
PageRow* DesignerListView::ensureRow(const Scene& scene, const PageRowInputs& inputs)
{
    PageRow* row = m_rows.value(scene.id);
    if (row) {
        row->refresh(inputs);
        return row;
    }
    row = new PageRow(m_context, inputs, m_content);
    connect(row, &PageRow::dragRequested, this, &DesignerListView::beginDrag);
    connect(row, &PageRow::dragMoved, this, &DesignerListView::moveDrag);
    connect(row, &PageRow::dragReleased, this, &DesignerListView::endDrag);
    m_rows.insert(scene.id, row);
    return row;
}

void DesignerListView::refresh()
{
    // Rows must not be dropped or moved while one of them is lifted.
    if (m_drag)
        return;
    BookEditorProvider& book = m_context.book();
    const std::vector<Scene> scenes = book.scenes();
    const designer::PagingMap paging = m_context.pagingByScene();
    const bool isFiltered = filtered();
    // 32 is the left and right margin of 16 each. Before the first layout the viewport may have no
    // width yet, so the view's own stands in.
    const int available = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() - 32 : width() - 32;
    m_lastWidth = available;
    const bool locked = m_context.locked();

    // The host widget is hidden, not the strip itself, so that its margins take no room either.
    m_filmstrip->parentWidget()->setVisible(!isFiltered && scenes.size() >= 2);
    if (!isFiltered && scenes.size() >= 2)
        m_filmstrip->refresh(paging);
    if (isFiltered)
        m_rowsLayout->setContentsMargins(16, 8, 16, 32);
    else
        m_rowsLayout->setContentsMargins(16, 4, 16, 32);

    QList<PageRow*> order;
    QSet<QString> shown;
    int matches = 0;
    for (int i = 0; i < int(scenes.size()); ++i) {
        const Scene& s = scenes[i];
        if (isFiltered && !designer::matchesFilters(s, m_context.filters()))
            continue;
        ++matches;
        PageRowInputs in;
        // The position among all scenes, not among the rows shown; endDrag() later moves the scene
        // from it.
        in.index = i;
        in.sceneId = s.id;
        in.thumbWidth = designer::thumbWidthFor(available);
        in.paging = designer::pagingOf(paging, s.id);
        in.compact = m_context.compact();
        in.reorderable = !isFiltered && !locked;
        in.narrow = designer::narrowRowsFor(available);
        in.extrasExpanded = m_context.initialSceneId() && *m_context.initialSceneId() == s.id;
        order << ensureRow(s, in);
        shown.insert(s.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // The row is hidden at once but deleted later, as its own event may still be running
        // further up. Dropping it also makes order differ from m_order, so the list below is
        // replaced and keeps no dead pointer.
        if (!shown.contains(it.key())) {
            (*it)->deleteLater();
            (*it)->hide();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_notice->setVisible(isFiltered);
    if (isFiltered)
        m_notice->setText(uiTexts(this).designerFilterNotice(matches));
    // A change of content alone leaves the layout untouched. removeWidget() does nothing for rows
    // that are new.
    if (order != m_order) {
        for (PageRow* r : order)
            m_rowsLayout->removeWidget(r);
        // The notice stays first, the stretch last.
        for (int i = 0; i < order.size(); ++i)
            m_rowsLayout->insertWidget(1 + i, order[i]);
        m_order = order;
    }
    for (PageRow* r : m_order)
        r->show();
}

void DesignerListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int available = m_scroll->viewport()->width() - 32;
    // Growing from 700 to 800 stays in one class and needs no new rows; from 800 to 830 the
    // thumbnails go from 132 to 190 and the rows stop being narrow.
    if (designer::thumbWidthFor(available) != designer::thumbWidthFor(m_lastWidth)
        || designer::narrowRowsFor(available) != designer::narrowRowsFor(m_lastWidth))
        refresh();
}

void DesignerListView::jumpTo(int index)
{
    const int count = int(m_context.book().scenes().size());
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (count <= 1)
        return;
    const double target = designer::jumpOffset(index, count, bar->maximum());
    m_jumpTarget = target;
    m_jump->stop();
    // A jump asked for during another starts from where the bar stands now. Start and end are both
    // doubles, since the animation interpolates only between values of one type.
    m_jump->setStartValue(double(bar->value()));
    m_jump->setEndValue(target);
    m_jump->start();
}

void DesignerListView::beginDrag(PageRow* row, const QPoint& globalPos)
{
    if (!row || !row->inputs().reorderable || filtered() || m_context.locked())
        return;
    m_drag = row;
    m_dragFrom = row->inputs().index;
    // The lifted copy follows the pointer; the row itself stays in place meanwhile.
    m_lifted = new QLabel(m_scroll->viewport());
    // The picture is a child of the viewport, so scrolling does not carry it along.
    m_lifted->setPixmap(row->grab());
    m_lifted->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(m_lifted);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_lifted->setGraphicsEffect(shadow);
    m_lifted->setGeometry(QRect(row->mapTo(m_scroll->viewport(), QPoint(0, 0)), row->size()));
    m_lifted->show();
    row->setGraphicsEffect(nullptr);
    moveDrag(globalPos);
}

void DesignerListView::moveDrag(const QPoint& globalPos)
{
    if (!m_drag || !m_lifted)
        return;
    const QPoint at = m_scroll->viewport()->mapFromGlobal(globalPos);
    // Only the height follows: a pointer at 200 puts a copy 80 high at 160.
    m_lifted->move(m_lifted->x(), at.y() - m_lifted->height() / 2);
}

void DesignerListView::endDrag(const QPoint& globalPos)
{
    if (!m_drag)
        return;
    // Measured in the content, like the rows' geometry, so the scroll offset plays no part.
    const double dropY = m_content->mapFromGlobal(globalPos).y();
    // Rows are listed by position among all scenes when the list is not filtered.
    QList<double> middles;
    for (PageRow* r : m_order)
        middles << r->geometry().center().y();
    const int from = m_dragFrom;
    const int to = designer::finalDropPosition(from, dropY, middles);
    delete m_lifted;
    m_lifted = nullptr;
    // Cleared before the book is told, because refresh() returns early while it is set.
    m_drag = nullptr;
    m_dragFrom = -1;
    // A drop at the old place still refreshes, which catches up on changes skipped during the
    // drag.
    if (to != from)
        m_context.book().sceneList().reorderScenes(from, to);
    else
        refresh();
}

#include "moc_designer_list_view.cpp"
