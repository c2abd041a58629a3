#pragma once

#include "utils/cancelled.h"
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/// How whoever started a request stops it: the starter keeps a copy and calls
/// abort(); the transport registers with onAbort() and closes its connection
/// at once. Copies share one state. UI thread only.
class AbortSignal {
public:
    AbortSignal() : m_state(std::make_shared<State>()) {}

    /// Runs every registered reaction once; later calls do nothing.
    void abort() const
    {
        if (m_state->aborted)
            return;
        m_state->aborted = true;
        // A reaction may register another; each runs once.
        std::vector<std::function<void()>> reactions = std::exchange(m_state->reactions, {});
        for (const auto& react : reactions)
            react();
    }
    bool isAborted() const { return m_state->aborted; }
    /// Runs `react` on abort, at once when the signal was aborted already.
    void onAbort(std::function<void()> react) const
    {
        if (m_state->aborted)
            react();
        else
            m_state->reactions.push_back(std::move(react));
    }

private:
    struct State {
        bool aborted = false;
        std::vector<std::function<void()>> reactions;
    };
    std::shared_ptr<State> m_state;
};
