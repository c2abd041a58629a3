/*
 * Provides one mouse-transparent layer per window and the entries that hover views place in it.
 * Callers fetch the layer through a lookup that creates it on demand, bring it to the front and
 * then add an entry as its child. An event filter on the window keeps the layer's size and
 * stacking in step.
 */
#include "widgets/hover_overlay.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsDropShadowEffect>

HoverOverlayLayer::HoverOverlayLayer(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("hoverOverlayLayer"));
    setProperty("overlay", true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
}

HoverOverlayLayer* HoverOverlayLayer::of(QWidget* w)
{
    if (!w)
        return nullptr;
    QWidget* window = w->window();
    if (!window)
        return nullptr;
    // The object name set in the constructor is the lookup key; if the two differed, each call
    // would add another layer.
    if (auto* layer = window->findChild<HoverOverlayLayer*>(QStringLiteral("hoverOverlayLayer"), Qt::FindDirectChildrenOnly))
        return layer;
    return new HoverOverlayLayer(window);
}

void HoverOverlayLayer::bringToFront()
{
    if (m_window)
        setGeometry(m_window->rect());
    raise();
}

bool HoverOverlayLayer::eventFilter(QObject* watched, QEvent* event)
{
    // Observed only: the window handles its own events as always.
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            setGeometry(m_window->rect());
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != this)
            QMetaObject::invokeMethod(this, &HoverOverlayLayer::bringToFront, Qt::QueuedConnection);
    }
    return false;
}

HoverOverlayEntry::HoverOverlayEntry(HoverOverlayLayer* layer)
    : QWidget(layer)
{
    // A preview card hides what it lies over until the pointer leaves.
    setProperty("veil", true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void HoverOverlayEntry::setShadow(int alpha, double blur)
{
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, alpha));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(blur);
    // The widget takes ownership of the effect and deletes a previous one.
    setGraphicsEffect(shadow);
}

#include "moc_hover_overlay.cpp"
