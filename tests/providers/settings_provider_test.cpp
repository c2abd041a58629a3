/*
 * Exercises the settings provider against an in-memory database and secure store, so the tests can
 * look at the getters, the raw stored strings and the number of change signals side by side. A
 * setter call goes through the provider and its service down to the store, while init() brings
 * stored values back the other way. Switching the store to failing shows how far an operation gets
 * before its exception, because the signal counter tells whether listeners were told first.
 */
#include "providers/settings_provider.h"

#include "data/app_database.h"

#include <gtest/gtest.h>

namespace {

class SettingsProviderTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the provider already exists when the counter is
    // connected, and signals are counted from here on.
    void SetUp() override
    {
        qputenv("BILVARO_DEFAULT_AUTHOR", "Standard-Autorin");
        QObject::connect(&holder, &SettingsProvider::changed, [this] { ++changes; });
    }
    // The environment belongs to the whole process, so without this the default author would carry
    // over into later tests.
    void TearDown() override { qunsetenv("BILVARO_DEFAULT_AUTHOR"); }

    // The order of these members matters: the service takes the database and the store, and the
    // provider takes the service. Destruction runs backwards, so the provider goes before what it
    // was built on.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService service{*db, store};
    SettingsProvider holder{service};
    int changes = 0;
};

TEST_F(SettingsProviderTest, AiAvailabilityByKeyBlockAndManagedRoute)
{
    struct Case {
        bool ownKey;
        std::optional<bool> blocked;  // none: no check bound
        std::optional<bool> managed;
        bool available;
    };
    // The rows spell out the precedence. A block check that says true wins over an own key and
    // over the managed route. Otherwise an own key is enough, and without one the managed check
    // has to say true; an unbound check or a false answer leaves AI unavailable.
    const std::vector<Case> cases = {
        {true, true, true, false},   // a blocked account never gets AI
        {true, false, std::nullopt, true},
        {true, std::nullopt, false, true},
        {false, std::nullopt, std::nullopt, false},
        {false, false, false, false},
        {false, false, true, true},
        {false, true, true, false},
    };
    for (const auto& c : cases) {
        // One provider serves all rows, so each pass sets or clears the key and rebinds both
        // checks; otherwise a row would inherit state from the one before.
        if (c.ownKey)
            holder.saveApiKey(QStringLiteral("sk-1"));
        else
            holder.deleteApiKey();
        holder.bindBlocked(c.blocked ? SettingsProvider::FlagCheck([v = *c.blocked] { return v; })
                                     : SettingsProvider::FlagCheck());
        holder.bindManagedAi(c.managed ? SettingsProvider::FlagCheck([v = *c.managed] { return v; })
                                       : SettingsProvider::FlagCheck());
        EXPECT_EQ(holder.aiAvailable(), c.available)
            << c.ownKey << " " << c.blocked.value_or(-1) << " " << c.managed.value_or(-1);
    }
}

TEST_F(SettingsProviderTest, SigningInChangesAvailabilityWithoutASettingsChange)
{
    bool signedIn = false;
    // The check reads the local flag by reference, so flipping it changes the answer without the
    // provider noticing. The explicit refresh is what tells listeners, with exactly one signal.
    holder.bindManagedAi([&] { return std::optional<bool>(signedIn); });
    EXPECT_FALSE(holder.aiAvailable());
    signedIn = true;
    const int before = changes;
    holder.refreshAiAvailability();
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(holder.aiAvailable());
}

TEST_F(SettingsProviderTest, ModuleSwitchesKeepOneKeyAndAnEmptySetRemovesTheStoreKey)
{
    holder.setModuleEnabled(FeatureModule::cinema, false);
    // Repeating the call must not add the key a second time, hence the one-element list below.
    holder.setModuleEnabled(FeatureModule::cinema, false);
    EXPECT_EQ(holder.hiddenModules(), QStringList{QStringLiteral("feat_cinema")});
    EXPECT_EQ(store.values().value(QStringLiteral("hiddenModules")), QStringLiteral("feat_cinema"));
    EXPECT_FALSE(holder.isModuleEnabled(FeatureModule::cinema));
    EXPECT_TRUE(holder.isModuleEnabled(FeatureModule::marketing));
    holder.setModuleEnabled(FeatureModule::cinema, true);
    holder.setModuleEnabled(FeatureModule::cinema, true);
    EXPECT_TRUE(holder.hiddenModules().isEmpty());
    // With nothing hidden the entry is removed from the store instead of being kept as an empty
    // string.
    EXPECT_FALSE(store.values().contains(QStringLiteral("hiddenModules")));
}

TEST_F(SettingsProviderTest, SettersNotifyBeforeTheyWriteAndNormaliseChoices)
{
    // The unsupported value becomes "order" before it is stored, so member and store agree. The
    // "png" below passes through unchanged.
    holder.setPrintGuideMode(QStringLiteral("PDF"));
    EXPECT_EQ(holder.printGuideMode(), QStringLiteral("order"));
    EXPECT_EQ(store.values().value(QStringLiteral("print_guide_mode")), QStringLiteral("order"));
    holder.setPrintImageFormat(QStringLiteral("png"));
    EXPECT_EQ(store.values().value(QStringLiteral("print_image_format")), QStringLiteral("png"));

    store.setFailing(true);
    const int before = changes;
    EXPECT_THROW(holder.setPumTips(false), SecureStoreException);
    EXPECT_FALSE(holder.pumTips());  // the member changed and listeners heard of it
    EXPECT_EQ(changes, before + 1);
}

TEST_F(SettingsProviderTest, MarkSignedInActsOnlyOnce)
{
    holder.markSignedIn();
    EXPECT_TRUE(holder.signedInBefore());
    EXPECT_EQ(store.values().value(QStringLiteral("signed_in_before")), QStringLiteral("true"));
    const int before = changes;
    store.setFailing(true);  // a second call must not touch the store at all
    EXPECT_NO_THROW(holder.markSignedIn());
    EXPECT_EQ(changes, before);
}

TEST_F(SettingsProviderTest, InitLoadsOnceAndTheImprintIsKeptAsGiven)
{
    // Both values are put straight into the store, bypassing the setters, so the single signal
    // after init() comes from loading them together.
    store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
    store.write(QStringLiteral("image_quality"), QStringLiteral("high"));
    holder.init();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(holder.pumTips());
    EXPECT_EQ(holder.imageQuality(), QStringLiteral("high"));

    ImprintInfo imprint;
    imprint.publisherName = QStringLiteral("Eigenverlag");
    holder.setImprint(imprint);
    EXPECT_TRUE(holder.imprint().authorName.isEmpty());
    // Saving left the empty author alone; loading again is what fills it from the environment
    // default, while the stored publisher survives.
    holder.init();
    EXPECT_EQ(holder.imprint().authorName, QStringLiteral("Standard-Autorin"));
    EXPECT_EQ(holder.imprint().publisherName, QStringLiteral("Eigenverlag"));

    store.setFailing(true);
    const int before = changes;
    // Unlike the setter above, a load that throws sends no signal, so the count stays put.
    EXPECT_THROW(holder.init(), SecureStoreException);
    EXPECT_EQ(changes, before);
}

} // namespace
