/*
 * Checks the strip that shows a scene's picture versions: what the tiles say, how offset and focus
 * are kept per scene, and what tapping, marking, archiving and deleting change in the book.
 * Fixture tests add versions through the book, build the strip and then pump the event loop,
 * because the version list loads asynchronously and is loaded again after writes. Scripted seams
 * take the place of the delete question, the error report and the lightbox, and leave their traces
 * in asked, errors and lightboxAt. Tiles are addressed from 0 while version numbers start at 1, so
 * tile 3 is v4. Two suites without the fixture cover the label rules and the standard delete
 * question.
 */
#include "widgets/image_timeline.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/fade_in_image.h"
#include "widgets/hover_image_preview.h"
#include "widgets/image_cache.h"
#include "widgets/image_lightbox.h"
#include "widgets/confirm_dialog.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

// Gives a one-coloured PNG; callers vary size and colour so that the pictures of a scene differ in
// their bytes.
QByteArray timelinePng(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return pngBytes(image);
}

// sendEvent delivers the key before it returns, so a test may check the moved focus on the very
// next line.
void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

/// A book of three scenes (the third untitled) with picture versions, and a
/// strip over it with scripted questions.
class ImageTimelineTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        // The titles matter later: "Wald" ends up in tray titles and groups, while the untitled
        // third scene has to be named by its position.
        open(createBook({{QStringLiteral("Wald"), QStringLiteral("Text A"), {}},
                         {QStringLiteral("See"), QStringLiteral("Text B"), {}},
                         {QString(), QStringLiteral("Text C"), {}}}));
        prefs.load(QString());
        // Starts from the standard seams, so a seam that is not replaced below still has its
        // normal behaviour.
        seams = ImageTimelineSeams::standard();
        // Answers from inside the call with whatever the answer field holds at that moment, so a
        // test can change the answer after the strip is built. An empty optional means the
        // question was dismissed.
        seams.askDelete = [this](QWidget*, int number, std::function<void(std::optional<QString>)> done) {
            asked.push_back(number);
            done(answer);
        };
        seams.reportError = [this](std::exception_ptr) { ++errors; };
        seams.openLightbox = [this](QWidget*, BookEditorProvider&, const QString&, const std::vector<ImageVersion>&,
                                    int index, const LightboxHooks&) { lightboxAt = index; };
    }
    // The strip goes first, while the book, preferences and controller it was given still exist;
    // then pending picture work is finished so that none of it runs into the next test.
    void TearDown() override
    {
        timeline.reset();
        ImageCache::instance().waitForIdle();
    }

    // Each write is awaited before the next begins, so the order of the calls is the order of the
    // versions, and the last one added ends up active. The second version (i == 1) gets the source
    // "edit"; the others get "paste". Widths run from 40 upwards, and colours repeat after six.
    void addVersions(int scene, int count)
    {
        static const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < count; ++i)
            await(book->sceneImages().setSceneImageFromBytes(sceneId(scene), timelinePng(40 + i, 30, colors[i % 6]),
                                               i == 1 ? QStringLiteral("edit") : QStringLiteral("paste")));
    }
    // Builds and shows the strip and returns once its list is loaded. The default width of 220 is
    // narrower than six tiles, which gives the scroll tests something to scroll.
    ImageTimeline& make(int scene, int width = 220)
    {
        timeline = std::make_unique<ImageTimeline>(*book, sceneId(scene), &controller, &prefs, LightboxHooks{}, seams);
        timeline->resize(width, 200);
        timeline->show();
        waitLoaded();
        return *timeline;
    }
    /// The strip's versions once its list has (re)loaded; a write to the
    /// book starts a reload that empties the list for a moment.
    std::vector<ImageVersion> loadedVersions()
    {
        // If the wait times out, the test is marked as failed and an empty list comes back, so the
        // missing optional is not dereferenced.
        EXPECT_TRUE(pumpUntil([&] { return timeline->versions().has_value(); }));
        return timeline->versions().value_or(std::vector<ImageVersion>());
    }
    // The extra rounds of the event loop let work posted by the load run before tiles and scroll
    // range are read. A failing ASSERT here leaves just this helper, not the calling test.
    void waitLoaded()
    {
        ASSERT_TRUE(pumpUntil([&] { return timeline->versions().has_value(); }));
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Jumps a running scroll to its end, so that tests read the final offset without waiting for
    // real time to pass. With no scroll running it does nothing.
    void finishScroll()
    {
        QVariantAnimation* a = timeline->scrollAnimation();
        if (a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->duration());
    }

    // Preferences, controller and seams are declared before the strip, so members are destroyed in
    // the order the strip needs: itself first.
    LayoutPrefs prefs{timers};
    ImageTimelineController controller;
    ImageTimelineSeams seams;
    std::unique_ptr<ImageTimeline> timeline;
    std::optional<QString> answer;
    // The version numbers the delete question was asked about, counted from 1.
    std::vector<int> asked;
    int errors = 0;
    // The tile index last passed to the lightbox; -1 means it was not opened.
    int lightboxAt = -1;
};

