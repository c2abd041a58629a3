/*
 * Checks the picture panel of the editor and the small widgets around it. The panel is fed by
 * snapshots: a test fills ImagePanelInputs, passes them to setInputs and reads the resulting
 * buttons, menu, hints and overlay; what the user triggers comes back as signals, which logActions
 * gathers in one list. Time comes from a manual timer source, so the overlay's seconds advance
 * only when a test says so. The bar and menu rules are also tested as plain functions without a
 * widget. The last tests compare labels and buttons that keep measured sizes and drawn pictures
 * with their plain Qt counterparts.
 */
#include "widgets/image_panel.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/look_check.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "widgets/fade_in_image.h"
#include "widgets/image_cache.h"
#include "widgets/image_drop_zone.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

// Builds the set of actions offered to a panel. Tapping the picture is always on, the rest depends
// on the keys passed in.
ImagePanelActions panelActions(const QStringList& keys = {})
{
    ImagePanelActions a;
    a.open = true;
    for (const QString& k : keys)
        a.keyed.insert(k);
    return a;
}

/// Writes each action the panel reports into `log`.
void logActions(ImagePanel& panel, QStringList* log)
{
    // The named signals are logged under a fixed word and the keyed ones under their own key, so
    // one list shows all actions in the order they came. The lambdas hold the bare pointer, so the
    // list has to outlive the panel.
    QObject::connect(&panel, &ImagePanel::generateRequested, [log] { *log << QStringLiteral("generate"); });
    QObject::connect(&panel, &ImagePanel::openRequested, [log] { *log << QStringLiteral("open"); });
    QObject::connect(&panel, &ImagePanel::setUpAiRequested, [log] { *log << QStringLiteral("setUp"); });
    QObject::connect(&panel, &ImagePanel::cancelRequested, [log] { *log << QStringLiteral("cancel"); });
    QObject::connect(&panel, &ImagePanel::actionRequested, [log](const QString& key) { *log << key; });
}

const QStringList kAllPanelKeys{"pick",    "paste",     "copy",         "camera",        "undo",
                                "styleRef", "export",   "delete",       "ablage",        "draftRedraw",
                                "annotate", "describe", "analyzeStyle", "hideCharacter", "coloring",
                                "anatomy"};

// The result points into the vector passed in. With a temporary menu it may be used only within
// the same expression; to keep an entry longer, store the menu first.
const ImagePanel::MenuEntry* findEntry(const std::vector<ImagePanel::MenuEntry>& menu, const QString& key)
{
    for (const auto& e : menu)
        if (e.key == key)
            return &e;
    return nullptr;
}

// The colour does not matter, the size does. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void writePanelPng(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    ASSERT_TRUE(image.save(path, "PNG"));
}

} // namespace

class ImagePanelTest : public ::testing::Test {
protected:
    void SetUp() override { prefs.load(QString()); }
    // Runs before the members are destroyed, so pending loads end while the files in the temporary
    // directory still exist.
    void TearDown() override { ImageCache::instance().waitForIdle(); }

    // Must stay above `prefs`, which is built with a reference to it; members are constructed in
    // the order they are declared.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    TestTempDir temp;
    // A member and not a local, so it outlives the panel that a test creates on its stack and
    // whose signals write into it.
    QStringList log;
};

TEST(ImagePanelTexts, OverlayHintAndTime)
{
    // The hint changes at 20 and at 60 seconds, and both sides of each limit are listed. Retrying
    // replaces the hint at any age but leaves the time alone. From 60 seconds on the time is
    // written as minutes and two-digit seconds, so 65 gives "1:05 min".
    const struct {
        int seconds;
        bool retrying;
        const char* hint;
        const char* time;
    } cases[] = {
        {0, false, "Bild wird gezeichnet …", "0s"},
        {19, false, "Bild wird gezeichnet …", "19s"},
        {20, false, "Hochwertige Bilder brauchen etwas länger …", "20s"},
        {59, false, "Hochwertige Bilder brauchen etwas länger …", "59s"},
        {60, false, "Fast geschafft – das kann bis zu zwei Minuten dauern.", "1:00 min"},
        {65, false, "Fast geschafft – das kann bis zu zwei Minuten dauern.", "1:05 min"},
        {5, true, "Zeitüberschreitung – neuer Versuch läuft …", "5s"},
        {125, true, "Zeitüberschreitung – neuer Versuch läuft …", "2:05 min"},
    };
    for (const auto& c : cases) {
        // The expected texts hold umlauts and an ellipsis, so they have to be read as UTF-8.
        EXPECT_EQ(imagePanelHintText(c.seconds, c.retrying), QString::fromUtf8(c.hint)) << c.seconds;
        EXPECT_EQ(imagePanelElapsedText(c.seconds), QString::fromUtf8(c.time)) << c.seconds;
    }
    // The progress rises to 1.0 at the middle of a cycle and falls again, so 0.25 and 0.75 give
    // the same value.
    EXPECT_DOUBLE_EQ(PencilLoader::progressAt(0.25), 0.5);
    EXPECT_DOUBLE_EQ(PencilLoader::progressAt(0.75), 0.5);
    EXPECT_DOUBLE_EQ(PencilLoader::progressAt(0.5), 1.0);
}

