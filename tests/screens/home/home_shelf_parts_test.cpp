/*
 * Checks the parts of the home shelf along two paths. Plain tests build a header, card or guide
 * from made-up ProjectSummary records, give it a size where layout matters, and read its texts,
 * geometry or signals. Fixture tests prepare books or preferences, call start(), act on home, and
 * then look at prefs, repo or the recorded dialog calls. Renaming and deleting reach the repo some
 * time after the call, so those tests pump events or wait before they judge. Card timers come from
 * a ManualTimerSource, so a long press is reached by advancing it instead of by waiting.
 */
#include "home_fixture.h"

#include "screens/home/home_dialogs.h"
#include "screens/home/home_widgets.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/hover_zoom.h"
#include "widgets/widget_texts.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a shelf record without touching a repository. The title doubles as the id, so two entries
// with the same title would also share their id. The update time is the moment of the call, which
// is what lets the tests expect "heute" as the date.
ProjectSummary shelfEntry(const QString& title, const QString& status, qint64 scenes, qint64 illustrated,
                          bool locked = false, qint64 stage = 0)
{
    ProjectSummary s{};
    s.project.id = title;
    s.project.title = title;
    s.project.status = status;
    s.project.locked = locked;
    s.project.textStatus = stage;
    s.project.updatedAt = DateTime::now();
    s.sceneCount = scenes;
    s.illustratedSceneCount = illustrated;
    return s;
}

} // namespace

TEST(HomeShelfParts, TheGreetingFollowsTheHour)
{
    QWidget host;
    const AppLocalizations& t = uiTexts(&host);
    // The hours sit on both sides of each change of greeting: 10 and 11, 16 and 17, 21 and 22.
    // Hour 0 already greets with the morning text again, so the late greeting does not run on past
    // midnight.
    const std::pair<int, const char*> cases[] = {
        {10, "Guten Morgen!"}, {11, "Schön, dass du da bist!"}, {16, "Schön, dass du da bist!"},
        {17, "Guten Abend!"},  {21, "Guten Abend!"},            {22, "Noch wach?"},
        {0, "Guten Morgen!"},
    };
    for (const auto& [hour, text] : cases) {
        SCOPED_TRACE(hour);
        EXPECT_EQ(homeGreetingAt(hour, t).text, QString::fromUtf8(text));
    }
}

TEST(HomeShelfParts, HeaderFiguresCountAllBooksAndDoneOrPublishedOnes)
{
    // The figures are summed over both books: 5 + 0 scenes and 3 + 0 illustrated ones give "3/5".
    // Book B is a draft, so the finished count stays at 1.
    const std::vector<ProjectSummary> two{shelfEntry("A", "done", 5, 3), shelfEntry("B", "draft", 0, 0)};
    HomeHeader header(two, 9, false);
    EXPECT_EQ(header.chipTexts(), (QStringList{"2 Bücher", "3/5 Seiten illustriert", "1 fertig"}));
    EXPECT_EQ(header.greetingText(), QStringLiteral("Guten Morgen!"));
    // "published" counts as finished just like "done". The check reads the last chip, so it also
    // relies on the finished count closing the row.
    const std::vector<ProjectSummary> published{shelfEntry("C", "published", 2, 2)};
    EXPECT_EQ(HomeHeader(published, 12, true).chipTexts().last(), QStringLiteral("1 fertig"));
}

TEST(HomeShelfParts, ContinueCardOfABookWithoutScenes)
{
    // With no scenes the share would be 0 divided by 0. The card has to answer a plain 0.0 here,
    // because a NaN would fail this comparison and be of no use to a progress bar.
    ContinueCard card(shelfEntry("Leer", "draft", 0, 0), std::nullopt, false);
    EXPECT_EQ(card.lineText(), QStringLiteral("Zuletzt heute · 0/0 illustriert"));
    EXPECT_EQ(card.progress(), 0.0);
}