TEST_F(ImageTimelineTest, ShowsTheVersionsOldestFirstWithTheActiveOneFramed)
{
    // The pointer an earlier test left at the screen's corner would hover a
    // tile of the new strip: it is judged with the pointer elsewhere.
    QCursor::setPos(QPoint(3000, 3000));
    QCoreApplication::processEvents();
    uicheck::ThemeScope look;
    addVersions(0, 4);
    ImageTimeline& t = make(0);
    ASSERT_EQ(t.count(), 4);
    EXPECT_FALSE(t.emptyLabel()->isVisible());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.tile(i)->numberLabel()->text(), QStringLiteral("v%1").arg(i + 1));
        // The version written last is the active one, here index 3.
        EXPECT_EQ(t.tile(i)->flags().active, i == 3) << i;
        // The tiles carry the book's image epoch as their picture's revision, which ties what they
        // show to the current state of the book's pictures.
        EXPECT_EQ(t.tile(i)->image()->revision(), book->imageEpoch());
    }
    // addVersions gave the second version the source "edit"; "paste" has no label of its own and
    // falls under the general one.
    EXPECT_EQ(t.tile(1)->sourceLabel()->text(), QStringLiteral("Bearbeitung"));
    EXPECT_EQ(t.tile(0)->sourceLabel()->text(), QStringLiteral("Generiert"));
    EXPECT_EQ(t.tile(0)->enlargeButton()->toolTip(), QStringLiteral("Groß anzeigen"));
    EXPECT_EQ(t.tile(0)->hover()->child(), t.tile(0)->frame());
    t.tile(2)->enlargeButton()->click();
    // The lightbox receives the tile's index, not its version number: 2 for v3.
    EXPECT_EQ(lightboxAt, 2);
    // Wide enough for all four tiles: the last one ends at 3 * 96 + 86 = 374.
    t.resize(460, 200);
    ImageCache::instance().waitForIdle();
    // Every tile fades in on its own once its picture is decoded; the look
    // is judged when all of them are in.
    pumpUntil([&] {
        for (int i = 0; i < t.count(); ++i)
            if (t.tile(i)->image()->opacity() < 1.0)
                return false;
        return true;
    });
    // The resize lays the tiles out anew on the next turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    saveWidgetShot(t, "image_timeline_strip");
    uicheck::expectUiClean(t, "image_timeline_strip");
}

TEST_F(ImageTimelineTest, WithoutVersionsShowsTheEmptyHistoryAndPagingDoesNothing)
{
    ImageTimeline& t = make(1);
    EXPECT_EQ(t.count(), 0);
    EXPECT_TRUE(t.emptyLabel()->isVisible());
    EXPECT_EQ(t.emptyLabel()->text(), QStringLiteral("Noch keine Bildhistorie. Sobald du Bilder erzeugst oder "
                                                     "bearbeitest, erscheint hier ihr Verlauf."));
    // Paging with nothing to scroll must not even start the animation.
    controller.next();
    EXPECT_NE(t.scrollAnimation()->state(), QAbstractAnimation::Running);
}

