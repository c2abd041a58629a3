/*
 * Checks the scene card from its plain functions up to the finished widget. SceneCardData
 * describes one scene and SceneCardActions records which actions the owner offers; texts, menu
 * entries, click results, geometry and paint are then compared with fixed expectations. Menu and
 * click tests need no widget, while the geometry tests size a card, hand it data and read back the
 * rectangles. The thumbnail test writes real image files and waits for the card to load them.
 */
#include "widgets/scene_card.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "widgets/confirm_dialog.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Baseline that each test changes as needed. Position counts from zero, so 2 is displayed as scene
// 3, and the line break in the text is there for the one-line check.
SceneCardData sampleCard()
{
    SceneCardData d;
    d.sceneId = QStringLiteral("s1");
    d.position = 2;
    d.title = QStringLiteral("Rasko am See");
    d.pageText = QStringLiteral("Erste Zeile\nzweite Zeile");
    return d;
}

// Flattens a filled menu into its data values with "|" for a separator, so one list comparison
// covers presence, order and grouping together.
QStringList menuValues(const SceneCardData& data, const SceneCardActions& actions)
{
    ValueMenu menu;
    scenecard::fillMenu(menu, data, actions);
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->data().toString());
    return out;
}

// Includes tap although it produces no menu entry, so the full-menu expectation also shows that
// tap is left out.
SceneCardActions allActions()
{
    SceneCardActions a;
    for (SceneCardAction action :
         {SceneCardAction::tap, SceneCardAction::generate, SceneCardAction::paste, SceneCardAction::copy,
          SceneCardAction::ablage, SceneCardAction::designer, SceneCardAction::duplicate, SceneCardAction::remove,
          SceneCardAction::insertBefore, SceneCardAction::insertAfter, SceneCardAction::toggleHidden,
          SceneCardAction::rename})
        a.offer(action);
    return a;
}

} // namespace

TEST(SceneCardTexts, BlankTitleShowsTheNumberAndTextIsOneLine)
{
    SceneCardData d = sampleCard();
    d.title = QStringLiteral("   ");
    EXPECT_EQ(scenecard::displayTitle(d), QStringLiteral("Szene 3"));
    EXPECT_EQ(scenecard::displayText(d), QStringLiteral("Erste Zeile zweite Zeile"));
    d.pageText = QStringLiteral(" \n ");
    EXPECT_EQ(scenecard::displayText(d), QStringLiteral("(noch kein Text)"));
    // The key holds both path and revision, so a changed revision gives a new key even when the
    // file name stays the same.
    EXPECT_EQ(scenecard::thumbKey(QStringLiteral("/b/x.png"), 7), QStringLiteral("thumb-/b/x.png-7"));
}

TEST(SceneCardTexts, PrintResolutionTakesTheSmallerSide)
{
    // 2362 px over 200 mm is 300 dpi; the other side falls short.
    EXPECT_EQ(scenecard::printDpi(QSize(2362, 1181), QSizeF(200, 200)), 150);
    // 2362 / 200 * 25.4 is 299.97, so the expected 300 also fixes that the result is rounded and
    // not cut off.
    EXPECT_EQ(scenecard::printDpi(QSize(2362, 2362), QSizeF(200, 200)), 300);
    // With no pixels or a side of 0 mm there is no resolution to compute; the answer is 0 and no
    // division by zero takes place.
    EXPECT_EQ(scenecard::printDpi(QSize(), QSizeF(200, 200)), 0);
    EXPECT_EQ(scenecard::printDpi(QSize(100, 100), QSizeF(0, 200)), 0);
}

TEST(StaggeredAvatars, WidthsAndMoreCircleInBothForms)
{
    using staggeredavatars::Form;
    EXPECT_EQ(staggeredavatars::width(0, Form::editor), 0);
    // Seven subjects give five avatars and one more circle. The editor numbers fit 30 for the
    // first circle and 19 for each further one: 30 + 4 * 19 = 106 for five, 30 + 5 * 19 = 125 for
    // seven.
    EXPECT_EQ(staggeredavatars::width(7, Form::editor), 125);
    EXPECT_EQ(staggeredavatars::width(5, Form::editor), 106);
    EXPECT_EQ(staggeredavatars::width(1, Form::sceneCard), 26);
    EXPECT_EQ(staggeredavatars::width(7, Form::sceneCard), 26 + 5 * 17);
    // The label counts what lies beyond the five visible avatars, 7 - 5 = 2. Exactly five leave
    // nothing over, so the label is empty.
    EXPECT_EQ(staggeredavatars::moreLabel(7), QStringLiteral("+2"));
    EXPECT_EQ(staggeredavatars::moreLabel(5), QString());
}

