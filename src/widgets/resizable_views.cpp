/*
 * Provides layout pieces whose state is remembered through LayoutPrefs: a split with a movable
 * divider, a field of adjustable height, a folding card and the selected tab; a strip that scrolls
 * sideways stands beside them. Each remembered piece reads its stored value when it is set up and
 * writes it back after a user's change, and works without storage when given no prefs. The split
 * and the field share one drag bar, which reports movement while the mouse moves and its end on
 * release, so that storing happens once per drag. The card runs its folds through apply() and
 * step(), and the strip keeps a separate scroll bar in step with the view it is bound to.
 */
#include "widgets/resizable_views.h"

#include "services/settings/layout_prefs.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace {

constexpr int splitDividerWidth = 10;
constexpr int cardFoldMs = 200;

/// A bar that reports its drag movement along one axis.
class AxisDragBar : public QWidget {
public:
    // The axis is the direction of movement, so a horizontal bar is drawn as an upright line. Both
    // callbacks are called unchecked and must not be empty.
    AxisDragBar(Qt::Orientation axis, std::function<void(double)> onMove, std::function<void()> onEnd,
                QWidget* parent)
        : QWidget(parent)
        , m_axis(axis)
        , m_onMove(std::move(onMove))
        , m_onEnd(std::move(onEnd))
    {
        setCursor(axis == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor c = uicolor::outlineVariant(this);
        if (m_axis == Qt::Horizontal)
            p.fillRect(QRectF(width() / 2.0 - 1, 0, 2, height()), c);
        else
            p.fillRect(QRectF(width() / 2.0 - 20, height() / 2.0 - 2, 40, 4), c);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_last = e->globalPosition();
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        // Global positions are needed because the bar itself moves as its owner lays out again;
        // local ones would shift under the pointer. Each call passes on just the step since the
        // last one.
        const QPointF d = e->globalPosition() - m_last;
        m_last = e->globalPosition();
        m_onMove(m_axis == Qt::Horizontal ? d.x() : d.y());
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_pressed) {
            m_pressed = false;
            m_onEnd();
        }
    }

private:
    Qt::Orientation m_axis;
    std::function<void(double)> m_onMove;
    std::function<void()> m_onEnd;
    QPointF m_last;
    bool m_pressed = false;
};

double storedNumber(LayoutPrefs* prefs, const QString& key, double fallback)
{
    // The number need not be a share of something: ResizableField keeps its height in pixels
    // through the same call.
    return prefs ? prefs->fraction(key, fallback) : fallback;
}

} // namespace