TEST(ImagePanelBar, FittingAtTheThresholds)
{
    // The widths below are measured in the same font that is handed to fitBar; with another one
    // the exact limits would not meet.
    const QFont font = ImagePanel::labelLargeFont(QApplication::font());
    ImagePanelInputs in;
    in.image = QStringLiteral("/x.png");
    in.aiEnabled = true;
    ImagePanelActions a;
    a.keyed.insert(QStringLiteral("draftRedraw"));
    const auto all = ImagePanel::secondaryActions(in, a, 1000);
    // Draft, pick, paste and copy, in this order. Only the draft needs a key; the other three come
    // without one.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].label, QStringLiteral("Als Entwurf neu"));
    EXPECT_TRUE(all[0].enabled);
    const double primary = ImagePanel::buttonWidth(QStringLiteral("Bild erzeugen"), font, false);
    const double draft = ImagePanel::buttonWidth(all[0].label, font, false);
    const double pick = ImagePanel::buttonWidth(all[1].label, font, false);
    // The width at which two buttons just fit: the primary button, a gap of 8 and a fixed 48, then
    // for each placed button its own width plus 8.
    const double exact = primary + 8 + 48 + draft + 8 + pick + 8;
    EXPECT_EQ(ImagePanel::fitBar(exact, QStringLiteral("Bild erzeugen"), all, font).placed, 2)
        << "just enough for the primary, draft and pick: paste and copy go to the menu";
    // Half a pixel less and the pick button drops out, so only the draft stays in the bar.
    EXPECT_EQ(ImagePanel::fitBar(exact - 0.5, QStringLiteral("Bild erzeugen"), all, font).placed, 1);

    // A wide "Datei wählen" that misfits sends "Einfügen" along although it alone would fit.
    auto wide = all;
    // Forty wide letters make the second button much broader than the third.
    wide[1].label = QString(40, QLatin1Char('W'));
    // Room for the draft and the paste button, as if the pick button between them were skipped.
    const double widthForPaste = primary + 8 + 48 + draft + 8 + ImagePanel::buttonWidth(wide[2].label, font, false) + 8;
    // Guards the setup: if the wide label were not broader than paste, the next check would prove
    // nothing.
    ASSERT_LT(widthForPaste, primary + 8 + 48 + draft + 8 + ImagePanel::buttonWidth(wide[1].label, font, false) + 8);
    // Placing stops at the first button that does not fit. Later ones are not pulled forward, so
    // the order in the bar and in the menu is kept.
    EXPECT_EQ(ImagePanel::fitBar(widthForPaste, QStringLiteral("Bild erzeugen"), wide, font).placed, 1);

    // Below 360 px everything counts 48.
    const ImagePanel::BarFit compact = ImagePanel::fitBar(359, QStringLiteral("Bild erzeugen"), all, font);
    EXPECT_TRUE(compact.compact);
    EXPECT_EQ(compact.placed, 4) << "48 + 8 + 48 + 4 × 56 = 328";
    // The limit itself belongs to the normal layout: 359 is compact, 360 is not.
    EXPECT_FALSE(ImagePanel::fitBar(360, QStringLiteral("Bild erzeugen"), all, font).compact);
    // Three buttons need 48 + 8 + 48 + 3 × 56 = 272 and fit into 300, while the fourth would need
    // 328.
    EXPECT_EQ(ImagePanel::fitBar(300, QStringLiteral("Bild erzeugen"), all, font).placed, 3);

    // A narrow window keeps only pick and paste in the list; draft and copy move to the menu.
    const auto narrow = ImagePanel::secondaryActions(in, a, 599);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[0].key, QStringLiteral("pick"));
    EXPECT_EQ(narrow[1].key, QStringLiteral("paste"));
    // The overflow list is empty here, so draft and copy are in the menu because of the narrow
    // window and not because the bar was full.
    const auto menu = ImagePanel::menuEntries(in, a, 599, {});
    ASSERT_NE(findEntry(menu, QStringLiteral("draftRedraw")), nullptr);
    ASSERT_NE(findEntry(menu, QStringLiteral("copy")), nullptr);
    EXPECT_EQ(findEntry(menu, QStringLiteral("copy"))->label, QStringLiteral("Kopieren in Zwischenablage"));
    // From 600 on copy belongs to the bar again, and with no overflow passed in it must not appear
    // in the menu as well.
    EXPECT_EQ(findEntry(ImagePanel::menuEntries(in, a, 600, {}), QStringLiteral("copy")), nullptr);
}

