/*
 * Routes key presses to the key bindings of the views around the receiver, before the receiver
 * sees them. One application event filter, made with the first scope and dropped with the last,
 * feeds dispatch. From the receiver it climbs the parents, looks each widget up in a shared
 * registry and lets the scope found there try its handlers and then its bindings. The climb ends
 * where a scope takes the key, or at the window.
 */
#include "widgets/shortcut_scope.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>
#include <memory>

namespace {

/// Sees every key press of the application before its receiver does and
/// hands it to the scopes around the receiver (the focused view).
class ShortcutScopeFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Key presses also pass through objects that are not widgets, such as the native window;
        // the check keeps the cast below valid.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        return ShortcutScope::dispatch(*static_cast<QKeyEvent*>(event), static_cast<QWidget*>(watched));
    }
};

/// Every scope by its view; one application filter serves them all.
struct ShortcutScopeRegistry {
    QHash<const QWidget*, ShortcutScope*> scopes;
    std::unique_ptr<ShortcutScopeFilter> filter;
};

ShortcutScopeRegistry& shortcutScopes()
{
    static ShortcutScopeRegistry registry;
    return registry;
}

} // namespace

ShortcutScope::ShortcutScope(QWidget* view)
    : QObject(view)
    , m_view(view)
{
    ShortcutScopeRegistry& registry = shortcutScopes();
    registry.scopes.insert(view, this);
    if (!registry.filter && QCoreApplication::instance()) {
        registry.filter = std::make_unique<ShortcutScopeFilter>();
        QCoreApplication::instance()->installEventFilter(registry.filter.get());
    }
}

ShortcutScope::~ShortcutScope()
{
    ShortcutScopeRegistry& registry = shortcutScopes();
    // Searched by value, since m_view may already be null while the view is being destroyed, and a
    // later scope of the same view may have replaced the entry.
    for (auto it = registry.scopes.begin(); it != registry.scopes.end();) {
        if (it.value() == this)
            it = registry.scopes.erase(it);
        else
            ++it;
    }
    if (registry.scopes.isEmpty() && registry.filter) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(registry.filter.get());
        registry.filter.reset();
    }
}

ShortcutBinding* ShortcutScope::bind(int key, Qt::KeyboardModifiers modifiers, std::function<bool()> live)
{
    auto* binding = new ShortcutBinding(this);
    m_bindings.push_back({key, modifiers, binding, std::move(live)});
    return binding;
}

void ShortcutScope::addHandler(std::unique_ptr<ShortcutKeyHandler> handler)
{
    if (handler)
        m_handlers.push_back(std::move(handler));
}

bool ShortcutScope::modifiersMatch(Qt::KeyboardModifiers pressed, Qt::KeyboardModifiers required)
{
    const Qt::KeyboardModifiers relevant =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Ctrl with Num Lock matches Ctrl, but Ctrl+Shift does not.
    return (pressed & relevant) == (required & relevant);
}

bool ShortcutScope::handle(QKeyEvent& event)
{
    if (!m_view || !m_view->isVisible() || !m_view->isEnabled())
        return false;
    // A handler that returns false must not have added handlers: a growing vector invalidates this
    // loop's iterators.
    for (const auto& handler : m_handlers)
        if (handler->handleShortcutKey(event))
            return true;
    for (const Binding& b : m_bindings) {
        if (b.key != event.key() || !modifiersMatch(event.modifiers(), b.modifiers))
            continue;
        // The search goes on, so a later binding of the same key can still fire.
        if (b.live && !b.live())
            continue;
        // Nothing of the scope is touched after the signal: its receiver may
        // remove the scope (closing the page).
        emit b.binding->activated();
        return true;
    }
    return false;
}

bool ShortcutScope::dispatch(QKeyEvent& event, QWidget* focus)
{
    const ShortcutScopeRegistry& registry = shortcutScopes();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        ShortcutScope* scope = registry.scopes.value(w);
        if (scope && scope->handle(event)) {
            // The scope may be gone by now, so only the event is touched.
            event.accept();
            return true;
        }
        // A dialog can have a parent widget; stopping here keeps its keys from scopes in the
        // window behind it.
        if (w->isWindow())
            break;
    }
    return false;
}

#include "moc_shortcut_scope.cpp"
