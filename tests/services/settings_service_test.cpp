/*
 * Tests how SettingsService turns stored texts into typed settings and back, using an in-memory
 * database and secure store. Tables of cases fix the reading rules, while write tests look at the
 * raw store behind the service. Cloud settings are merged with deployment defaults from the
 * environment. The last tests swap in a store that records keys and can report some as not yet
 * answered, which guards the list of keys loaded at start and protects stored lists from being
 * overwritten too early.
 */
#include "services/settings/settings_service.h"
#include "models/ai_records.h"
#include "models/imprint_info.h"

#include "utils/constants_deployment.h"
#include "data/app_database.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

class SettingsServiceTest : public ::testing::Test {
protected:
    // Declaration order matters: settings is constructed from db and store, so both must come
    // before it and are destroyed after it.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};

    // Looks past the service into the raw map, so a deleted key (nullopt) can be told from one
    // holding an empty text.
    std::optional<QString> stored(const char* key) const
    {
        const auto it = store.values().constFind(QString::fromLatin1(key));
        return it == store.values().constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
};

// These overloads bring results to one comparable text. The quotes keep outer blanks visible, and
// an absent value prints as none without quotes, so it differs from a stored "none".
QString text(const std::optional<QString>& v) { return v ? QStringLiteral("'%1'").arg(*v) : QStringLiteral("none"); }
QString text(bool v) { return v ? QStringLiteral("on") : QStringLiteral("off"); }
QString text(const QStringList& v) { return QLatin1Char('[') + v.join(QLatin1Char('|')) + QLatin1Char(']'); }

TEST_F(SettingsServiceTest, ReadingRulesOfTheStoredTexts)
{
    // One row: store value under key, call read on a fresh service and compare its text with
    // expected.
    struct Case {
        const char* key;
        std::optional<QString> value;  // none: key absent
        std::function<QString(SettingsService&)> read;
        QString expected;
    };
    const auto pumTips = [](SettingsService& s) { return text(s.flags().getPumTips()); };
    const auto quick = [](SettingsService& s) { return text(s.flags().getQuickGenerate()); };
    const auto apiKey = [](SettingsService& s) { return text(s.getApiKey()); };
    const auto root = [](SettingsService& s) { return text(s.getImagesRootPath()); };
    const auto modules = [](SettingsService& s) { return text(s.getHiddenModules()); };
    const auto quality = [](SettingsService& s) { return s.getImageQuality(); };
    const auto format = [](SettingsService& s) { return s.getPrintImageFormat(); };
    const auto guide = [](SettingsService& s) { return s.getPrintGuideMode(); };
    const auto font = [](SettingsService& s) { return s.getUiFont(); };
    const auto mode = [](SettingsService& s) { return text(s.getThemeMode()); };
    const auto signedIn = [](SettingsService& s) { return text(s.flags().getSignedInBefore()); };

    // Comparisons are case-sensitive throughout: "TRUE" does not switch quick_generate on, and
    // "HIGH" is not a known quality, so it reads as "low". For the module list, ",feat_cinema , ,
    // feat_write," splits into five parts, of which three are blank and two remain after trimming.
    const std::vector<Case> cases = {
        // A default-on flag is off only for exactly "false"; a default-off flag on only for exactly "true".
        {"pum_tips", std::nullopt, pumTips, "on"},
        {"pum_tips", QStringLiteral("TRUE"), pumTips, "on"},
        {"pum_tips", QStringLiteral("False"), pumTips, "on"},
        {"pum_tips", QStringLiteral("false"), pumTips, "off"},
        {"quick_generate", std::nullopt, quick, "off"},
        {"quick_generate", QStringLiteral("TRUE"), quick, "off"},
        {"quick_generate", QStringLiteral("true"), quick, "on"},
        {"signed_in_before", QStringLiteral("yes"), signedIn, "off"},
        // Own key: trimmed, blank means none.
        {"openai_api_key", QStringLiteral("   "), apiKey, "none"},
        {"openai_api_key", QStringLiteral(" sk-1 "), apiKey, "'sk-1'"},
        // Images root: blank is none, anything else unchanged.
        {"images_root_path", QStringLiteral("  "), root, "none"},
        {"images_root_path", QStringLiteral(" /x/y "), root, "' /x/y '"},
        // Hidden modules: split at commas, trimmed, empty parts dropped.
        {"hiddenModules", QStringLiteral(",feat_cinema , ,  feat_write,"), modules, "[feat_cinema|feat_write]"},
        {"hiddenModules", QStringLiteral("  "), modules, "[]"},
        // Choices fall back to their default.
        {"image_quality", QStringLiteral("medium"), quality, "medium"},
        {"image_quality", QStringLiteral("HIGH"), quality, "low"},
        {"image_quality", std::nullopt, quality, "low"},
        {"print_image_format", QStringLiteral("PNG"), format, "jpeg"},
        {"print_image_format", QStringLiteral("png"), format, "png"},
        {"print_guide_mode", QStringLiteral("pdf"), guide, "pdf"},
        {"print_guide_mode", QStringLiteral("PDF"), guide, "order"},
        {"ui_font", std::nullopt, font, "nunito"},
        {"ui_font", QStringLiteral("andika"), font, "andika"},
        {"theme_mode", std::nullopt, mode, "none"},
    };
    for (const auto& c : cases) {
        // A new store per row keeps a value written by one case from leaking into the next; an
        // absent value is simply not written.
        InMemorySecureStore caseStore;
        if (c.value)
            caseStore.write(QString::fromLatin1(c.key), *c.value);
        SettingsService s(*db, caseStore);
        EXPECT_EQ(c.read(s), c.expected) << c.key << " = " << text(c.value).toStdString();
    }
}

TEST_F(SettingsServiceTest, WritesNormaliseAndEmptyValuesDeleteTheirKey)
{
    // Trimming happens on writing too: the raw store holds "sk-2" without blanks. A blank key
    // deletes the entry, which is why hasApiKey() turns false afterwards.
    settings.setApiKey(QStringLiteral("  sk-2  "));
    EXPECT_EQ(stored("openai_api_key"), QStringLiteral("sk-2"));
    settings.setApiKey(QStringLiteral("   "));
    EXPECT_FALSE(stored("openai_api_key"));
    EXPECT_FALSE(settings.hasApiKey());

    settings.setHiddenModules({QStringLiteral("feat_cinema"), QStringLiteral("feat_write")});
    EXPECT_EQ(stored("hiddenModules"), QStringLiteral("feat_cinema,feat_write"));
    // An empty list removes the key instead of storing an empty text.
    settings.setHiddenModules({});
    EXPECT_FALSE(stored("hiddenModules"));

    settings.setPrintImageFormat(QStringLiteral("PNG"));
    // An unknown choice is replaced before it is stored: "PNG" in capitals is not accepted, so the
    // default "jpeg" is written.
    EXPECT_EQ(stored("print_image_format"), QStringLiteral("jpeg"));
    settings.setPrintGuideMode(QStringLiteral("pdf"));
    EXPECT_EQ(stored("print_guide_mode"), QStringLiteral("pdf"));

    settings.flags().setPumTips(false);
    settings.flags().setQuickGenerate(true);
    // Takes no argument: the call can record a sign-in but not take it back.
    settings.flags().setSignedInBefore();
    EXPECT_EQ(stored("pum_tips"), QStringLiteral("false"));
    EXPECT_EQ(stored("quick_generate"), QStringLiteral("true"));
    EXPECT_EQ(stored("signed_in_before"), QStringLiteral("true"));
}

TEST_F(SettingsServiceTest, CloudConfigFallsBackPerKeyToTheDeploymentDefaults)
{
    // The defaults come from process-wide environment variables, so they are set before any
    // service is asked and unset at the end; otherwise later tests in this process would see them.
    // EXPECT_EQ lets the loop continue after a mismatch, so the cleanup is still reached.
    qputenv("BILVARO_SUPABASE_URL", "https://built.in.example/");
    qputenv("BILVARO_SUPABASE_ANON_KEY", "built-in-key");
    struct Case {
        std::optional<QString> url;
        std::optional<QString> key;
        CloudConfig expected;
    };
    // URL and key fall back separately, so a result may mix both sources: a blank URL with "
    // own-key " gives the built-in URL and the trimmed own key. The trailing slash of the built-in
    // URL is kept at this stage; dropping it is left to baseUrl().
    const std::vector<Case> cases = {
        {QStringLiteral("  "), QStringLiteral(" own-key "), {QStringLiteral("https://built.in.example/"), QStringLiteral("own-key")}},
        {QStringLiteral(" https://own.example "), std::nullopt, {QStringLiteral("https://own.example"), QStringLiteral("built-in-key")}},
        {std::nullopt, std::nullopt, {QStringLiteral("https://built.in.example/"), QStringLiteral("built-in-key")}},
    };
    for (const auto& c : cases) {
        InMemorySecureStore caseStore;
        if (c.url)
            caseStore.write(QStringLiteral("supabase_url"), *c.url);
        if (c.key)
            caseStore.write(QStringLiteral("supabase_anon_key"), *c.key);
        EXPECT_EQ(SettingsService(*db, caseStore).getCloudConfig(), c.expected) << text(c.url).toStdString();
    }
    qunsetenv("BILVARO_SUPABASE_URL");
    qunsetenv("BILVARO_SUPABASE_ANON_KEY");
}

TEST(CloudConfigTest, BaseUrlDropsTrailingSlashesAndOneApiSuffix)
{
    struct Case {
        QString url;
        QString key;
        QString base;
        bool complete;
    };
    for (const auto& c : {
             Case{QStringLiteral(" https://x.example/// "), QStringLiteral("k"), QStringLiteral("https://x.example"), true},
             Case{QStringLiteral("https://x.example/rest/v1/"), QStringLiteral("k"), QStringLiteral("https://x.example"), true},
             Case{QStringLiteral("https://x.example/auth/v1"), QStringLiteral(" "), QStringLiteral("https://x.example"), false},
             Case{QStringLiteral("https://x.example/storage/v1"), QStringLiteral("k"), QStringLiteral("https://x.example"), true},
             Case{QString(), QStringLiteral("k"), QString(), false},
         }) {
        const CloudConfig config{c.url, c.key};
        EXPECT_EQ(config.baseUrl(), c.base) << c.url.toStdString();
        EXPECT_EQ(config.isComplete(), c.complete) << c.url.toStdString();
    }
}

TEST_F(SettingsServiceTest, StoreFailuresReachTheCaller)
{
    // A failing store must not look like an absent key: getPumTips() would otherwise report its
    // default "on" and hide the failure.
    store.setFailing(true);
    EXPECT_THROW(settings.flags().getPumTips(), SecureStoreException);
    EXPECT_THROW(settings.setApiKey(QStringLiteral("k")), SecureStoreException);
}

/// Notes every key the service touches; keys in `unknown` have not answered yet.
class KeyRecordingStore final : public SecureStore {
public:
    // Filled by read, write and remove, but not by isKnown(), so merely asking whether a key has
    // answered does not count as touching it.
    QSet<QString> touched;
    QSet<QString> unknown;
    // Holds the actual values. Tests seed and inspect it directly, which leaves touched unchanged.
    InMemorySecureStore inner;
    std::optional<QString> read(const QString& key) override
    {
        touched.insert(key);
        return inner.read(key);
    }
    void write(const QString& key, const QString& value) override
    {
        touched.insert(key);
        inner.write(key, value);
    }
    void remove(const QString& key) override
    {
        touched.insert(key);
        inner.remove(key);
    }
    bool isPlatformStorage() const override { return false; }
    bool persistsSecrets() const override { return false; }
    // Depends on unknown alone; read() does not check it and would still answer from inner for a
    // key listed there.
    bool isKnown(const QString& key) const override { return !unknown.contains(key); }
};

TEST_F(SettingsServiceTest, EveryKeyTheServiceTouchesIsLoadedAtStart)
{
    KeyRecordingStore recording;
    // Seeded through inner so that the key is not recorded by the setup. The value gives
    // getImprintRaw() below something to move, which makes that path touch its keys.
    recording.inner.write(QStringLiteral("imprint_info"), QStringLiteral(R"({"authorName":"Ada"})"));
    SettingsService s(*db, recording);
    s.getApiKey();
    s.setApiKey(QStringLiteral("k"));
    s.getImagesRootPath();
    s.getCloudConfig();
    s.getPaletteId();
    s.getThemeMode();
    s.getUiFont();
    s.getHiddenModules();
    s.getImageQuality();
    s.getPrintImageFormat();
    s.getPrintGuideMode();
    // The getters are listed by hand through member pointers; a new flag has to be added here, or
    // its key is missing from touched and the size comparison below fails once storeKeys() names
    // it.
    for (auto get : {&SettingsFlags::getQuickGenerate, &SettingsFlags::getPlayfulEffects,
                     &SettingsFlags::getPumTips, &SettingsFlags::getShowGreeting,
                     &SettingsFlags::getBatterySaver, &SettingsFlags::getUseVoiceRecordings,
                     &SettingsFlags::getCharacterVoices, &SettingsFlags::getEnhanceRecordings,
                     &SettingsFlags::getUseFindGame, &SettingsFlags::getUseLektorat,
                     &SettingsFlags::getUseLanguageTool, &SettingsFlags::getUseRemoteControl,
                     &SettingsFlags::getUseColoringPage, &SettingsFlags::getAutoAnatomyCheck,
                     &SettingsFlags::getUseAnnotateImage, &SettingsFlags::getSyncLockCheck,
                     &SettingsFlags::getRoleChooserAtStart, &SettingsFlags::getSignedInBefore,
                     &SettingsFlags::getExportAiConsent})
        (s.flags().*get)();
    s.getLanguageToolConfig();
    s.getPodConfig();
    s.getPodOrders();
    s.getPodOrderForm();
    s.getPodAddresses();
    s.getImprintRaw();  // moves the legacy value
    const QSet<QString> loaded(SettingsService::storeKeys().cbegin(), SettingsService::storeKeys().cend());
    // The loop shows that touched is a subset of the loaded keys. With equal sizes the two sets
    // must then be identical, so a listed key that no call here uses fails the test as well.
    for (const QString& key : recording.touched)
        EXPECT_TRUE(loaded.contains(key)) << key.toStdString();
    EXPECT_EQ(recording.touched.size(), loaded.size());
}

TEST_F(SettingsServiceTest, StoredListsAreNotRewrittenBeforeTheStoreHasAnswered)
{
    KeyRecordingStore recording;
    // Both lists are marked as still unanswered. Adding to a list means reading it, changing it
    // and writing it back; doing that now would replace the stored entries with just the new one.
    recording.unknown = {QStringLiteral("pod_orders"), QStringLiteral("pod_address_book")};
    SettingsService s(*db, recording);
    PodOrderRecord record;
    record.id = QStringLiteral("o-1");
    EXPECT_THROW(s.addPodOrder(record), SecureStoreException);
    EXPECT_THROW(s.mergePodOrders({record}), SecureStoreException);
    const QMap<QString, QString> address{{QStringLiteral("name"), QStringLiteral("Ada")},
                                         {QStringLiteral("street1"), QStringLiteral("Weg 1")}};
    EXPECT_THROW(s.rememberPodAddress(address), SecureStoreException);
    // The refusal has to come before any write, so the inner store must still be empty after three
    // failed calls.
    EXPECT_TRUE(recording.inner.values().isEmpty());
    // Plain reads give the defaults meanwhile.
    EXPECT_TRUE(s.getPodOrders().isEmpty());

    // Once the keys are known the same call goes through. The count of 1 also shows that the
    // refused attempts left no record behind.
    recording.unknown.clear();
    s.addPodOrder(record);
    EXPECT_EQ(s.getPodOrders().size(), 1);
}

} // namespace
