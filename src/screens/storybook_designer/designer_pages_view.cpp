/*
 * Holds what the page views share: a control row above a scroll area whose content the derived
 * view fills with pooled tiles. A change of the book or of the covers switch leads to refresh(), a
 * change of width to layoutTiles(). Both are pure virtual here, so a derived class has to call
 * detach() in its destructor, after which the handlers below stay quiet.
 */
#include "screens/storybook_designer/designer_pages_view.h"

#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/spreads_view.h"
#include "services/settings/layout_prefs.h"

#include <QEvent>
#include <QFrame>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

// refresh() is not called here, since a virtual call from this constructor would not reach the
// derived class; the first fill is left to that class.
DesignerPagesView::DesignerPagesView(DesignerContext& context, const QString& objectName, const QString& contentName,
                                     const QString& zoomKey, int defaultZoom, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_zoomKey(zoomKey)
    , m_zoom(defaultZoom)
{
    setObjectName(objectName);
    if (LayoutPrefs* prefs = context.prefs())
        m_zoom = designerZoomFromPref(prefs->fraction(m_zoomKey, defaultZoom));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_controls = new DesignerPageControls(this);
    column->addWidget(m_controls);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The area leaves the content's size alone, so layoutTiles() has to set it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    m_content->setObjectName(contentName);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);
    // The pages follow the viewport's width, which changes after the view's
    // own resize (layout, scroll bar).
    m_scroll->viewport()->installEventFilter(this);
    m_pool = std::make_unique<LeafTilePool>(context, m_content);
    connect(m_controls, &DesignerPageControls::showCoversPicked, this, &DesignerPagesView::setShowCovers);
    connect(m_controls, &DesignerPageControls::zoomPicked, this, &DesignerPagesView::setZoom);
    const auto refreshUnlessGoing = [this] {
        if (!m_detached)
            refresh();
    };
    connect(&context, &DesignerContext::changed, this, refreshUnlessGoing);
    connect(&context, &DesignerContext::showCoversChanged, this, refreshUnlessGoing);
}

DesignerPagesView::~DesignerPagesView() = default;

void DesignerPagesView::detach()
{
    m_detached = true;
}

void DesignerPagesView::setZoom(int zoom)
{
    // Values outside are pulled in: 5 becomes 2, -1 becomes 0.
    zoom = std::clamp(zoom, 0, 2);
    // Stored before the comparison, so picking the zoom already shown still writes it.
    if (LayoutPrefs* prefs = m_context.prefs())
        prefs->setFraction(m_zoomKey, zoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    if (!m_detached)
        refresh();
}

bool DesignerPagesView::showCovers() const { return m_context.showCovers(); }
void DesignerPagesView::setShowCovers(bool show) { m_context.setShowCovers(show); }

void DesignerPagesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_detached)
        layoutTiles();
}

bool DesignerPagesView::eventFilter(QObject* watched, QEvent* event)
{
    // The base handler still runs, so the viewport gets its resize as usual.
    if (!m_detached && m_scroll && event->type() == QEvent::Resize && watched == m_scroll->viewport())
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

#include "moc_designer_pages_view.cpp"
