#include "utils/loadable_module.h"

#include "services/pod/phone_number_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadableModuleTest, FindsTheBuiltModuleAndNamesWhatIsMissing)
{
    // The test program lives elsewhere in the build tree than the modules:
    // this is the build-tree fallback.
    QString failure;
    const auto entry = reinterpret_cast<PhoneNumberRulesEntry>(
        loadablemodule::entry(QString::fromLatin1(kPhoneNumberModule), kPhoneNumberRulesEntry, &failure));
    ASSERT_NE(entry, nullptr) << failure.toStdString();
    const PhoneCheck check = entry()->check(QStringLiteral("DE"), QStringLiteral("030 1234567"));
    EXPECT_TRUE(check.valid);

    struct Case {
        const char* module;
        const char* entry;
        const char* failure;
    };
    for (const Case c : {Case{"bilvaro_no_such_module", "anything", "Modul bilvaro_no_such_module nicht gefunden"},
                         Case{kPhoneNumberModule, "noSuchEntry", "Modul bilvaro_phone_numbers ohne noSuchEntry"},
                         // A name is a file name beside the program, never a path.
                         Case{"../bilvaro_phone_numbers", kPhoneNumberRulesEntry,
                              "Modul ../bilvaro_phone_numbers nicht gefunden"}}) {
        QString why;
        EXPECT_EQ(loadablemodule::entry(QString::fromLatin1(c.module), c.entry, &why), nullptr) << c.module;
        EXPECT_EQ(why, QString::fromUtf8(c.failure)) << c.module;
    }
}

} // namespace
