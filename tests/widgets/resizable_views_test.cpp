/*
 * Drives the resizable and foldable widgets and the tab helper through their public methods and
 * simulated input, and checks both the geometry and what reaches LayoutPrefs. Dragging changes a
 * widget at once, while the value goes to the store when the drag ends and to the file after a
 * further 400 ms. ManualTimerSource stands in for the clock where that delay matters, so the tests
 * step to either side of it without waiting. Fractions, pixel heights and tab indexes share the
 * store's number values, and the folded state is kept as a flag. Stored values may lie outside the
 * range a widget allows, so several tests start from such a value.
 */
#include "widgets/resizable_views.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "widgets/status_views.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

TEST(ResizableSplit, LaysOutByFractionAndStoresOnceAfterTheDrag)
{
    ManualTimerSource timers;
    TestTempDir dir;
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    // The last three numbers are the starting fraction and its lower and upper limits. Of the 1010
    // pixels the divider takes 10, so the fraction applies to 1000: 0.36 puts the divider at 360
    // and leaves 640 for the second pane.
    ResizableSplit split("split.bookEditor", new QWidget, new QWidget, &prefs, 0.36, 0.22, 0.6);
    split.resize(1010, 400);
    split.show();
    // Direct children come in the order they were added, so the indexes below rely on both panes
    // joining the split before the divider.
    const QList<QWidget*> kids = split.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(split.divider()->geometry(), QRect(360, 0, 10, 400));
    EXPECT_EQ(kids.at(0)->width(), 360);
    EXPECT_EQ(kids.at(1)->geometry(), QRect(370, 0, 640, 400));

    // Ten steps of 10 pixels are 100 of 1000, which adds 0.10 to 0.36. The steps must add up
    // without rounding to whole pixels or percents in between.
    for (int i = 0; i < 10; ++i)
        split.dragBy(10);
    EXPECT_NEAR(split.fraction(), 0.46, 1e-9);
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
    split.endDrag();
    // endDrag() starts the delay for the file. At 399 ms nothing may be written yet, and the next
    // millisecond completes the 400.
    timers.advance(399);
    EXPECT_FALSE(QFile::exists(prefs.filePath()));
    timers.advance(1);
    EXPECT_TRUE(QFile::exists(prefs.filePath()));
    EXPECT_NEAR(prefs.fraction("split.bookEditor", 0), 0.46, 1e-9);

    split.dragBy(5000);
    EXPECT_DOUBLE_EQ(split.fraction(), 0.6);
}

TEST(ResizableSplit, StoredValueIsClamped)
{
    LayoutPrefs prefs;
    // The store accepts 0.9 as it is; the split applies its own limit of 0.6 when it reads the
    // value.
    prefs.setFraction("split.bookEditor", 0.9);
    ResizableSplit split("split.bookEditor", new QWidget, new QWidget, &prefs, 0.36, 0.22, 0.6);
    EXPECT_DOUBLE_EQ(split.fraction(), 0.6);
}

TEST(ResizableField, HeightIsClampedAndStoredAtDragEnd)
{
    LayoutPrefs prefs;
    // The store holds a height in pixels here, despite the method's name. With no limits passed,
    // the field's default maximum of 600 applies.
    prefs.setFraction("field.sceneText", 1000);
    ResizableField stored(new QWidget, "field.sceneText", &prefs, 160);
    EXPECT_DOUBLE_EQ(stored.boxHeight(), 600);
    ResizableField fresh(new QWidget, "field.sceneIdea", &prefs, 96, 64, 600);
    EXPECT_DOUBLE_EQ(fresh.boxHeight(), 96);
    // 96 - 100 would be -4, so the height stops at the minimum of 64. The fallback of -1 then
    // shows that nothing is stored until endDrag().
    fresh.dragBy(-100);
    EXPECT_DOUBLE_EQ(fresh.boxHeight(), 64);
    EXPECT_DOUBLE_EQ(prefs.fraction("field.sceneIdea", -1), -1);
    fresh.endDrag();
    EXPECT_DOUBLE_EQ(prefs.fraction("field.sceneIdea", -1), 64);
}

TEST(ResizableField, AChildMadeInTheFieldSitsAboveTheGrabBarAtTheStoredHeight)
{
    LayoutPrefs prefs;
    prefs.setFraction("field.illustration", 300);
    ResizableField field("field.illustration", &prefs, 200, 100, 600);
    // A drag before the child comes moves only the height.
    field.dragBy(10);
    // The field exists before its child so that the child can be created with its final parent.
    // The height is kept by the field meanwhile: 300 from the store plus the drag of 10 gives the
    // 310 applied in setChild().
    auto* child = new QWidget(&field);
    field.setChild(child);
    EXPECT_EQ(child->parentWidget(), &field);
    EXPECT_EQ(field.layout()->indexOf(child), 0);
    EXPECT_EQ(field.layout()->indexOf(field.grabBar()), 1);
    EXPECT_EQ(child->maximumHeight(), 310);
    field.dragBy(-20);
    EXPECT_EQ(child->maximumHeight(), 290);
}