TEST_F(ImageTimelineTest, SwitchingScenesBringsBackEachScenesOffsetAndFocus)
{
    addVersions(0, 6);
    addVersions(1, 5);
    ImageTimeline& t = make(0);
    // Makes sure that 120, used below, is a reachable offset and not one cut down to the maximum.
    // Six tiles reach to 5 * 96 + 86 = 566, far beyond the strip's width.
    ASSERT_GT(t.scrollBar()->maximum(), 150);
    t.setFocused(4);
    // Focusing a tile may scroll to it. That scroll has to be over before an offset is set by
    // hand, or its next step would overwrite the 120.
    finishScroll();
    t.scrollBar()->setValue(120);
    // Both values are stored under a key holding the scene's id. The fallback -1 tells "not
    // stored" from a stored 0.
    EXPECT_EQ(prefs.fraction(QStringLiteral("timeline.") + sceneId(0) + ".scroll", -1), 120);
    EXPECT_EQ(prefs.fraction(QStringLiteral("timeline.") + sceneId(0) + ".focus", -1), 4);

    t.setSceneId(sceneId(1));
    waitLoaded();
    // A scene without any memory starts at the first tile and at offset 0, not with what the
    // previous scene left behind.
    EXPECT_EQ(t.storedFocus(), 0);
    EXPECT_EQ(t.scrollBar()->value(), 0);
    t.setFocused(1);
    t.scrollBar()->setValue(60);

    t.setSceneId(sceneId(0));
    waitLoaded();
    EXPECT_EQ(t.storedFocus(), 4);
    EXPECT_TRUE(t.tile(4)->flags().focused);
    EXPECT_EQ(t.scrollBar()->value(), 120);
    // Switching did not overwrite the other scene's memory.
    EXPECT_EQ(prefs.fraction(QStringLiteral("timeline.") + sceneId(1) + ".scroll", -1), 60);

    t.setSceneId(sceneId(1));
    waitLoaded();
    EXPECT_EQ(t.storedFocus(), 1);
    EXPECT_EQ(t.scrollBar()->value(), 60);
}

// The write goes to another scene, yet it reloads this strip too. While the list is empty there is
// nothing to scroll, so the offset could drop to 0; neither the bar nor the stored value may lose
// the 90.
TEST_F(ImageTimelineTest, ANewImageRevisionKeepsTheOffset)
{
    addVersions(0, 6);
    ImageTimeline& t = make(0);
    t.scrollBar()->setValue(90);
    await(book->sceneImages().setSceneImageFromBytes(sceneId(1), timelinePng(10, 10, Qt::black)));
    waitLoaded();
    // Polled, since the offset may return a little later than the list.
    ASSERT_TRUE(pumpUntil([&] { return t.scrollBar()->value() == 90; }));
    EXPECT_EQ(prefs.fraction(QStringLiteral("timeline.") + sceneId(0) + ".scroll", -1), 90);
}

TEST_F(ImageTimelineTest, EnterActivatesEvenTheActiveVersionATapDoesNot)
{
    addVersions(0, 3);
    ImageTimeline& t = make(0);
    t.setFocused(2);
    // A growing image epoch is the sign that a version was activated, so the test compares against
    // the value from before.
    const int epoch = book->imageEpoch();
    t.tapTile(2);
    // An unchanged epoch proves something only after pending work has had its chance to run.
    drain();
    QApplication::processEvents();
    EXPECT_EQ(book->imageEpoch(), epoch) << "a tap on the active tile only moves the focus";

    pressKey(t.strip(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return book->imageEpoch() > epoch; })) << "Enter activates again";
    // Activating reloads the strip, so the list is read once it is back. The copy taken here stays
    // usable through the reload that the tap below sets off.
    const std::vector<ImageVersion> versions = loadedVersions();
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(book->sceneById(sceneId(0))->activeImageVersionId, versions[2].id);

    // Tapping a tile that is not active does activate it: the scene's picture becomes the file of
    // v1.
    t.tapTile(0);
    ASSERT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(0))->imageFile == versions[0].fileName; }));
}