TEST(ImagePanelBar, OverflowGoesAboveTheEditHeaderWithADivider)
{
    ImagePanelInputs in;
    in.image = QStringLiteral("/x.png");
    ImagePanelActions a;
    // Without the draftRedraw key the list is pick, paste and copy.
    const auto all = ImagePanel::secondaryActions(in, a, 1000);
    // Acts as if only pick had fitted into the bar, so paste and copy have to go to the menu.
    const std::vector<ImagePanel::BarAction> overflow(all.begin() + 1, all.end());
    const auto menu = ImagePanel::menuEntries(in, a, 1000, overflow);
    ASSERT_GE(menu.size(), 4u);
    EXPECT_EQ(menu[0].key, QStringLiteral("paste"));
    EXPECT_EQ(menu[1].key, QStringLiteral("copy"));
    EXPECT_EQ(menu[2].kind, ImagePanel::MenuEntry::divider);
    EXPECT_EQ(menu[3].kind, ImagePanel::MenuEntry::header);
    EXPECT_EQ(menu[3].label, QStringLiteral("Bearbeiten"));
    // Deleting comes last and is marked as destructive. The entry is there although no key was
    // given.
    EXPECT_EQ(menu.back().kind, ImagePanel::MenuEntry::destructive);
    EXPECT_EQ(menu.back().label, QStringLiteral("Illustration löschen"));
}

TEST_F(ImagePanelTest, WithoutAPictureThePlaceholderShowsAndPictureActionsAreOff)
{
    ImagePanel panel(panelActions(kAllPanelKeys), &prefs, &timers);
    logActions(panel, &log);
    ImagePanelInputs in;
    in.aiEnabled = true;
    in.canGenerate = true;
    in.cameraAvailable = true;
    panel.resize(900, 500);
    panel.setInputs(in);
    panel.show();
    QApplication::processEvents();
    EXPECT_FALSE(panel.placeholder()->isHidden());
    EXPECT_TRUE(panel.placeholder()->text().contains(QStringLiteral("Noch kein Bild")));
    // Copy is left out of the bar altogether when there is no picture, unlike the menu entries
    // below.
    for (const auto& b : panel.placedActions())
        EXPECT_NE(b.key, QStringLiteral("copy"));
    const auto menu = panel.currentMenu();
    // These entries need a picture. They stay in the menu but are switched off, so the lookup must
    // succeed before the state is read.
    for (const char* key : {"annotate", "hideCharacter", "anatomy", "coloring", "analyzeStyle", "styleRef", "describe",
                            "export", "delete"}) {
        const auto* e = findEntry(menu, QString::fromLatin1(key));
        ASSERT_NE(e, nullptr) << key;
        EXPECT_FALSE(e->enabled) << key;
    }
    // Undo and camera do not work on the present picture and so stay available without one.
    EXPECT_TRUE(findEntry(menu, QStringLiteral("undo"))->enabled);
    EXPECT_TRUE(findEntry(menu, QStringLiteral("camera"))->enabled);
    EXPECT_TRUE(panel.primaryEnabled());
    panel.primaryButton()->click();
    panel.dispatch(QStringLiteral("undo"));
    // A key that is not among the panel's actions is dropped without a signal, as the exact list
    // in the next check shows.
    panel.dispatch(QStringLiteral("unbekannt"));
    EXPECT_EQ(log, (QStringList{"generate", "undo"}));
    EXPECT_EQ(panel.setUpRow(), nullptr) << "with AI at hand the set-up row is never made";
    // The drop zone pastes with Ctrl+V; copying waits for a picture.
    const ImageDropZoneOptions& drop = panel.dropZone()->options();
    // Copy stays off even though its key was handed in: the key alone is not enough, there has to
    // be a picture too.
    EXPECT_FALSE(drop.copy);
    EXPECT_FALSE(drop.showCornerButtons);
    EXPECT_EQ(drop.borderRadius, 16);
    ASSERT_TRUE(drop.paste);
    // Qt signals are public, so the test can raise the drop zone's request itself without a
    // clipboard or a key press.
    emit panel.dropZone()->pasteRequested();
    EXPECT_EQ(log.last(), QStringLiteral("paste"));
}

