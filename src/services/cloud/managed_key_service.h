#pragma once

#include <QFuture>
#include <QString>
#include <optional>

/// The backend-issued AI key ("get_active_openai_key"), read on first use
/// and cached until invalidate(). Kept in memory only.
class ManagedKeyService {
public:
    virtual ~ManagedKeyService() = default;
    virtual QFuture<std::optional<QString>> activeKey() = 0;
    /// A non-blank key was read (false before the first read).
    virtual bool hasActiveKey() const = 0;
    virtual void invalidate() = 0;
};

/// Stand-by used without a backend: there is never an issued key.
class UnavailableManagedKeyService final : public ManagedKeyService {
public:
    QFuture<std::optional<QString>> activeKey() override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    bool hasActiveKey() const override { return false; }
    void invalidate() override {}
};
