/*
 * Shows a screen as a movable, resizable modal inside its window, and offers smaller helpers for
 * dialog sizes. ModalScreen covers the window with a dimming layer and holds the wished size,
 * while MovableDialog holds the offset from the centre; relayout() combines both into the geometry
 * whenever one of them or the window changes. Application-wide event filters turn mouse movement
 * into dragging and keep input away from the views beneath. Closing goes through finish() or
 * destruction, and closed() is emitted once, whichever comes first.
 */
#include "widgets/modal_screen.h"

#include "services/settings/layout_prefs.h"
#include "utils/number_format.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double modalMinSide = 360;
// Taken off the window's whole width and height, so a centred modal keeps at least 24 on each
// side.
constexpr double modalMargin = 48;
// How far inside the window's edges the centre of a moved dialog has to stay.
constexpr double dialogInside = 48;
constexpr int dragStripHeight = 48;
// The right end of the strip does not start a drag; the strip covers the rest of the dialog's top
// edge.
constexpr int dragStripRightGap = 56;
constexpr double dragThreshold = 6;
constexpr char closeMark[] = "modalCloseButton";

bool isPointerInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

/// A corner grip that reports its drag movement.
class DragGrip : public QLabel {
public:
    DragGrip(std::function<void(QPointF)> onMove, std::function<void()> onEnd, QColor colour, QWidget* parent)
        : QLabel(parent)
        , m_onMove(std::move(onMove))
        , m_onEnd(std::move(onEnd))
    {
        setFixedSize(20, 20);
        setProperty("overlay", true);
        setCursor(Qt::SizeFDiagCursor);
        setAlignment(Qt::AlignCenter);
        setText(QStringLiteral("⤡"));
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        m_last = e->globalPosition();
        m_pressed = true;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        const QPointF delta = e->globalPosition() - m_last;
        m_last = e->globalPosition();
        m_onMove(delta);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_pressed) {
            m_pressed = false;
            m_onEnd();
        }
        e->accept();
    }

private:
    std::function<void(QPointF)> m_onMove;
    std::function<void()> m_onEnd;
    QPointF m_last;
    bool m_pressed = false;
};

} // namespace

// Sets the property by which ModalScreen::closeButton() finds the button that Escape is to click;
// null is ignored.
void markModalCloseButton(QAbstractButton* button)
{
    if (button)
        button->setProperty(closeMark, true);
}

QSizeF parseModalSize(const QString& stored, QSizeF starting)
{
    const QStringList parts = stored.split(QLatin1Char(','));
    if (stored.isEmpty() || parts.size() != 2)
        return starting;
    bool okW = false;
    bool okH = false;
    const double w = parts[0].trimmed().toDouble(&okW);
    const double h = parts[1].trimmed().toDouble(&okH);
    return {okW && std::isfinite(w) ? w : starting.width(), okH && std::isfinite(h) ? h : starting.height()};
}

QString formatModalSize(QSizeF size)
{
    return numfmt::shortestDouble(size.width()) + QLatin1Char(',') + numfmt::shortestDouble(size.height());
}

QSizeF shownModalSize(QSizeF size, QSize window)
{
    const double availW = window.width() - modalMargin;
    const double availH = window.height() - modalMargin;
    // In a window 1280 wide, 1400 is cut to 1232 and 200 is raised to 360. In a window 300 wide
    // just 252 is available, so the lower bound drops to 252 as well; std::clamp needs its lower
    // bound not to exceed the upper one.
    auto side = [](double v, double avail) { return std::clamp(v, std::min(modalMinSide, avail), avail); };
    return {side(size.width(), availW), side(size.height(), availH)};
}

MovableDialog::MovableDialog(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setSoleChild(this, child);
}

void MovableDialog::moveBy(QPointF delta, QSize window)
{
    // In a window 1000 wide the offset may reach 452 either way, which leaves the dialog's centre
    // 48 from the edge. The floor of 0 keeps the range valid in a very small window.
    const double limX = std::max(0.0, window.width() / 2.0 - dialogInside);
    const double limY = std::max(0.0, window.height() / 2.0 - dialogInside);
    const QPointF next(std::clamp(m_offset.x() + delta.x(), -limX, limX),
                       std::clamp(m_offset.y() + delta.y(), -limY, limY));
    // Pushing on against the limit changes nothing and so causes no new layout.
    if (next == m_offset)
        return;
    m_offset = next;
    emit offsetChanged();
}