TEST(CollapsibleCard, BodyIsBuiltOnFirstOpeningAndKeptWhileFolded)
{
    LayoutPrefs prefs;
    prefs.setFlag("editor.coverExpanded", false);
    int builds = 0;
    // The stored false wins over the true passed as the starting state, so the card begins folded
    // and the builder has not run.
    CollapsibleCard card("✎", "Cover", "editor.coverExpanded", &prefs, [&] {
        ++builds;
        return new QLineEdit;
    }, true, "Noch kein Cover");
    EXPECT_FALSE(card.isExpanded());
    EXPECT_EQ(card.body(), nullptr);
    EXPECT_EQ(builds, 0);
    card.toggle();
    ASSERT_NE(card.body(), nullptr);
    EXPECT_TRUE(prefs.flag("editor.coverExpanded", false));
    // The typed text marks this very widget: finding it again after folding and opening proves
    // that the body was kept and not rebuilt.
    static_cast<QLineEdit*>(card.body())->setText("bleibt");
    card.toggle();
    EXPECT_FALSE(prefs.flag("editor.coverExpanded", true));
    card.toggle();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(static_cast<QLineEdit*>(card.body())->text(), "bleibt");
}

TEST(CollapsibleCard, TheSummaryLineIsMadeForTheFirstSummaryAndShownOnlyWhileFolded)
{
    LayoutPrefs prefs;
    prefs.setFlag("card.folded", false);
    CollapsibleCard card("✎", "Cover", "card.folded", &prefs, [] { return new QLineEdit; });
    card.resize(400, 200);
    card.show();
    EXPECT_EQ(card.summaryLine(), nullptr) << "a card without a summary makes no line for one";
    card.setSummary("Noch kein Cover");
    QLabel* line = card.summaryLine();
    ASSERT_NE(line, nullptr);
    // The layout has to run before the y positions of the line and the header can be compared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Noch kein Cover");
    EXPECT_GT(line->y(), card.findChild<SectionHeader*>()->y()) << "under the title";
    card.toggle();
    EXPECT_FALSE(line->isVisibleTo(&card)) << "an open card shows its body instead";
    // Folds the card again, so the line would be visible here if the empty summary did not hide
    // it.
    card.toggle();
    card.setSummary({});
    EXPECT_FALSE(line->isVisibleTo(&card));
}

TEST(CollapsibleCard, AHostedBodyIsBuiltInItsPlaceWhenTheCardFirstOpens)
{
    LayoutPrefs prefs;
    prefs.setFlag("collapse.sceneText", false);
    QList<QWidget*> hosts;
    CollapsibleCard card("✎", "Text der Szene", "collapse.sceneText", &prefs,
                         CollapsibleCard::HostedBodyBuilder([&](QWidget* host) {
                             hosts << host;
                             return new QLineEdit(host);
                         }));
    EXPECT_TRUE(hosts.isEmpty()) << "a folded card builds nothing";
    card.toggle();
    ASSERT_EQ(hosts, QList<QWidget*>{card.bodyHost()});
    ASSERT_NE(card.body(), nullptr);
    EXPECT_EQ(card.body()->parentWidget(), card.bodyHost());
    EXPECT_GE(card.bodyHost()->layout()->indexOf(card.body()), 0);
}

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

namespace {

/// A film strip of `count` thumbnails of 100 × 80 with no gaps, inside a page that scrolls vertically.
struct StripOnPage {
    QScrollArea page;
    // Both pointers refer to widgets in the tree below page. strip is set inside the builder
    // lambda, which captures this, so the struct has to stay where it was built.
    HorizontalScrollArea* area = nullptr;
    QScrollArea* strip = nullptr;

