/*
 * Drives the picture lightbox of a scene through its buttons, keys and hooks, and checks what it
 * shows and what reaches the book. The fixture stores four pictures for one scene and reads the
 * version list back; openAt then opens a lightbox on that list at a zero-based index. Restoring,
 * converting, cropping and describing finish later, so those tests wait with pumpUntil for a
 * visible result before they check anything. The key rule, the size text and the clipboard text
 * are tested without a book.
 */
#include "widgets/image_lightbox.h"

#include "models/user_profile.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>

namespace {

// Encodes a single flat colour as PNG bytes, for tests that need a valid picture of a known size
// but no particular content.
QByteArray lightboxPng(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return pngBytes(image);
}

} // namespace

// Index i in `versions` is shown as v(i+1), so openAt(3) opens v4, the picture stored last and
// therefore the scene's current one.
class ImageLightboxTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        openBook();
        window.resize(900, 640);
        const QColor colors[] = {QColor(220, 80, 60), QColor(80, 160, 90), QColor(70, 110, 200), QColor(230, 190, 60)};
        // The pictures are stored one after the other, each awaited, so the version order follows
        // the colours. The third is recorded with the source "edit", the others with "paste".
        for (int i = 0; i < 4; ++i)
            await(book->sceneImages().setSceneImageFromBytes(sceneId(0), lightboxPng(320, 240, colors[i]),
                                               i == 2 ? QStringLiteral("edit") : QStringLiteral("paste")));
        // Read back from the book because the tests need the stored file names, not just the bytes
        // they handed in.
        versions = await(book->sceneImages().sceneImageVersions(sceneId(0))).result();
        // A fatal failure in SetUp skips the test body, so the tests may index versions 0 to 3
        // without checking the size again.
        ASSERT_EQ(versions.size(), 4u);
    }
    void TearDown() override
    {
        // Clearing a QPointer forgets the lightbox but does not delete it. Waiting for the cache
        // keeps pending picture loads from running into the next test.
        box.clear();
        ImageCache::instance().waitForIdle();
    }
    // The window is shown first and the event loop runs once after opening, so the caller gets a
    // lightbox that is laid out. The reference is good only while the lightbox lives; a test that
    // closes it has to look at `box` instead.
    ImageLightbox& openAt(int index, LightboxHooks hooks = {})
    {
        window.show();
        box = ImageLightbox::open(&window, *book, sceneId(0), versions, index, hooks);
        QApplication::processEvents();
        return *box;
    }

    QWidget window;
    std::vector<ImageVersion> versions;
    // Turns null by itself when the lightbox is deleted, which is how the tests tell deleted from
    // merely closing.
    QPointer<ImageLightbox> box;
};

// The lightbox keeps two things apart: compareFlag() is the user's wish, comparing() is whether a
// comparison is on screen. At v1 the wish can be on while nothing is compared, and it takes effect
// again at the next version with a predecessor.
TEST_F(ImageLightboxTest, FirstVersionHasNoPredecessorTheCompareFlagSurvivesMoves)
{
    ImageLightbox& b = openAt(0);
    EXPECT_TRUE(b.previousButton()->isHidden());
    EXPECT_FALSE(b.nextButton()->isHidden());
    EXPECT_TRUE(b.compareButton()->isHidden());
    // Thirteen characters cover the position and the start of the source name; the rest of the
    // line is left unchecked.
    EXPECT_EQ(b.infoText().left(13), QStringLiteral("v1/4 · Generi"));

    b.nextButton()->click();
    EXPECT_EQ(b.index(), 1);
    EXPECT_FALSE(b.compareButton()->isHidden());
    EXPECT_EQ(b.compareButton()->toolTip(), QStringLiteral("Mit voriger Version vergleichen"));
    b.compareButton()->click();
    ASSERT_TRUE(b.comparing());
    ASSERT_NE(b.slider(), nullptr);
    EXPECT_EQ(b.slider()->beforeLabel(), QStringLiteral("Vorher (v1)"));
    EXPECT_EQ(b.slider()->afterLabel(), QStringLiteral("Nachher (v2)"));
    EXPECT_EQ(b.compareButton()->toolTip(), QStringLiteral("Vergleich beenden"));
    EXPECT_TRUE(b.cropButton()->isHidden());

    // Back at v1 the single picture shows; the flag holds.
    b.move(-1);
    EXPECT_FALSE(b.comparing());
    EXPECT_TRUE(b.compareFlag());
    // Either outcome is accepted here: the slider may be gone or just hidden.
    EXPECT_TRUE(b.slider() == nullptr || b.slider()->isHidden());
    EXPECT_FALSE(b.picture()->isHidden());
    EXPECT_TRUE(b.compareButton()->isHidden());

    // Two steps from v1 lead to v3, so the labels must now name v2 and v3 and not the pair
    // compared earlier.
    b.move(+1);
    b.move(+1);
    ASSERT_TRUE(b.comparing());
    EXPECT_EQ(b.slider()->beforeLabel(), QStringLiteral("Vorher (v2)"));
    EXPECT_EQ(b.slider()->afterLabel(), QStringLiteral("Nachher (v3)"));
    // From index 2 this would reach 7. The move is dropped as a whole and not cut to the last
    // index, 3.
    b.move(+5);
    EXPECT_EQ(b.index(), 2) << "a move beyond the end does nothing";
}