TEST_F(ImagePanelTest, GenerateNeedsTextAndAiAndTheSetUpRowRunsItsAction)
{
    ImagePanel panel(panelActions(), &prefs, &timers);
    logActions(panel, &log);
    panel.resize(900, 500);
    ImagePanelInputs in;
    in.aiEnabled = true;
    panel.setInputs(in);
    panel.show();
    // AI is available but canGenerate was left unset, so the button is off and its tooltip tells
    // what is missing.
    EXPECT_FALSE(panel.primaryButton()->isEnabled());
    EXPECT_EQ(panel.primaryButton()->toolTip(), QStringLiteral("Bitte zuerst einen Szenentext oder eine Bildidee eingeben."));
    in.aiEnabled = false;
    panel.setInputs(in);
    EXPECT_FALSE(panel.primaryButton()->isEnabled());
    // Without AI the hint about missing text goes away, and the set-up row appears instead.
    EXPECT_TRUE(panel.primaryButton()->toolTip().isEmpty());
    ASSERT_NE(panel.setUpRow(), nullptr);
    EXPECT_FALSE(panel.setUpRow()->isHidden());
    // Between the action bar and the panel's closing stretch.
    auto* col = static_cast<QVBoxLayout*>(panel.layout());
    // Compares places in the layout and not pixels, so the check holds before any geometry is
    // settled.
    EXPECT_EQ(col->indexOf(panel.setUpRow()), col->indexOf(panel.actionBar()) + 1);
    panel.setUpButton()->click();
    EXPECT_EQ(log, QStringList{"setUp"});
    in.showActions = false;
    panel.setInputs(in);
    EXPECT_TRUE(panel.actionBar()->isHidden());
    EXPECT_FALSE(panel.setUpRow()->isHidden()) << "the set-up row does not depend on the actions";
}

