/*
 * Shows the book as a column of cards, each carrying up to two page tiles, below a strip with the
 * covers toggle and zoom buttons. A refresh sets the controls, builds the page flow, pairs it,
 * matches the number of cards to the pairs and takes tiles from the shared pool; the layout step
 * then places everything by hand. Cards and tile rows are parallel lists, so they have to change
 * together before the layout runs.
 */
#include "screens/storybook_designer/spreads_view.h"

#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/spread_pairing.h"
#include "services/settings/layout_prefs.h"
#include "models/scene_paging.h"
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
    // The buttons are created with the zoom step as their group id, so the id the group reports on
    // a click is the zoom value itself.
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
    // No spacing joins the zoom buttons into one segmented strip; the 8 pixels inserted at index 1
    // give the covers toggle its gap back.
    row->setSpacing(0);
    row->insertSpacing(1, 8);
    connect(m_zoom, &QButtonGroup::idClicked, this, &DesignerPageControls::zoomPicked);
}

void DesignerPageControls::setState(bool showCovers, int zoom)
{
    // Without the blocker, checking the toggle from code would emit showCoversPicked as if the
    // user had clicked. The zoom group needs none, because idClicked reports clicks and not
    // setChecked.
    const QSignalBlocker block(m_covers);
    m_covers->setChecked(showCovers);
    if (QAbstractButton* b = m_zoom->button(zoom))
        b->setChecked(true);
}

QToolButton* DesignerPageControls::zoomButton(int zoom) const
{
    return qobject_cast<QToolButton*>(m_zoom->button(zoom));
}

SpreadsView::SpreadsView(DesignerContext& context, QWidget* parent)
    : DesignerPagesView(context, QStringLiteral("designerSpreadsView"), QStringLiteral("designerSpreadsContent"),
                        kSpreadZoomKey, 0, parent)
{
    refresh();
}

SpreadsView::~SpreadsView() { detach(); }

int SpreadsView::maxSpreadWidth(int zoom)
{
    static constexpr int widths[] = {720, 520, 360};
    // Values out of range fall to the nearest step: -1 gives 720, 7 gives 360.
    return widths[std::clamp(zoom, 0, 2)];
}

QList<QList<LeafTile*>> SpreadsView::spreadTiles() const { return m_rows; }

void SpreadsView::refresh()
{
    m_controls->setState(showCovers(), zoom());
    const designer::PageFlow flow = m_context.buildFlow();
    const QList<SpreadPair> pairs = pairSpreads(flow, showCovers(), m_context.cinemaSettings().firstPageRight);
    // Existing cards are reused, and just the difference is added or deleted at the end. A child
    // made after its parent became visible stays hidden until shown, hence the show().
    while (m_cards.size() < pairs.size()) {
        auto* card = new QFrame(m_content);
        card->setObjectName(QStringLiteral("designerSpreadCard"));
        card->setStyleSheet(QStringLiteral("#designerSpreadCard { background: palette(base); border: 1px solid "
                                           "palette(midlight); border-radius: 12px; }"));
        card->show();
        m_cards.append(card);
    }
    while (m_cards.size() > pairs.size())
        delete m_cards.takeLast();
    // Each row gets exactly two entries, with nullptr for an empty half, so the layout can index
    // both sides. All tiles have to be taken before the pool is swept.
    m_rows.clear();
    for (const SpreadPair& pair : pairs) {
        QList<LeafTile*> row;
        row << (pair.left ? m_pool->take(*pair.left) : nullptr);
        row << (pair.right ? m_pool->take(*pair.right) : nullptr);
        m_rows.append(row);
    }
    m_pool->sweep();
    layoutTiles();
}

void SpreadsView::layoutTiles()
{
    // Worked example: a viewport of 1000 at zoom 0 gives a card 720 wide at x = 140 and halves of
    // (720 - 28 - 12) / 2 = 340. With a page aspect of 1 the tile is 340 + 26 = 366 high, the card
    // 394, and the next card starts at y = 408.
    const int viewport = std::max(200, m_scroll->viewport()->width());
    const int cardWidth = std::min(maxSpreadWidth(zoom()), viewport - 8);
    const int half = std::max(20, (cardWidth - 2 * kSpreadCardPadding - kSpreadHalfGap) / 2);
    const double aspect = paging::pageAspectOf(m_context.book().project());
    const int tileHeight = qRound(half / aspect) + kSpreadLabelHeight;
    const int cardHeight = tileHeight + 2 * kSpreadCardPadding;
    const int x = (viewport - cardWidth) / 2;
    int y = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        QFrame* card = m_cards[i];
        card->setGeometry(x, y, cardWidth, cardHeight);
        // Card and tile are placed in the same coordinates, so stacking order rather than nesting
        // keeps the tile visible on its card.
        card->lower();
        for (int side = 0; side < 2; ++side) {
            if (LeafTile* tile = m_rows[i][side]) {
                tile->setGeometry(x + kSpreadCardPadding + side * (half + kSpreadHalfGap), y + kSpreadCardPadding,
                                  half, tileHeight);
                tile->raise();
            }
        }
        y += cardHeight + kSpreadCardSpacing;
    }
    // The content is sized by hand to match the hand-placed cards; the minimum of 1 keeps a height
    // when there are no rows.
    m_content->resize(viewport, std::max(y, 1));
}

#include "moc_spreads_view.cpp"