// Both widgets must be non-null and become children of the split. The minimum must not exceed the
// maximum, as std::clamp requires.
ResizableSplit::ResizableSplit(const QString& prefsKey, QWidget* first, QWidget* second, LayoutPrefs* prefs,
                               double initialFraction, double minFraction, double maxFraction, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_first(first)
    , m_second(second)
    , m_min(minFraction)
    , m_max(maxFraction)
    , m_fraction(std::clamp(storedNumber(prefs, prefsKey, initialFraction), minFraction, maxFraction))
{
    first->setParent(this);
    second->setParent(this);
    m_divider = new AxisDragBar(Qt::Horizontal, [this](double dx) { dragBy(dx); }, [this] { endDrag(); }, this);
    relayout();
}

void ResizableSplit::dragBy(double dx)
{
    // Pixels become a share of the width without the divider: with 1010 pixels, a move of 50 adds
    // 0.05. The lower bound of 1 avoids a division by zero in a split that has no room.
    const double available = std::max(1, width() - splitDividerWidth);
    m_fraction = std::clamp(m_fraction + dx / available, m_min, m_max);
    relayout();
}

void ResizableSplit::endDrag()
{
    if (m_prefs)
        m_prefs->setFraction(m_key, m_fraction);
}

void ResizableSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ResizableSplit::relayout()
{
    // The fraction is what persists, so a resize keeps the proportion. The second widget gets the
    // remainder and not its own rounded share, so the widths add up: of 1011 pixels at 0.5, 501 go
    // to the first, 10 to the divider and 500 to the second.
    const double available = std::max(0, width() - splitDividerWidth);
    const int firstWidth =
        int(std::lround(std::clamp(m_fraction * available, m_min * available, m_max * available)));
    m_first->setGeometry(0, 0, firstWidth, height());
    m_divider->setGeometry(firstWidth, 0, splitDividerWidth, height());
    m_second->setGeometry(firstWidth + splitDividerWidth, 0,
                          std::max(0, width() - firstWidth - splitDividerWidth), height());
}

ResizableField::ResizableField(QWidget* child, const QString& prefsKey, LayoutPrefs* prefs, double initialHeight,
                               double minHeight, double maxHeight, QWidget* parent)
    : ResizableField(prefsKey, prefs, initialHeight, minHeight, maxHeight, parent)
{
    setChild(child);
}

// Leaves the field with just its bar; the child can follow later through setChild() and then takes
// the height restored here.
ResizableField::ResizableField(const QString& prefsKey, LayoutPrefs* prefs, double initialHeight, double minHeight,
                               double maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_min(minHeight)
    , m_max(maxHeight)
    , m_height(std::clamp(storedNumber(prefs, prefsKey, initialHeight), minHeight, maxHeight))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AxisDragBar(Qt::Vertical, [this](double dy) { dragBy(dy); }, [this] { endDrag(); }, this);
    m_bar->setFixedHeight(16);
    layout->addWidget(m_bar);
}

void ResizableField::setChild(QWidget* child)
{
    // The first child stays: a later call is ignored and does not take over the widget passed to
    // it.
    if (m_child || !child)
        return;
    m_child = child;
    if (child->parentWidget() != this)
        child->setParent(this);
    // Index 0 places the child above the bar, which the constructor has already added. The cast
    // relies on the layout made there.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, child);
    child->setFixedHeight(int(std::lround(m_height)));
}

void ResizableField::dragBy(double dy)
{
    // The height is kept unrounded so that small steps add up: two moves of 0.4 from 120 give
    // 120.8, shown as 121.
    m_height = std::clamp(m_height + dy, m_min, m_max);
    if (m_child)
        m_child->setFixedHeight(int(std::lround(m_height)));
}

void ResizableField::endDrag()
{
    if (m_prefs)
        m_prefs->setFraction(m_key, m_height);
}

// Wraps a builder that takes no host. An empty one has to stay empty, because apply() tests the
// builder before calling it, and a wrapper around nothing would pass that test and then throw.
CollapsibleCard::CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey,
                                 LayoutPrefs* prefs, BodyBuilder body, bool initiallyExpanded,
                                 const QString& summary, QWidget* trailing, QWidget* parent)
    : CollapsibleCard(iconText, title, prefsKey, prefs,
                      body ? HostedBodyBuilder([body = std::move(body)](QWidget*) { return body(); })
                           : HostedBodyBuilder(),
                      initiallyExpanded, summary, trailing, parent)
{
}

// m_reveal is initialised from m_expanded and so has to be declared after it. Starting at the
// matching end means that the first apply() sets the state without an animation.
CollapsibleCard::CollapsibleCard(const QString& iconText, const QString& title, const QString& prefsKey,
                                 LayoutPrefs* prefs, HostedBodyBuilder body, bool initiallyExpanded,
                                 const QString& summary, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_builder(std::move(body))
    , m_expanded(prefs ? prefs->flag(prefsKey, initiallyExpanded) : initiallyExpanded)
    , m_reveal(m_expanded ? 1.0 : 0.0)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(m_header);
    m_headerText = new QVBoxLayout;
    m_title = new SectionHeader(iconText, title, m_header);
    m_headerText->addWidget(m_title);
    // Needs the header and its text column, to which the summary line is added.
    setSummary(summary);
    headerRow->addLayout(m_headerText, 1);
    if (trailing) {
        trailing->setParent(m_header);
        headerRow->addWidget(trailing);
        headerRow->addSpacing(10);
    }
    m_arrow = new QToolButton(m_header);
    m_arrow->setObjectName(QStringLiteral("cardToggle"));
    m_arrow->setAutoRaise(true);
    m_arrow->setIconSize(QSize(20, 20));
    // The chevron has no text of its own: it names the card it folds.
    m_arrow->setToolTip(title);
    headerRow->addWidget(m_arrow);
    layout->addWidget(m_header);
    m_bodyHost = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_bodyHost);
    bodyLayout->setContentsMargins(16, 8, 16, 16);
    layout->addWidget(m_bodyHost);
    m_fade = new QGraphicsOpacityEffect(m_bodyHost);
    // The effect is enabled just during a fold, since an enabled one makes the body render through
    // an intermediate pixmap.
    m_fade->setEnabled(false);
    m_bodyHost->setGraphicsEffect(m_fade);

    m_fold = new QVariantAnimation(this);
    // The animation counts the share of time from 0 to 1 in both directions; step() turns it into
    // a position between m_fromReveal and the target.
    m_fold->setStartValue(0.0);
    m_fold->setEndValue(1.0);
    m_fold->setDuration(cardFoldMs);
    connect(m_fold, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
    connect(m_fold, &QVariantAnimation::finished, this, [this] { step(1.0); });
    connect(m_arrow, &QToolButton::clicked, this, &CollapsibleCard::toggle);
    // Comes last because it reaches the fold animation, the effect, the body host and the arrow.
    apply();
}

