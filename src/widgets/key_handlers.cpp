/*
 * Offers key presses and releases to the registered handlers and keeps track of the modifiers held
 * down. The event filter sends a new event to dispatch() and remembers the answer in m_seen, so
 * the same event handed on to another receiver gets that answer without running the handlers
 * again. A registration object adds its handler on construction and takes it out on reset or
 * destruction, both through the list that instance() ties to the application object.
 */
#include "widgets/key_handlers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

KeyHandlerList::KeyHandlerList(QObject* parent)
    : QObject(parent)
{
}

KeyHandlerList& KeyHandlerList::instance()
{
    // The guarded pointer turns null when the application object deletes the list, so a later
    // application object gets a fresh list and filter. The application object must exist before
    // the first call.
    static QPointer<KeyHandlerList> list;
    if (!list) {
        QCoreApplication* app = QCoreApplication::instance();
        Q_ASSERT(app);
        list = new KeyHandlerList(app);
        app->installEventFilter(list);
    }
    return *list;
}

int KeyHandlerList::add(Handler handler)
{
    // Ids start at 1 and are not reused, which leaves 0 free to mean "not registered" in
    // KeyHandlerRegistration.
    const int id = m_nextId++;
    m_handlers.push_back({id, std::move(handler)});
    return id;
}

void KeyHandlerList::remove(int id)
{
    std::erase_if(m_handlers, [id](const Entry& e) { return e.id == id; });
}

bool KeyHandlerList::dispatch(QKeyEvent& event)
{
    // The event's own modifiers may still show the state before a modifier key changed, so that
    // key's bit is set on press and cleared on release: letting go of Ctrl clears ControlModifier
    // even if the event still reports it.
    Qt::KeyboardModifiers mods = event.modifiers();
    if (const Qt::KeyboardModifier bit = modifierOfKey(event.key()); bit != Qt::NoModifier)
        mods.setFlag(bit, event.type() == QEvent::KeyPress);
    // Stored before the handlers run, so that they can already ask for the new state.
    m_pressed = mods;

    // A copy, so that handlers may add or remove handlers (a menu entry that
    // closes its menu removes itself); removed ones are skipped.
    const std::vector<Entry> snapshot = m_handlers;
    for (const Entry& entry : snapshot) {
        const bool stillThere =
            std::any_of(m_handlers.begin(), m_handlers.end(), [&](const Entry& e) { return e.id == entry.id; });
        if (stillThere && entry.handler(event))
            return true;
    }
    return false;
}

bool KeyHandlerList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The address alone does not identify an event, since a later one may reuse it; the other
    // fields tell them apart. The pointer is compared, not followed.
    const Seen now{event,
                   int(event->type()),
                   key->key(),
                   int(key->modifiers().toInt()),
                   key->timestamp(),
                   key->isAutoRepeat(),
                   false};
    const bool sameDelivery = m_seen.event == now.event && m_seen.type == now.type && m_seen.key == now.key &&
                              m_seen.modifiers == now.modifiers && m_seen.timestamp == now.timestamp &&
                              m_seen.autoRepeat == now.autoRepeat;
    if (sameDelivery) {
        // Passed on from the window to the focused view or to a parent: the
        // handlers have had it already.
        if (m_seen.taken)
            event->accept();
        return m_seen.taken;
    }
    m_seen = now;
    m_seen.taken = dispatch(*key);
    if (m_seen.taken)
        event->accept();
    return m_seen.taken;
}

KeyHandlerRegistration::KeyHandlerRegistration(KeyHandlerList::Handler handler)
    : m_id(KeyHandlerList::instance().add(std::move(handler)))
{
}

KeyHandlerRegistration::~KeyHandlerRegistration()
{
    reset();
}

void KeyHandlerRegistration::reset()
{
    // Without an application object there is no list left to remove from, and instance() could not
    // make one.
    if (m_id != 0 && QCoreApplication::instance())
        KeyHandlerList::instance().remove(m_id);
    m_id = 0;
}

#include "moc_key_handlers.cpp"
