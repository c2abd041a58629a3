/*
 * Checks that enum values and their stored names map onto each other. Each table row hides its
 * enum type behind a text-to-text function, so one loop can test every listed enum for unique
 * names, round trips and the fallback for bad text. A second test covers lookup by index and the
 * qualified text form, which the table leaves out.
 */
#include "models/ai_records.h"
#include "models/book_setup.h"
#include "models/book_status.h"
#include "models/cinema_settings.h"
#include "models/drafts.h"
#include "models/feedback_records.h"
#include "models/marketing_kit.h"
#include "models/print_render.h"
#include "models/prompt_choices.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

struct ParseRow {
    const char* enumType;
    std::function<QString(const std::optional<QString>&)> parse; // name of the parsed value
    QStringList names;
    const char* fallback;
};

// Names come from the enum's own value list, so a new value is covered without an edit here. The
// lambda captures nothing because E is fixed at compile time, which lets rows of different enums
// share one type. The fallback is written by hand, so a changed default fails the test.
template <class E>
ParseRow parseRow(const char* fallback)
{
    QStringList names;
    for (E v : enumValues<E>())
        names << enumName(v);
    return {EnumTraits<E>::typeName.data(),
            [](const std::optional<QString>& t) { return enumName(enumFromName<E>(t)); }, names, fallback};
}

std::vector<ParseRow> allNamedEnums()
{
    return {
        parseRow<PdfFormat>("square"),
        parseRow<BookLanguage>("de"),
        parseRow<ImageResolution>("standard"),
        parseRow<ImageAspect>("square"),
        parseRow<ColorMode>("color"),
        parseRow<BookFont>("nunito"),
        parseRow<BookFormat>("frei"),
        parseRow<SceneLayout>("imageTopTextBottom"),
        parseRow<ScenePageMode>("combined"),
        parseRow<ScenePageType>("normal"),
        parseRow<SceneTextAlign>("left"),
        parseRow<CoverTitlePosition>("top"),
        parseRow<BackCoverLayout>("textTop"),
        parseRow<PdfBuildPhase>("fonts"),
        parseRow<BookStatus>("draft"),
        parseRow<TextStatus>("idee"),
        parseRow<CinemaEndBehavior>("stop"),
        parseRow<IntroEffect>("none"),
        parseRow<SceneParticle>("none"),
        parseRow<SceneSound>("none"),
        parseRow<FeedbackKind>("idea"),
        parseRow<FeedbackStatus>("open"),
        parseRow<ProofCategory>("other"),
        parseRow<AnnotationStatus>("open"),
        parseRow<ConsistencyVerdict>("absent"),
        parseRow<EntityKind>("place"),
        parseRow<Perspective>("normal"),
        parseRow<Mood>("happy"),
        parseRow<FaceExpression>("smiling"),
        parseRow<MarketingTone>("warm"),
        parseRow<PrintRenderStatus>("pending"),
    };
}

} // namespace

TEST(EnumNames, NamesRoundTripAndUnknownTextsFallBack)
{
    for (const ParseRow& row : allNamedEnums()) {
        SCOPED_TRACE(row.enumType);
        // A set drops repeats, so two values that share a name make it smaller than the list.
        EXPECT_EQ(std::set<QString>(row.names.begin(), row.names.end()).size(), size_t(row.names.size()));
        for (const QString& name : row.names)
            EXPECT_EQ(row.parse(name), name);
        const QString first = row.names.first();
        // Names match exactly, without trimming or case folding. The upper-case probe needs a
        // first name with a lower-case letter, or it would be a valid name itself.
        for (const std::optional<QString>& bad :
             {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(" " + first),
              std::optional<QString>(first + " "), std::optional<QString>(first.toUpper()),
              std::optional<QString>("unknown")})
            EXPECT_EQ(row.parse(bad), QString::fromLatin1(row.fallback)) << (bad ? bad->toStdString() : "<absent>");
    }
}

TEST(EnumNames, IndexesOutsideTheListFallBack)
{
    EXPECT_EQ(enumFromIndex<FlourishStyle>(5), FlourishStyle::egg);
    // The last valid index is 5, so 6 is one past the end and gives the built-in fallback; a
    // caller's own fallback replaces it, as with star for -1.
    EXPECT_EQ(enumFromIndex<FlourishStyle>(6), FlourishStyle::classic);
    EXPECT_EQ(enumFromIndex<FlourishStyle>(-1, FlourishStyle::star), FlourishStyle::star);
    EXPECT_EQ(enumTryFromIndex<CinemaMusic>(19), std::nullopt);
    EXPECT_EQ(enumFromName<ImageAspect>("widescreen"), ImageAspect::widescreen);
    EXPECT_EQ(enumText(CinemaEndBehavior::nextBook), "CinemaEndBehavior.nextBook");
}