void MovableDialog::moveBy(QPointF delta)
{
    const QWidget* host = parentWidget() ? parentWidget() : window();
    moveBy(delta, host->size());
}

MovableDialogHandle::MovableDialogHandle(QWidget* area, MovableDialog* dialog, QRect region)
    : QObject(area)
    , m_area(area)
    , m_dialog(dialog)
    , m_region(region)
{
    area->setCursor(region.isNull() ? Qt::SizeAllCursor : area->cursor());
    // Filtering at the application lets a drag start on a child of the area too, even if that
    // child uses the mouse event itself.
    qApp->installEventFilter(this);
}

bool MovableDialogHandle::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != m_area && !m_area->isAncestorOf(w)))
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPointF global = me->globalPosition();
    // The same event travels up to parents that ignore it: count it once.
    if (t == QEvent::MouseButtonPress) {
        const QPoint local = m_area->mapFromGlobal(global.toPoint());
        // A null region means the whole area may be dragged.
        if (m_region.isNull() || m_region.contains(local)) {
            m_down = global;
            m_last = global;
            m_dragging = false;
        }
    } else if (t == QEvent::MouseMove && m_down && me->buttons() != Qt::NoButton && global != m_last) {
        if (!m_dragging) {
            const QPointF d = global - *m_down;
            // Below this distance a press with a slight movement stays a click. The movement up to
            // the threshold is not made up for: after steps of 4 and 3 in one direction the drag
            // begins, and the dialog moves from the next step on.
            if (std::hypot(d.x(), d.y()) >= dragThreshold)
                m_dragging = true;
        } else {
            m_dialog->moveBy(global - m_last);
        }
        m_last = global;
    } else if (t == QEvent::MouseButtonRelease) {
        m_down.reset();
        m_dragging = false;
    }
    return false;
}

ModalScreen::ModalScreen(QWidget* window, QWidget* screen, const QString& id, LayoutPrefs* prefs,
                         QSizeF starting)
    : QWidget(window)
    , m_window(window)
    , m_id(id)
    , m_prefs(prefs)
{
    setObjectName(QStringLiteral("modalScreen"));
    // The scrim dims the window beneath: what lies there is not read.
    setProperty("overlay", true);
    setProperty("veil", true);
    setAttribute(Qt::WA_NoSystemBackground);
    // Kept as wished, even if larger than the window. The fitting happens in shownSize(), so a
    // modal squeezed by a small window regains its size when the window grows again.
    const QSizeF stored = prefs ? parseModalSize(prefs->string(QStringLiteral("modal.") + id), starting) : starting;
    m_w = stored.width();
    m_h = stored.height();

    m_frame = new QWidget;
    m_frame->setObjectName(QStringLiteral("modalFrame"));
    m_frame->setAutoFillBackground(true);
    m_frame->setStyleSheet(QStringLiteral("#modalFrame { background: palette(window); border-radius: 16px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_frame);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_frame->setGraphicsEffect(shadow);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // The screen sits in a host of its own, so that its messages show inside the modal.
    m_host = new QWidget(m_frame);
    m_host->setObjectName(QStringLiteral("modalMessageHost"));
    auto* hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // From here on the screen belongs to the modal and is destroyed with it.
    screen->setParent(m_host);
    hostLayout->addWidget(screen);
    frameLayout->addWidget(m_host);
    // Messages from inside the screen show over its content, in front of the backdrop.
    SnackHost::install(this, m_host);

    m_grip = new DragGrip([this](QPointF d) { resizeBy(d); }, [this] { endResize(); },
                          uicolor::withAlpha(uicolor::muted(this), 0.8), m_frame);
    m_dialog = new MovableDialog(m_frame, this);
    m_handle = new MovableDialogHandle(m_frame, m_dialog);
    // relayout() uses the dialog, the handle and the grip, so this connection, the event filters
    // and the first layout come after all three exist.
    connect(m_dialog, &MovableDialog::offsetChanged, this, &ModalScreen::relayout);

    window->installEventFilter(this);
    qApp->installEventFilter(this);
    setGeometry(window->rect());
    relayout();
    show();
    // Raising also moves the modal to the end of the window's child list, which isTopmost() relies
    // on.
    raise();
    screen->setFocus();
}

ModalScreen::~ModalScreen()
{
    // Covers a modal destroyed without finish(), for example together with its window: listeners
    // still hear closed(), but with no result.
    if (!m_closedSent) {
        m_closedSent = true;
        m_result.reset();
        emit closed();
    }
}

// Finds the nearest enclosing modal, which is the inner one if modals are nested, or null outside
// of any.
ModalScreen* ModalScreen::of(const QWidget* inside)
{
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* m = qobject_cast<const ModalScreen*>(w))
            return const_cast<ModalScreen*>(m);
    }
    return nullptr;
}