TEST(HomeShelfParts, CardMenuFollowsEditingLockAndPrinting)
{
    // One row of the menu table: three switches and the keys they must give. The lists are
    // compared whole, so the order of the entries counts as much as their presence.
    struct Case {
        bool canEdit, locked, print;
        QStringList keys;
    };
    // Rename, select and delete need a book that may be edited and is not locked; if either
    // condition fails, all three go together. Opening and cinema stay in each row, and printing
    // appends "order" at the end whatever the editing right is.
    const Case cases[] = {
        {true, false, false, {"open", "cinema", "rename", "select", "delete"}},
        {true, false, true, {"open", "cinema", "rename", "select", "delete", "order"}},
        {true, true, false, {"open", "cinema"}},
        {false, false, true, {"open", "cinema", "order"}},
        {false, true, false, {"open", "cinema"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(',').toStdString());
        EXPECT_EQ(ProjectCard::menuKeys(c.canEdit, c.locked, c.print), c.keys);
    }
    // Declared before the cards that receive it, so it is destroyed after them.
    ManualTimerSource timers;
    ProjectCardOptions readOnly;
    readOnly.canEdit = false;
    // The record mixes odd values on purpose: the unknown status "bogus" falls back to "Entwurf",
    // while stage 7 is a real stage with its own label. Without the editing right the "open" entry
    // reads "Ansehen".
    ProjectCard card(shelfEntry("Buch", "bogus", 4, 1, true, 7), readOnly, timers);
    EXPECT_EQ(card.menuLabel(QStringLiteral("open")), QStringLiteral("Ansehen"));
    EXPECT_EQ(card.statusText(), QStringLiteral("Entwurf"));
    EXPECT_EQ(card.stageText(), QStringLiteral("Fertige Geschichte"));
    EXPECT_EQ(card.countText(), QStringLiteral("▣ 1/4 Bilder"));
    EXPECT_EQ(card.dateText(), QStringLiteral("heute"));
    EXPECT_TRUE(card.showsLockBadge());
    EXPECT_EQ(card.cover(), nullptr);
    // Below 600 px the stage uses its short label; a stage out of range is "Idee".
    ProjectCardOptions narrow;
    narrow.narrow = true;
    EXPECT_EQ(ProjectCard(shelfEntry("B", "done", 0, 0, false, 7), narrow, timers).stageText(), QStringLiteral("Fertig"));
    // Stage 12 is not pulled back to the nearest valid stage. That would give "Fertig", as stage 7
    // does in the line before.
    EXPECT_EQ(ProjectCard(shelfEntry("C", "done", 0, 0, false, 12), narrow, timers).stageText(), QStringLiteral("Idee"));
    // In selection mode the cinema and menu buttons go.
    ProjectCardOptions selecting;
    selecting.selectionMode = true;
    EXPECT_EQ(ProjectCard(shelfEntry("D", "done", 0, 0), selecting, timers).optionsButton(), nullptr);
}

TEST(HomeShelfParts, GuidePageAreaIsHalfTheWindowWithin260And440)
{
    // Half of 500 is 250 and is raised to 260, half of 700 is 350 and passes unchanged, and half
    // of 1000 is 500 and is cut to 440.
    for (const auto& [height, area] : {std::pair{500, 260}, {700, 350}, {1000, 440}}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(WelcomeGuide::pageAreaHeight(height), area);
        QWidget window;
        window.resize(900, height);
        // The guide takes its height from the window, so the window is resized first. Declaring
        // the window first also matters for ownership: the guide on the stack is destroyed before
        // its parent, which would otherwise delete it a second time.
        WelcomeGuide guide(true, &window);
        EXPECT_EQ(guide.pageArea()->height(), area);
    }
}

TEST(HomeShelfParts, GuidePagesButtonsAndAnswers)
{
    QWidget window;
    window.resize(900, 800);
    WelcomeGuide guide(true, &window);
    EXPECT_EQ(guide.titleLabel()->text(), QStringLiteral("Wegweiser durch Bilvaro"));
    EXPECT_EQ(guide.stepLabel()->text(), QStringLiteral("Schritt 1 von 8"));
    EXPECT_EQ(guide.leftButton()->text(), QStringLiteral("Überspringen"));
    // Going back on the first page is ignored and must not lead to page -1.
    guide.back();
    EXPECT_EQ(guide.currentPage(), 0);
    guide.next();
    EXPECT_EQ(guide.leftButton()->text(), QStringLiteral("Zurück"));
    // Together with the step above this makes eleven calls for eight pages, so the surplus ones
    // have to stop at index 7.
    for (int i = 0; i < 10; ++i)
        guide.next();
    EXPECT_EQ(guide.currentPage(), 7);
    EXPECT_EQ(guide.stepLabel()->text(), QStringLiteral("Schritt 8 von 8"));
    EXPECT_EQ(guide.pageTitle(7), QStringLiteral("Konto & Cloud (optional)"));
    // The window is never shown, so isVisible() would be false for both buttons and prove nothing.
    // isHidden() tells the state set on the button itself.
    EXPECT_TRUE(guide.nextButton()->isHidden());
    EXPECT_FALSE(guide.finishButton()->isHidden());
    ASSERT_NE(guide.firstBookMenu(), nullptr);
    ASSERT_EQ(guide.firstBookMenu()->actions().size(), 3);
    // Triggers the second of the three entries; its choice is kept in the guide and read through
    // answer().
    guide.firstBookMenu()->actions().at(1)->trigger();
    EXPECT_EQ(guide.answer(), WelcomeAction::wizard);

    // With false as first argument the last page offers no menu for a first book, and the finish
    // button carries a plain text instead.
    WelcomeGuide plain(false, &window);
    EXPECT_EQ(plain.firstBookMenu(), nullptr);
    EXPECT_EQ(plain.finishButton()->text(), QStringLiteral("Los geht's!"));
    QWidget narrow;
    narrow.resize(480, 800);
    EXPECT_EQ(WelcomeGuide(false, &narrow).titleLabel()->text(), QStringLiteral("Wegweiser"));
}

TEST_F(HomeFixture, StartupDialogsMatrix)
{
    // One starting state and what must come of it. The notes list holds one entry for each
    // expected call, namely the version it was given as last seen, so an empty list means that no
    // call was made.
    struct Case {
        bool seenWelcome;
        std::optional<QString> seenWhatsNew;
        bool guide;
        QStringList notes;
    };
    const Case cases[] = {
        // First start: only the guide; the notes of this version count as seen.
        {false, std::nullopt, true, {}},
        // After an update: only the notes, new since the version seen before.
        {true, QStringLiteral("0.9.0"), false, {"0.9.0"}},
        // Seen before without a stored version: the notes since the beginning.
        {true, std::nullopt, false, {""}},
        // Nothing new.
        {true, QStringLiteral("0.9.4"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seenWhatsNew.value_or("-").toStdString() + (c.seenWelcome ? " seen" : " first"));
        prefs.setFlag(QStringLiteral("seen.welcome"), c.seenWelcome);
        // All passes write to the same prefs, so a case without a version has to overwrite the one
        // left by the case before.
        if (c.seenWhatsNew)
            prefs.setString(QStringLiteral("seen.whatsNew"), *c.seenWhatsNew);
        else
            prefs.setString(QStringLiteral("seen.whatsNew"), QString());
        // The recorders collect calls until they are cleared; without this the counts would
        // include those of earlier passes.
        welcomeCalls.clear();
        whatsNewCalls.clear();
        start();
        home->runStartupDialogs();
        EXPECT_EQ(welcomeCalls.size(), c.guide ? 1 : 0);
        EXPECT_EQ(whatsNewCalls, c.notes);
        // Whichever dialog came up, or none, both marks must end as seen: the flag set and the
        // version at 0.9.4. The second start below depends on them.
        EXPECT_TRUE(prefs.flag(QStringLiteral("seen.welcome"), false));
        EXPECT_EQ(prefs.string(QStringLiteral("seen.whatsNew"), QString()), QStringLiteral("0.9.4"));
        // A second start shows nothing.
        home.reset();
        // The screen is released first, then the projects are disposed and released. The start()
        // that follows sets both pointers anew, and the marks in prefs are what keeps it quiet.
        projects->dispose();
        projects.reset();
        welcomeCalls.clear();
        whatsNewCalls.clear();
        start();
        home->runStartupDialogs();
        EXPECT_TRUE(welcomeCalls.isEmpty());
        EXPECT_TRUE(whatsNewCalls.isEmpty());
        home.reset();
        projects->dispose();
        projects.reset();
    }
}

TEST_F(HomeFixture, TileSizeMissingStartsMedium)
{
    addBook(QStringLiteral("Ein Buch"));
    start();
    EXPECT_EQ(home->storedTileSize(), 1);
    // Stored sizes are brought into the range of the known ones: 2.6 gives 2 instead of 3, and -1
    // gives 0.
    EXPECT_EQ(HomeShelfModel::tileSizeFromStored(2.6), 2);
    EXPECT_EQ(HomeShelfModel::tileSizeFromStored(-1), 0);
}

TEST_F(HomeFixture, RenameIgnoresBlankAnswersAndStoresTheTrimmedTitle)
{
    addBook(QStringLiteral("Alt"));
    start();
    ASSERT_EQ(home->cards().size(), 1);
    // A copy taken before any renaming. It still says "Alt" at the third call, which is why the
    // list of asked titles at the end holds "Alt" three times.
    const ProjectSummary entry = projects->projects().front();
    // Two ways of giving no title: an answer made of blanks, and no answer at all as after
    // cancelling.
    for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral("   ")), std::optional<QString>()}) {
        renameAnswer = answer;
        home->renameBook(entry);
        // There is no change to wait for here, so pending work gets one chance to run before the
        // title is checked. A write started by mistake could otherwise go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(repo.loadProjectSummaries().front().project.title, QStringLiteral("Alt"));
    }
    renameAnswer = QStringLiteral("  Neu  ");
    home->renameBook(entry);
    ASSERT_TRUE(waitUntil([&] { return repo.loadProjectSummaries().front().project.title == QLatin1String("Neu"); }));
    EXPECT_EQ(renameAsked, (QStringList{"Alt", "Alt", "Alt"}));
}