TEST_F(ImagePanelTest, TheOverlayCountsOnTheTimerSource)
{
    ImagePanel panel(panelActions({"draftRedraw", "anatomy"}), &prefs, &timers);
    logActions(panel, &log);
    panel.resize(900, 500);
    ImagePanelInputs in;
    in.image = temp.filePath(QStringLiteral("bild.png"));
    // Written before the inputs are set, so the file is there when the panel first loads it.
    writePanelPng(*in.image, 1200, 900);
    in.aiEnabled = true;
    in.canGenerate = true;
    // The overlay exists only while this is set; it is made by setInputs and removed by it again.
    in.generating = true;
    panel.setInputs(in);
    panel.show();
    ASSERT_NE(panel.overlay(), nullptr);
    EXPECT_FALSE(panel.primaryEnabled());
    EXPECT_FALSE(panel.placedActions().at(0).enabled) << "Als Entwurf neu";
    EXPECT_FALSE(findEntry(panel.currentMenu(), QStringLiteral("anatomy"))->enabled);
    EXPECT_EQ(panel.overlay()->elapsed(), QStringLiteral("0s"));
    // The three steps add up to 19, 20 and 60 seconds and so touch the limits of the hint table:
    // one second before the first change, then exactly on both.
    timers.advance(19000);
    EXPECT_EQ(panel.overlay()->hint(), QStringLiteral("Bild wird gezeichnet …"));
    timers.advance(1000);
    EXPECT_EQ(panel.overlay()->hint(), QStringLiteral("Hochwertige Bilder brauchen etwas länger …"));
    timers.advance(40000);
    EXPECT_EQ(panel.overlay()->hint(), QStringLiteral("Fast geschafft – das kann bis zu zwei Minuten dauern."));
    EXPECT_EQ(panel.overlay()->elapsed(), QStringLiteral("1:00 min"));
    in.retrying = true;
    panel.setInputs(in);
    EXPECT_EQ(panel.overlay()->hint(), QStringLiteral("Zeitüberschreitung – neuer Versuch läuft …"));
    EXPECT_EQ(panel.overlay()->seconds(), 60) << "the time keeps counting";
    // The click is merely reported. Ending the overlay is left to the owner, who passes inputs
    // with `generating` off, as done below.
    panel.overlay()->cancelButton()->click();
    EXPECT_EQ(log, QStringList{"cancel"});
    in.generating = false;
    panel.setInputs(in);
    EXPECT_EQ(panel.overlay(), nullptr);
    // Nothing may be left on the timer source once the overlay is gone, or it would go on ticking
    // for a deleted widget.
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(ImagePanelTest, LowResolutionAtTheThresholdAndAfterARewrite)
{
    ImagePanel panel(panelActions(), &prefs, &timers);
    logActions(panel, &log);
    panel.resize(900, 500);
    panel.show();
    const QString small = temp.filePath(QStringLiteral("klein.png"));
    // The longer side decides: 1023 × 40 is one pixel short of the limit and counts as low, while
    // 40 × 1024 reaches it and does not.
    writePanelPng(small, 1023, 40);
    const QString big = temp.filePath(QStringLiteral("gross.png"));
    writePanelPng(big, 40, 1024);
    ImagePanelInputs in;
    in.image = small;
    panel.setInputs(in);
    // The picture's size becomes known only after it is loaded, so the hint has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return panel.lowResHint()->isLow(); }));
    EXPECT_FALSE(panel.lowResHint()->isHidden());
    in.image = big;
    panel.setInputs(in);
    ASSERT_TRUE(pumpUntil([&] { return !panel.lowResHint()->isLow(); }));
    EXPECT_TRUE(panel.lowResHint()->isHidden());

    in.image = small;
    panel.setInputs(in);
    // The warning must be up before the file is rewritten; otherwise the next wait could succeed
    // without anything having been read again.
    ASSERT_TRUE(pumpUntil([&] { return panel.lowResHint()->isLow(); }));
    // The same name rewritten larger: the next revision clears the warning.
    writePanelPng(small, 2048, 1500);
    // The path stays the same, so the higher revision is what makes the panel look at the file
    // anew.
    in.imageRevision = 1;
    panel.setInputs(in);
    ASSERT_TRUE(pumpUntil([&] { return !panel.lowResHint()->isLow(); }));
    // A default QSize is invalid, meaning the size is not known, and that must not raise the
    // warning.
    EXPECT_FALSE(LowResHint::isLowSize(QSize()));
}

TEST_F(ImagePanelTest, AStoredHeightIsClamped)
{
    // Stored before the panel is built, because the height is read right after construction. 2000
    // is cut to the upper limit of 900.
    prefs.setFraction(QStringLiteral("field.illustration"), 2000);
    ImagePanel panel(panelActions(), &prefs, &timers);
    logActions(panel, &log);
    EXPECT_EQ(panel.field()->boxHeight(), 900);
}

/// The panel over a real book: the scene's picture, keyed on path and revision.
class ImagePanelBookTest : public BookEditorFixture {};

TEST_F(ImagePanelBookTest, ShowsTheScenesPictureAndOpensOnATap)
{
    uicheck::ThemeScope look;
    openBook();
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor(240, 200, 120));
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), pngBytes(picture)));
    LayoutPrefs prefs(timers);
    prefs.load(QString());
    QStringList log;
    ImagePanel panel(panelActions(kAllPanelKeys), &prefs, &timers);
    logActions(panel, &log);
    // Inputs are a snapshot of the book. The lambda builds a new one each time, so it has to be
    // called and passed on again after every change to the book.
    const auto inputsFor = [&] {
        ImagePanelInputs in;
        in.image = book->sceneImage(*book->sceneById(sceneId(0)));
        // The book's picture counter serves as the revision.
        in.imageRevision = book->imageEpoch();
        in.heroTag = QStringLiteral("sceneimg-") + sceneId(0);
        in.isStyleReference = book->references().isStyleReference(book->sceneById(sceneId(0))->imageFile);
        in.aiEnabled = true;
        in.canGenerate = true;
        return in;
    };
    panel.resize(900, 520);
    panel.setInputs(inputsFor());
    panel.show();
    ASSERT_TRUE(panel.inputs().image.has_value());
    EXPECT_EQ(panel.image()->path(), *panel.inputs().image);
    EXPECT_EQ(panel.image()->revision(), book->imageEpoch());
    // Path and revision together form the key, so a picture rewritten under the same name gets a
    // new key.
    EXPECT_EQ(panel.imageKey(),
              QStringLiteral("panel-%1-%2").arg(*panel.inputs().image).arg(book->imageEpoch()));
    EXPECT_TRUE(panel.styleRefChip()->isHidden());
    ASSERT_TRUE(panel.dropZone()->options().copy);
    emit panel.dropZone()->copyRequested();
    QString dropped;
    ImagePanelActions withDrop = panelActions(kAllPanelKeys);
    QObject::connect(&panel, &ImagePanel::imageDropped, [&](const QString& path) { dropped = path; });
    // The set holds the same keys as before; the connection to imageDropped made above goes on
    // working after the actions are replaced.
    panel.setActions(withDrop);
    panel.dropZone()->handleDrop({QStringLiteral("/tmp/neu.png")});
    EXPECT_EQ(dropped, QStringLiteral("/tmp/neu.png"));
    // A drop is reported through its own signal and never enters the log, so the copy request from
    // above is still the last entry.
    EXPECT_EQ(log.last(), QStringLiteral("copy"));
    EXPECT_TRUE(findEntry(panel.currentMenu(), QStringLiteral("styleRef"))->enabled);

    await(book->references().setAsStyleReference(sceneId(0)));
    // The panel does not watch the book. The chip and the disabled menu entry show up only once
    // new inputs are passed in.
    panel.setInputs(inputsFor());
    EXPECT_FALSE(panel.styleRefChip()->isHidden());
    EXPECT_FALSE(findEntry(panel.currentMenu(), QStringLiteral("styleRef"))->enabled);

    ImageCache::instance().waitForIdle();
    // The picture fades in, and a shot taken before it is fully opaque would differ from run to
    // run.
    EXPECT_TRUE(pumpUntil([&] { return panel.image()->opacity() >= 1.0; }));
    saveWidgetShot(panel, "image_panel_picture");
    uicheck::expectUiClean(panel, "image_panel_picture");

    ImagePanelInputs generating = inputsFor();
    generating.generating = true;
    panel.setInputs(generating);
    // At 42 seconds the overlay is between its limits of 20 and 60, so the shot shows the middle
    // hint and "42s".
    timers.advance(42000);
    saveWidgetShot(panel, "image_panel_generating");
    uicheck::expectUiClean(panel, "image_panel_generating");
}

