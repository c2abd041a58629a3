/*
 * Checks the picture viewer and the dialogs around it, from the arithmetic of aspect ratios up to
 * zooming, refining and the request for the crop editor. The arithmetic is tested with small
 * tables, while the dialogs are opened for real and answered by filling fields and pressing
 * buttons. Callbacks in the options, recording peers and promises held by the tests decide which
 * actions exist and when their work ends. Pictures are loaded through the shared ImageCache, so
 * tests clear it, wait for it to be idle and run the event loop before they read sizes.
 */
#include "widgets/image_viewer.h"
#include "widgets/image_cache.h"
#include "widgets/image_info_badge.h"
#include "widgets/text_fields.h"

#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/user_error.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using aspectratio::parseDecimal;

// Close small pairs win over exact ones: 210 x 297 divides exactly to 70 : 99, but 12 : 17 is
// expected (0.706 against 0.707). For 1000 x 1 no small pair comes near; taken in hundredths it is
// 100000 : 100, which the common divisor 100 reduces to 1000 : 1.
TEST(AspectReduceRatio, SmallWholeNumbersOrTheHundredthsFallback)
{
    struct Case {
        double w, h;
        AspectRatio expected;
    };
    const Case cases[] = {
        {210, 297, {12, 17}},    {148, 210, {12, 17}}, {22.86, 17.78, {9, 7}}, {1920, 1080, {16, 9}},
        {3.14159, 1, {22, 7}},   {1, 1, {1, 1}},       {1000, 1, {1000, 1}},   {297, 210, {17, 12}},
        {1, 1000, {1, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aspectratio::reduceRatio(c.w, c.h), c.expected) << c.w << " x " << c.h;
    EXPECT_EQ(aspectratio::gcd(12, 18), 6);
    // A zero leaves the other number as the divisor.
    EXPECT_EQ(aspectratio::gcd(7, 0), 7);
}

TEST(AspectParseDecimal, CommaOrPointFinitePositiveOnly)
{
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Spaces around the number are accepted. Zero, negative and infinite values give no result,
    // since a side must be a positive finite length to form a ratio.
    const Case cases[] = {
        {"210", 210.0},  {" 22,86 ", 22.86}, {"17.78", 17.78}, {"1,2,3", std::nullopt}, {"0", std::nullopt},
        {"0,0", std::nullopt}, {"-3", std::nullopt}, {"", std::nullopt},   {"abc", std::nullopt}, {"inf", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDecimal(c.text), c.expected) << c.text;
    EXPECT_EQ(aspectratio::parseAspectCombo("22.86×17.78"), std::make_pair(22.86, 17.78));
    // Only the multiplication sign separates the two sides; the letter x does not, and neither may
    // a second sign follow.
    EXPECT_FALSE(aspectratio::parseAspectCombo("22.86x17.78"));
    EXPECT_FALSE(aspectratio::parseAspectCombo("1×2×3"));
    // For display, whole numbers lose their decimals and others get two digits after a comma, so
    // 17.5 reads "17,50".
    EXPECT_EQ(aspectratio::fmt(210), "210");
    EXPECT_EQ(aspectratio::fmt(22.86), "22,86");
    EXPECT_EQ(aspectratio::fmt(17.5), "17,50");
}

TEST(AspectHistory, ShortestFormDedupByTextAndTen)
{
    // The stored form differs from the displayed one: it uses a point and has at least one
    // decimal. Since duplicates are found by comparing this text, the same size must give the same
    // string.
    EXPECT_EQ(aspectratio::historyEntry(210, 297), "210.0×297.0");
    EXPECT_EQ(aspectratio::historyEntry(22.86, 17.78), "22.86×17.78");
    QStringList history{"1.0×1.0", "210.0×297.0", "junk"};
    // An entry used again moves to the front instead of appearing twice. Entries that cannot be
    // read are kept here and left out when the history is offered.
    EXPECT_EQ(aspectratio::updatedHistory(history, "210.0×297.0"), QStringList({"210.0×297.0", "1.0×1.0", "junk"}));
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << aspectratio::historyEntry(i, 1);
    // The list holds ten entries. The new one goes to the front and the last, "10.0×1.0", drops
    // off.
    const QStringList eleven = aspectratio::updatedHistory(ten, "99.0×1.0");
    EXPECT_EQ(eleven.size(), 10);
    EXPECT_EQ(eleven.first(), "99.0×1.0");
    EXPECT_FALSE(eleven.contains("10.0×1.0"));
}

// Sets just the id and the page format; the other fields keep their value-initialised defaults.
Project a4Book()
{
    Project project{};
    project.id = "book-1";
    project.pageFormat = "a4";
    return project;
}

TEST(AspectRatioDialog, TheBooksFormatFirstAndOnceAndTheResultLine)
{
    uicheck::ThemeScope look;
    AspectRatioDialog dialog(a4Book(), {}, nullptr);
    const auto chips = dialog.chips();
    ASSERT_EQ(chips.size(), 14);
    EXPECT_TRUE(chips[0]->text().endsWith(" · dieses Buch")) << chips[0]->text().toStdString();
    EXPECT_TRUE(chips[0]->text().startsWith("A4 Hochformat · ")) << chips[0]->text().toStdString();
    // The book's own format must not turn up a second time among the general formats.
    int a4Chips = 0;
    for (auto* chip : chips)
        a4Chips += chip->text().startsWith("A4 Hochformat") ? 1 : 0;
    EXPECT_EQ(a4Chips, 1);

    // Both fields are still empty, so there is nothing to apply.
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    dialog.widthField()->setText("210");
    dialog.heightField()->setText("297");
    // The chip is checked because the typed values match it, without a click.
    EXPECT_TRUE(chips[0]->isChecked());
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    // The pair comes from the same reduction as above, while the decimal is the true quotient: 210
    // / 297 = 0.707, shown as 0,71.
    EXPECT_EQ(dialog.resultLine(), "Ergibt das Verhältnis 12 : 17 (Breite ÷ Höhe = 0,71)");
    // Twice the size has the same ratio but is another format, so the chip must let go: it matches
    // by the measurements, not by the ratio.
    dialog.widthField()->setText("420");
    dialog.heightField()->setText("594");
    EXPECT_FALSE(chips[0]->isChecked());
    // Zero is not a valid side, which disables the button and empties the result line.
    dialog.heightField()->setText("0,0");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    EXPECT_TRUE(dialog.resultLine().isEmpty());

    // A chip fills both fields.
    chips[0]->click();
    EXPECT_EQ(dialog.widthField()->text(), "210");
    EXPECT_EQ(dialog.heightField()->text(), "297");
    dialog.show();
    saveWidgetShot(dialog, "aspect_ratio_dialog");
    uicheck::expectUiClean(dialog, "aspect_ratio_dialog");
}

TEST(AspectRatioDialog, WithoutABookNoCustomChipAndTheHistoryMenu)
{
    AspectRatioDialog dialog(std::nullopt, {"22.86×17.78", "kaputt", "210.0×297.0"}, nullptr);
    EXPECT_EQ(dialog.chips().size(), 13);
    for (auto* chip : dialog.chips())
        EXPECT_FALSE(chip->text().contains("dieses Buch"));
    // "kaputt" cannot be read as a pair and is left out; the other entries appear in the display
    // form with commas.
    EXPECT_EQ(dialog.offeredHistory(), QStringList({"22,86 × 17,78", "210 × 297"}));
    dialog.pickHistory(0);
    EXPECT_EQ(dialog.widthField()->text(), "22,86");
    EXPECT_EQ(dialog.heightField()->text(), "17,78");
    EXPECT_TRUE(dialog.resultLine().startsWith("Ergibt das Verhältnis 9 : 7"));
    // The field filter admits digits, point and comma only.
    dialog.widthField()->clear();
    // Typed key by key so that the filter sees the single characters: the "a" and "x" are dropped
    // and "12,5" remains.
    QTest::keyClicks(dialog.widthField(), "1a2,5x");
    EXPECT_EQ(dialog.widthField()->text(), "12,5");
}

/// Opens the aspect dialog, answers it by typing and choosing a button, and
/// hands back what the dialog answered.
std::optional<AspectRatio> answerAspectDialog(LayoutPrefs& prefs, const QString& w, const QString& h, bool apply)
{
    // The continuation writes into this local, so the dialog has to be answered before the
    // function returns. It stays empty when the dialog is rejected.
    std::optional<AspectRatio> answer;
    askAspectRatio(nullptr, a4Book(), &prefs, nullptr).then([&answer](std::optional<AspectRatio> r) { answer = r; });
    // The call returns with the dialog still open, so it is looked up among the top-level windows;
    // hidden dialogs are passed over.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<AspectRatioDialog*>(top);
        if (!dialog || !dialog->isVisible())
            continue;
        dialog->widthField()->setText(w);
        dialog->heightField()->setText(h);
        if (apply)
            dialog->applyButton()->click();
        else
            dialog->reject();
        break;
    }
    // Runs pending deletions, so that a closed dialog is gone before the next one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return answer;
}

TEST(ShowAspectRatioDialog, RemembersOnlyOnApply)
{
    LayoutPrefs prefs;
    prefs.load(QString());
    // A cancelled dialog gives no ratio, and its typed values must not reach the history.
    EXPECT_FALSE(answerAspectDialog(prefs, "210", "297", false));
    EXPECT_TRUE(prefs.stringList("imgAspect.history").isEmpty());

    EXPECT_EQ(answerAspectDialog(prefs, "210", "297", true), AspectRatio({12, 17}));
    EXPECT_EQ(answerAspectDialog(prefs, "22,86", "17,78", true), AspectRatio({9, 7}));
    // Applying the first size again moves it back to the front, so the history still has two
    // entries.
    answerAspectDialog(prefs, "210", "297", true);
    EXPECT_EQ(prefs.stringList("imgAspect.history"), QStringList({"210.0×297.0", "22.86×17.78"}));
}

TEST(AskAspectRatio, AnswersAfterTheDialogClosesAndNeverToAGoneGuard)
{
    LayoutPrefs prefs;
    prefs.load(QString());
    const auto openDialog = [] {
        auto* dialog = qobject_cast<AspectRatioDialog*>(QApplication::activeModalWidget());
        EXPECT_NE(dialog, nullptr);
        return dialog;
    };
    // The answer is bound to the life of this object: as long as it exists, closing the dialog
    // delivers exactly one answer.
    QObject guard;
    std::vector<std::optional<AspectRatio>> answers;
    // Appends instead of overwriting, so the tests can count answers as well as read them.
    const auto record = [&](std::optional<AspectRatio> r) { answers.push_back(r); };

    askAspectRatio(nullptr, a4Book(), &prefs, &guard).then(record);
    EXPECT_TRUE(answers.empty()); // nothing waits: the call returns with the dialog open
    AspectRatioDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // The answer has arrived by the time reject() returns; no turn of the event loop is needed.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_TRUE(prefs.stringList("imgAspect.history").isEmpty());

    askAspectRatio(nullptr, a4Book(), &prefs, &guard).then(record);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->widthField()->setText("210");
    dialog->heightField()->setText("297");
    dialog->applyButton()->click();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], AspectRatio({12, 17}));
    EXPECT_EQ(prefs.stringList("imgAspect.history"), QStringList({"210.0×297.0"}));

    {
        // This guard dies while its dialog is still open.
        QObject shortLived;
        askAspectRatio(nullptr, a4Book(), &prefs, &shortLived).then(record);
    }
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->widthField()->setText("22,86");
    dialog->heightField()->setText("17,78");
    dialog->applyButton()->click();
    // The dialog could still be filled in and applied, but with its guard gone the answer is
    // dropped and the count stays at 2.
    EXPECT_EQ(answers.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Peers that record what the viewer asks of them.
class RecordingViewerPeers : public ImageViewerPeers {
public:
    void showPrompt(QWidget*, const QString&, const QString&) override {}
    // Makes the viewer offer the action for describing the picture.
    bool canDescribe() const override { return true; }
    void describe(QWidget*, const QByteArray&) override {}
    // Keeps a copy of the request, so a test can call its onSave after the opening call has
    // returned.
    void openCropEditor(QWidget*, const ImageCropEditorRequest& request) override { cropRequests.push_back(request); }

    std::vector<ImageCropEditorRequest> cropRequests;
};

class ImageViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cache is shared by the whole process, so pictures left by an earlier test are
        // dropped first.
        ImageCache::instance().clear();
        prefs.load(QString());
        // The pixel size matters: the print resolution expected in the refine test is worked out
        // from 1536 x 1024.
        QImage image(1536, 1024, QImage::Format_RGB32);
        image.fill(QColor(0x7a, 0xb8, 0x6a));
        path = dir.filePath("viewer.png");
        ASSERT_TRUE(image.save(path));
    }
    void TearDown() override { ImageCache::instance().waitForIdle(); }
    // Two rounds, because results delivered by the event loop can ask the cache for more work,
    // which then has to finish and be delivered as well.
    static void settle()
    {
        ImageCache::instance().waitForIdle();
        QCoreApplication::processEvents();
        ImageCache::instance().waitForIdle();
        QCoreApplication::processEvents();
    }
    TestTempDir dir;
    LayoutPrefs prefs;
    QString path;
};

