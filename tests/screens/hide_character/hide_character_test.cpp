/*
 * Checks hiding a character in a scene picture, first the geometry and then the screen. The
 * geometry turns a tap into a fraction of the shown picture and a marker size into a radius, so
 * the marked spot does not depend on how large the picture is drawn. The screen tests store a book
 * with characters and a scene picture, open the screen on it and drive its controls. A fake image
 * generator records prompt, files and mask of each request and can hold or fail its answers, which
 * makes the busy state, the closing and the retry observable.
 */
#include "screens/hide_character/hide_character_screen.h"
#include "providers/book_editor/book_image_jobs_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/book_editor/scene_image_jobs.h"
#include "support/fake_image_generator.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

using namespace hidecharacter;

TEST(HideCharacterGeometry, APictureIsShownWholeCentredAndNeverEnlarged)
{
    struct Case {
        const char* what;
        QSize image;
        QSizeF area;
        QRectF expected;
    };
    const Case cases[] = {
        {"wide picture letterboxed top and bottom", {400, 200}, {300, 300}, {0, 75, 300, 150}},
        {"tall picture pillarboxed", {200, 400}, {300, 300}, {75, 0, 150, 300}},
        {"small picture kept at its own size", {100, 50}, {300, 300}, {100, 125, 100, 50}},
        {"unknown size shows nothing", {}, {300, 300}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayedRect(c.image, c.area), c.expected) << c.what;
}

TEST(HideCharacterGeometry, TapsMapToTheShownPictureAndAreClamped)
{
    const QRectF shown(0, 75, 300, 150);
    struct Case {
        QPointF tap;
        QPointF expected;
    };
    const Case cases[] = {
        {{0, 75}, {0, 0}},        {{300, 225}, {1, 1}},   {{150, 150}, {0.5, 0.5}},
        {{75, 187.5}, {0.25, 0.75}}, {{-20, 10}, {0, 0}}, {{420, 400}, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tapFraction(c.tap, shown), c.expected) << c.tap.x() << "," << c.tap.y();
}

TEST(HideCharacterGeometry, TheMarkerRadiusFollowsTheShorterShownSide)
{
    const QSizeF shown(300, 150);
    EXPECT_EQ(markerGeometry({0.5, 0.5}, kDefaultSize, shown).centre, QPointF(150, 75));
    // The size is a share of the shorter side, here 150: 0.15 gives 22.5, the minimum 0.05 gives
    // 7.5 and the maximum 0.4 gives 60.
    EXPECT_DOUBLE_EQ(markerGeometry({0.5, 0.5}, kDefaultSize, shown).radius, 22.5);
    EXPECT_DOUBLE_EQ(markerGeometry({0, 1}, kMinSize, shown).radius, 7.5);
    EXPECT_DOUBLE_EQ(markerGeometry({0, 1}, kMaxSize, shown).radius, 60);
    // The centre is not moved inwards for a large radius, so a marker in a corner may hang over
    // the edge.
    EXPECT_EQ(markerGeometry({1, 0}, kMaxSize, shown).centre, QPointF(300, 0));
}

class HideCharacterScreenTest : public BookEditorFixture {
protected:
    // Set in the constructor so that the fake is in place before openBook opens the book.
    HideCharacterScreenTest() { imageGenerator = &images; }

    // Characters are stored before the book is opened, and the picture is set before the screen is
    // built, so both are there from the start. Mia (index 0) gets a reference picture and Ole
    // (index 1) none, which covers both kinds of request.
    void openBook(bool withCharacter, bool withImage = true)
    {
        const QString id = createBook();
        if (withCharacter) {
            Character mia = repo.insertCharacter(id, CharacterDraft{QStringLiteral("Mia"), QStringLiteral("klein")});
            mia.referenceImageFile = repo.saveImageBytes(id, QStringLiteral("mia"), FakeImageGenerator::png(6, 6));
            repo.updateCharacter(mia);
            repo.insertCharacter(id, CharacterDraft{QStringLiteral("Ole"), QString()});
        }
        open(id);
        scene = sceneId(0);
        if (withImage)
            await(book->sceneImages().setSceneImageFromBytes(scene, FakeImageGenerator::png(80, 40), QStringLiteral("paste")))
                .waitForFinished();
        screen = std::make_unique<HideCharacterScreen>(*book, scene);
        screen->resize(700, 760);
        screen->show();
        QCoreApplication::processEvents();
    }
    // The picture may arrive after the screen is shown, and until then there is no rectangle to
    // tap on. A failed ASSERT leaves just this helper; the calling test goes on.
    void waitForPicture()
    {
        ASSERT_TRUE(pumpUntil([&] { return screen->picker()->imageSize().isValid(); }));
    }
    void choose(int index)
    {
        screen->characterBox()->setCurrentIndex(index);
        // QComboBox emits activated() for user input but not for setCurrentIndex(), so the signal
        // is sent by hand.
        emit screen->characterBox()->activated(index);
    }
    QString snackText()
    {
        SnackBarView* snack = SnackHost::of(screen.get())->current();
        return snack ? snack->message() : QString();
    }

    FakeImageGenerator images;
    QString scene;
    std::unique_ptr<HideCharacterScreen> screen;
};

TEST_F(HideCharacterScreenTest, ASceneWithoutPictureOffersNothing)
{
    openBook(true, false);
    auto* stack = screen->findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("hideCharacterNoImage"));
    EXPECT_EQ(static_cast<QLabel*>(stack->currentWidget())->text(), QStringLiteral("Diese Szene hat noch kein Bild."));
}

TEST_F(HideCharacterScreenTest, WithoutACharacterNothingIsSentAndTheScreenStays)
{
    openBook(false);
    QSignalSpy closed(screen.get(), &HideCharacterScreen::closeRequested);
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("hideCharacterNoCharacters"))->isVisible());
    EXPECT_EQ(screen->characterBox()->count(), 0);
    // click() has no effect on a disabled button, so the message below also proves that the button
    // stays enabled without a character.
    screen->runButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), QStringLiteral("Bitte zuerst eine Figur auswählen."));
    EXPECT_TRUE(images.calls().empty());
    EXPECT_EQ(closed.count(), 0);
}