namespace {

QImage labelDrawnAt(QWidget& label, qreal ratio)
{
    // The image is made in device pixels: a 100 × 20 label at ratio 2 gives 200 × 40. Setting the
    // ratio before rendering makes the label draw at that scale in place of filling a quarter of
    // the image.
    QImage image(label.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

/// Pixels whose colour differs clearly (beyond antialiasing noise).
int clearlyDifferingPixels(const QImage& a, const QImage& b)
{
    // Images of different size cannot be compared pixel by pixel, so all pixels count as different
    // and the caller's limit is exceeded.
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // One colour channel is enough. Red 100 against 148 still passes as noise, 100 against
            // 149 counts.
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 ||
                std::abs(qBlue(p) - qBlue(q)) > 48)
                ++n;
        }
    return n;
}

/// A widget that keeps what it measured and drew against its plain kind:
/// the same size hints and, at the plain one's size, the same picture.
void expectMeasuresAndLooksAsPlain(QWidget& kept, QWidget& plain, qreal ratio)
{
    EXPECT_EQ(kept.sizeHint(), plain.sizeHint());
    EXPECT_EQ(kept.minimumSizeHint(), plain.minimumSizeHint());
    // Both get the plain widget's size, so the two images match in size even if the hints above
    // did not.
    kept.resize(plain.sizeHint());
    plain.resize(plain.sizeHint());
    const QImage keptImage = labelDrawnAt(kept, ratio);
    const QImage reference = labelDrawnAt(plain, ratio);
    // Up to a fortieth of the pixels may differ: for 200 × 40 that means fewer than 200 out of
    // 8000.
    EXPECT_LT(clearlyDifferingPixels(keptImage, reference), keptImage.width() * keptImage.height() / 40);
}

} // namespace

// The emoji label keeps what it measured and drew for every label alike: a
// kept size or picture must never stand in for another font, another pixel
// ratio or another text, so each step must measure and look as a plain label.
TEST(EmojiLabel, MeasuresAndDrawsAsThePlainLabelForEachFontPixelRatioAndText)
{
    struct Step {
        const char* text;
        int pixelSize;
        qreal ratio;
    };
    // Neighbouring steps mostly change one thing, first the ratio, then the font size, later the
    // text and the ratio again. A kept value that ignores the changed part would show up at the
    // next step.
    const Step steps[] = {
        {"🎨 Stilreferenz", 13, 1.0}, {"🎨 Stilreferenz", 13, 2.0}, {"🎨 Stilreferenz", 26, 2.0},
        {"📖", 20, 2.0},              {"📄", 20, 2.0},              {"📄", 20, 1.0},
    };
    // The same label goes through all steps. A new one for each step would have nothing of its own
    // to confuse.
    EmojiLabel cached;
    QLabel plain;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " " + std::to_string(step.pixelSize) + "px @" + std::to_string(step.ratio));
        // The cast gives both list elements the same pointer type, which the braced list needs in
        // order to be deduced.
        for (QLabel* label : {static_cast<QLabel*>(&cached), &plain}) {
            QFont f = label->font();
            f.setPixelSize(step.pixelSize);
            label->setFont(f);
            label->setText(QString::fromUtf8(step.text));
        }
        expectMeasuresAndLooksAsPlain(cached, plain, step.ratio);
    }
}

