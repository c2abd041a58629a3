#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;

/// The application-wide list of key handlers: an event filter on the
/// application lets every registered handler see each key press and release,
/// whatever view has the focus, before the focused view does. Handlers run in
/// registration order; the first one that answers true takes the key, and
/// neither later handlers nor any view see it. Keys bound to an application
/// shortcut are consumed by that shortcut before they get here. UI thread only.
class KeyHandlerList : public QObject {
    Q_OBJECT
public:
    /// Answers whether the handler took the key.
    using Handler = std::function<bool(QKeyEvent& event)>;

    /// The one list of the running application (created on first use, owned by
    /// the application object).
    static KeyHandlerList& instance();

    /// Adds a handler at the end; the id removes it again.
    int add(Handler handler);
    /// Removes a handler; unknown ids are ignored. Safe inside a handler.
    void remove(int id);
    int count() const { return static_cast<int>(m_handlers.size()); }

    /// The modifier keys held down, as the key events reported them.
    Qt::KeyboardModifiers pressedModifiers() const { return m_pressed; }
    bool isControlPressed() const { return m_pressed.testFlag(Qt::ControlModifier); }
    bool isAltPressed() const { return m_pressed.testFlag(Qt::AltModifier); }
    bool isShiftPressed() const { return m_pressed.testFlag(Qt::ShiftModifier); }

    /// Runs the handlers for one key event as the filter does; answers
    /// whether one of them took it.
    bool dispatch(QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyHandlerList(QObject* parent);

    struct Entry {
        int id;
        Handler handler;
    };
    /// What identifies one delivery: Qt hands the same event object to the
    /// window, the focused view and its parents in turn.
    struct Seen {
        const QEvent* event = nullptr;
        int type = 0;
        int key = 0;
        int modifiers = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        bool taken = false;
    };

    std::vector<Entry> m_handlers;
    int m_nextId = 1;
    Qt::KeyboardModifiers m_pressed;
    Seen m_seen;
};

/// Keeps one handler registered for as long as it lives.
class KeyHandlerRegistration {
public:
    KeyHandlerRegistration() = default;
    explicit KeyHandlerRegistration(KeyHandlerList::Handler handler);
    ~KeyHandlerRegistration();
    KeyHandlerRegistration(const KeyHandlerRegistration&) = delete;
    KeyHandlerRegistration& operator=(const KeyHandlerRegistration&) = delete;

    void reset();
    bool isActive() const { return m_id != 0; }

private:
    int m_id = 0;
};
