/*
 * Checks that SessionFallbackStore writes ordinary settings to a JSON file while secrets live just
 * as long as the store object. The first store is destroyed before the file is inspected and
 * reopened, so later reads can come from disk alone. A separate test pins down which key names
 * count as secret.
 */
#include "services/settings/secure_store.h"

#include "support/temp_dir.h"

#include <QFile>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

TEST(SessionFallbackStoreTest, OrdinaryValuesPersistOwnerOnlyAndSecretsStayInTheSession)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("settings-store.json"));
    {
        SessionFallbackStore store(path);
        store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
        store.write(QStringLiteral("openai_api_key"), QStringLiteral("sk-geheim"));
        store.write(QStringLiteral("languagetool_api_key"), QStringLiteral("lt-geheim"));
        // A mixed value: the key itself is ordinary, but two fields inside its JSON are secret.
        // The session returns it whole.
        store.write(QStringLiteral("pod_config"),
                    QStringLiteral(R"({"kind":"lulu","lulu_client_key":"ck","lulu_client_secret":"cs","contact_email":"a@b"})"));
        EXPECT_EQ(store.read(QStringLiteral("openai_api_key")), QStringLiteral("sk-geheim"));
        EXPECT_EQ(store.read(QStringLiteral("pod_config"))->contains(QStringLiteral("\"cs\"")), true);
        EXPECT_FALSE(store.persistsSecrets());
    }
    const QByteArray onDisk = readFileBytes(path);
    EXPECT_FALSE(onDisk.contains("geheim"));
    EXPECT_FALSE(onDisk.contains("\"cs\""));
    EXPECT_FALSE(onDisk.contains("\"ck\""));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SessionFallbackStore reopened(path);
    EXPECT_EQ(reopened.read(QStringLiteral("pum_tips")), QStringLiteral("false"));
    EXPECT_FALSE(reopened.read(QStringLiteral("openai_api_key")));
    // Secret fields are blanked, not removed, so the object keeps its shape and the contact field
    // survives.
    EXPECT_EQ(reopened.read(QStringLiteral("pod_config")),
              QStringLiteral(R"({"kind":"lulu","lulu_client_key":"","lulu_client_secret":"","contact_email":"a@b"})"));
    reopened.remove(QStringLiteral("pum_tips"));
    // Another store on the same path proves that the removal reached the file.
    EXPECT_FALSE(SessionFallbackStore(path).read(QStringLiteral("pum_tips")));
}

TEST(SessionFallbackStoreTest, SecretKeysAreRecognisedByName)
{
    for (const char* key : {"openai_api_key", "languagetool_api_key", "sync_token", "lulu_password", "client_secret"})
        EXPECT_TRUE(isSecretSettingKey(QString::fromLatin1(key))) << key;
    // "supabase_anon_key" ends in "_key" yet is ordinary, so a bare suffix test would be too
    // broad.
    for (const char* key : {"languagetool_username", "supabase_anon_key", "pod_orders", "hiddenModules"})
        EXPECT_FALSE(isSecretSettingKey(QString::fromLatin1(key))) << key;
}

} // namespace