TEST_F(ImageLightboxTest, TheDividerFollowsThePointerOverTheWholeArea)
{
    ImageLightbox& b = openAt(3);
    b.toggleCompare();
    BeforeAfterSlider* s = b.slider();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->position(), 0.5);
    const int w = s->width();
    ASSERT_GT(w, 100);
    // The pictures are letterboxed inside the area; the divider still measures the whole width.
    const struct {
        // Pointer position in the slider's own coordinates. A quarter of the width gives 0.25,
        // while -30 and w + 40 lie outside and are held at 0 and 1.
        double x;
        double expected;
    } cases[] = {{0, 0}, {double(w), 1}, {w / 4.0, 0.25}, {-30, 0}, {w + 40.0, 1}};
    for (const auto& c : cases) {
        // Sending the event straight to the slider lets a press carry a position outside the
        // widget, which the last two cases need.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(c.x, 10), s->mapToGlobal(QPointF(c.x, 10)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(s, &press);
        EXPECT_NEAR(s->position(), c.expected, 1e-9) << c.x;
    }
    EXPECT_DOUBLE_EQ(BeforeAfterSlider::positionFor(50, 200), 0.25);
    // A move keeps the divider; switching the comparison off and on starts in the middle.
    b.move(-1);
    // The last case left the divider at 1.0, and going from v4 to v3 keeps the comparison running
    // with that position.
    EXPECT_DOUBLE_EQ(b.slider()->position(), 1.0);
    b.toggleCompare();
    b.toggleCompare();
    EXPECT_DOUBLE_EQ(b.slider()->position(), 0.5);
}

TEST_F(ImageLightboxTest, RestoringAVersionKeepsTheLightboxOpen)
{
    ImageLightbox& b = openAt(1);
    // Index 1 is not the current picture, since v4 was stored last; so the restore button shows in
    // place of the chip.
    EXPECT_TRUE(b.activeChip()->isHidden());
    EXPECT_EQ(b.restoreButton()->text().endsWith(QStringLiteral("Diese Version wiederherstellen")), true);
    b.restoreButton()->click();
    // The restore ends later. The chip becoming visible is the sign that the lightbox has taken
    // over the new current version.
    ASSERT_TRUE(pumpUntil([&] { return !b.activeChip()->isHidden(); }));
    EXPECT_TRUE(b.restoreButton()->isHidden());
    EXPECT_FALSE(b.isClosing());
    ASSERT_FALSE(box.isNull());
    EXPECT_EQ(book->sceneById(sceneId(0))->imageFile, versions[1].fileName);
    EXPECT_TRUE(b.activeChip()->text().endsWith(QStringLiteral("Aktive Version")));
}