TEST_F(ImageTimelineTest, ARememberedFocusBeyondTheEndShowsOnTheLastTile)
{
    addVersions(0, 4);
    // Stored before the strip exists, as if the scene had once had at least ten versions.
    prefs.setFraction(QStringLiteral("timeline.") + sceneId(0) + ".focus", 9);
    ImageTimeline& t = make(0);
    // The remembered 9 is left as it is; the tile shown as focused is the last of four, index 3.
    EXPECT_EQ(t.storedFocus(), 9);
    EXPECT_EQ(t.shownFocus(), 3);
    EXPECT_TRUE(t.tile(3)->flags().focused);
    // Keys count from the shown focus. Right has no further tile and stores 3 in place of the 9;
    // Left then goes to 2, where counting from 9 would have needed many presses to show any move.
    pressKey(t.strip(), Qt::Key_Right);
    EXPECT_EQ(t.storedFocus(), 3);
    pressKey(t.strip(), Qt::Key_Left);
    EXPECT_EQ(t.storedFocus(), 2);
    EXPECT_EQ(prefs.fraction(QStringLiteral("timeline.") + sceneId(0) + ".focus", -1), 2);
}

TEST_F(ImageTimelineTest, EnsureVisibleAndPagingMoveTheStrip)
{
    addVersions(0, 6);
    ImageTimeline& t = make(0, 220);
    const int viewport = t.viewportWidth();
    t.ensureVisible(4);
    finishScroll();
    // Tiles are 86 wide and start every 96, so tile 4 spans 384 to 470. With a viewport of 220 the
    // offset would be 470 - 220 = 250.
    EXPECT_EQ(t.scrollBar()->value(), 4 * 96 + 86 - viewport) << "right edge meets the viewport's right edge";
    // Tile 1 starts at 96, left of the current offset, so this time the left edges are aligned.
    t.ensureVisible(1);
    finishScroll();
    EXPECT_EQ(t.scrollBar()->value(), 96) << "left edge meets the viewport's left edge";
    // The tile is already in full view, so no animation may start.
    t.ensureVisible(1);
    EXPECT_NE(t.scrollAnimation()->state(), QAbstractAnimation::Running);

    controller.next();
    finishScroll();
    // A page is 0.8 of the viewport, kept within the scroll range. For a viewport of 220 that is
    // 176, which leads from 96 to 272 and, with previous(), back to 96.
    EXPECT_EQ(t.scrollBar()->value(), std::min(t.scrollBar()->maximum(), int(std::lround(96 + 0.8 * viewport))));
    const int before = t.scrollBar()->value();
    controller.previous();
    finishScroll();
    EXPECT_EQ(t.scrollBar()->value(), std::max(0, int(std::lround(before - 0.8 * viewport))));
}

// Archiving has two halves, a copy into the tray and the removal of the version, and the test
// checks both in the stored data.
TEST_F(ImageTimelineTest, ArchivingAnUntitledScenesVersionFilesItInTheTrayThenDeletesIt)
{
    addVersions(2, 4);
    ImageTimeline& t = make(2);
    await(book->tray().ensureAssetsLoaded());
    const ImageVersion fourth = loadedVersions().at(3);
    answer = QStringLiteral("archive");
    t.tile(3)->deleteButton()->click();
    // The question names the version by its number, so tile 3 asks about 4.
    ASSERT_EQ(asked, std::vector<int>{4});
    // Reads the repository directly, so the check covers what is stored and not just what the
    // strip shows.
    ASSERT_TRUE(pumpUntil([&] { return repo.loadImageVersions(sceneId(2)).size() == 3; }));
    const std::vector<BookAsset> tray = book->tray().assets();
    ASSERT_EQ(tray.size(), 1u);
    // Without a title the scene is named by its position, and the version keeps the number it had
    // before it was removed.
    EXPECT_EQ(tray[0].title, QStringLiteral("Illustration Szene 3 (v4)"));
    EXPECT_EQ(tray[0].group, QStringLiteral("Szene 3"));
    // The tray entry must still have its picture file after the version itself is gone.
    EXPECT_TRUE(QFile::exists(*book->tray().assetImage(tray[0])));
    // The newest remaining version is the scene's picture now.
    const std::vector<ImageVersion> left = repo.loadImageVersions(sceneId(2));
    EXPECT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(2))->imageFile == left.back().fileName; }));
    // Late failures are let through first, otherwise a count of 0 would say little.
    drain();
    EXPECT_EQ(errors, 0);
}