// Identifies the buttons by their tooltips, in the order the viewer gives them, so one comparison
// checks both presence and order.
QStringList tooltips(const ImageViewerDialog& viewer)
{
    QStringList out;
    for (auto* b : viewer.actionButtons())
        out << b->toolTip();
    return out;
}

TEST_F(ImageViewerTest, ActionsInOrderAndTheNarrowMenu)
{
    uicheck::ThemeScope look;
    RecordingViewerPeers peers;
    ImageViewerOptions options;
    options.peers = &peers;
    options.title = "Cover";
    options.prompt = "Ein Fuchs";
    // Empty callbacks are enough here: the test looks at which actions are offered and does not
    // run them.
    options.onEdit = [] {};
    options.onUpscale = [] {};
    options.onReformat = [](int, int) { return QtFuture::makeReadyFuture(); };
    options.prefs = &prefs;
    ImageViewerDialog viewer(nullptr, path, options);
    viewer.resize(1000, 700);
    viewer.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tooltips(viewer), QStringList({"Prompt anzeigen", "Bildinhalt beschreiben", "Bearbeiten (zuschneiden / drehen)",
                                             "Seitenverhältnis ändern (KI)", "Auf 300 dpi hochrechnen (Druckauflösung)",
                                             "Schließen"}));
    saveWidgetShot(viewer, "image_viewer_actions");
    uicheck::expectUiClean(viewer, "image_viewer_actions");
    // At this width the actions move into the menu in the same order. Closing keeps its own button
    // and is not repeated there.
    viewer.resize(500, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(tooltips(viewer), QStringList({"Schließen"}));
    EXPECT_EQ(viewer.menuEntries(), QStringList({"Prompt anzeigen", "Bildinhalt beschreiben",
                                                 "Bearbeiten (zuschneiden / drehen)", "Seitenverhältnis ändern (KI)",
                                                 "Auf 300 dpi hochrechnen (Druckauflösung)"}));
}