TEST_F(HomeFixture, DeleteAsksFirstAndDeletesOnYes)
{
    addBook(QStringLiteral("Weg damit"));
    start();
    const ProjectSummary entry = projects->projects().front();
    confirmAnswer = false;
    home->deleteBook(entry);
    // Gives a wrongly started deletion the chance to run before the book is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(repo.loadProjectSummaries().size(), 1u);
    // Checked before the second call, so exactly one question has been recorded so far.
    EXPECT_EQ(confirmTitles, QStringList{"Buch löschen?"});
    EXPECT_EQ(confirmMessages,
              QStringList{QStringLiteral("„Weg damit“ wird mit allen Szenen und Bildern unwiderruflich gelöscht.")});
    confirmAnswer = true;
    home->deleteBook(entry);
    ASSERT_TRUE(waitUntil([&] { return repo.loadProjectSummaries().empty(); }));
}

TEST_F(HomeFixture, OrderingWithoutAPrintServiceSaysSo)
{
    addBook(QStringLiteral("Druck"));
    start();
    EXPECT_FALSE(home->printOrderingAvailable());
    // Called directly although ordering is reported as unavailable: the call itself must answer
    // with the hint and not rely on the menu entry being absent.
    home->orderBook(projects->projects().front());
    EXPECT_EQ(snackText(), QStringLiteral("Drucken lassen ist noch nicht eingerichtet (Einstellungen → POD)."));
}