    explicit StripOnPage(int count)
    {
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        area = new HorizontalScrollArea([this, count](QWidget*, QScrollBar* controller) {
            strip = new QScrollArea;
            strip->setFrameShape(QFrame::NoFrame);
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            // Without margins and gaps, thumbnail i starts at exactly 100 * i and twelve of them
            // are 1200 wide. The drag test picks a thumbnail by such a position.
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(0);
            for (int i = 0; i < count; ++i) {
                auto* thumb = new QLabel(QStringLiteral("Seite %1").arg(i + 1));
                thumb->setFixedSize(100, 80);
                thumb->setAlignment(Qt::AlignCenter);
                thumb->setStyleSheet(QStringLiteral("background: #d8e6f5; border: 1px solid #8aa;"));
                rowLayout->addWidget(thumb);
            }
            strip->setWidget(row);
            // Connects the strip to the bar that the area handed to the builder; the tests then
            // expect both to show the same value.
            HorizontalScrollArea::attach(strip, controller);
            return strip;
        });
        area->setFixedHeight(110);
        columnLayout->addWidget(area);
        // Makes the page far taller than its 300 pixels. Only then does an unchanged page offset
        // prove that the strip kept the wheel signal to itself.
        auto* filler = new QLabel(QStringLiteral("Weiter unten"));
        filler->setFixedHeight(2000);
        columnLayout->addWidget(filler);
        page.setWidget(column);
        page.setWidgetResizable(true);
        page.resize(420, 300);
        page.show();
        // Lets the layouts run, since the scroll ranges the tests read depend on the final sizes.
        QApplication::processEvents();
    }

    int offset() const { return strip->horizontalScrollBar()->value(); }
    int pageOffset() const { return page.verticalScrollBar()->value(); }

