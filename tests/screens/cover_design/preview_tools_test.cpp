/*
 * Exercises the tools around the cover preview: the row of toggle buttons, the shop thumbnails
 * with their greyscale copy, and the panel that lays back page, spine and front page side by side.
 * The buttons and the wrap panel take a plain input struct and report presses by signal, while the
 * thumbnails call a builder for the preview they shrink. Results are read from rendered images,
 * whose pixels are device pixels, so sizes are divided and positions multiplied by the device
 * pixel ratio. The panel tests open a book through the shared fixture because the panel reads from
 * its provider.
 */
#include "screens/cover_design/preview_tools.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/cover_design/back_cover_layout_preview.h"
#include "screens/cover_design/cover_layout_preview.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The background has clearly different red and blue parts (0xE5 and 0x73). The thumbnail test
// relies on that to tell the colour copy from the grey one.
CoverLayoutPreviewInput toolsBareInput()
{
    CoverLayoutPreviewInput in;
    in.showLabel = false;
    in.aspect = 0.75;
    in.pageWidthMm = 216;
    in.title = QStringLiteral("Mia und der Mond");
    in.author = QStringLiteral("Lena Sommer");
    in.titleCell = 2;
    in.authorCell = 22;
    in.backgroundColor = QColor(0xE5, 0x73, 0x73);
    return in;
}

} // namespace

TEST(PreviewTools, TooltipsSayTheStateOrWhatPressingDoes)
{
    // One counter per signal, in button order; after each button is clicked once, each must stand
    // at exactly 1.
    int pressed[4] = {0, 0, 0, 0};
    PreviewTools::Input in;
    in.overlays = false;
    in.shopView = true;
    in.guides = false;
    in.wrapView = false;
    PreviewTools tools(in);
    QObject::connect(&tools, &PreviewTools::overlaysPressed, [&] { ++pressed[0]; });
    QObject::connect(&tools, &PreviewTools::shopViewPressed, [&] { ++pressed[1]; });
    QObject::connect(&tools, &PreviewTools::guidesPressed, [&] { ++pressed[2]; });
    QObject::connect(&tools, &PreviewTools::wrapViewPressed, [&] { ++pressed[3]; });
    const auto buttons = tools.buttons();
    ASSERT_EQ(buttons.size(), 4);
    // The first tooltip names what a press will do, so with overlays off it offers to show the
    // texts. The other three name the current state.
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Texte einblenden"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Shop-Ansicht: an"));
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("Druckränder: aus"));
    EXPECT_EQ(buttons[3]->toolTip(), QStringLiteral("Umschlag-Vorschau: aus"));
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked());
    for (QToolButton* b : buttons)
        b->click();
    for (int n : pressed)
        EXPECT_EQ(n, 1);

    PreviewTools::Input on;
    on.overlays = true;
    // The temporary PreviewTools lives until the end of the full expression, so its button is
    // still valid when the tooltip is read, and in the next line when it is clicked.
    EXPECT_EQ(PreviewTools(on).buttons()[0]->toolTip(), QStringLiteral("Texte ausblenden"));
    EXPECT_NO_THROW(PreviewTools(on).buttons()[2]->click()); // nobody connected: nothing happens
}

TEST(PreviewTools, GreyscaleUsesTheRec709WeightsAndKeepsAlpha)
{
    // ARGB32 stores colour and alpha separately. In a premultiplied format the half transparent
    // green would already be darkened and could not come out as 182.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 255, 255));
    const QImage grey = rec709Greyscale(image);
    // The weights 0.2126, 0.7152 and 0.0722 times 255 give 54.2 for pure red, 182.4 for green and
    // 18.4 for blue, hence 54, 182 and 18.
    EXPECT_EQ(grey.pixel(0, 0), qRgba(54, 54, 54, 255));
    EXPECT_EQ(qAlpha(grey.pixel(1, 0)), 128);
    EXPECT_EQ(qRed(grey.pixel(1, 0)), 182);
    EXPECT_EQ(grey.pixel(2, 0), qRgba(18, 18, 18, 255));
}

TEST(PreviewTools, ShopThumbnailsAreTwoFreshBarePreviews120Wide)
{
    int built = 0;
    // The builder runs once per thumbnail. Each call returns a new widget, so the colour and the
    // grey copy share no preview.
    ShopThumbnails shop([&]() -> QWidget* {
        ++built;
        return buildCoverLayoutPreview(toolsBareInput());
    });
    EXPECT_EQ(built, 2);
    const QImage colour = shop.colourImage();
    ASSERT_FALSE(colour.isNull());
    // The 320-wide layout shrinks to 120: a portrait frame of 173 to some 65.
    EXPECT_NEAR(colour.width() / colour.devicePixelRatio(), 173 * 120 / 320.0, 1);
    const QImage grey = shop.greyImage();
    // Equal sizes are required before the comparison, because the same pixel position is read from
    // both images.
    ASSERT_EQ(grey.size(), colour.size());
    const QPoint middle(grey.width() / 2, grey.height() / 3);
    const QRgb g = grey.pixel(middle);
    EXPECT_EQ(qRed(g), qGreen(g));
    EXPECT_EQ(qGreen(g), qBlue(g));
    EXPECT_NE(qRed(colour.pixel(middle)), qBlue(colour.pixel(middle))); // the colour copy keeps its colour

    // With an aspect of 2 the frame is limited by the width and not by the height, so it fills the
    // layout and the thumbnail reaches the full 120.
    CoverLayoutPreviewInput wide = toolsBareInput();
    wide.aspect = 2;
    ShopThumbnails landscape([&] { return buildCoverLayoutPreview(wide); });
    EXPECT_NEAR(landscape.colourImage().width() / landscape.colourImage().devicePixelRatio(), 120, 1);
}