TEST_F(HideCharacterScreenTest, TheTappedSpotSizeAndHintReachTheImageEdit)
{
    uicheck::ThemeScope look;
    openBook(true);
    waitForPicture();
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("hideCharacterNoCharacters"))->isVisible());
    EXPECT_EQ(screen->position(), QPointF(0.5, 0.5));
    EXPECT_DOUBLE_EQ(screen->markerSize(), kDefaultSize);
    // The picture (80 × 40) is smaller than the view: shown at its own size, centred.
    const QRectF shown = screen->picker()->displayedRect();
    EXPECT_EQ(shown.size(), QSizeF(80, 40));
    // A point 20 px right and 30 px down in the 80 × 40 picture is 20/80 = 0.25 and 30/40 = 0.75.
    // Rounding to whole pixels shifts it by up to half a pixel, 0.00625 across and 0.0125 down,
    // which the tolerances below allow for.
    const QPoint tap = (shown.topLeft() + QPointF(20, 30)).toPoint();
    QTest::mousePress(screen->picker(), Qt::LeftButton, {}, tap);
    EXPECT_NEAR(screen->position().x(), 0.25, 0.01);
    EXPECT_NEAR(screen->position().y(), 0.75, 0.02);
    screen->sizeSlider()->setValue(screen->sizeSlider()->maximum());
    EXPECT_DOUBLE_EQ(screen->markerSize(), kMaxSize);
    choose(0);
    screen->hintField()->setText(QStringLiteral("hinter dem Baum"));
    saveWidgetShot(*screen, "hide_character");
    uicheck::expectUiClean(*screen, "hide_character");

    // Holding the answer back keeps the job running long enough to inspect the locked controls.
    images.setHoldAll(true);
    QSignalSpy closed(screen.get(), &HideCharacterScreen::closeRequested);
    screen->runButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !images.calls().empty(); }));
    // While the book works on the scene only the picker stays usable.
    EXPECT_FALSE(screen->runButton()->isEnabled());
    EXPECT_TRUE(screen->runButton()->text().contains(QStringLiteral("Wird versteckt …")));
    EXPECT_FALSE(screen->sizeSlider()->isEnabled());
    EXPECT_FALSE(screen->hintField()->isEnabled());
    EXPECT_FALSE(screen->characterBox()->isEnabled());
    EXPECT_TRUE(screen->picker()->isEnabled());

    const FakeImageGenerator::Call call = images.calls().front();
    EXPECT_EQ(call.prompt, sceneimagejobs::hideCharacterPrompt(QStringLiteral("Mia"), QStringLiteral("hinter dem Baum")));
    // The scene picture comes first and the character's reference second.
    ASSERT_EQ(call.files.size(), 2);
    EXPECT_EQ(call.files.at(1), *book->fileForName(book->characters().front().referenceImageFile));
    ASSERT_TRUE(call.mask);
    QImage mask;
    ASSERT_TRUE(mask.loadFromData(*call.mask, "PNG"));
    // The mask has the size of the picture itself, not of the view, so its pixels are picture
    // coordinates.
    ASSERT_EQ(mask.size(), QSize(80, 40));
    EXPECT_EQ(qAlpha(mask.pixel(20, 30)), 0);  // the marked spot
    EXPECT_EQ(qAlpha(mask.pixel(20 + 14, 30)), 0); // within 0.4 × 40 = 16
    // 18 px from the centre lies outside the radius of 16. Transparent pixels mark the area to
    // edit, opaque ones are kept.
    EXPECT_EQ(qAlpha(mask.pixel(20 + 18, 30)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(79, 0)), 255);

    images.releaseAll();
    ASSERT_TRUE(pumpUntil([&] { return closed.count() == 1; }));
    // Success closes the screen without a message.
    EXPECT_TRUE(snackText().isEmpty());
    drain();
}

