/*
 * Pins down the fixed tables and small text rules in AppConstants: the token estimate, the voice
 * lookup, and the file names derived from art style names. The tests call the functions directly
 * and share no state. Several expectations depend on the order and number of table entries, so
 * adding, removing or moving a voice or style means updating them here too.
 */
#include "utils/constants.h"

#include <gtest/gtest.h>

namespace {

TEST(AppConstantsTest, EstimateTokensRoundsTheTrimmedLengthUp)
{
    struct Case {
        QString text;
        int tokens;
    };
    // The results fit one token per four characters, rounded up: 5 characters give 2 and 9 give 3.
    // "  abcde  " is 9 characters long with its spaces, so the answer 2 shows that trimming comes
    // first. Blank and null text give 0.
    for (const auto& c : {Case{QStringLiteral("  abcde  "), 2}, Case{QStringLiteral("abcd"), 1},
                          Case{QStringLiteral("   "), 0}, Case{QString(), 0}, Case{QStringLiteral("abcdefghi"), 3}})
        EXPECT_EQ(AppConstants::estimateTokens(c.text), c.tokens) << c.text.toStdString();
}

TEST(AppConstantsTest, VoiceLookupFallsBackToFableAndGroupsByGender)
{
    // An option's id and its voice are separate: the entry "rhyme" speaks with the voice "fable"
    // at its own speed.
    const auto& rhyme = AppConstants::ttsVoiceOption(QStringLiteral("rhyme"));
    EXPECT_EQ(rhyme.voice, QStringLiteral("fable"));
    EXPECT_DOUBLE_EQ(rhyme.speed, 1.22);
    // An unknown or null id yields the "fable" entry instead of an error, so callers get a usable
    // option back.
    EXPECT_EQ(AppConstants::ttsVoiceOption(QStringLiteral("unbekannt")).id, QStringLiteral("fable"));
    EXPECT_EQ(AppConstants::ttsVoiceOption(QString()).id, QStringLiteral("fable"));

    const auto female = AppConstants::ttsVoicesOf(QStringLiteral("female"));
    // The size is asserted before first() and last(), which must not be called on an empty list.
    // The checks also fix the order within the group.
    ASSERT_EQ(female.size(), 6);
    EXPECT_EQ(female.first().id, QStringLiteral("nova"));
    EXPECT_EQ(female.last().id, QStringLiteral("narrator_deep"));
    const auto neutral = AppConstants::ttsVoicesOf(QStringLiteral("neutral"));
    ASSERT_EQ(neutral.size(), 2);
    EXPECT_EQ(neutral[0].id, QStringLiteral("alloy"));
    EXPECT_EQ(neutral[1].id, QStringLiteral("rhyme"));
    // The group name is case-sensitive, and an unknown one gives an empty list, without the
    // fallback used for single voices.
    EXPECT_TRUE(AppConstants::ttsVoicesOf(QStringLiteral("Female")).isEmpty());
}

TEST(AppConstantsTest, SampleFileNameTransliteratesAndJoinsWithUnderscores)
{
    struct Case {
        QString name;
        QString file;
    };
    // Umlauts and ß become two letters, "&" becomes "und", and a run of other characters shrinks
    // to one underscore. In "Träumerisch (Airbrush)" the space and the opening bracket together
    // give one underscore, and the closing bracket leaves none before ".png".
    for (const auto& c : {
             Case{QStringLiteral("Tusche & Aquarell"), QStringLiteral("tusche_und_aquarell.png")},
             Case{QStringLiteral("Märchenhaft-detailliert"), QStringLiteral("maerchenhaft_detailliert.png")},
             Case{QStringLiteral("Retro 50er/60er"), QStringLiteral("retro_50er_60er.png")},
             Case{QStringLiteral("Moderne Vektor-Illustration (körnig)"),
                  QStringLiteral("moderne_vektor_illustration_koernig.png")},
             Case{QStringLiteral("Träumerisch (Airbrush)"), QStringLiteral("traeumerisch_airbrush.png")},
             Case{QStringLiteral("Große Straße"), QStringLiteral("grosse_strasse.png")},
         }) {
        const BookArtStyle style{c.name, QString()};
        EXPECT_EQ(style.sampleFileName(), c.file) << c.name.toStdString();
    }
    // This count must agree with the list of names in the next test; a new style changes both.
    EXPECT_EQ(AppConstants::bookArtStyles().size(), 22);
    EXPECT_EQ(AppConstants::bookArtStyles().first().sampleAsset(), QStringLiteral("assets/style_samples/aquarell.png"));
}

TEST(AppConstantsTest, EveryPresetHasItsSampleFile)
{
    // The names stand in the order of the style table, since entries are compared by position.
    // Only names are compared; no file is opened.
    const char* const expected[] = {"aquarell.png", "buntstift.png", "gouache.png", "tusche_und_aquarell.png", "pastellkreide.png", "digitale_cartoon_illustration.png", "flache_vektorgrafik.png", "moderne_vektor_illustration_koernig.png", "nordisches_bilderbuch_skandinavisch.png", "papiercollage.png", "knetfiguren_stop_motion.png", "weicher_3d_render.png", "scherenschnitt.png", "linol_holzschnitt.png", "retro_50er_60er.png", "kawaii_niedlich.png", "maerchenhaft_detailliert.png", "comic_graphic_novel.png", "naive_kinderzeichnung.png", "wachsmalkreide.png", "traeumerisch_airbrush.png", "botanisch_aquarell_und_tinte.png"};
    const auto& styles = AppConstants::bookArtStyles();
    // The loop below indexes the array by the number of styles, so a longer style list would read
    // past its end if this did not stop the test.
    ASSERT_EQ(styles.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < styles.size(); ++i)
        EXPECT_EQ(styles[i].sampleFileName(), QLatin1String(expected[i])) << styles[i].name.toStdString();
}

} // namespace
