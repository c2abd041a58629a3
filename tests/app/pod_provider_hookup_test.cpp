/*
 * Checks how AppContext makes its PodProvider: at the first call of podProvider, kept for later
 * calls, and present even without settings. The stored configuration arrives asynchronously, so
 * the first test pumps events before it reads it.
 */
#include "app/app_context.h"

#include "data/app_database.h"
#include "providers/pod_provider.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"

#include <gtest/gtest.h>

TEST(PodProviderHookUp, MadeOnceAtFirstUseWithItsInitRunning)
{
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    // This service only writes the configuration; the context gets a second one on the same
    // database and store and must find it there.
    SettingsService settings(*db, store);
    PodConfig config;
    config.kind = PodProviderKind::epubli;
    settings.setPodConfig(config);

    AppContext context;
    context.settings = std::make_unique<SettingsService>(*db, store);
    EXPECT_EQ(context.pod, nullptr);
    PodProvider* pod = context.podProvider();
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(context.podProvider(), pod);
    // This holds only until events are pumped, so it has to stand before the wait.
    EXPECT_FALSE(pod->isWatching()) << "init goes on after the call, unawaited";
    ASSERT_TRUE(pumpUntil([&] { return pod->isWatching(); }));
    EXPECT_EQ(pod->config().kind, PodProviderKind::epubli);
    EXPECT_TRUE(pod->isEnabled());
    EXPECT_FALSE(pod->signedIn()) << "no backend client was started";
}

TEST(PodProviderHookUp, WithoutSettingsTheStandByServes)
{
    AppContext context;
    PodProvider* pod = context.podProvider();
    ASSERT_NE(pod, nullptr);
    // Callers get a provider they can ask without a null check: it is disabled and has no orders.
    EXPECT_FALSE(pod->isEnabled());
    EXPECT_TRUE(pod->orders().isEmpty());
}