void ModalScreen::finish(const QVariant& result)
{
    // The result is stored before the signal, because listeners read it from there. The flag is
    // set before emitting as well, so that a listener calling finish() again does not cause a
    // second signal.
    m_result = result;
    hide();
    if (!m_closedSent) {
        m_closedSent = true;
        emit closed();
    }
}

QAbstractButton* ModalScreen::closeButton() const
{
    for (QAbstractButton* b : m_host->findChildren<QAbstractButton*>())
        // A modal screen inside this one marks its own.
        if (b->property(closeMark).toBool() && ModalScreen::of(b) == this)
            return b;
    return nullptr;
}

// Clicking the marked button runs whatever the screen has tied to it, such as a question before
// closing. If that button is hidden or disabled, nothing happens and the modal stays open; without
// a marked button the modal finishes directly.
void ModalScreen::requestClose()
{
    QAbstractButton* close = closeButton();
    if (close && close->isVisibleTo(this) && close->isEnabled())
        close->click();
    else if (!close)
        finish();
}

bool ModalScreen::isTopmost() const
{
    if (!m_window)
        return true;
    const QObjectList& siblings = m_window->children();
    // The child list follows the stacking order, so the first visible modal found from its end is
    // the one in front.
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        auto* other = qobject_cast<ModalScreen*>(*it);
        if (other && other->isVisible())
            return other == this;
    }
    return true;
}

void ModalScreen::keyPressEvent(QKeyEvent* event)
{
    // Reached only when nothing inside used the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isTopmost()) {
        event->accept();
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QSize ModalScreen::shownSize() const
{
    const QSizeF s = shownModalSize({m_w, m_h}, m_window ? m_window->size() : size());
    return {int(std::lround(s.width())), int(std::lround(s.height()))};
}

QRect ModalScreen::dragStrip() const
{
    return {0, 0, std::max(0, m_frame->width() - dragStripRightGap), dragStripHeight};
}

void ModalScreen::resizeBy(QPointF delta)
{
    // The wished size stays at 360 or more even where the window has less room; in a window 300
    // wide the modal is then shown at 252. Since the layout works from the centre, a drag of 10 to
    // the right widens the modal by 5 on both sides.
    const QSize win = m_window ? m_window->size() : size();
    const double availW = std::max(modalMinSide, win.width() - modalMargin);
    const double availH = std::max(modalMinSide, win.height() - modalMargin);
    m_w = std::clamp(m_w + delta.x(), modalMinSide, availW);
    m_h = std::clamp(m_h + delta.y(), modalMinSide, availH);
    relayout();
}

// Saved at the end of the drag and not at each movement. The text is the one parseModalSize()
// reads back in the constructor.
void ModalScreen::endResize()
{
    if (m_prefs)
        m_prefs->setString(QStringLiteral("modal.") + m_id, formatModalSize({m_w, m_h}));
}

void ModalScreen::relayout()
{
    const QSize s = shownSize();
    const QPointF centre(width() / 2.0 + m_dialog->offset().x(), height() / 2.0 + m_dialog->offset().y());
    m_dialog->setGeometry(int(std::lround(centre.x() - s.width() / 2.0)),
                          int(std::lround(centre.y() - s.height() / 2.0)), s.width(), s.height());
    // The height stays at 48 even when the width falls to 0, so the region does not become null,
    // which would turn the whole frame into a drag area.
    m_handle->setRegion(QRect(0, 0, std::max(0, s.width() - dragStripRightGap), dragStripHeight));
    m_grip->move(s.width() - m_grip->width() - 4, s.height() - m_grip->height() - 4);
    m_grip->raise();
    update();
}

void ModalScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

bool ModalScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The modal is a child of the window without a layout, so it has to follow the window's size
    // itself.
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        relayout();
        return false;
    }
    if (!isVisible())
        return false;
    const QEvent::Type t = event->type();
    const bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease || t == QEvent::ShortcutOverride;
    if (!key && !isPointerInput(t))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Popups and other top-level windows keep their input, as do the modal itself and what lies
    // inside it.
    if (!w || w->window() != m_window || w == this || isAncestorOf(w))
        return false;
    // A modal screen in front of this one takes its own input.
    if (ModalScreen* other = ModalScreen::of(w); other && other != this)
        return false;
    // Input for the window's views beneath the modal is swallowed; Escape
    // there (the focus was left behind) still closes the modal in front.
    const bool beneath = m_window->isAncestorOf(w);
    if (t == QEvent::KeyPress && (beneath || w == m_window) && isTopmost()) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            requestClose();
            return true;
        }
    }
    return beneath;
}