TEST(PreviewTools, WrapPanelSpineWidthAndTitleSize)
{
    // A page of 150 × 200 is drawn 90 wide, a scale of 0.6. Spines of 10, 20 and 40 become 6, 12
    // and 24; a spine of 2 would be 1.2 and is raised to 3. The title is 0.6 of the drawn spine,
    // 12 giving 7.2, capped at 11 where 24 would give 14.4. The narrow spines get 0, meaning no
    // title.
    const struct {
        double spine;
        double width;
        double title;
    } rows[] = {{2, 3, 0}, {20, 12, 7.2}, {40, 24, 11}, {10, 6, 0}};
    for (const auto& r : rows) {
        const WrapPanelGeometry g = wrapPanelGeometry(150, 200, r.spine);
        EXPECT_NEAR(g.spineWidth, r.width, 1e-9) << r.spine;
        EXPECT_NEAR(g.titleSize, r.title, 1e-9) << r.spine;
        EXPECT_NEAR(g.pageWidth, 90, 1e-9);
    }
    QObject context;
    EXPECT_EQ(wrapPanelHint(uiTexts(&context), 12.345),
              QStringLiteral("Rückseite · Buchrücken (ca. 12.3 mm) · Cover – so liegt der Umschlag beim Druckdienst."));
}

class WrapPreviewPanelTest : public BookEditorFixture {};

TEST_F(WrapPreviewPanelTest, PagesShowTheDraftsOrTheColourAndTheButtonWaitsWhileBusy)
{
    openBook();
    QImage red(400, 600, QImage::Format_RGB32);
    red.fill(Qt::red);
    int panoramas = 0;
    WrapPreviewPanel::Input in;
    in.provider = book.get();
    in.colorHex = QStringLiteral("#0000FF");
    in.frontSample = pngBytes(red);
    in.busy = true;
    in.interiorPageCount = [](const Project&, const std::vector<Scene>&) { return 200; }; // 100 sheets: 12 mm
    WrapPreviewPanel panel(in);
    QObject::connect(&panel, &WrapPreviewPanel::panoramaRequested, [&] { ++panoramas; });
    EXPECT_NEAR(panel.spineMm(), 12, 1e-9);
    EXPECT_FALSE(panel.panoramaButton()->isEnabled());
    // click() on a disabled button does nothing, so no request may be counted while the panel is
    // busy.
    panel.panoramaButton()->click();
    EXPECT_EQ(panoramas, 0);

    const QImage row = panel.rowImage();
    const double dpr = row.devicePixelRatio();
    const WrapPanelGeometry g = panel.geometry();
    const int y = int(60 * dpr);
    // Back page without an image: the colour; front page: the draft.
    EXPECT_EQ(row.pixelColor(int(g.pageWidth / 2 * dpr), y), QColor(Qt::blue));
    // The row runs back page, spine, front page. The middle of the front page is therefore one
    // page, the spine and half a page from the left: 1.5 times the page width plus the spine
    // width.
    EXPECT_EQ(row.pixelColor(int((g.pageWidth * 1.5 + g.spineWidth) * dpr), y), QColor(Qt::red));
    EXPECT_NEAR(row.height() / dpr, WrapPreviewPanel::kHeight, 1e-9);

    // Only the busy flag changes, so the enabled button of the second panel can be traced to it
    // alone.
    in.busy = false;
    WrapPreviewPanel idle(in);
    QObject::connect(&idle, &WrapPreviewPanel::panoramaRequested, [&] { ++panoramas; });
    ASSERT_TRUE(idle.panoramaButton()->isEnabled());
    idle.panoramaButton()->click();
    EXPECT_EQ(panoramas, 1);
}

TEST_F(WrapPreviewPanelTest, Screenshot)
{
    // Declared before the host, so the theme is still in place when the widgets are destroyed.
    uicheck::ThemeScope look;
    openBook();
    QImage back(400, 560, QImage::Format_RGB32);
    back.fill(QColor(0x9F, 0xCF, 0x98));
    QWidget host;
    host.setFixedWidth(360);
    // The layout belongs to the host, so the widgets added below become the host's children and
    // are deleted with it.
    auto* column = new QVBoxLayout(&host);
    PreviewTools::Input tools;
    tools.shopView = true;
    tools.wrapView = true;
    column->addWidget(new PreviewTools(tools), 0, Qt::AlignRight);
    column->addWidget(new ShopThumbnails([] { return buildCoverLayoutPreview(toolsBareInput()); }));
    WrapPreviewPanel::Input in;
    in.provider = book.get();
    in.colorHex = QStringLiteral("#E57373");
    in.backSample = pngBytes(back);
    in.interiorPageCount = [](const Project&, const std::vector<Scene>&) { return 400; };
    column->addWidget(new WrapPreviewPanel(in));
    saveWidgetShot(host, "cover_preview_tools");
    uicheck::expectUiClean(host, "cover_preview_tools");
}