TEST_F(ImageViewerTest, EditClosesFirstAndAClickWithoutDragCloses)
{
    bool edited = false;
    bool closedBeforeEdit = false;
    ImageViewerOptions options;
    options.onEdit = [&] { edited = true; };
    auto viewer = std::make_unique<ImageViewerDialog>(nullptr, path, options);
    viewer->show();
    // Records at the moment of closing whether the edit callback has run yet. If editing came
    // first, edited would already be true and the flag would stay false.
    QObject::connect(viewer.get(), &QDialog::rejected, [&] { closedBeforeEdit = !edited; });
    viewer->trigger("Bearbeiten (zuschneiden / drehen)");
    EXPECT_TRUE(edited);
    EXPECT_TRUE(closedBeforeEdit);

    ImageViewerDialog second(nullptr, path, {});
    second.resize(900, 700);
    second.show();
    settle();
    ZoomPanImageView* image = second.imageView();
    ASSERT_FALSE(image->image().isNull());
    // A drag pans a zoomed picture and does not close.
    image->zoomBy(3, QRectF(image->rect()).center());
    const QPointF before = image->pan();
    const QPoint c = image->rect().center();
    QTest::mousePress(image, Qt::LeftButton, {}, c);
    // Built by hand so that the move carries the held left button, which marks it as a drag of 60
    // pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(c + QPoint(60, 0)), image->mapToGlobal(QPointF(c + QPoint(60, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &move);
    QTest::mouseRelease(image, Qt::LeftButton, {}, c + QPoint(60, 0));
    EXPECT_TRUE(second.isVisible());
    EXPECT_NE(image->pan(), before);
    // Press and release on the same spot count as a click, and that closes the viewer.
    QTest::mouseClick(image, Qt::LeftButton, {}, c);
    EXPECT_FALSE(second.isVisible());
}

