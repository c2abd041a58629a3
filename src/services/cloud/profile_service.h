#pragma once

#include "models/user_profile.h"

#include <QFuture>
#include <optional>

/// Reads the signed-in user's profile row.
class ProfileService {
public:
    virtual ~ProfileService() = default;
    /// The profile, none while nobody is signed in.
    virtual QFuture<std::optional<UserProfile>> loadProfile() = 0;
};

/// The stand-by without a backend: there is never a profile.
class UnavailableProfileService final : public ProfileService {
public:
    QFuture<std::optional<UserProfile>> loadProfile() override
    {
        return QtFuture::makeReadyFuture(std::optional<UserProfile>());
    }
};