void CollapsibleCard::toggle()
{
    // m_expanded holds the state being moved to, not the one on screen, so a click during a fold
    // turns it round.
    m_expanded = !m_expanded;
    if (m_prefs)
        m_prefs->setFlag(m_key, m_expanded);
    apply();
}

void CollapsibleCard::apply()
{
    // The body is built at the first opening and then kept; folding hides its host. A builder must
    // return a widget, as the result is used unchecked.
    if (m_expanded && !m_body && m_builder) {
        m_body = m_builder(m_bodyHost);
        // Read before the move, because reparenting alters visibility. Being hidden is not enough:
        // a widget that was never shown also counts as hidden, and the attribute tells an explicit
        // hide() apart.
        const bool hidden = m_body->isHidden() && m_body->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (m_body->parentWidget() != m_bodyHost)
            m_body->setParent(m_bodyHost);
        m_bodyHost->layout()->addWidget(m_body);
        // A body kept hidden until it had its card is shown only here, in its
        // place: shown before, it would be polished under the style sheet
        // and then polished again by the move.
        if (hidden)
            m_body->show();
    }
    if (m_summary)
        m_summary->setVisible(!m_expanded && !m_summaryText.isEmpty());
    // Stopped before m_reveal is read, so that the new fold starts where the old one left off. If
    // an opening is turned round at 0.4, the way back is 0.4 long and takes 80 of the 200 ms.
    m_fold->stop();
    m_fromReveal = m_reveal;
    const double target = m_expanded ? 1.0 : 0.0;
    if (m_fromReveal == target || !isVisible()) {
        // Nothing to watch (first setup, or off screen): the end state at once.
        m_fromReveal = target;
        step(1.0);
        return;
    }
    // A fold reversed midway takes only the time that is left of its way back.
    m_fold->setDuration(std::max(1, int(std::lround(cardFoldMs * std::abs(target - m_fromReveal)))));
    m_fold->start();
}

void CollapsibleCard::step(double timeFraction)
{
    const double target = m_expanded ? 1.0 : 0.0;
    const double t = std::clamp(timeFraction, 0.0, 1.0);
    // The opacity follows this linear value, while the height below is eased. Halfway in time
    // through a full opening the body has opacity 0.5 but 0.875 of its height, so 175 of 200
    // pixels; halfway through a full folding it has 25.
    m_reveal = m_fromReveal + (target - m_fromReveal) * t;
    const bool done = t >= 1.0;
    if (done && !m_expanded) {
        m_bodyHost->hide();
    } else if (m_bodyHost->isHidden() && m_bodyHost->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        // Only a folded body is shown again; one never hidden shows with the
        // card, and showing it while the card is still being built would lay
        // out and polish a page that is not finished yet.
        m_bodyHost->show();
    }
    if (done) {
        // At rest the height limit is lifted as well, so that an open body can grow with its
        // content.
        m_fade->setEnabled(false);
        m_bodyHost->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_fade->setEnabled(true);
        m_fade->setOpacity(m_reveal);
        // The height eases out: fast at first, settling at the end.
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        const double share = m_fromReveal + (target - m_fromReveal) * eased;
        m_bodyHost->setMaximumHeight(int(std::lround(share * m_bodyHost->sizeHint().height())));
    }
    drawArrow();
}

void CollapsibleCard::drawArrow()
{
    // The expand_more chevron, pointing down while folded and turned up while open.
    const qreal ratio = devicePixelRatioF();
    // The pixmap has the screen's real resolution, but drawing stays in 20 × 20 logical units: at
    // a ratio of 2 it holds 40 × 40 pixels.
    QPixmap pix(QSize(20, 20) * ratio);
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin goes to the centre so that the chevron turns on the spot.
    p.translate(10, 10);
    p.rotate(arrowAngle());
    p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(-5, -2.5), QPointF(0, 2.5), QPointF(5, -2.5)}));
    p.end();
    m_arrow->setIcon(QIcon(pix));
}

