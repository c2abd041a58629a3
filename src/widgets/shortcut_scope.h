#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

/// One key of a scope; it signals each time its key fires.
class ShortcutBinding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void activated();
};

/// A view that handles its keys itself (a page with its own key logic).
class ShortcutKeyHandler {
public:
    virtual ~ShortcutKeyHandler() = default;
    /// Answers whether it took the key.
    virtual bool handleShortcutKey(QKeyEvent& event) = 0;
};

/// Key bindings of one view (a page, an embedded editor) that fire while the
/// focus is anywhere inside it. Unlike two QShortcuts with one key (which Qt
/// calls ambiguous and fires neither), nested scopes may bind the same key:
/// the innermost scope around the focus with a live binding for it wins.
/// A binding needs exactly its modifiers (Num Lock ignored), fires again on
/// key repeat and takes the key before the focused field sees it, so a text
/// field never eats Ctrl+Z that the scope binds. UI thread only.
class ShortcutScope : public QObject {
    Q_OBJECT
public:
    /// The scope covers `view` and every widget inside it; it lives as long as `view`.
    explicit ShortcutScope(QWidget* view);
    ~ShortcutScope() override;

    /// Binds `key` with exactly `modifiers`; the binding (owned by the scope)
    /// signals when it fires. While `live` answers false (or the view is
    /// hidden or disabled) the key goes on to the outer scopes.
    ShortcutBinding* bind(int key, Qt::KeyboardModifiers modifiers, std::function<bool()> live = {});
    /// A view that handles its keys itself joins the scope this way; the
    /// scope keeps it and asks it before the bindings.
    void addHandler(std::unique_ptr<ShortcutKeyHandler> handler);
    QWidget* view() const { return m_view; }

    /// Runs the innermost live binding of `event` around `focus` (the
    /// receiver of the key); answers whether one took the key. An
    /// application filter calls it for every key press.
    static bool dispatch(QKeyEvent& event, QWidget* focus);
    /// Whether a key press with `modifiers` matches the required ones.
    static bool modifiersMatch(Qt::KeyboardModifiers pressed, Qt::KeyboardModifiers required);

private:
    struct Binding {
        int key;
        Qt::KeyboardModifiers modifiers;
        ShortcutBinding* binding;
        std::function<bool()> live;
    };
    bool handle(QKeyEvent& event);

    QPointer<QWidget> m_view;
    std::vector<Binding> m_bindings;
    std::vector<std::unique_ptr<ShortcutKeyHandler>> m_handlers;
};