TEST_F(ImageViewerTest, ZoomStaysWithinOneAndFive)
{
    ZoomPanImageView view;
    view.resize(600, 400);
    view.setFile(path);
    settle();
    // Factors far beyond both limits are cut to them: 100 ends at kMaxZoom and 0.001 at 1.
    view.zoomBy(100, {300, 200});
    EXPECT_DOUBLE_EQ(view.zoom(), ZoomPanImageView::kMaxZoom);
    view.zoomBy(0.001, {300, 200});
    EXPECT_DOUBLE_EQ(view.zoom(), 1);
    // Back at zoom 1 the offset must be zero again, or the picture would stay shifted in its
    // frame.
    EXPECT_EQ(view.pan(), QPointF());
}

TEST_F(ImageViewerTest, RefineBarPositionBadgeOffsetAndTheRememberedFlag)
{
    int refined = 0;
    QString lastText;
    // Replaced on every refine, so the test ends the latest request through this pointer. It is
    // started before its future is handed out, and the viewer therefore sees work in progress.
    auto promise = std::make_shared<QPromise<void>>();
    ImageViewerOptions options;
    options.prefs = &prefs;
    options.printWidthMm = 210;
    options.printHeightMm = 297;
    options.onRefine = [&](const QString& text) {
        ++refined;
        lastText = text;
        promise = std::make_shared<QPromise<void>>();
        promise->start();
        return promise->future();
    };
    auto viewer = std::make_unique<ImageViewerDialog>(nullptr, path, options);
    viewer->resize(1000, 700);
    viewer->show();
    settle();
    // The badge learns the file size asynchronously, and its text and height are checked only
    // after that.
    ASSERT_TRUE(pumpUntil([&] { return viewer->badge()->fileBytes().has_value(); }));
    QCoreApplication::processEvents();
    // The height left of 700 after the margins, 676. QRect::bottom() is one less than top plus
    // height, hence the + 1 in the checks below.
    const int inner = 700 - 24;
    EXPECT_FALSE(viewer->refineAtTop());
    EXPECT_EQ(viewer->badge()->geometry().bottom() + 1, inner - 78);
    EXPECT_EQ(viewer->refineBar()->geometry().bottom() + 1, inner);
    // The side with fewer pixels per inch counts: 1024 pixels over 297 mm (11.69 inches) give
    // 87.6, rounded to 88, while the width would give 186.
    EXPECT_TRUE(viewer->badge()->text().contains("88 dpi")) << viewer->badge()->text().toStdString();
    saveWidgetShot(*viewer, "image_viewer");

    // Blank text does nothing; a finished refine clears the field, a failed one keeps it.
    viewer->refineBar()->setText("   ");
    viewer->applyRefine();
    EXPECT_EQ(refined, 0);
    viewer->refineBar()->setText("  mehr Schnee ");
    viewer->applyRefine();
    // The callback receives the text without the spaces around it.
    EXPECT_EQ(lastText, "mehr Schnee");
    promise->finish();
    ASSERT_TRUE(pumpUntil([&] { return viewer->refineBar()->text().isEmpty(); }));
    viewer->refineBar()->setText("rote Mütze");
    viewer->applyRefine();
    // The text survives a failure so that the user can try again without typing it anew.
    promise->setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
    promise->finish();
    pumpUntil([&] { return promise->future().isFinished(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer->refineBar()->text(), "rote Mütze");

    viewer->toggleRefinePosition();
    EXPECT_TRUE(viewer->refineAtTop());
    // At the top the bar starts at 24 + 64 = 88, and the badge, with nothing below it any more,
    // moves down to 676 - 8 = 668.
    EXPECT_EQ(viewer->refineBar()->y(), 24 + 64);
    EXPECT_EQ(viewer->badge()->geometry().bottom() + 1, inner - 8);
    EXPECT_TRUE(prefs.flag("imageViewer.refineAtTop", false));
    viewer.reset();
    // A new viewer with the same preferences starts with the bar where the last one left it.
    ImageViewerDialog next(nullptr, path, options);
    EXPECT_TRUE(next.refineAtTop());
}

TEST_F(ImageViewerTest, BusyStateFollowsTheListenableAndTheCurrentFile)
{
    // A plain QObject serves as the notifier: its objectNameChanged signal fires whenever the name
    // is set to a different value.
    QObject notifier;
    QImage other(300, 300, QImage::Format_RGB32);
    other.fill(Qt::red);
    const QString otherPath = dir.filePath("other.png");
    ASSERT_TRUE(other.save(otherPath));
    bool busy = true;
    // While this is empty, the viewer keeps showing the path it was opened with.
    std::optional<QString> current;
    ImageViewerOptions options;
    options.busyListenable = &notifier;
    options.busySignal = "objectNameChanged(QString)";
    options.isBusy = [&] { return busy; };
    options.busyLabel = "Bild wird verfeinert …";
    options.currentFile = [&] { return current; };
    options.onReformat = [](int, int) { return QtFuture::makeReadyFuture(); };
    ImageViewerDialog viewer(nullptr, path, options);
    viewer.resize(1000, 700);
    // isVisibleTo is used because the viewer itself is not shown in this test, so isVisible()
    // would be false either way.
    EXPECT_TRUE(viewer.busyLayer()->isVisibleTo(&viewer));
    // The layer covers the picture but lets the mouse through to what lies below it.
    EXPECT_TRUE(viewer.busyLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    for (auto* b : viewer.actionButtons()) {
        if (b->toolTip() == "Seitenverhältnis ändern (KI)")
            EXPECT_FALSE(b->isEnabled());
    }
    EXPECT_EQ(viewer.shownFile(), path);
    busy = false;
    current = otherPath;
    // Busy state and file are both changed before the signal, because the viewer asks the
    // callbacks again when it fires.
    notifier.setObjectName("geändert");
    EXPECT_FALSE(viewer.busyLayer()->isVisibleTo(&viewer));
    EXPECT_EQ(viewer.shownFile(), otherPath);
    settle();
    EXPECT_EQ(viewer.imageView()->image().size(), QSize(300, 300));
    ASSERT_TRUE(pumpUntil([&] { return viewer.badge()->pixelSize() == QSize(300, 300); }));

    // The book rewrites the file under the same name and evicts it: both read it again.
    QImage wider(400, 200, QImage::Format_RGB32);
    wider.fill(Qt::blue);
    ASSERT_TRUE(wider.save(otherPath));
    // Without this the cache could still hand out the old 300 x 300 picture for the unchanged
    // path.
    ImageCache::instance().evict(otherPath);
    // The name has to differ from the one before, or Qt would emit no signal and the viewer would
    // not look again.
    notifier.setObjectName("neu geschrieben");
    settle();
    EXPECT_EQ(viewer.imageView()->image().size(), QSize(400, 200));
    ASSERT_TRUE(pumpUntil([&] {
        ImageCache::instance().waitForIdle();
        return viewer.badge()->pixelSize() == QSize(400, 200);
    }));
}

TEST_F(ImageViewerTest, AMissingFileShowsTheBrokenPicture)
{
    ZoomPanImageView view;
    view.resize(400, 300);
    view.setFile(dir.filePath("fehlt.png"));
    settle();
    // A file that cannot be read ends in the failed state instead of leaving the view loading.
    EXPECT_TRUE(view.failed());
}

} // namespace

namespace {

TEST(ShowImageCropEditor, OpensTheEditorPageWithTheCropLabels)
{
    // Without peers there is nobody to open the editor, so the call reports false.
    EXPECT_FALSE(showImageCropEditor(nullptr, nullptr, "/x/a.png", {}));
    RecordingViewerPeers peers;
    int saves = 0;
    EXPECT_TRUE(showImageCropEditor(nullptr, &peers, "/x/a.png", [&](const QByteArray&) {
        ++saves;
        return QtFuture::makeReadyFuture();
    }));
    ASSERT_EQ(peers.cropRequests.size(), 1u);
    const ImageCropEditorRequest& seen = peers.cropRequests.front();
    EXPECT_EQ(seen.file, "/x/a.png");
    // The labels come from showImageCropEditor itself; the caller passes just the file and the
    // save callback.
    EXPECT_EQ(seen.saveLabel, "Zugeschnittenes Bild übernehmen");
    EXPECT_EQ(seen.savedMessage, "Zugeschnittenes Bild übernommen.");
    // The save callback reaches the editor through the request, so calling it there runs the
    // caller's own function once.
    seen.onSave(QByteArray("png"));
    EXPECT_EQ(saves, 1);
}

} // namespace