TEST_F(HomeFixture, ScreenshotsOfCardHeaderAndGuide)
{
    // Declared first so that it is in place before any widget here is built and outlives the local
    // ones.
    uicheck::ThemeScope look;
    addBook(QStringLiteral("Rasko und die freche Ente"), QStringLiteral("done"), false, 5);
    addBook(QStringLiteral("Der Mond hat Schluckauf"), QStringLiteral("inProgress"), true, 3);
    start(1180, 860);
    saveWidgetShot(*home, "home_parts_shelf");
    uicheck::expectUiClean(*home, "home_parts_shelf");
    ManualTimerSource t;
    ProjectCardOptions o;
    ProjectCard card(shelfEntry("Zirkus Zappelbein", "editing", 6, 4, true, 5), o, t);
    // No shelf surrounds this card to give it a size, so the test sets one before the picture is
    // taken.
    card.resize(245, 331);
    saveWidgetShot(card, "home_parts_card");
    uicheck::expectUiClean(card, "home_parts_card");
    const std::vector<ProjectSummary> two{shelfEntry("A", "done", 5, 3), shelfEntry("B", "draft", 0, 0)};
    HomeHeader header(two, 18, false);
    header.resize(900, header.sizeHint().height());
    saveWidgetShot(header, "home_parts_header");
    uicheck::expectUiClean(header, "home_parts_header");
    QWidget window;
    window.resize(1000, 800);
    WelcomeGuide guide(true, &window);
    saveWidgetShot(guide, "home_parts_guide_first");
    uicheck::expectUiClean(guide, "home_parts_guide_first");
    // Seven steps lead from index 0 to index 7, the last of the eight pages.
    for (int i = 0; i < 7; ++i)
        guide.next();
    saveWidgetShot(guide, "home_parts_guide_last");
    uicheck::expectUiClean(guide, "home_parts_guide_last");
}