// The wrapped label answers hints and heights from a store all such labels
// share: a kept answer must never stand in for another text, font, box or
// width, so one label taken through every step must measure as a plain one.
TEST(WrappedLabel, MeasuresAsThePlainWrappedLabelForEachTextFontBoxAndWidth)
{
    struct Step {
        const char* text;
        int pixelSize;
        int margin;
        const char* sheet;
    };
    // The long text runs through two font sizes, a margin, a sheet with padding and border, and a
    // sheet whose 20px overrides the font's 13. The last two steps test a text of one line and a
    // word too long to be broken.
    const Step steps[] = {
        {"Noch keine Bildhistorie. Sobald du Bilder erzeugst, erscheint hier ihr Verlauf.", 13, 0, ""},
        {"Noch keine Bildhistorie. Sobald du Bilder erzeugst, erscheint hier ihr Verlauf.", 18, 0, ""},
        {"Noch keine Bildhistorie. Sobald du Bilder erzeugst, erscheint hier ihr Verlauf.", 18, 6, ""},
        {"Noch keine Bildhistorie. Sobald du Bilder erzeugst, erscheint hier ihr Verlauf.", 13, 0,
         "padding: 4px 10px; border: 2px solid red;"},
        {"Noch keine Bildhistorie. Sobald du Bilder erzeugst, erscheint hier ihr Verlauf.", 13, 0, "font-size: 20px;"},
        {"Kurz", 13, 0, ""},
        {"Ein einziges_sehr_langes_Wort_das_nicht_umbricht und noch mehr", 13, 0, ""},
    };
    WrappedLabel kept;
    QLabel plain;
    plain.setWordWrap(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text).substr(0, 20) + " " + std::to_string(step.pixelSize) + "px m" +
                     std::to_string(step.margin) + " " + step.sheet);
        // Both labels get the same calls in the same order, so a difference can come only from
        // what the kept label remembers.
        for (QLabel* label : {static_cast<QLabel*>(&kept), &plain}) {
            QFont f = label->font();
            f.setPixelSize(step.pixelSize);
            label->setFont(f);
            label->setContentsMargins(step.margin, step.margin, step.margin, step.margin);
            label->setStyleSheet(QString::fromUtf8(step.sheet));
            label->setText(QString::fromUtf8(step.text));
        }
        EXPECT_EQ(kept.sizeHint(), plain.sizeHint());
        EXPECT_EQ(kept.minimumSizeHint(), plain.minimumSizeHint());
        // 180 and 181 are one pixel apart, so an answer kept for a nearby width would be caught
        // where the line break changes.
        for (const int width : {60, 180, 181, 400})
            EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
    // Rich text is left to the plain label.
    kept.setText(QStringLiteral("<b>fett</b> und mehr Text"));
    plain.setText(kept.text());
    EXPECT_EQ(kept.heightForWidth(50), plain.heightForWidth(50));
}

// The emoji tool button measures and draws as a plain tool button under a
// style sheet (box, border, state colours) and without one; a kept text size
// or picture must never stand in for another font, pixel ratio, text or state.
TEST(EmojiToolButton, MeasuresAndDrawsAsThePlainButtonForEachSheetFontRatioTextAndState)
{
    struct Step {
        bool sheet;
        const char* text;
        int pixelSize;
        qreal ratio;
        bool checked;
        bool enabled;
    };
    // The first three steps change the ratio and then the checked state, the fourth tests a
    // disabled button, and the two locks differ in nothing but the text. The last pair runs
    // without a style sheet.
    const Step steps[] = {
        {true, "📝 Entwurf ▾", 13, 1.0, false, true}, {true, "📝 Entwurf ▾", 13, 2.0, false, true},
        {true, "📝 Entwurf ▾", 13, 2.0, true, true},  {true, "📝 Entwurf ▾", 18, 1.0, false, false},
        {true, "🔒", 16, 1.0, false, true},           {true, "🔓", 16, 1.0, false, true},
        {false, "✨ Vorschlag", 13, 1.0, false, true}, {false, "✨ Vorschlag", 13, 1.0, true, true},
    };
    // The sheet is set on the parent and reaches both buttons by inheritance. Its :checked rule
    // changes background and text colour, so a picture kept from the other state would stand out.
    QWidget themed;
    themed.setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #777; border-radius: 8px; padding: 2px 9px; "
                                        "color: #223355; } QToolButton:checked { background: #ccddee; color: #aa0000; }"));
    QWidget bare;
    // The buttons live on the stack and have parents, so the parents must be declared first. The
    // buttons are then destroyed earlier and detach themselves; in the reverse order the parent
    // would try to delete them.
    EmojiToolButton keptThemed(&themed);
    QToolButton plainThemed(&themed);
    EmojiToolButton keptBare(&bare);
    QToolButton plainBare(&bare);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " " + std::to_string(step.pixelSize) + "px @" +
                     std::to_string(step.ratio) + (step.sheet ? " sheet" : "") + (step.checked ? " checked" : "") +
                     (step.enabled ? "" : " disabled"));
        // The themed and the bare pair each persist over their steps, so values kept from one step
        // are still there in the next.
        QToolButton& kept = step.sheet ? keptThemed : keptBare;
        QToolButton& plain = step.sheet ? plainThemed : plainBare;
        for (QToolButton* button : {&kept, &plain}) {
            QFont f = button->font();
            f.setPixelSize(step.pixelSize);
            button->setFont(f);
            button->setText(QString::fromUtf8(step.text));
            // Has to come before setChecked, which has no effect on a button that is not
            // checkable.
            button->setCheckable(true);
            button->setChecked(step.checked);
            button->setEnabled(step.enabled);
        }
        expectMeasuresAndLooksAsPlain(kept, plain, step.ratio);
    }
}

