#pragma once

/// AI requests routed through the backend's own AI access.
class ManagedAiService {
public:
    virtual ~ManagedAiService() = default;
    /// The backend client holds a signed-in session.
    virtual bool isAvailable() const = 0;
};

/// Stand-by used without a backend.
class UnavailableManagedAiService final : public ManagedAiService {
public:
    bool isAvailable() const override { return false; }
};