TEST(HomeShelfParts, HeaderCloseButtonKeepsClearOfTheGreetingIcon)
{
    const std::vector<ProjectSummary> one{shelfEntry("A", "draft", 1, 0)};
    // The wide layout needs a window of at least 600 on its shorter side.
    for (const auto& [compact, width] : {std::pair{false, 600}, {false, 1180}, {true, 360}, {true, 900}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(compact).arg(width).toStdString());
        HomeHeader header(one, 12, compact);
        header.resize(width, header.sizeHint().height());
        // Child geometry is settled by the layout once the header is shown and the events have
        // run. Reading it earlier could compare positions that are not final.
        header.show();
        QApplication::processEvents();
        const QRect close = header.closeButton()->geometry();
        // The button must really sit where the header computes it; the overlap checks below would
        // mean little if the two could differ.
        EXPECT_EQ(close, header.closeGeometry());
        EXPECT_TRUE(header.rect().contains(close));
        EXPECT_FALSE(header.glyphRect().intersects(QRectF(close)));
        // The greeting text stays left of the icon.
        EXPECT_LT(header.findChild<QLabel*>(QStringLiteral("headerGreeting"))->geometry().right(),
                  header.glyphRect().left());
        // The tagline belongs to the wide layout alone.
        EXPECT_EQ(header.tagline() != nullptr, !compact);
        // Here isVisible() is a meaningful question, since the header itself has been shown.
        if (header.tagline())
            EXPECT_TRUE(header.tagline()->isVisible());
    }
}

TEST(HomeShelfParts, LockBadgeSitsBesideTheChipsNotOnThem)
{
    ManualTimerSource timers;
    ProjectCard card(shelfEntry("Zu", "inProgress", 2, 1, true, 3), ProjectCardOptions{}, timers);
    card.resize(175, 257);
    card.show();
    QApplication::processEvents();
    auto* badge = card.findChild<QLabel*>(QStringLiteral("lockBadge"));
    ASSERT_NE(badge, nullptr);
    for (const char* chip : {"statusChip", "stageChip"}) {
        SCOPED_TRACE(chip);
        auto* label = card.findChild<QLabel*>(QString::fromLatin1(chip));
        ASSERT_NE(label, nullptr);
        // geometry() is relative to the direct parent, and a chip may sit inside a nested widget.
        // Mapping its origin brings it into the card's coordinates, in which the badge and the
        // card's rectangle are compared.
        const QRect onCard(label->mapTo(&card, QPoint(0, 0)), label->size());
        EXPECT_FALSE(badge->geometry().intersects(onCard));
        EXPECT_TRUE(card.rect().contains(onCard));
    }
    EXPECT_TRUE(card.rect().contains(badge->geometry()));
}