TEST(SceneCardMenu, EntriesFollowLockImageAndCallbacks)
{
    SceneCardData d = sampleCard();
    d.bookUnlocked = false;
    // Locked, no picture, no image callbacks: nothing to show.
    EXPECT_TRUE(menuValues(d, SceneCardActions{}).isEmpty());
    d.imageFile = QStringLiteral("/x.png");
    // Copying needs only a picture: the entry appears in a locked book and without any offered
    // action.
    EXPECT_EQ(menuValues(d, SceneCardActions{}), QStringList{QStringLiteral("copy")});

    d.bookUnlocked = true;
    EXPECT_EQ(menuValues(d, allActions()),
              (QStringList{"generate", "paste", "copy", "ablage", "|", "designer", "rename", "duplicate", "before",
                           "after", "hidden", "|", "delete"}));
    d.imageFile.reset();
    SceneCardActions bare;
    bare.offer(SceneCardAction::remove);
    // Rename, duplicate, before and after are listed although only remove was offered. A visible
    // entry therefore does not prove that its action is available; menuAction has to decide that
    // when the entry is chosen.
    EXPECT_EQ(menuValues(d, bare), (QStringList{"rename", "duplicate", "before", "after", "|", "delete"}));
}

TEST(SceneCardMenu, ChoiceRunsItsCallbackAndAbsentOnesDoNothing)
{
    QStringList ran;
    SceneCardActions a;
    a.offer(SceneCardAction::insertAfter);
    a.offer(SceneCardAction::remove);
    // Any action other than the two offered ones is recorded as "?", so a wrong mapping shows up
    // in the final list and is not silently lost. "rename" must give no action at all, because it
    // was not offered.
    const auto run = [&](const QString& value) {
        const std::optional<SceneCardAction> action = scenecard::menuAction(value, a);
        if (action == SceneCardAction::insertAfter)
            ran << QStringLiteral("after");
        else if (action == SceneCardAction::remove)
            ran << QStringLiteral("delete");
        else if (action)
            ran << QStringLiteral("?");
    };
    run(QStringLiteral("after"));
    run(QStringLiteral("rename"));
    run(QStringLiteral("delete"));
    EXPECT_EQ(ran, (QStringList{"after", "delete"}));
}

TEST(SceneCardGeometryTest, BadgesMarksAndHandleFollowTheState)
{
    SceneCard card;
    card.resize(460, scenecard::kCardHeight);
    SceneCardData d = sampleCard();
    card.setData(d);
    // The geometry is a snapshot of the current size and data; it has to be fetched again after
    // every setData.
    SceneCardGeometry g = card.geometryNow();
    EXPECT_TRUE(g.hiddenBadge.isNull());
    EXPECT_TRUE(g.selectionMark.isNull());
    EXPECT_FALSE(g.menuButton.isNull());

    d.hidden = true;
    d.selectionMode = true;
    d.menuShown = false;
    d.reorderable = false;
    card.setData(d);
    g = card.geometryNow();
    EXPECT_FALSE(g.hiddenBadge.isNull());
    EXPECT_LT(g.selectionMark.right(), g.thumbnail.left());
    EXPECT_TRUE(g.menuButton.isNull());
    EXPECT_TRUE(g.dragHandle.isNull());
    // Hit testing is the reverse of the layout: the centre of a part's rectangle must lead back to
    // that part.
    EXPECT_EQ(g.partAt(g.hiddenBadge.center()), SceneCardPart::hiddenBadge);
}

TEST(SceneCardGeometryTest, TooltipsOfBadgesAndAnnotations)
{
    SceneCard card;
    card.resize(460, scenecard::kCardHeight);
    SceneCardData d = sampleCard();
    d.openAnnotations = 3;
    d.styleReference = true;
    d.subjects = {{std::nullopt, QStringLiteral("👤"), QStringLiteral("Rasko")}};
    card.setData(d);
    const SceneCardGeometry g = card.geometryNow();
    // The geometry finds the part under the point and the data supplies the wording, so both must
    // describe the same state of the card.
    EXPECT_EQ(scenecard::toolTipAt(g, d, g.annotationPill.center(), &card),
              QStringLiteral("3 offene Lektorat-Anmerkung(en)"));
    EXPECT_EQ(scenecard::toolTipAt(g, d, g.styleMark.center(), &card), QStringLiteral("Zeichenstil-Referenz des Buchs"));
    EXPECT_EQ(scenecard::toolTipAt(g, d, g.reviewedBadge.center(), &card), QStringLiteral("Als erledigt markieren"));
    ASSERT_EQ(g.avatarCircles.size(), 1);
    EXPECT_EQ(scenecard::toolTipAt(g, d, g.avatarCircles.first().center(), &card), QStringLiteral("Rasko"));
}