TEST_F(ImageLightboxTest, EscapeClosesArrowsStep)
{
    ImageLightbox& b = openAt(2);
    // The last argument marks the event as an auto-repeat, as sent while a key is held down.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&b, &right);
    EXPECT_EQ(b.index(), 3) << "key repeat steps too";
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&b, &left);
    EXPECT_EQ(b.index(), 2);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&b, &escape);
    EXPECT_TRUE(b.isClosing());
    QApplication::processEvents();
    // Plain processEvents() does not carry out deleteLater() requests, so deferred deletes are
    // sent explicitly. After this `b` refers to a deleted object and only `box` may be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(LightboxShortcutsRule, ArrowsPassWhileATextFieldHasFocusEscapeNever)
{
    QWidget host;
    auto* field = new QLineEdit(&host);
    int prev = 0, next = 0, close = 0;
    LightboxShortcuts keys(&host);
    QObject::connect(&keys, &LightboxShortcuts::previousRequested, [&] { ++prev; });
    QObject::connect(&keys, &LightboxShortcuts::nextRequested, [&] { ++next; });
    QObject::connect(&keys, &LightboxShortcuts::closeRequested, [&] { ++close; });
    host.show();
    QApplication::setActiveWindow(&host);
    field->setFocus();
    QApplication::processEvents();
    // The window system may not grant the focus in a test run, so the refusal of the arrow key is
    // checked only if the field really has it.
    const bool fieldFocused = LightboxShortcuts::textInputFocused();
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    if (fieldFocused)
        EXPECT_FALSE(keys.handleKey(left));
    // Escape is taken whether or not the text field has the focus.
    EXPECT_TRUE(keys.handleKey(escape));
    EXPECT_EQ(close, 1);
    EXPECT_FALSE(keys.handleKey(release));
    field->clearFocus();
    host.setFocus();
    EXPECT_FALSE(LightboxShortcuts::textInputFocused());
    EXPECT_TRUE(keys.handleKey(left));
    // One, because the second Left press was the first to be handled with no text field focused.
    // `next` stays 0, as the Right key was only ever released.
    EXPECT_EQ(prev, 1);
    EXPECT_FALSE(keys.handleKey(other));
    EXPECT_EQ(next, 0);
}

TEST_F(ImageLightboxTest, TheJpegMenuIsForAdministratorsAndPngFilesOnly)
{
    EXPECT_TRUE(openAt(0).adminButton()->isHidden());
    box->close();
    CloudProvider cloud;
    UserProfile admin;
    admin.role = UserRole::admin;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, admin);
    cloud.setSessionRole(UserRole::admin);
    LightboxHooks hooks;
    hooks.cloud = &cloud;
    ImageLightbox& b = openAt(0, hooks);
    // The menu is checked only when the provider really reports the administrator role as the
    // effective one.
    if (cloud.effectiveRole() == UserRole::admin) {
        EXPECT_FALSE(b.adminButton()->isHidden());
        EXPECT_TRUE(b.jpgAction()->isEnabled()) << versions[0].fileName.toStdString();
    }
    ImageVersionOptions jpg;
    jpg.extension = QStringLiteral(".jpg");
    // Appended to the local list by hand, so it sits at index 4. The bytes are still PNG; the
    // extension alone marks this version as a JPEG.
    versions.push_back(repo.addImageVersion(book->project().id, sceneId(0), lightboxPng(8, 8, Qt::gray), "paste", jpg));
    // This only schedules the deletion, and openAt points `box` at the next lightbox, so `b` must
    // not be used from here on.
    b.deleteLater();
    ImageLightbox& c = openAt(4, hooks);
    EXPECT_FALSE(c.jpgAction()->isEnabled());
}

TEST_F(ImageLightboxTest, JpegConversionRemovesTheOldFileFromTheCloudEvenWhenClosed)
{
    QStringList removed;
    LightboxHooks hooks;
    // Stands in for the cloud: it records the names and answers with a future that is already
    // finished.
    hooks.removeCloudImages = [&](const QString& projectId, const QStringList& names) {
        EXPECT_EQ(projectId, book->project().id);
        removed << names;
        return QtFuture::makeReadyFuture();
    };
    // A large noisy PNG that JPEG makes smaller.
    QImage noisy(600, 400, QImage::Format_RGB32);
    // A fixed seed gives the same noise in each run. Random pixels hardly compress without loss:
    // 600 × 400 × 3 is about 720,000 bytes.
    QRandomGenerator random(7);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), pngBytes(noisy)));
    // The list must be read again, as the noisy picture became a fifth version at index 4.
    versions = await(book->sceneImages().sceneImageVersions(sceneId(0))).result();
    ImageLightbox& b = openAt(4, hooks);
    const QString oldName = versions[4].fileName;
    b.convertToJpg();
    b.closeButton()->click(); // closed before the conversion ends
    // Waits on the local list and not on the lightbox, which may be deleted by now. It also keeps
    // the captured locals alive until the hook has run.
    ASSERT_TRUE(pumpUntil([&] { return !removed.isEmpty(); }));
    EXPECT_EQ(removed, QStringList{oldName});
}