TEST(HomeShelfParts, OnlyAPressAndReleaseOnTheCardOpenIt)
{
    // A long press makes the shelf build its cards anew; the card then under
    // the pointer gets the release of a press it never saw.
    ManualTimerSource timers;
    ProjectCard card(shelfEntry("Buch", "draft", 2, 1), ProjectCardOptions{}, timers);
    card.resize(175, 257);
    card.show();
    int opened = 0;
    int toggled = 0;
    QObject::connect(&card, &ProjectCard::openRequested, [&] { ++opened; });
    QObject::connect(&card, &ProjectCard::toggleRequested, [&] { ++toggled; });
    const QPoint at(80, 120);
    // A release without a press before it must not open the book.
    QTest::mouseRelease(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, 0);
    QTest::mousePress(&card, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(opened, 1);
    QTest::mousePress(&card, Qt::LeftButton, {}, at);
    // Holding for the full time makes the press a long one, which reports a toggle. The release
    // that follows must not open the book as well, so the count stays at 1 from the click before.
    timers.advance(ProjectCard::longPressMs);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(opened, 1);
}

TEST(HomeShelfParts, TheGuideClosesOnAClickBesideIt)
{
    QWidget window;
    window.resize(900, 800);
    window.show();
    const QFuture<WelcomeAction> answer = showWelcomeDialog(&window, true);
    // The answers given so far.
    const auto answers = [&answer] {
        // result() blocks on a future that is not finished, so both conditions are asked first.
        // While the dialog is open this yields an empty list.
        return answer.isFinished() && answer.resultCount() > 0 ? std::vector<WelcomeAction>{answer.result()}
                                                               : std::vector<WelcomeAction>{};
    };
    // The call hands back just the future, so the dialog is found as the active modal widget. The
    // QPointer turns null if the dialog is deleted on closing, which the last check allows for.
    QPointer<QDialog> guide = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(guide);
    QApplication::processEvents();
    ASSERT_TRUE(guide->isVisible());
    // The point is in the guide's own coordinates, so (-20, -20) lies 20 px above and to the left
    // of it.
    QTest::mouseClick(guide, Qt::LeftButton, {}, QPoint(-20, -20));
    QApplication::processEvents();
    EXPECT_EQ(answers(), std::vector<WelcomeAction>{WelcomeAction::none});
    EXPECT_TRUE(!guide || !guide->isVisible());
    // processEvents() does not deliver deferred deletes. Sending them here clears what was queued
    // with deleteLater() while the window still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HomeFixture, ShelfCardsLiftOnHoverAndTheHeaderFollowsTheWindowHeight)
{
    addBook(QStringLiteral("Rasko"), QStringLiteral("done"), false, 2);
    start(1180, 520); // shorter side below 600: the compact header without the tagline
    ASSERT_NE(home->header(), nullptr);
    EXPECT_TRUE(home->header()->isCompact());
    EXPECT_EQ(home->header()->tagline(), nullptr);
    home->resize(1180, 860);
    QApplication::processEvents();
    // The header is fetched again after the resize, since a pointer kept from before might no
    // longer be the one in use.
    ASSERT_NE(home->header(), nullptr);
    EXPECT_FALSE(home->header()->isCompact());
    ASSERT_NE(home->header()->tagline(), nullptr);
    EXPECT_EQ(home->header()->tagline()->text(), QStringLiteral("Schreiben. Illustrieren. Veröffentlichen."));

    ASSERT_FALSE(home->cards().isEmpty());
    // Each check on the hover effect needs the wrapper around the card; the cast gives null if the
    // card's parent is anything else.
    auto* zoom = qobject_cast<HoverZoom*>(home->cards().front()->parentWidget());
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->child(), home->cards().front());
    // Hovering lifts the tile towards 1.03.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // Delivered straight to the widget, so the test does not depend on where the real pointer is.
    QApplication::sendEvent(zoom, &enter);
    EXPECT_TRUE(zoom->isHovered());
    // The target is read and not the current scale, so there is no need to wait for a running
    // animation.
    EXPECT_DOUBLE_EQ(zoom->targetScale(), 1.03);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(zoom, &leave);
}