void CollapsibleCard::setTitle(const QString& title)
{
    m_title->setTitle(title);
    m_arrow->setToolTip(title);
}

QString CollapsibleCard::title() const { return m_title->title(); }

void CollapsibleCard::setSummary(const QString& summary)
{
    // The full text is kept apart from the label, which may show a shortened form; elideSummary()
    // starts from this text each time, so a wider card brings words back.
    m_summaryText = summary;
    // Most cards never have a summary: its line is made for the first one.
    if (!m_summary && summary.isEmpty())
        return;
    if (!m_summary) {
        m_summary = new QLabel(m_header);
        m_summary->setTextFormat(Qt::PlainText);
        m_summary->setContentsMargins(0, 6, 0, 0);
        // The label's text must not affect the width it is given; otherwise a long summary would
        // widen the card instead of being shortened.
        m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_summary->installEventFilter(this);
        QPalette summaryPalette = m_summary->palette();
        summaryPalette.setColor(QPalette::WindowText, uicolor::muted(this));
        m_summary->setPalette(summaryPalette);
        m_headerText->addWidget(m_summary);
    }
    // The summary stands in for the body: an open card keeps it hidden.
    m_summary->setVisible(!summary.isEmpty() && !m_expanded);
    elideSummary();
}

void CollapsibleCard::elideSummary()
{
    if (!m_summary)
        return;
    // Before the layout has given the label a width the full text is set; the resize event then
    // shortens it.
    const int width = m_summary->contentsRect().width();
    m_summary->setText(width > 0 ? m_summary->fontMetrics().elidedText(m_summaryText, Qt::ElideRight, width)
                                 : m_summaryText);
}

bool CollapsibleCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_summary && event->type() == QEvent::Resize)
        elideSummary();
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Releasing outside the header leaves the card as it is, so a press can be taken back by
        // moving away. A left click on the arrow is handled by the button and toggles through its
        // own signal, not here as well.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- sideways strip

HorizontalScrollArea::HorizontalScrollArea(const Builder& builder, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_controller = new QScrollBar(Qt::Horizontal, this);
    m_controller->setObjectName(QStringLiteral("stripScrollBar"));
    m_controller->setRange(0, 0);
    // Hidden while there is nothing to scroll, without the strip changing its height.
    QSizePolicy keep = m_controller->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_controller->setSizePolicy(keep);
    m_controller->hide();
    // The bar must exist as a child of this widget before the builder runs: the builder may call
    // attach(), which finds the strip through the bar's parent.
    m_content = builder ? builder(this, m_controller) : nullptr;
    if (m_content) {
        m_content->setParent(this);
        layout->addWidget(m_content, 1);
    }
    layout->addWidget(m_controller);
}

void HorizontalScrollArea::attach(QAbstractScrollArea* view, QScrollBar* controller)
{
    if (!view || !controller)
        return;
    // A bar whose parent is not such a strip is passed over silently.
    if (auto* area = qobject_cast<HorizontalScrollArea*>(controller->parentWidget()))
        area->bind(view);
}

