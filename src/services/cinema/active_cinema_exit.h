#pragma once

#include <functional>

/// The exit of the open presentation. The composition root owns one and
/// hands it to the presentations it opens, which put their exit here while
/// they are open, and to the shutdown, which leaves an open presentation
/// instead of quitting the application. At most one presentation is open
/// at a time.
class ActiveCinemaExit {
public:
    /// The exit of the open presentation; empty when none is open.
    std::function<void()> exit() const { return m_exit; }
    bool isOpen() const { return bool(m_exit); }
    /// `owner`'s presentation is open and leaves through `exit`.
    void set(const void* owner, std::function<void()> exit);
    /// Empties the exit when it still is `owner`'s.
    void clear(const void* owner);

private:
    const void* m_owner = nullptr;
    std::function<void()> m_exit;
};