// The version may go only once its copy is in the tray. A failed copy is reported once, and both
// versions stay stored.
TEST_F(ImageTimelineTest, AFailedTrayCopyDeletesNothing)
{
    addVersions(0, 2);
    ImageTimeline& t = make(0);
    await(book->tray().ensureAssetsLoaded());
    const ImageVersion first = loadedVersions().at(0);
    // The copy cannot be made: its file is gone.
    ASSERT_TRUE(QFile::remove(*book->fileForName(first.fileName)));
    answer = QStringLiteral("archive");
    t.deleteVersion(0);
    ASSERT_TRUE(pumpUntil([&] { return errors == 1; }));
    // Gives a wrongly started deletion time to show up before the versions are counted.
    drain();
    EXPECT_EQ(repo.loadImageVersions(sceneId(0)).size(), 2u);
    EXPECT_TRUE(book->tray().assets().empty());
}

TEST_F(ImageTimelineTest, DeleteOnlyAndNoAnswer)
{
    addVersions(0, 2);
    ImageTimeline& t = make(0);
    // An empty answer stands for a dismissed question and leaves both versions in place.
    answer.reset();
    t.deleteVersion(0);
    drain();
    EXPECT_EQ(repo.loadImageVersions(sceneId(0)).size(), 2u);
    answer = QStringLiteral("delete");
    t.deleteVersion(0);
    ASSERT_TRUE(pumpUntil([&] { return repo.loadImageVersions(sceneId(0)).size() == 1; }));
    // The assets are loaded first, so an empty tray means that nothing was filed and not that
    // nothing has been read yet.
    await(book->tray().ensureAssetsLoaded());
    EXPECT_TRUE(book->tray().assets().empty());
}

TEST_F(ImageTimelineTest, TitledScenesUseTheirTrimmedTitle)
{
    book->texts().updateSceneTitle(sceneId(1), QStringLiteral("  See  "));
    const AppLocalizations& l = uiTexts(nullptr);
    EXPECT_EQ(ImageTimeline::sceneNameFor(*book, sceneId(1), l), QStringLiteral("See"));
    EXPECT_EQ(ImageTimeline::sceneNameFor(*book, sceneId(2), l), QStringLiteral("Szene 3"));
    // An unknown id gives the number 0, which no existing scene has because positions count from
    // 1.
    EXPECT_EQ(ImageTimeline::sceneNameFor(*book, QStringLiteral("fehlt"), l), QStringLiteral("Szene 0"));
}

TEST_F(ImageTimelineTest, MarkersToggleAndALockedBookHidesTheChangingButtons)
{
    addVersions(0, 2);
    ImageTimeline& t = make(0);
    const ImageVersion first = loadedVersions().at(0);
    EXPECT_EQ(t.tile(0)->originalButton()->toolTip(),
              QStringLiteral("Als Original markieren – das Kino kann Originale statt der aktiven Bilder zeigen"));
    t.tile(0)->originalButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(0))->originalImageVersionId == first.id; }));
    waitLoaded();
    // The reload can replace the tiles, so the tile is fetched anew in each round and checked for
    // null before its flags are read.
    ASSERT_TRUE(pumpUntil([&] { return t.tile(0) && t.tile(0)->flags().original; }));
    // The second press on a marked version takes the mark away, leaving the scene's original
    // empty.
    t.tile(0)->originalButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !book->sceneById(sceneId(0))->originalImageVersionId; }));
    t.tile(1)->templateButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(0))->contentTemplateVersionId.has_value(); }));

    lock();
    // In a locked book the changing buttons are absent, not merely disabled, so their accessors
    // return null. Enlarging changes nothing in the book and stays available.
    ASSERT_TRUE(pumpUntil([&] { return t.tile(0) && !t.tile(0)->deleteButton(); }));
    EXPECT_EQ(t.tile(0)->originalButton(), nullptr);
    EXPECT_EQ(t.tile(0)->templateButton(), nullptr);
    EXPECT_NE(t.tile(0)->enlargeButton(), nullptr);
}