// A line drawn through the kept pictures lands where, in the colour and at the
// cut QPainter::drawText gives, the first time and from the store; a kept
// picture never stands in for another colour, font, box or pixel ratio.
TEST(EmojiText, DrawsAsThePainterForEachTextFontColourBoxAndRatio)
{
    struct Step {
        const char* text;
        int pixelSize;
        bool bold;
        // Colour with the alpha in the top byte; the steps use opaque colours throughout.
        QRgb ink;
        QRect box;
        int flags;
        qreal ratio;
    };
    const int centred = Qt::AlignCenter;
    const int leftLine = Qt::AlignVCenter | Qt::AlignLeft;
    // Each group varies what a kept picture depends on: ratio, text and ink for the first symbol,
    // then box position and font size. The long title does not fit its 60 px box and tests the cut
    // at the edge.
    const Step steps[] = {
        {"🖼", 18, false, 0xff777777, {0, 0, 44, 44}, centred, 1.0},
        {"🖼", 18, false, 0xff777777, {0, 0, 44, 44}, centred, 2.0},
        {"🖼 Bild", 18, false, 0xff777777, {0, 0, 90, 44}, centred, 2.0},
        {"🖼 Bild", 18, false, 0xffaa0000, {0, 0, 90, 44}, centred, 2.0},
        {"📖", 12, true, 0xff6750a4, {10, 0, 16, 26}, centred, 1.0},
        {"📖", 12, true, 0xff6750a4, {12, 3, 16, 26}, centred, 1.0},
        {"📖", 20, true, 0xff6750a4, {10, 0, 16, 26}, centred, 1.0},
        {"📚 Ein langer Titel, der nicht passt", 12, true, 0xff222222, {31, 0, 60, 26}, leftLine, 1.0},
        {"Seiten", 12, true, 0xff222222, {31, 0, 60, 26}, leftLine, 2.0},
    };
    // In logical pixels and large enough for all boxes above; the widest reach ends at x = 91.
    const QSize canvas(100, 50);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.text) + " " + std::to_string(step.pixelSize) + "px @" +
                     std::to_string(step.ratio) + " ink " + std::to_string(step.ink) + " at " +
                     std::to_string(step.box.x()) + "," + std::to_string(step.box.y()));
        // Draws one step on a fresh white image, through the kept pictures or with the painter
        // itself. All other settings are shared, so the two results differ only by the drawing
        // call.
        const auto drawn = [&](bool kept) {
            QImage image(canvas * step.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(step.ratio);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QFont f = QApplication::font();
            f.setPixelSize(step.pixelSize);
            f.setBold(step.bold);
            p.setFont(f);
            p.setPen(QColor::fromRgba(step.ink));
            if (kept)
                drawEmojiText(p, step.box, step.flags, QString::fromUtf8(step.text));
            else
                p.drawText(step.box, step.flags, QString::fromUtf8(step.text));
            return image;
        };
        const QImage reference = drawn(false);
        // One pixel in 200 may differ: 25 of 5000 at ratio 1 and 100 of 20000 at ratio 2.
        const int tolerance = reference.width() * reference.height() / 200;
        EXPECT_LT(clearlyDifferingPixels(drawn(true), reference), tolerance) << "first drawing";
        // The same call again, now that the first one has had the chance to fill the store; both
        // ways have to match the painter.
        EXPECT_LT(clearlyDifferingPixels(drawn(true), reference), tolerance) << "from the store";
    }
}