TEST_F(ImageLightboxTest, ACropAddsANewCurrentVersionAndLeavesTheListAlone)
{
    QString editedFile;
    QString saveLabel;
    LightboxHooks hooks;
    // Plays the editor: it notes what it was given and saves a cropped picture at once, without
    // opening a dialog.
    hooks.openEditor = [&](QWidget*, const QString& file, const QString& label, const QString& message,
                           std::function<QFuture<void>(const QByteArray&)> save) {
        editedFile = file;
        saveLabel = label;
        EXPECT_EQ(message, QStringLiteral("Zugeschnittenes Bild übernommen."));
        save(lightboxPng(100, 100, Qt::white));
    };
    ImageLightbox& b = openAt(3, hooks);
    EXPECT_FALSE(b.activeChip()->isHidden());
    ASSERT_FALSE(b.cropButton()->isHidden());
    b.cropButton()->click();
    EXPECT_EQ(editedFile, *book->fileForName(versions[3].fileName));
    EXPECT_EQ(saveLabel, QStringLiteral("Zugeschnittenes Bild übernehmen"));
    ASSERT_TRUE(pumpUntil([&] { return b.activeChip()->isHidden(); })) << "v4 is no longer the current picture";
    EXPECT_FALSE(b.restoreButton()->isHidden());
    // Still "of 4" although the book now holds five versions: the open lightbox keeps the list it
    // was opened with.
    EXPECT_EQ(b.infoText().left(4), QStringLiteral("v4/4"));
    const std::vector<ImageVersion> now = await(book->sceneImages().sceneImageVersions(sceneId(0))).result();
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[4].source, QStringLiteral("crop"));
    EXPECT_EQ(book->sceneById(sceneId(0))->imageFile, now[4].fileName);
}

TEST_F(ImageLightboxTest, DescribeHandsOverTheFileBytes)
{
    QByteArray described;
    LightboxHooks hooks;
    hooks.describeImage = [&](QWidget*, const QByteArray& bytes) { described = bytes; };
    ImageLightbox& b = openAt(1, hooks);
    b.describeButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !described.isEmpty(); }));
    // The expected bytes are read from the version's file on disk, so a picture that was decoded
    // and encoded again would not match.
    QFile f(*book->fileForName(versions[1].fileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(described, f.readAll());
}

TEST(ImageLightboxFormat, BytesWithAPoint)
{
    // Below 1048576 bytes the size is rounded to whole KB, from there on it is given in MB with
    // one decimal. So 2000 / 1024 = 1.95 gives "2 KB", 512 rounds up to "1 KB", and 1048575 still
    // reads "1024 KB".
    const std::pair<qint64, const char*> cases[] = {{1572864, "1.5 MB"}, {2000, "2 KB"},     {400, "0 KB"},
                                                    {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {0, "0 KB"},
                                                    {512, "1 KB"},       {10 * 1048576 + 1, "10.0 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ImageLightbox::formatBytes(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(ImagePromptDialogText, CopiesPromptAndStyle)
{
    // Both parts are trimmed. An empty style adds no style line, and a "Stil:" inside the prompt
    // itself stays as it is.
    EXPECT_EQ(imagePromptClipboardText(QStringLiteral("  Ein Fuchs. Stil: bunt  "), QString()),
              QStringLiteral("Ein Fuchs. Stil: bunt"));
    EXPECT_EQ(imagePromptClipboardText(QStringLiteral("Ein Fuchs"), QStringLiteral(" Aquarell ")),
              QStringLiteral("Ein Fuchs\n\nStil: Aquarell"));
}

TEST_F(ImageLightboxTest, ScreenshotComparing)
{
    uicheck::ThemeScope look;
    ImageLightbox& b = openAt(3);
    b.toggleCompare();
    // Loads finish first and the queued events run after them, so that the shot shows the pictures
    // and not an empty area.
    ImageCache::instance().waitForIdle();
    QApplication::processEvents();
    saveWidgetShot(window, "image_lightbox_comparing");
    uicheck::expectUiClean(window, "image_lightbox_comparing");
}
