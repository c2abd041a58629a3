/*
 * Checks the texts shown for an image, such as aspect ratio, file size and print resolution, first
 * as plain functions and then in the badge widgets. A badge gets its path through setFile and
 * stays empty until the load is done, so the widget tests wait for the expected text. Later
 * changes of page size or compact mode show at once. The decimal separator follows the default
 * QLocale, which the fixture sets to German.
 */
#include "widgets/image_info_badge.h"
#include "widgets/image_cache.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(AspectRatioLabel, ReducesOrFallsBackToTwoDecimals)
{
    struct Case {
        int w, h;
        QChar sep;
        const char* expected;
    };
    // The reduced ratio is used only while its numbers stay small: 1536:1023 divides by 3 to
    // 512:341 and so becomes 1,50:1. The table puts the limit between 64:63, still written out,
    // and 65:64, which turns into 1,02:1. A side of zero or less gives an empty text.
    const Case cases[] = {
        {1536, 1024, ',', "3:2"},    {1024, 1024, ',', "1:1"},    {1792, 1024, ',', "7:4"},
        {1024, 1536, ',', "2:3"},    {1536, 1023, ',', "1,50:1"}, {4961, 3508, ',', "1,41:1"},
        {1536, 1023, '.', "1.50:1"}, {64, 63, ',', "64:63"},      {65, 64, ',', "1,02:1"},
        {0, 100, ',', ""},           {100, -1, ',', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aspectRatioLabel(c.w, c.h, c.sep), QString::fromUtf8(c.expected)) << c.w << "x" << c.h;
}

TEST(ImageBadgeFormatSize, BytesKilobytesMegabytes)
{
    struct Case {
        qint64 bytes;
        QChar sep;
        const char* expected;
    };
    // Kilobytes are rounded to whole numbers, so 1536 bytes (1.5) give 2 KB, and one byte short of
    // a megabyte still reads 1024 KB.
    const Case cases[] = {
        {0, ',', "0 B"},          {1023, ',', "1023 B"},       {1024, ',', "1 KB"},
        {1536, ',', "2 KB"},      {1048575, ',', "1024 KB"},   {1048576, ',', "1,0 MB"},
        {2516582, ',', "2,4 MB"}, {2516582, '.', "2.4 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagebadge::formatSize(c.bytes, c.sep), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(ImageBadgePrintDpi, LowerSideRoundedAndZeroForAMissingSide)
{
    struct Case {
        QSize px;
        double wMm, hMm;
        int expected;
    };
    // Each side gives pixels / millimetres * 25.4 and the lower result counts: 2048 px over 210 mm
    // is 247.7 and 4000 px over 297 mm is 342.1, hence 248.
    const Case cases[] = {
        {{2480, 3508}, 210, 297, 300}, // 299.96 rounds up
        {{2048, 4000}, 210, 297, 248},
        {{2480, 3508}, 0, 297, 0},
        {{2480, 3508}, 210, -5, 0},
        // Portrait picture on a landscape page: the height decides.
        {{2480, 3508}, 297, 210, 212},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagebadge::printDpi(c.px, c.wMm, c.hMm), c.expected) << c.px.width() << " " << c.wMm;
}

class ImageBadgeWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageCache::instance().clear();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Runs before dir is destroyed, so no load is still busy with a file in it. The locale is set
    // back because a test may switch it.
    void TearDown() override
    {
        ImageCache::instance().waitForIdle();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    QString writeImage(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile in
        // a function returning QString.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    TestTempDir dir;
};

bool waitForBadgeText(const ImageBadgeBase& badge, const QString& text)
{
    return pumpUntil([&] {
        ImageCache::instance().waitForIdle();
        return badge.text() == text;
    });
}

TEST_F(ImageBadgeWidgetTest, PrintBadgeIsEmptyUntilKnownThenGreenFrom300)
{
    const QString good = writeImage("good.png", {2480, 100});
    ScenePrintDpiBadge badge;
    // The width decides: 2480 px over 210 mm is 299.96, while 100 px over 8 mm is 317.5. isOk()
    // holds below although the exact value is just under 300.
    badge.setPageSize(210, 8);
    EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
    badge.setFile(good);
    EXPECT_TRUE(badge.text().isEmpty());
    ASSERT_TRUE(waitForBadgeText(badge, "300 dpi"));
    EXPECT_TRUE(badge.isOk());
    EXPECT_GT(badge.sizeHint().width(), 0);

    badge.setCompact(true);
    EXPECT_EQ(badge.text(), "300");

    // Another file first empties the badge.
    const QString weak = writeImage("weak.png", {2048, 100});
    badge.setCompact(false);
    badge.setFile(weak);
    EXPECT_TRUE(badge.text().isEmpty());
    ASSERT_TRUE(waitForBadgeText(badge, "248 dpi"));
    EXPECT_FALSE(badge.isOk());
    badge.setFile(std::nullopt);
    EXPECT_TRUE(badge.text().isEmpty());
}

TEST_F(ImageBadgeWidgetTest, InfoBadgeLineWithAndWithoutPageSizeAndLocale)
{
    const QString path = writeImage("info.png", {1536, 1023});
    // Read from the written file, as the size of a PNG depends on its compression.
    const qint64 bytes = QFileInfo(path).size();
    ImageInfoBadge badge;
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));
    badge.setFile(path);
    const QString expectedDe = QStringLiteral("1536 × 1023 · 1,50:1 · ") + imagebadge::formatSize(bytes, ',');
    ASSERT_TRUE(waitForBadgeText(badge, expectedDe)) << badge.text().toStdString();

    // Both sides come to 300: 1536 px over 130.048 mm exactly, 1023 px over 86.6 mm as 300.05. No
    // wait is needed, since the image size is already known.
    badge.setPageSize(130.048, 86.6);
    EXPECT_EQ(badge.text(), QStringLiteral("1536 × 1023 · 1,50:1 · 300 dpi · ") + imagebadge::formatSize(bytes, ','));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Clears the page size, which removes the dpi part, and also brings the text up to date with
    // the new locale's point.
    badge.setPageSize(std::nullopt, std::nullopt);
    EXPECT_EQ(badge.text(), QStringLiteral("1536 × 1023 · 1.50:1 · ") + imagebadge::formatSize(bytes, '.'));
}

TEST_F(ImageBadgeWidgetTest, AnUndecodableFileShowsOnlyTheFileSizeInTheInfoBadge)
{
    const QString path = dir.filePath("broken.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a decodable image, but its size is still known: 2000 / 1024 is 1.95, shown as 2 KB.
    file.write(QByteArray(2000, 'x'));
    file.close();
    ImageInfoBadge info;
    info.setFile(path);
    ASSERT_TRUE(waitForBadgeText(info, "2 KB"));
    ScenePrintDpiBadge dpi;
    dpi.setPageSize(210, 297);
    dpi.setFile(path);
    ImageResolutionText resolution;
    resolution.setFile(path);
    // The expected texts are empty and would match before the load ends, so waiting for a text
    // proves nothing here; the load and its events are run to the end instead.
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dpi.text().isEmpty());
    EXPECT_TRUE(resolution.text().isEmpty());
}

TEST_F(ImageBadgeWidgetTest, ResolutionTextAndAShot)
{
    uicheck::ThemeScope look;
    const QString path = writeImage("res.png", {1024, 1536});
    ImageResolutionText text;
    text.setFile(path);
    ASSERT_TRUE(waitForBadgeText(text, "1024 × 1536"));

    QWidget host;
    host.setStyleSheet("background: #777;");
    auto* row = new QHBoxLayout(&host);
    auto* ok = new ScenePrintDpiBadge(&host);
    // 1024 px over 86 mm is 302.4 and 1536 px over 130 mm is 300.1, so this badge reaches 300; on
    // the 210 mm page below the same width gives only 123.9.
    ok->setPageSize(86, 130);
    ok->setFile(path);
    auto* weak = new ScenePrintDpiBadge(&host);
    weak->setPageSize(210, 297);
    weak->setFile(path);
    auto* info = new ImageInfoBadge(&host);
    info->setPageSize(210, 297);
    info->setFile(path);
    row->addWidget(ok);
    row->addWidget(weak);
    row->addWidget(info);
    row->addWidget(new ImageResolutionText(&host));
    ASSERT_TRUE(waitForBadgeText(*weak, "124 dpi"));
    ASSERT_TRUE(pumpUntil([&] { return info->fileBytes().has_value(); }));
    saveWidgetShot(host, "image_badges");
    uicheck::expectUiClean(host, "image_badges");
}

} // namespace