TEST_F(HideCharacterScreenTest, ACharacterWithoutReferenceSendsOnlyTheScene)
{
    openBook(true);
    waitForPicture();
    choose(1);
    QSignalSpy closed(screen.get(), &HideCharacterScreen::closeRequested);
    screen->runButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return closed.count() == 1; }));
    drain();
    // Ole has no reference picture, so no second file is sent, and the empty hint goes into the
    // prompt builder as it is.
    EXPECT_EQ(images.calls().front().files.size(), 1);
    EXPECT_EQ(images.calls().front().prompt, sceneimagejobs::hideCharacterPrompt(QStringLiteral("Ole"), QString()));
}

TEST_F(HideCharacterScreenTest, AFailureClosesTheScreenAndOffersARetry)
{
    openBook(true);
    waitForPicture();
    QWidget* window = screen->window();
    choose(0);
    // Two failures are queued; the test makes no claim about how many of them the first run uses
    // up.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Keine Verbindung")));
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Keine Verbindung")));
    QSignalSpy closed(screen.get(), &HideCharacterScreen::closeRequested);
    screen->runButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return closed.count() == 1; }));
    SnackBarView* snack = SnackHost::of(window)->current();
    ASSERT_TRUE(snack);
    EXPECT_TRUE(snack->message().contains(QStringLiteral("Keine Verbindung"))) << snack->message().toStdString();
    ASSERT_TRUE(snack->actionButton());
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Wiederholen"));
    // The scene must be free again before the retry, as the last wait relies on the same flag.
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(scene));
    // Comparing with the count so far detects the retry however many requests came before it.
    const std::size_t before = images.calls().size();
    snack->actionButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return images.calls().size() > before; }));
    EXPECT_EQ(images.calls().back().prompt, images.calls().front().prompt);
    // The retry repeats the first request with the same marked spot, without asking the user
    // again.
    EXPECT_EQ(images.calls().back().mask, images.calls().front().mask);
    ASSERT_TRUE(pumpUntil([&] { return !book->imageJobs().isGeneratingScene(scene); }));
    drain();
}