TEST(ImageTimelineRules, SourceLabelsAndSetLabels)
{
    const AppLocalizations& l = uiTexts(nullptr);
    // "crop", "paste" and an empty source all end in the general label; the other three have
    // wording of their own.
    const std::pair<const char*, const char*> labels[] = {{"edit", "Bearbeitung"},     {"import", "Datei/Kamera"},
                                                          {"upscale", "Hochgerechnet"}, {"crop", "Generiert"},
                                                          {"paste", "Generiert"},       {"", "Generiert"}};
    for (const auto& [source, label] : labels)
        EXPECT_EQ(ImageTimeline::sourceLabel(QString::fromLatin1(source), l), QString::fromUtf8(label)) << source;

    ImageSet standard;
    standard.id = QStringLiteral("s");
    standard.name = QStringLiteral("Standard");
    standard.styleLabel = QStringLiteral("standard");
    ImageSet named;
    named.id = QStringLiteral("n");
    named.name = QStringLiteral("Aquarell");
    ImageSet unnamed;
    unnamed.id = QStringLiteral("u");
    const std::vector<ImageSet> sets{standard, named, unnamed};
    ImageVersion v;
    // A label appears just for a known set with a telling name. The cases without one are a
    // version with no set, the standard set even though it has a name, a set with no name, and an
    // id that is not in the list.
    EXPECT_EQ(ImageTimeline::setLabelFor(v, sets), std::nullopt);
    v.setId = QStringLiteral("s");
    EXPECT_EQ(ImageTimeline::setLabelFor(v, sets), std::nullopt);
    v.setId = QStringLiteral("u");
    EXPECT_EQ(ImageTimeline::setLabelFor(v, sets), std::nullopt);
    v.setId = QStringLiteral("weg");
    EXPECT_EQ(ImageTimeline::setLabelFor(v, sets), std::nullopt);
    v.setId = QStringLiteral("n");
    EXPECT_EQ(ImageTimeline::setLabelFor(v, sets), std::optional<QString>(QStringLiteral("Aquarell")));

    // Day comes first, and day, month, hour and minute are padded to two digits.
    EXPECT_EQ(ImageTimeline::dateText(DateTime::local(2025, 3, 5, 9, 7)), QStringLiteral("05.03.2025 09:07"));
}

TEST(ImageTimelineDeleteQuestion, LettersAnswerAndDismissingGivesNone)
{
    QWidget parent;
    parent.show();
    const struct {
        int key;
        // Escape must yield an empty optional, which callers can tell apart from both letter
        // answers.
        std::optional<QString> expected;
    } cases[] = {{Qt::Key_V, QStringLiteral("archive")}, {Qt::Key_L, QStringLiteral("delete")}, {Qt::Key_Escape, {}}};
    for (const auto& c : cases) {
        QString text;
        // The preset value tells "not answered yet" from "answered with nothing".
        std::optional<QString> answer = QStringLiteral("unset");
        ImageTimelineSeams::standard().askDelete(&parent, 4, [&](std::optional<QString> a) { answer = a; });
        // The question is open and not yet answered: nothing waits for it.
        EXPECT_EQ(answer, QStringLiteral("unset"));
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // The wording is gathered before the key is sent, because the dialog may be gone once it
        // has been answered.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            text += l->text() + QLatin1Char('|');
        for (MnemonicText* m : dialog->findChildren<MnemonicText*>())
            text += m->label() + QLatin1Char('|');
        // The key event carries its text as a keyboard would: Key_V comes with "v", while Escape
        // has none.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier,
                        c.key == Qt::Key_Escape ? QString() : QString(QChar(c.key).toLower()));
        QApplication::sendEvent(dialog, &press);
        EXPECT_EQ(answer, c.expected) << c.key;
        EXPECT_TRUE(text.contains(QStringLiteral("Bildversion löschen?")));
        EXPECT_TRUE(text.contains(QStringLiteral("Soll Version v4 vorher in die Ablage verschoben werden?")));
        EXPECT_TRUE(text.contains(QStringLiteral("In Ablage verschieben")));
        EXPECT_TRUE(text.contains(QStringLiteral("Nur löschen")));
    }
}

