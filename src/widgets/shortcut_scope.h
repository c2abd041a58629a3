#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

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

    /// Binds `key` with exactly `modifiers`; while `live` answers false
    /// (or the view is hidden or disabled) the key goes on to the outer scopes.
    void bind(int key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
              std::function<bool()> live = {});
    /// A view that handles its keys itself (answering whether it took one)
    /// joins the scope this way; it is asked before the bindings.
    void addHandler(std::function<bool(QKeyEvent& event)> handler);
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
        std::function<void()> action;
        std::function<bool()> live;
    };
    bool handle(QKeyEvent& event);

    QPointer<QWidget> m_view;
    std::vector<Binding> m_bindings;
    std::vector<std::function<bool(QKeyEvent&)>> m_handlers;
};