void HorizontalScrollArea::bind(QAbstractScrollArea* view)
{
    // Attaching the same view again would otherwise double its connections.
    if (m_view == view)
        return;
    if (m_view) {
        // One scrolling view per controller: the earlier one is let go.
        m_view->horizontalScrollBar()->disconnect(this);
        m_view->horizontalScrollBar()->disconnect(m_controller);
        m_controller->disconnect(m_view->horizontalScrollBar());
    }
    m_view = view;
    // Both bars of the view are merely hidden. Its horizontal one still holds the range and
    // position that the visible bar copies.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = view->horizontalScrollBar();
    const auto follow = [this, own] {
        // The range goes before the value, since a scroll bar limits its value to the current
        // range: with the initial range of 0 to 0, a position of 120 would become 0.
        m_controller->setRange(own->minimum(), own->maximum());
        m_controller->setPageStep(own->pageStep());
        m_controller->setSingleStep(own->singleStep());
        m_controller->setValue(own->value());
        m_controller->setVisible(own->maximum() > own->minimum());
    };
    follow();
    connect(own, &QScrollBar::rangeChanged, this, follow);
    connect(own, &QScrollBar::valueChanged, m_controller, &QScrollBar::setValue);
    // The two bars drive each other without looping, because setting an unchanged value emits no
    // signal.
    connect(m_controller, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    if (!m_watchingPointer) {
        // Input on the thumbnails inside reaches the viewport only when ignored, so watch it all.
        qApp->installEventFilter(this);
        m_watchingPointer = true;
    }
}

void HorizontalScrollArea::dragPointer(QEvent* event)
{
    // Dragging with the mouse (touch arrives as mouse input) scrolls the strip sideways.
    // One event travels up through ignoring parents: positions make each step count once.
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = mouse->globalPosition();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_pressAt = at;
            m_lastAt = at;
            m_dragging = false;
        }
        break;
    case QEvent::MouseMove:
        // Moves count when the left button went down inside the strip and is still held.
        if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton) || at == m_lastAt)
            break;
        if (!m_dragging && std::abs(at.x() - m_pressAt->x()) >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            QScrollBar* own = m_view->horizontalScrollBar();
            own->setValue(std::clamp(own->value() - int(std::lround(at.x() - m_lastAt.x())), own->minimum(),
                                     own->maximum()));
        }
        // Updated below the drag threshold too, so that the strip does not jump when dragging
        // starts. With a threshold of 10, a pointer going to 6 and then 12 scrolls by the last 6
        // pixels alone.
        m_lastAt = at;
        break;
    case QEvent::MouseButtonRelease:
        m_pressAt.reset();
        m_dragging = false;
        break;
    default:
        break;
    }
}

int HorizontalScrollArea::wheelDelta(const QWheelEvent& event)
{
    // Trackpads report pixels; a wheel reports 120 units per notch, taken as 60 pixels.
    const QPoint pixels = event.pixelDelta();
    // One notch downwards has an angle of -120, halved to -60, and returns +60. A vertical part
    // takes precedence over a sideways one, so an ordinary wheel moves the strip.
    const QPoint raw = pixels.isNull() ? event.angleDelta() / 2 : pixels;
    // Toolkit deltas are positive towards the start; the strip counts towards the end.
    return raw.y() != 0 ? -raw.y() : -raw.x();
}

bool HorizontalScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_view && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                   type == QEvent::MouseButtonRelease)) {
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* viewport = m_view->viewport();
        if (w && (w == viewport || viewport->isAncestorOf(w)))
            dragPointer(event);
        // Mouse events are watched but passed on, so the widgets inside still receive their
        // clicks.
        return false;
    }
    if (type != QEvent::Wheel || !m_view || watched != m_view->viewport())
        return QWidget::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheelDelta(*wheel);
    if (delta == 0)
        return false;
    // Claimed even at either end, so that an enclosing list does not scroll instead.
    QScrollBar* own = m_view->horizontalScrollBar();
    own->setValue(std::clamp(own->value() + delta, own->minimum(), own->maximum()));
    // The event is consumed by the return below, which keeps the view from scrolling a second time
    // by its own handling.
    wheel->accept();
    return true;
}

// ---------------------------------------------------------------- remembered tab

int storedTabIndex(const QString& key, int length, const LayoutPrefs* prefs)
{
    if (length <= 0)
        return 0;
    double stored = prefs ? prefs->fraction(key, 0) : 0;
    // Tested before the clamp, which lets NaN through, and rounding NaN gives no defined index.
    if (!std::isfinite(stored))
        stored = 0;
    // A position stored when there were more tabs falls back to the last one: 5 with three tabs
    // gives 2.
    return int(std::lround(std::clamp(stored, 0.0, double(length - 1))));
}

void persistedTabController(const QString& key, QTabBar* tabs, LayoutPrefs* prefs)
{
    if (!tabs)
        return;
    // Restored before the connection is made, so that restoring does not write to the prefs.
    if (tabs->count() > 0)
        tabs->setCurrentIndex(storedTabIndex(key, tabs->count(), prefs));
    if (!prefs)
        return;
    // Tab changes are not animated here, so each change has settled when it is reported.
    QObject::connect(tabs, &QTabBar::currentChanged, tabs, [key, prefs](int index) {
        // QTabBar reports -1 once no tab is left; the stored index is kept then. The prefs are
        // held by plain pointer and must outlive the tab bar.
        if (index >= 0)
            prefs->setFraction(key, index);
    });
}

#include "moc_resizable_views.cpp"