TEST_F(ImageTimelineTest, FourVersionsCompareCropAndArchiveEndToEnd)
{
    addVersions(0, 4);
    QWidget window;
    window.resize(900, 640);
    window.show();
    LightboxHooks hooks;
    // Plays the crop editor: it saves a white picture at once, without any user input.
    hooks.openEditor = [](QWidget*, const QString&, const QString&, const QString&,
                          std::function<QFuture<void>(const QByteArray&)> save) {
        save(timelinePng(64, 64, Qt::white));
    };
    // Turns null by itself if the lightbox gets deleted.
    QPointer<ImageLightbox> box;
    // Replaces the recording seam with the actual lightbox. The lambda refers to the local window
    // and box, so it may not be called after the test has ended.
    seams.openLightbox = [&](QWidget*, BookEditorProvider& b, const QString& scene,
                             const std::vector<ImageVersion>& list, int index, const LightboxHooks& h) {
        box = ImageLightbox::open(&window, b, scene, list, index, h);
    };
    timeline = std::make_unique<ImageTimeline>(*book, sceneId(0), &controller, &prefs, hooks, seams, &window);
    timeline->setGeometry(0, 0, 900, 200);
    timeline->show();
    waitLoaded();
    ASSERT_EQ(timeline->count(), 4);

    timeline->tile(3)->enlargeButton()->click();
    ASSERT_FALSE(box.isNull());
    box->toggleCompare();
    ASSERT_TRUE(box->comparing());
    // Comparing sets the opened version against the one before it, so v4 is shown after v3.
    EXPECT_EQ(box->slider()->beforeLabel(), QStringLiteral("Vorher (v3)"));
    EXPECT_EQ(box->slider()->afterLabel(), QStringLiteral("Nachher (v4)"));
    box->toggleCompare();
    box->cropImage();
    // Cropping adds a fifth version and activates it; v4 is not overwritten.
    ASSERT_TRUE(pumpUntil([&] { return timeline->count() == 5 && timeline->tile(4)->flags().active; }));
    EXPECT_EQ(loadedVersions().at(4).source, QStringLiteral("crop"));
    box->closeButton()->click();

    await(book->tray().ensureAssetsLoaded());
    answer = QStringLiteral("archive");
    timeline->tile(1)->deleteButton()->click();
    // Waits for both results, since the strip's reload and the tray entry need not arrive
    // together.
    ASSERT_TRUE(pumpUntil([&] { return timeline->count() == 4 && book->tray().assets().size() == 1; }));
    EXPECT_EQ(book->tray().assets()[0].title, QStringLiteral("Illustration Wald (v2)"));
    EXPECT_EQ(book->tray().assets()[0].group, QStringLiteral("Wald"));
    // With v2 gone the cropped picture moves from index 4 to 3 and stays active, because an
    // inactive version was removed.
    EXPECT_TRUE(timeline->tile(3)->flags().active);
    // The strip is also a child of window. It has to be destroyed through its unique_ptr first, or
    // the window would delete it and the pointer would do so a second time.
    timeline.reset();
}
