#include "screens/storybook_designer/spreads_view.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/spread_pairing.h"
#include "services/settings/layout_prefs.h"
#include "utils/scene_paging.h"
#include "widgets/widget_texts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kSpreadZoomKey = QStringLiteral("designer.spreadZoom");
constexpr int kSpreadCardPadding = 14;
constexpr int kSpreadCardSpacing = 14;
constexpr int kSpreadHalfGap = 12;
constexpr int kSpreadLabelHeight = 26;

} // namespace

DesignerPageControls::DesignerPageControls(QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& l = uiTexts(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_covers = new QToolButton(this);
    m_covers->setObjectName(QStringLiteral("designerCoversToggle"));
    // "&" would mark a mnemonic in a button text.
    m_covers->setText(QStringLiteral("📖  ") + QString(l.designerShowCovers()).replace('&', QStringLiteral("&&")));
    m_covers->setCheckable(true);
    m_covers->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_covers->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); border-radius: 8px; padding: 4px 10px; }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"));
    connect(m_covers, &QToolButton::toggled, this, &DesignerPageControls::showCoversPicked);
    row->addWidget(m_covers);
    row->addStretch(1);
    m_zoom = new QButtonGroup(this);
    m_zoom->setExclusive(true);
    const QString labels[] = {l.designerZoomLarge(), l.designerZoomMedium(), l.designerZoomSmall()};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("designerZoom%1").arg(i));
        b->setText(labels[i]);
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid palette(mid); padding: 3px 10px; }"
            "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"));
        m_zoom->addButton(b, i);
        row->addWidget(b);
    }
    row->setSpacing(0);
    row->insertSpacing(1, 8);
    connect(m_zoom, &QButtonGroup::idClicked, this, &DesignerPageControls::zoomPicked);
}

void DesignerPageControls::setState(bool showCovers, int zoom)
{
    const QSignalBlocker block(m_covers);
    m_covers->setChecked(showCovers);
    if (QAbstractButton* b = m_zoom->button(zoom))
        b->setChecked(true);
}

QToolButton* DesignerPageControls::zoomButton(int zoom) const
{
    return qobject_cast<QToolButton*>(m_zoom->button(zoom));
}

struct SpreadsView::Impl {
    DesignerContext& context;
    int zoom = 0;
    DesignerPageControls* controls = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    std::unique_ptr<LeafTilePool> pool;
    QList<QFrame*> cards;
    QList<QList<LeafTile*>> rows;
};

SpreadsView::SpreadsView(DesignerContext& context, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(Impl{context}))
{
    setObjectName(QStringLiteral("designerSpreadsView"));
    if (LayoutPrefs* prefs = context.prefs())
        d->zoom = designerZoomFromPref(prefs->fraction(kSpreadZoomKey, 0));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    d->controls = new DesignerPageControls(this);
    column->addWidget(d->controls);
    d->scroll = new QScrollArea(this);
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setWidgetResizable(false);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->content = new QWidget;
    d->content->setObjectName(QStringLiteral("designerSpreadsContent"));
    d->scroll->setWidget(d->content);
    column->addWidget(d->scroll, 1);
    // The pages follow the viewport's width, which changes after the view's
    // own resize (layout, scroll bar).
    d->scroll->viewport()->installEventFilter(this);
    d->pool = std::make_unique<LeafTilePool>(context, d->content);
    connect(d->controls, &DesignerPageControls::showCoversPicked, this, &SpreadsView::setShowCovers);
    connect(d->controls, &DesignerPageControls::zoomPicked, this, &SpreadsView::setZoom);
    connect(&context, &DesignerContext::changed, this, &SpreadsView::refresh);
    connect(&context, &DesignerContext::showCoversChanged, this, &SpreadsView::refresh);
    refresh();
}

SpreadsView::~SpreadsView() = default;

bool SpreadsView::eventFilter(QObject* watched, QEvent* event)
{
    if (d && event->type() == QEvent::Resize && watched == d->scroll->viewport())
        resizeEvent(nullptr);
    return QWidget::eventFilter(watched, event);
}

int SpreadsView::zoom() const { return d->zoom; }

void SpreadsView::setZoom(int zoom)
{
    zoom = std::clamp(zoom, 0, 2);
    if (LayoutPrefs* prefs = d->context.prefs())
        prefs->setFraction(kSpreadZoomKey, zoom);
    if (zoom == d->zoom)
        return;
    d->zoom = zoom;
    refresh();
}

bool SpreadsView::showCovers() const { return d->context.showCovers(); }
void SpreadsView::setShowCovers(bool show) { d->context.setShowCovers(show); }

int SpreadsView::maxSpreadWidth(int zoom)
{
    static constexpr int widths[] = {720, 520, 360};
    return widths[std::clamp(zoom, 0, 2)];
}

DesignerPageControls* SpreadsView::controls() const { return d->controls; }
QList<QList<LeafTile*>> SpreadsView::spreadTiles() const { return d->rows; }

void SpreadsView::refresh()
{
    d->controls->setState(showCovers(), d->zoom);
    const designer::PageFlow flow = d->context.buildFlow();
    const QList<SpreadPair> pairs = pairSpreads(flow, showCovers(), d->context.cinemaSettings().firstPageRight);
    while (d->cards.size() < pairs.size()) {
        auto* card = new QFrame(d->content);
        card->setObjectName(QStringLiteral("designerSpreadCard"));
        card->setStyleSheet(QStringLiteral("#designerSpreadCard { background: palette(base); border: 1px solid "
                                           "palette(midlight); border-radius: 12px; }"));
        card->show();
        d->cards.append(card);
    }
    while (d->cards.size() > pairs.size())
        delete d->cards.takeLast();
    d->rows.clear();
    for (const SpreadPair& pair : pairs) {
        QList<LeafTile*> row;
        row << (pair.left ? d->pool->take(*pair.left) : nullptr);
        row << (pair.right ? d->pool->take(*pair.right) : nullptr);
        d->rows.append(row);
    }
    d->pool->sweep();
    resizeEvent(nullptr);
}

void SpreadsView::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int viewport = std::max(200, d->scroll->viewport()->width());
    const int cardWidth = std::min(maxSpreadWidth(d->zoom), viewport - 8);
    const int half = std::max(20, (cardWidth - 2 * kSpreadCardPadding - kSpreadHalfGap) / 2);
    const double aspect = paging::pageAspectOf(d->context.book().project());
    const int tileHeight = qRound(half / aspect) + kSpreadLabelHeight;
    const int cardHeight = tileHeight + 2 * kSpreadCardPadding;
    const int x = (viewport - cardWidth) / 2;
    int y = 0;
    for (int i = 0; i < d->rows.size(); ++i) {
        QFrame* card = d->cards[i];
        card->setGeometry(x, y, cardWidth, cardHeight);
        card->lower();
        for (int side = 0; side < 2; ++side) {
            if (LeafTile* tile = d->rows[i][side]) {
                tile->setGeometry(x + kSpreadCardPadding + side * (half + kSpreadHalfGap), y + kSpreadCardPadding,
                                  half, tileHeight);
                tile->raise();
            }
        }
        y += cardHeight + kSpreadCardSpacing;
    }
    d->content->resize(viewport, std::max(y, 1));
}
