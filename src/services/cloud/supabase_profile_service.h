#pragma once

#include "services/cloud/profile_service.h"

class BackendClient;

/// Reads the signed-in user's row of "user_profiles" over the backend
/// client. No row, or a table the backend refuses to read, gives the
/// default profile (role `autor`); connection failures reach the caller.
class SupabaseProfileService final : public ProfileService {
public:
    explicit SupabaseProfileService(BackendClient& client);

    QFuture<std::optional<UserProfile>> loadProfile() override;

private:
    BackendClient& m_client;
};