TEST(SceneCardClicks, BadgeClicksWithoutCallbackDoNothing)
{
    int taps = 0;
    int reviewed = 0;
    SceneCardActions a;
    // Captures the actions by reference, so an offer made after this point already counts for the
    // next click.
    const auto click = [&](SceneCardPart part) {
        const std::optional<SceneCardAction> action = scenecard::click(part, a);
        taps += action == SceneCardAction::tap ? 1 : 0;
        reviewed += action == SceneCardAction::toggleReviewed ? 1 : 0;
    };
    // Tap is offered before the first badge click on purpose. The final count of one tap shows
    // that a badge without its action does not fall through to tapping the card.
    a.offer(SceneCardAction::tap);
    click(SceneCardPart::reviewedBadge);
    EXPECT_EQ(reviewed, 0);
    a.offer(SceneCardAction::toggleReviewed);
    click(SceneCardPart::reviewedBadge);
    click(SceneCardPart::body);
    EXPECT_EQ(reviewed, 1);
    EXPECT_EQ(taps, 1);
}

TEST(SceneCardThumbnail, ReplacedFileOfTheSameNameLoadsAnewWithTheRevision)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("bild.png"));
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));

    SceneCard card;
    card.resize(460, scenecard::kCardHeight);
    SceneCardData d = sampleCard();
    d.imageFile = path;
    d.imageRevision = 1;
    card.setData(d);
    ASSERT_TRUE(pumpUntil([&] { return !card.thumbnail().isNull(); }));
    // Decoded 160 wide, then cut to the centred square.
    EXPECT_EQ(card.thumbnail().size(), QSize(120, 120));
    EXPECT_EQ(QColor(card.thumbnail().pixel(10, 10)), QColor(Qt::red));
    // Gives the size of the file itself, not of the decoded thumbnail, where 400x300 becomes
    // 160x120 and the square cut from it 120x120.
    EXPECT_EQ(scenethumbs::originalSize(path), QSize(400, 300));

    QImage blue(400, 300, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(path));
    // The path is unchanged, so the revision is what tells the card to load again. The wait below
    // would end at once if the red thumbnail were still held, and the colour check would then
    // fail; the old picture must be gone after setData.
    d.imageRevision = 2;
    card.setData(d);
    ASSERT_TRUE(pumpUntil([&] { return !card.thumbnail().isNull(); }));
    EXPECT_EQ(QColor(card.thumbnail().pixel(10, 10)), QColor(Qt::blue));
}

// The book editor's list is see-through; its tiles still take the light or
// dark look of the page around it, and the current scene stands out.
TEST(SceneCardPaint, ATileInASeeThroughListTakesThePagesLightLookAndTheCurrentOneStandsOut)
{
    QWidget page;
    QPalette light = page.palette();
    light.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xFE));
    light.setColor(QPalette::WindowText, QColor(0x1C, 0x1B, 0x1F));
    page.setPalette(light);
    auto* list = new QWidget(&page);
    QPalette clear = list->palette();
    // Qt::transparent is black with zero alpha. Taking this colour for the tile while ignoring its
    // alpha would give a dark tile on a light page.
    clear.setColor(QPalette::Window, Qt::transparent);
    list->setPalette(clear);

    const QRect rect(0, 0, 460, scenecard::kCardHeight);
    // Paints one tile on the page's own colour, since the list adds none, and samples a point at
    // half width just below the upper edge. The list is passed as the widget whose look the tile
    // has to follow.
    auto ground = [&](bool current) {
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(light.color(QPalette::Window));
        QPainter p(&image);
        SceneCardData d = sampleCard();
        d.current = current;
        scenecard::paint(p, rect, d, QImage(), std::nullopt, list, false);
        p.end();
        return image.pixelColor(rect.width() / 2, 5);
    };
    const QColor plain = ground(false);
    const QColor current = ground(true);
    EXPECT_GT(plain.lightness(), 200) << "a tile of a light page is light, not black";
    EXPECT_NE(current.rgb(), plain.rgb()) << "the current scene's tile has its own ground";
}
