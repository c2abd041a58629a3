/*
 * Loads the profile of the signed-in user with three distinct outcomes: nullopt without a session,
 * a default profile when the table yields no single row, and an exception when the connection
 * fails.
 */
#include "services/cloud/supabase_profile_service.h"

#include "services/sync/backend_client.h"
#include "utils/future_task.h"

#include <QDebug>

namespace {

// Takes the user id by value because the session it comes from is a local of `loadProfile` and is
// gone once the coroutine suspends.
FutureTask<std::optional<UserProfile>> readOwnProfile(BackendClient* client, QString userId)
{
    TableQuery query;
    query.filters.append({QStringLiteral("user_id"), QStringLiteral("eq"), userId});
    // Two rows are asked for only to notice a second one, which the table must not hold.
    query.limit = 2;
    Json rows;
    try {
        rows = co_await awaitSettled(client->select(QStringLiteral("user_profiles"), query));
    } catch (const BackendDbException& e) {
        // Status 0 marks a lost connection, which must not pass for a default profile.
        if (e.status() == 0)
            throw;
        qDebug().noquote() << QStringLiteral("user_profiles unavailable, using defaults. (%1)").arg(e.message());
        co_return UserProfile{};
    }
    if (!rows.is_array() || rows.empty())
        co_return UserProfile{};
    // With two rows it is unclear which one holds, so neither is used.
    if (rows.size() > 1) {
        qDebug().noquote() << QStringLiteral("user_profiles unavailable, using defaults. (mehr als eine Zeile)");
        co_return UserProfile{};
    }
    co_return UserProfile::fromJson(rows.front());
}

} // namespace

SupabaseProfileService::SupabaseProfileService(BackendClient& client) : m_client(client) {}

QFuture<std::optional<UserProfile>> SupabaseProfileService::loadProfile()
{
    const std::optional<BackendSessionInfo> session = m_client.session();
    if (!session || session->userId.isEmpty())
        return QtFuture::makeReadyFuture(std::optional<UserProfile>());
    return readOwnProfile(&m_client, session->userId);
}