ModalScreen* openModalScreen(QWidget* window, QWidget* screen, const QString& id, LayoutPrefs* prefs,
                             QObject* guard, std::function<void(std::optional<QVariant>)> closed, double maxWidth,
                             double maxHeight)
{
    auto* modal = new ModalScreen(window, screen, id, prefs, {maxWidth, maxHeight});
    // The pointer turns null when the guard is destroyed, and the flag beside it tells that case
    // from a call without a guard. If the guard is gone the callback is skipped; without a guard
    // it runs on every close.
    QPointer<QObject> watched = guard;
    const bool guarded = guard != nullptr;
    QObject::connect(modal, &ModalScreen::closed, modal, [modal, watched, guarded, closed = std::move(closed)] {
        const std::optional<QVariant> result = modal->result();
        // On destruction the posted delete is dropped with the object.
        modal->deleteLater();
        if (closed && (!guarded || watched))
            closed(result);
    });
    return modal;
}

ResizableDialogContent::ResizableDialogContent(const QString& prefsKey, QWidget* child, LayoutPrefs* prefs,
                                               double initialWidth, double initialHeight, double minWidth,
                                               double minHeight, double maxWidth, double maxHeight,
                                               QWidget* parent)
    : QWidget(parent)
    , m_key(prefsKey)
    , m_prefs(prefs)
    , m_minW(minWidth)
    , m_minH(minHeight)
    , m_maxW(maxWidth)
    , m_maxH(maxHeight)
{
    // The stored sides are brought into the given range, so a value saved under other limits still
    // fits. Each minimum must not exceed its maximum.
    const double w = prefs ? prefs->fraction(prefsKey + QStringLiteral(".w"), initialWidth) : initialWidth;
    const double h = prefs ? prefs->fraction(prefsKey + QStringLiteral(".h"), initialHeight) : initialHeight;
    m_width = std::clamp(w, m_minW, m_maxW);
    m_height = std::clamp(h, m_minH, m_maxH);
    setSoleChild(this, child);
    m_grip = new DragGrip([this](QPointF d) { resizeBy(d); }, [this] { endResize(); },
                          uicolor::outlineVariant(this), this);
    apply();
}

void ResizableDialogContent::resizeBy(QPointF delta)
{
    // Fractions are kept here and rounded in apply(), so that slow drags made of small steps are
    // not lost.
    m_width = std::clamp(m_width + delta.x(), m_minW, m_maxW);
    m_height = std::clamp(m_height + delta.y(), m_minH, m_maxH);
    apply();
}

void ResizableDialogContent::endResize()
{
    if (!m_prefs)
        return;
    m_prefs->setFraction(m_key + QStringLiteral(".w"), m_width);
    m_prefs->setFraction(m_key + QStringLiteral(".h"), m_height);
}

void ResizableDialogContent::apply()
{
    setFixedSize(int(std::lround(m_width)), int(std::lround(m_height)));
    // Placed after setFixedSize(), because width() and height() must already give the new size;
    // raised so that the child does not cover it.
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    m_grip->raise();
}

// A width of 560 stays 560 in a window 1000 wide and becomes 520 in one 600 wide. In a window of
// 80 or less nothing positive would remain, so the width is left as it is.
int dialogWidthFor(int width, int windowWidth)
{
    const int narrowed = windowWidth - 80;
    return narrowed > 0 && narrowed < width ? narrowed : width;
}

void applyDialogWidth(QWidget* dialogBody, int width, const QWidget* window, std::optional<int> height)
{
    // Without a window this value makes dialogWidthFor() return the width unchanged.
    const int windowWidth = window ? window->window()->width() : width + 80;
    dialogBody->setFixedWidth(dialogWidthFor(width, windowWidth));
    if (height)
        dialogBody->setFixedHeight(*height);
}

ContentWidth::ContentWidth(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    child->setMaximumWidth(maxWidth);
    layout->addStretch(0);
    // The child has the only stretch and so is offered the full row; its maximum width caps it,
    // and the alignment centres it in what is left over.
    layout->addWidget(child, 1);
    layout->addStretch(0);
    layout->setAlignment(child, Qt::AlignHCenter);
}

#include "moc_modal_screen.cpp"