    /// One wheel signal over the strip; true when something took it.
    bool wheel(QPoint pixelDelta, QPoint angleDelta)
    {
        QWidget* target = strip->viewport();
        const QPointF at(50, 40);
        // A signal with pixel deltas is sent as a trackpad update with a scroll phase, one without
        // as a plain mouse wheel. Qt offers an ignored wheel event to the parent widgets, so a
        // signal the strip lets through could scroll the page.
        QWheelEvent e(at, target->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      pixelDelta.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }
};

} // namespace

TEST(HorizontalScrollArea, WheelScrollsSidewaysAndIsClaimedEvenAtTheEnd)
{
    StripOnPage s(12);
    const int end = s.strip->horizontalScrollBar()->maximum();
    ASSERT_GT(end, 0);
    // One scrollbar, the area's: the strip's own bars are off and the controller follows it.
    EXPECT_EQ(s.strip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(s.strip->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(s.area->attachedView(), s.strip);
    EXPECT_EQ(s.area->controller()->maximum(), end);
    EXPECT_TRUE(s.area->controller()->isVisible());

    struct Case {
        const char* name;
        int start;
        QPoint pixels;
        QPoint angle;
        int expected; // -1: the end
        bool claimed;
    };
    // A start of -1 means the end, like the expected value. A notch of 120 moves 60 pixels, and a
    // negative delta moves forwards. In the row with {30, -20} the vertical part gives 100 + 20 =
    // 120 and the 30 is dropped.
    const std::vector<Case> cases{
        {"wheel notch down", 0, {}, {0, -120}, 60, true},
        {"wheel notch up at the start", 0, {}, {0, 120}, 0, true},
        {"wheel down at the end", -1, {}, {0, -120}, -1, true},
        {"trackpad swipe sideways", 100, {-50, 0}, {-100, 0}, 150, true},
        {"vertical wins over horizontal", 100, {30, -20}, {}, 120, true},
        {"nothing to move", 100, {}, {}, 100, false},
    };
    for (const Case& c : cases) {
        s.strip->horizontalScrollBar()->setValue(c.start < 0 ? end : c.start);
        const int pageBefore = s.pageOffset();
        const bool claimed = s.wheel(c.pixels, c.angle);
        EXPECT_EQ(s.offset(), c.expected < 0 ? end : c.expected) << c.name;
        EXPECT_EQ(s.area->controller()->value(), s.offset()) << c.name;
        // For the row without any movement, just the offsets are compared.
        if (c.claimed) {
            EXPECT_TRUE(claimed) << c.name;
            EXPECT_EQ(s.pageOffset(), pageBefore) << c.name;
        }
    }
    // The area's bar moves the strip too.
    s.area->controller()->setValue(200);
    EXPECT_EQ(s.offset(), 200);
    EXPECT_TRUE(s.page.grab().save(QDir::temp().filePath("bilvaro_horizontal_strip.png")));
}

TEST(HorizontalScrollArea, DraggingOnTheContentScrollsIt)
{
    StripOnPage s(12);
    s.strip->horizontalScrollBar()->setValue(100);
    // The position is in content coordinates, so x 250 is the third thumbnail, from 200 to 299.
    // With the offset at 100 it lies within the visible part.
    QWidget* thumb = s.strip->widget()->childAt(250, 40);
    ASSERT_NE(thumb, nullptr);
    const QPoint start(50, 40);
    // The thumbnail moves with the content: screen positions are taken from where the press was.
    const QPoint pressGlobal = thumb->mapToGlobal(start);
    QTest::mousePress(thumb, Qt::LeftButton, {}, start);
    const auto moveTo = [&](QPoint offset) {
        const QPoint global = pressGlobal + offset;
        // The local position is worked out anew for each move, because scrolling has shifted the
        // thumbnail under the pointer since the last one.
        QMouseEvent e(QEvent::MouseMove, QPointF(thumb->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                      Qt::LeftButton, {});
        QApplication::sendEvent(thumb, &e);
    };
    moveTo({-2, 0}); // below the drag distance: nothing yet
    EXPECT_EQ(s.offset(), 100);
    // The step from -2 to -30 scrolls 28 pixels, from 100 to 128; the 2 pixels before the drag
    // began are not made up. The next move adds 50 and reaches 178, and its vertical 5 has no
    // effect.
    moveTo({-30, 0});
    EXPECT_EQ(s.offset(), 128);
    moveTo({-80, 5});
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, thumb->mapFromGlobal(pressGlobal + QPoint(-80, 5)));
    EXPECT_EQ(s.offset(), 178);
    // The event still reports the left button as held, so the offset stays put because of the
    // release and not because of the button state.
    moveTo({-200, 0}); // the press has ended
    EXPECT_EQ(s.offset(), 178);
}

TEST(HorizontalScrollArea, WheelOverAStripWithoutOverflowStillStaysOut)
{
    // Two thumbnails are 200 pixels wide and fit into the page of 420. The bar is hidden, yet the
    // strip still takes the wheel, so the page does not jump when the pointer crosses a short
    // strip.
    StripOnPage s(2);
    EXPECT_EQ(s.strip->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(s.area->controller()->isVisible());
    EXPECT_TRUE(s.wheel({}, {0, -120}));
    EXPECT_EQ(s.offset(), 0);
    EXPECT_EQ(s.pageOffset(), 0);
}

TEST(PersistedTabController, StartsOnTheStoredTabClampedAndRounded)
{
    struct Case {
        std::optional<double> stored;
        int length;
        int expected;
    };
    // Values are rounded first and then limited to the existing tabs: 1.6 becomes 2, and 5 of 3
    // tabs becomes the last index, 2. No stored value, a negative one and a length of 0 all give
    // 0, so the result is never -1.
    const std::vector<Case> cases{
        {std::nullopt, 3, 0}, {5.0, 3, 2}, {1.4, 3, 1}, {1.6, 3, 2}, {-2.0, 3, 0}, {2.0, 1, 0}, {1.0, 0, 0},
    };
    for (const Case& c : cases) {
        LayoutPrefs prefs;
        if (c.stored)
            prefs.setFraction("admin.tabs", *c.stored);
        EXPECT_EQ(storedTabIndex("admin.tabs", c.length, &prefs), c.expected)
            << c.stored.value_or(-99) << " of " << c.length;
    }
}

TEST(PersistedTabController, StoresEveryTabChangeThroughTheNumberStore)
{
    ManualTimerSource timers;
    TestTempDir dir;
    LayoutPrefs prefs(timers);
    prefs.load(dir.path());
    prefs.setFraction("admin.tabs", 5.0);
    // Puts the 5.0 into the file now. The later check for no pending timers and the one that still
    // finds 5.0 on disk both build on this.
    prefs.flush();
    QTabBar tabs;
    for (const char* name : {"Nutzer", "Bücher", "Bestellungen"})
        tabs.addTab(QString::fromUtf8(name));
    persistedTabController("admin.tabs", &tabs, &prefs);
    EXPECT_EQ(tabs.currentIndex(), 2);
    // Opening on the stored tab writes nothing.
    EXPECT_EQ(timers.pending(), 0);

    tabs.setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(prefs.fraction("admin.tabs", -1), 1.0);
    timers.advance(399);
    // A second store loaded from the same folder sees what is in the file, while prefs already
    // holds the new value in memory.
    LayoutPrefs before;
    before.load(dir.path());
    EXPECT_DOUBLE_EQ(before.fraction("admin.tabs", -1), 5.0);
    timers.advance(1);
    LayoutPrefs after;
    after.load(dir.path());
    EXPECT_DOUBLE_EQ(after.fraction("admin.tabs", -1), 1.0);

    QTabBar again;
    for (const char* name : {"Nutzer", "Bücher", "Bestellungen"})
        again.addTab(QString::fromUtf8(name));
    // Completes the round trip: a new tab bar opens on the index read back from the file.
    persistedTabController("admin.tabs", &again, &after);
    EXPECT_EQ(again.currentIndex(), 1);
}

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

// Steps the fold animation by hand with setCurrentTime(), so each check sees an exact moment.
// Opacity and arrow follow time evenly, whereas the height follows a cubic curve.
TEST(CollapsibleCard, FoldingCrossFadesOverTwoHundredMillisecondsAndKeepsTheBody)
{
    LayoutPrefs prefs;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* card = new CollapsibleCard("✎", "Szenentext", "collapse.sceneText", &prefs, [] {
        auto* edit = new QLineEdit;
        edit->setText("Es war einmal");
        return edit;
    }, true, "3 Absätze");
    layout->addWidget(card);
    layout->addStretch(1);
    page.resize(420, 300);
    page.show();
    QApplication::processEvents();
    // The natural height of the open body, taken before folding; the height limits below are
    // shares of it.
    const int full = card->bodyHost()->sizeHint().height();
    ASSERT_GT(full, 0);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(card->bodyHost()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    // The opacity effect is switched on just for the fade and is off while the card rests open.
    EXPECT_FALSE(fade->isEnabled());
    EXPECT_DOUBLE_EQ(card->arrowAngle(), 180);

    // Closing: the body fades out while its height eases out (most of the change early).
    card->toggle();
    EXPECT_FALSE(prefs.flag("collapse.sceneText", true));
    QVariantAnimation* fold = card->foldAnimation();
    EXPECT_EQ(fold->duration(), 200);
    fold->setCurrentTime(100);
    EXPECT_NEAR(card->reveal(), 0.5, 1e-9);
    EXPECT_NEAR(fade->opacity(), 0.5, 1e-9);
    EXPECT_NEAR(card->arrowAngle(), 90, 1e-9);
    EXPECT_TRUE(card->bodyHost()->isVisible());
    // Halfway in time, (1 - 0.5)^3 = 0.125 of the height is left. A body of 80 pixels would be
    // limited to 10.
    EXPECT_EQ(card->bodyHost()->maximumHeight(), int(std::lround(0.125 * full)));
    fold->setCurrentTime(200);
    EXPECT_DOUBLE_EQ(card->reveal(), 0);
    EXPECT_FALSE(card->bodyHost()->isVisible());
    ASSERT_NE(card->body(), nullptr); // kept while folded
    QApplication::processEvents();
    EXPECT_TRUE(page.grab().save(QDir::temp().filePath("bilvaro_card_folded.png")));

    // Opening halfway, then folding again: the way back takes only the time already spent.
    card->toggle();
    EXPECT_TRUE(card->bodyHost()->isVisible());
    fold->setCurrentTime(100);
    // Opening eases out as well: 1 - 0.5^3 = 0.875 of the height is there after half the time.
    EXPECT_EQ(card->bodyHost()->maximumHeight(), int(std::lround(0.875 * full)));
    fold->pause(); // no real time passes in the frame shown
    QApplication::processEvents();
    EXPECT_TRUE(page.grab().save(QDir::temp().filePath("bilvaro_card_halfway.png")));
    card->toggle();
    // The card was half open after 100 of 200 ms, so folding back takes 100 ms and the time set
    // below is already its end.
    EXPECT_EQ(fold->duration(), 100);
    fold->setCurrentTime(100);
    EXPECT_FALSE(card->bodyHost()->isVisible());

    card->toggle();
    fold->setCurrentTime(200);
    EXPECT_DOUBLE_EQ(card->reveal(), 1);
    EXPECT_FALSE(fade->isEnabled());
    // The limit is lifted once the card is open; a leftover limit would stop the body from growing
    // with its content.
    EXPECT_EQ(card->bodyHost()->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(static_cast<QLineEdit*>(card->body())->text(), "Es war einmal");
    EXPECT_TRUE(prefs.flag("collapse.sceneText", false));
    QApplication::processEvents();
    EXPECT_TRUE(page.grab().save(QDir::temp().filePath("bilvaro_card_open.png")));
}

TEST(CollapsibleCard, ClickOnTheHeaderToggles)
{
    LayoutPrefs prefs;
    // Nothing is stored under this key, so the false passed here decides and the card starts
    // folded.
    CollapsibleCard card("✎", "Cover", "editor.coverExpanded", &prefs, [] { return new QLineEdit; }, false,
                         "Noch kein Cover");
    card.resize(400, 200);
    card.show();
    QApplication::processEvents();
    // Takes the first direct child as the header, which holds as long as the card adds its header
    // before anything else.
    QWidget* header = card.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(card.isExpanded());
    EXPECT_TRUE(prefs.flag("editor.coverExpanded", false));
    EXPECT_NE(card.body(), nullptr);
}
