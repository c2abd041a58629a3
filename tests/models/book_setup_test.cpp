/*
 * Pins the book setup enums and the numbers derived from them: stored indexes, format presets,
 * page sizes, image request sizes, labels and build progress. Unknown names, indexes and ratios
 * are expected to land on a fixed fallback, not to fail. Labels use a decimal comma and drop a
 * zero decimal, and the tests compare them literally.
 */
#include "models/book_setup.h"
#include "models/drafts.h"

#include <gtest/gtest.h>

TEST(BookSetupEnums, TextFormNamesTheEnum)
{
    EXPECT_EQ(enumText(PdfFormat::a4), "PdfFormat.a4");
    // Names match by exact case, so "A4" is unknown and falls back to square.
    EXPECT_EQ(enumFromName<PdfFormat>(QStringLiteral("A4")), PdfFormat::square);
    EXPECT_EQ(enumFromName<PdfFormat>(QStringLiteral("a4")), PdfFormat::a4);
}

TEST(BookSetupEnums, StoredBookFormatOutsideRangeIsFrei)
{
    // The index of frei is 4, which is also what a missing format is stored as, so fallback and
    // stored value agree.
    const std::vector<std::pair<std::optional<qint64>, BookFormat>> cases = {
        {0, BookFormat::pappbuch}, {4, BookFormat::frei}, {1, BookFormat::bilderbuch},
        {7, BookFormat::frei},     {-1, BookFormat::frei}, {std::nullopt, BookFormat::frei},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(bookFormatFromIndex(stored), expected);
    EXPECT_EQ(bookFormatIndex(std::nullopt), 4);
    EXPECT_EQ(bookFormatIndex(BookFormat::erstlesebuch), 2);
}

TEST(BookSetupEnums, PresetsFillOnlyGivenFields)
{
    // All four fields differ from the bilderbuch presets, so a field that is not overwritten shows
    // up.
    const BookFormatPresetFields before{.maxPages = 40, .minWords = 10, .maxWords = 99,
                                        .imageAspect = ImageAspect::cinematic};
    EXPECT_EQ(applyPresets(BookFormat::frei, before), before);
    EXPECT_FALSE(hasPresets(BookFormat::frei));
    const BookFormatPresetFields bilder = applyPresets(BookFormat::bilderbuch, before);
    EXPECT_EQ(bilder, (BookFormatPresetFields{32, 200, 1200, ImageAspect::landscape}));
    // A preset of 0 words is a preset, not "none".
    EXPECT_EQ(applyPresets(BookFormat::pappbuch, before).minWords, 0);
}

TEST(PdfFormatSizes, CustomSizesAndCentimetreLabels)
{
    // Each custom edge that is not given defaults to 200 on its own, and fixed formats ignore
    // custom edges altogether.
    EXPECT_EQ(sizeMm(PdfFormat::custom), (PageSizeMm{200, 200}));
    EXPECT_EQ(sizeMm(PdfFormat::custom, 150), (PageSizeMm{150, 200}));
    EXPECT_EQ(sizeMm(PdfFormat::a4, 150, 150), (PageSizeMm{210, 297}));

    const std::vector<std::pair<PdfFormat, QString>> labels = {
        {PdfFormat::a4, "21 × 29,7 cm"},
        {PdfFormat::epubliSquare, "20,5 × 20,5 cm"},
        {PdfFormat::square, "20 × 20 cm"},
        {PdfFormat::childrensBook, "14,8 × 15,6 cm"},
        {PdfFormat::luluSquare85, "21,6 × 21,6 cm"},
    };
    for (const auto& [format, expected] : labels)
        EXPECT_EQ(sizeLabelCm(format), expected) << enumName(format).toStdString();
    // A custom page gets an empty label even when both edges are known.
    EXPECT_EQ(sizeLabelCm(PdfFormat::custom, 150, 120), QString());
    EXPECT_TRUE(isLuluReady(PdfFormat::a5));
    EXPECT_FALSE(isLuluReady(PdfFormat::a5Landscape));
}

TEST(ImageSizes, RequestSizesKeepTheRatio)
{
    struct Case {
        int w, h, longEdge;
        const char* expected;
    };
    // The long edge is taken as given and the short one is rounded to the nearest multiple of 16,
    // but not below 256. 21:9 at 1536 gives 658.3 and so 656; 3:2 at 1024 gives 682.7 and so 688;
    // 1:10 would give 153.6 and is raised to 256. A side of zero or less yields 1024x1024.
    const Case cases[] = {
        {2, 3, 1536, "1024x1536"}, {21, 9, 1536, "1536x656"}, {1, 10, 1536, "256x1536"},
        {0, 5, 1536, "1024x1024"}, {5, -1, 1536, "1024x1024"}, {3, 2, 1024, "1024x688"},
        {1, 1, 1536, "1536x1536"}, {10, 1, 1536, "1536x256"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(apiSizeString(c.w, c.h, c.longEdge), c.expected) << c.w << ":" << c.h;

    EXPECT_EQ(imageSizeString(ImageAspect::cinematic, ImageResolution::standard), "1536x656");
    // Draft requests the same pixel size as standard; only high is larger.
    EXPECT_EQ(imageSizeString(ImageAspect::cinematic, ImageResolution::draft), "1536x656");
    EXPECT_EQ(imageSizeString(ImageAspect::cinematic, ImageResolution::high), "3840x1648");
}

TEST(BookSetupLabels, ShortLabelsAndMillimetres)
{
    EXPECT_EQ(shortLabel(ImageResolution::high), "Druckqualität");
    EXPECT_EQ(label(ImageResolution::standard), "Standard (1K · mittlere Qualität)");
    EXPECT_EQ(boldAsset(BookFont::andika), regularAsset(BookFont::andika));
    EXPECT_EQ(formatMm(3.0), "3");
    EXPECT_EQ(formatMm(12.5), "12,5");
    EXPECT_EQ(formatMm(3.46), "3,5");
}

TEST(PdfBuildProgress, FractionIsClampedAndAbsentWithoutTotal)
{
    // A total of 0 gives no fraction, so nothing is divided by zero; 5 of 4 and -2 of 4 are held
    // to 1.0 and 0.0.
    EXPECT_EQ((PdfBuildProgress{PdfBuildPhase::pages, 3, 0}).fraction(), std::nullopt);
    EXPECT_EQ((PdfBuildProgress{PdfBuildPhase::pages, 3, 4}).fraction(), 0.75);
    EXPECT_EQ((PdfBuildProgress{PdfBuildPhase::pages, 5, 4}).fraction(), 1.0);
    EXPECT_EQ((PdfBuildProgress{PdfBuildPhase::pages, -2, 4}).fraction(), 0.0);
}
