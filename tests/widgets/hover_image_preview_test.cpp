/*
 * Checks the enlarged picture that appears while the pointer is over a thumbnail. The placement
 * rules are tested as plain arithmetic, without widgets. The widget tests write an image file, let
 * ImageCache decode it or leave its size unknown, and send enter and leave events by hand. What
 * the preview knows about the image size decides both whether it opens and whether it has a size
 * line. Mouse clicks must reach the widgets beneath the overlay while it is open.
 */
#include "widgets/hover_image_preview.h"
#include "widgets/hover_overlay.h"
#include "widgets/image_cache.h"

#include "support/event_wait.h"
#include "support/look_check.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using hoverpreview::Placement;

TEST(HoverPreviewPlacement, AboveBelowNeitherAndTheEdges)
{
    struct Case {
        const char* what;
        QSize overlay;
        // The preview is centred on the thumbnail and then kept 8 from the window edges. For the
        // first case the left is 500 + 50 - 110 = 440. At the right edge 950 + 25 - 110 = 865 is
        // cut to 1000 - 220 - 8 = 772. In the narrow window that limit would be -28, and the left
        // margin of 8 wins.
        QRect thumb;
        int width;
        // Holds the left edge, whether the preview goes above, and its greatest height. A gap of 8
        // to the thumbnail and 8 to the window edge come off the room: 260 - 16 = 244 above, or
        // 500 - 200 - 16 = 284 below. In the tiny window both sides have 34, so it goes above and
        // the height is raised to 80.
        Placement expected;
    };
    // 1.3 × 220 = 286 wanted.
    const Case cases[] = {
        {"room above", {1200, 900}, {500, 600, 100, 100}, 220, {440, true, 286}},
        {"near the top, room below", {1200, 900}, {500, 40, 100, 100}, 220, {440, false, 286}},
        {"neither, more above", {1200, 500}, {500, 260, 100, 100}, 220, {440, true, 244}},
        {"neither, more below", {1200, 500}, {500, 100, 100, 100}, 220, {440, false, 284}},
        {"neither, tiny: at least 80", {1200, 200}, {500, 50, 100, 100}, 220, {440, true, 80}},
        {"right window edge keeps 8", {1000, 900}, {950, 600, 50, 50}, 220, {772, true, 286}},
        {"left edge keeps 8", {1000, 900}, {0, 600, 50, 50}, 220, {8, true, 286}},
        {"window narrower than width + 16", {200, 900}, {50, 600, 50, 50}, 220, {8, true, 286}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hoverpreview::place(c.overlay, c.thumb, c.width), c.expected) << c.what;

    // Above the thumbnail the real height counts, so that a low preview still ends 8 over it.
    // Below, the top is 40 + 100 + 8 = 148 and does not depend on the height.
    const Placement above{0, true, 286};
    EXPECT_EQ(above.topFor(QRect(0, 600, 10, 100), 200), 600 - 8 - 200);
    const Placement below{0, false, 286};
    EXPECT_EQ(below.topFor(QRect(0, 40, 10, 100), 200), 148);
}

TEST(HoverPreviewPlacement, OnlyWhenThePreviewShowsTheImageLarger)
{
    // A square image in a 300 × 300 thumbnail with a 220 preview: no gain.
    EXPECT_FALSE(hoverpreview::wouldBeLarger(QSize(1024, 1024), QSize(300, 300), 220));
    // The width of 220 beats 86 here, but not the 300 above.
    EXPECT_TRUE(hoverpreview::wouldBeLarger(QSize(1024, 1024), QSize(86, 86), 220));
    // Unknown sizes show the preview.
    EXPECT_TRUE(hoverpreview::wouldBeLarger(std::nullopt, QSize(300, 300), 220));
    // A thumbnail without width is treated like an unknown size.
    EXPECT_TRUE(hoverpreview::wouldBeLarger(QSize(1024, 1024), QSize(0, 300), 220));
    EXPECT_EQ(hoverpreview::scaleIn(std::nullopt, QSizeF(10, 10)), 0);
    // The smaller ratio counts: 100 / 200 = 0.5 across against 100 / 100 = 1 down.
    EXPECT_DOUBLE_EQ(hoverpreview::scaleIn(QSize(200, 100), QSizeF(100, 100)), 0.5);
}

class HoverImagePreviewTest : public ::testing::Test {
protected:
    // The cache is shared by the whole process, so an image size left by an earlier test could
    // change whether a preview opens.
    void SetUp() override { ImageCache::instance().clear(); }
    // Runs before the members are destroyed, so no decode is still reading when the temporary
    // folder goes.
    void TearDown() override { ImageCache::instance().waitForIdle(); }
    // The file name is fixed, so a second call in the same test would overwrite the first image.
    QString writeImage(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x4a, 0x90, 0xd9));
        const QString path = dir.filePath("hover.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // sendEvent delivers before it returns, so the result can be checked on the next line without
    // a real pointer.
    static void enter(QWidget* w)
    {
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(w, &event);
    }
    static void leave(QWidget* w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
    TestTempDir dir;
};

TEST_F(HoverImagePreviewTest, TheOverlayLetsClicksThroughToTheViewBelow)
{
    uicheck::ThemeScope look;
    const QString path = writeImage({1536, 1024});
    QWidget window;
    window.resize(900, 700);
    auto* button = new QPushButton("Darunter", &window);
    button->setGeometry(350, 320, 200, 160);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* thumb = new QLabel("Bild");
    thumb->setFixedSize(86, 86);
    auto* preview = new HoverImagePreview(thumb, 360, &window);
    preview->setFile(path, 1);
    preview->setSetName("Aquarell");
    preview->setStyleText("   ");
    preview->setGeometry(407, 560, 86, 86);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The preview's decode (twice its width) held already, so it shows at once.
    ImageCache::instance().request(path, 720, nullptr, {});
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    // The size has to be known before the pointer enters, or the caption would have no size line.
    ASSERT_EQ(preview->imageSize(), QSize(1536, 1024));

    enter(thumb);
    ASSERT_TRUE(preview->isPreviewShown());
    QWidget* entry = preview->previewEntry();
    // Above the thumbnail, covering the button, 360 wide.
    EXPECT_EQ(entry->width(), 360);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge.
    EXPECT_EQ(entry->geometry().bottom() + 1, 560 - 8);
    EXPECT_TRUE(entry->geometry().intersects(button->geometry()));
    // Caption: the set chip and the size line, no style line for blank text.
    EXPECT_TRUE(entry->findChild<QLabel*>("hoverPreviewSetChip"));
    auto* sizeLine = entry->findChild<QLabel*>("hoverPreviewSizeLine");
    ASSERT_TRUE(sizeLine);
    EXPECT_EQ(sizeLine->text(), "1536 × 1024 · 3:2");
    EXPECT_FALSE(entry->findChild<QLabel*>("hoverPreviewStyleLine"));

    const QPoint onButton = button->geometry().center();
    // childAt passes over widgets that are transparent for mouse events, so it finds the button
    // although the preview lies on top.
    EXPECT_EQ(window.childAt(onButton), button);
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    saveWidgetShot(window, "hover_image_preview");
    uicheck::expectUiClean(window, "hover_image_preview");
    // The click goes to the window, so that Qt picks the widget under the point itself. Sent
    // straight to the button, it would pass even with an overlay that blocks the mouse.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_EQ(clicks, 1);

    // The thumbnail's own clicks are not consumed either.
    bool thumbPressed = false;
    struct PressSpy : QObject {
        bool* flag;
        explicit PressSpy(bool* f) : flag(f) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                *flag = true;
            // Returning false lets the event travel on, so the spy does not change what it
            // watches.
            return false;
        }
    } spy(&thumbPressed);
    thumb->installEventFilter(&spy);
    QTest::mouseClick(thumb, Qt::LeftButton);
    EXPECT_TRUE(thumbPressed);
    thumb->removeEventFilter(&spy);

    leave(thumb);
    EXPECT_FALSE(preview->isPreviewShown());
}

TEST_F(HoverImagePreviewTest, NoPreviewWhenTheThumbnailIsLargeEnoughAndNoCaptionWhenEmpty)
{
    const QString path = writeImage({1024, 1024});
    QWidget window;
    window.resize(900, 900);
    auto* big = new HoverImagePreview(new QLabel("groß"), 220, &window);
    big->setGeometry(300, 300, 300, 300);
    big->setFile(path);
    window.show();
    // An unknown size would open the preview, so the size must have arrived before the pointer
    // enters.
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    enter(big);
    EXPECT_FALSE(big->isPreviewShown());

    // Before the size is known the preview shows, without any caption.
    ImageCache::instance().clear();
    auto* small = new HoverImagePreview(new QLabel("klein"), 220, &window);
    small->setGeometry(20, 20, 60, 60);
    // A child added to a window that is already visible stays hidden until it is shown.
    small->show();
    small->setFile(path);
    // No events run between setFile and this line, so the size is still unknown.
    enter(small);
    ASSERT_TRUE(small->isPreviewShown());
    EXPECT_FALSE(small->previewEntry()->findChild<QLabel*>("hoverPreviewSizeLine"));
    EXPECT_TRUE(small->previewEntry()->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* layer = HoverOverlayLayer::of(small);
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(layer->geometry(), window.rect());
    // Below: near the top.
    EXPECT_EQ(small->previewEntry()->y(), 20 + 60 + 8);
    // Deleting the widget while its preview is open must take the entry out of the layer, which
    // itself stays.
    delete small;
    EXPECT_TRUE(layer->findChildren<HoverOverlayEntry*>().isEmpty());
}

} // namespace
