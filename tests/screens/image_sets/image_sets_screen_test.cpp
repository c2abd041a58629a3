/*
 * Runs the flows that create, fill, switch and rename a book's image sets, using the controllers
 * of the book editor fixture and a fake picture service. The fixture is itself the question
 * interface that the screen calls, so a test sets its answer members first and then starts a flow,
 * and no dialog has to be clicked for the answers. Results are read from the controllers, the
 * stored preferences, the snack bar text and the recorded inputs, questions and errors. The fake
 * service can hold pictures back, which lets a test look at the progress dialog in the middle of a
 * run. The last test checks the parameter dialog on its own.
 */
#include "screens/image_sets/image_sets_screen.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/book_editor/book_image_rules.h"
#include "services/settings/layout_prefs.h"
#include "screens/image_sets/restyle_progress.h"
#include "support/fake_image_generator.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/fade_in_image.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

/// A book of three illustrated pages, one style reference, two characters
/// with pictures and a cover, restyled by the fake image service.
class ImageSetsScreenTest : public BookEditorFixture, public ImageSetsQuestions {
protected:
    // The screen's questions, answered at once with the test's values.
    QFuture<std::optional<NewSetStyleKind>> chooseStyle(QWidget*) override
    {
        return QtFuture::makeReadyFuture(styleKind);
    }
    QFuture<std::optional<QString>> pickStyle(QWidget*) override { return QtFuture::makeReadyFuture(pickedStyle); }
    QFuture<std::optional<QString>> askFreeStyle(QWidget*) override { return QtFuture::makeReadyFuture(freeStyle); }
    QFuture<std::optional<NewSetParams>> askParams(QWidget*, const NewSetParamsInput& in) override
    {
        // Recorded before the answer is chosen, so the input can be checked even when the test
        // cancels.
        inputs.push_back(in);
        if (!paramsAnswer)
            return QtFuture::makeReadyFuture(std::optional<NewSetParams>());
        NewSetParams p = *paramsAnswer;
        // The placeholder stands for a user who keeps the proposed name, which is the label of the
        // chosen style.
        if (p.name == QLatin1String("<label>"))
            p.name = in.styleLabel;
        return QtFuture::makeReadyFuture(std::optional<NewSetParams>(p));
    }
    QFuture<bool> confirm(QWidget*, const QString& message, const QString& title, const ConfirmOptions&) override
    {
        // Title and text are joined into one entry, so a single check on its start or content can
        // cover both.
        questions << title + QStringLiteral(" | ") + message;
        return QtFuture::makeReadyFuture(confirmAnswer);
    }
    QFuture<std::optional<QString>> askName(QWidget*, const QString&) override
    {
        return QtFuture::makeReadyFuture(nameAnswer);
    }
    void showError(QWidget*, std::exception_ptr, const QString& title, const QString& extra) override
    {
        // Only the texts are kept; the exception itself is dropped, so tests can tell that an
        // error was shown but not its type.
        errors << title + QStringLiteral(" | ") + extra;
    }

    void SetUp() override
    {
        // The fake service is put in place and the book's content is written before open() at the
        // end, so the opened book starts with all of it: three pages, one style reference, two
        // characters and a cover, seven pictures in all.
        imageGenerator = &images;
        bookId = createBook();
        for (const Scene& s : repo.loadScenes(bookId)) {
            // A page names its picture twice, by file and by version id, and both have to point to
            // the version just added.
            Scene scene = s;
            const ImageVersion v = repo.addImageVersion(bookId, s.id, png(), "generate");
            scene.imageFile = v.fileName;
            scene.activeImageVersionId = v.id;
            repo.updateScene(scene);
        }
        for (const QString name : {"Mia", "Tom"}) {
            Character c = repo.insertCharacter(bookId, CharacterDraft{name, {}});
            const ReferenceImage ref = repo.addReferenceImageFromBytes(bookId, "character", c.id, png(), std::nullopt);
            // Reads the character again after its picture was added, so that updateCharacter()
            // writes back the current row and not the copy from before.
            for (const Character& stored : repo.loadCharacters(bookId))
                if (stored.id == c.id)
                    c = stored;
            c.referenceImageFile = ref.fileName;
            repo.updateCharacter(c);
        }
        const AssetImageVersion cover = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        styleFile = repo.saveImageBytes(bookId, "style__one", png());
        // Loaded only after the cover and the style file were stored, then changed in both places
        // and written back once.
        Project p = *repo.loadProject(bookId);
        p.coverImageFile = cover.fileName;
        imagerules::setStyleReferenceNames(p, {styleFile});
        repo.updateProject(p);
        open(bookId);
    }
    static QByteArray png() { return FakeImageGenerator::png(); }

    // Separate from SetUp(), so that a test can prepare more before the screen is built. The
    // screen gets this fixture as the one to ask.
    void startScreen()
    {
        ImageSetsScreen::Deps deps;
        deps.book = book;
        deps.prefs = &prefs;
        screen = std::make_unique<ImageSetsScreen>(deps, this);
        screen->resize(640, 700);
        screen->show();
    }
    // The text of the last snack bar view among the screen's children, or an empty string if there
    // is none. Tests that expect a message later poll this.
    QString lastSnack() const
    {
        QString text;
        for (const SnackBarView* view : screen->findChildren<SnackBarView*>())
            text = view->message();
        return text;
    }
    // Parameters with values that are easy to recognise in the preferences later: draft quality,
    // no regeneration, composition kept. Fields not set here keep the defaults of NewSetParams.
    NewSetParams editParams(const QString& name = QStringLiteral("<label>"))
    {
        NewSetParams p;
        p.name = name;
        p.regenerate = false;
        p.keepComposition = true;
        p.resolution = ImageResolution::draft;
        return p;
    }
    // Runs one whole creation, whether it succeeds, is refused or is cancelled. The ASSERT leaves
    // only this helper, so the test itself goes on after a failure.
    void runFlow() { ASSERT_TRUE(pumpUntilFinished(screen->createFlow()).isFinished()); }

    FakeImageGenerator images;
    // Declared before `screen`, which is given a pointer to it, so the screen is destroyed first.
    LayoutPrefs prefs;
    QString bookId, styleFile;
    std::unique_ptr<ImageSetsScreen> screen;
    std::optional<NewSetStyleKind> styleKind = NewSetStyleKind::colouringBook;
    std::optional<QString> pickedStyle, freeStyle, nameAnswer;
    // Without a value, as at the start, the parameter question counts as cancelled.
    std::optional<NewSetParams> paramsAnswer;
    std::vector<NewSetParamsInput> inputs;
    bool confirmAnswer = true;
    QStringList questions, errors;
};

} // namespace

TEST_F(ImageSetsScreenTest, ANewSetFollowsTheStandardSetAndIsReported)
{
    uicheck::ThemeScope theme;
    startScreen();
    EXPECT_TRUE(screen->findChild<QLabel*>("setsNoneCard"));
    EXPECT_TRUE(screen->newSetButton()->isEnabled());
    // isVisibleTo() asks whether the button would show inside the screen, whatever the state of
    // the window itself.
    EXPECT_FALSE(screen->fillButton()->isVisibleTo(screen.get()));
    paramsAnswer = editParams();
    runFlow();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].styleLabel, "Malbuch (s/w Strich)");
    EXPECT_EQ(inputs[0].colorMode, ColorMode::blackWhite);
    EXPECT_EQ(inputs[0].pages, 3);
    EXPECT_EQ(inputs[0].styleRefs, 1);
    EXPECT_EQ(inputs[0].subjectRefs, 2);
    EXPECT_EQ(inputs[0].covers, 1);
    const std::vector<ImageSet> sets = book->sets().imageSets();
    ASSERT_EQ(sets.size(), 2u);
    // One run leaves two sets: creating the first one also records a "Standard" set ahead of it,
    // and the new set becomes the active one.
    EXPECT_EQ(sets[0].name, "Standard");
    EXPECT_EQ(sets[0].sortIndex, 0);
    EXPECT_EQ(sets[1].name, "Malbuch (s/w Strich)");
    EXPECT_EQ(sets[1].sortIndex, 1);
    EXPECT_EQ(book->sets().activeImageSetId(), sets[1].id);
    EXPECT_TRUE(lastSnack().startsWith("Bilderset „Malbuch (s/w Strich)“ erstellt. (")) << lastSnack().toStdString();
    EXPECT_EQ(prefs.string("imageSets.quality"), "draft");
    // The fallback passed here is the opposite of the expected value, as on the next line, so the
    // checks pass only if the flow really stored the choice.
    EXPECT_FALSE(prefs.flag("imageSets.regenerate", true));
    EXPECT_TRUE(prefs.flag("imageSets.keepComposition", false));
    EXPECT_TRUE(errors.isEmpty());
    drain();
    QCoreApplication::processEvents();
    saveWidgetShot(*screen, "image_sets_screen");
    uicheck::expectUiClean(*screen, "image_sets_screen");
}

TEST_F(ImageSetsScreenTest, TheProgressDialogFollowsTheRunAndClosesAtItsEnd)
{
    startScreen();
    paramsAnswer = editParams();
    // Style reference, two characters and the cover come at once; the pages wait.
    const QColor colours[] = {QColor(0x4a, 0x90, 0xd9), QColor(0xe8, 0x8e, 0x3c), QColor(0x5c, 0xb8, 0x5c),
                              QColor(0x9b, 0x59, 0xb6)};
    for (const QColor& c : colours)
        images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(240, 180, c)));
    // Four finished pictures and three held ones make up the seven of the book, so the run stops
    // reliably at 4 of 7, where the dialog can be examined.
    for (int i = 0; i < 3; ++i)
        images.script(FakeImageGenerator::Outcome::held());
    QFuture<void> flow = screen->createFlow();
    // Both conditions are needed: the four pictures must have been handed on, and a page must be
    // waiting, so that the count in the heading no longer moves.
    ASSERT_TRUE(pumpUntil([&] { return images.heldCount() >= 1 && book->tray().restyledImages().size() >= 4; }));
    RestyleProgressDialog* dialog = screen->findChild<RestyleProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->heading()->text().startsWith("Bilderset wird erzeugt … 4 / 7"))
        << dialog->heading()->text().toStdString();
    EXPECT_EQ(dialog->pager()->headerText(), "Zuletzt erstellt:");
    EXPECT_EQ(dialog->styleLine()->text(), "Stil: Malbuch (s/w Strich)");
    pumpUntil([&] {
        // This local list hides the fixture's `images`. The shot waits until each picture is
        // loaded or has failed and is fully faded in; otherwise it could catch them half
        // transparent.
        const auto images = dialog->findChildren<FadeInImageFile*>();
        return !images.isEmpty() && std::all_of(images.begin(), images.end(), [](const FadeInImageFile* i) {
            return (!i->image().isNull() || i->failed()) && i->opacity() >= 1;
        });
    });
    saveWidgetShot(*dialog, "restyle_progress");
    // Cancelling only swaps the button for a note at first, and the dialog stays open with it.
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->cancelButton()->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->cancellingNote()->isVisibleTo(dialog));
    // Lets the held pages go, so that the run has nothing left to wait for and can end.
    images.releaseAll();
    pumpUntilFinished(flow);
    EXPECT_TRUE(pumpUntil([&] { return screen->findChild<RestyleProgressDialog*>() == nullptr; }));
}

TEST_F(ImageSetsScreenTest, ASameNameAsksFirstAndACancelLeavesTheRememberedValues)
{
    startScreen();
    paramsAnswer = editParams();
    runFlow();
    // The same name in another letter case, cancelled: nothing stored, nothing made.
    paramsAnswer = editParams(QStringLiteral("  malbuch (S/W STRICH) "));
    // Differs from the draft quality stored by the first run, so the preference shows whether a
    // cancelled run wrote its values.
    paramsAnswer->resolution = ImageResolution::high;
    confirmAnswer = false;
    runFlow();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("Set gibt es schon | "));
    // The name is trimmed and compared without regard to case, so it clashes with "Malbuch (s/w
    // Strich)". The proposal keeps the spelling that was typed and adds (2).
    EXPECT_TRUE(questions[0].contains("„malbuch (S/W STRICH) (2)“")) << questions[0].toStdString();
    EXPECT_EQ(prefs.string("imageSets.quality"), "draft");
    EXPECT_EQ(book->sets().imageSets().size(), 2u);
    // The same answers with a yes this time: now the third set is made under the proposed name and
    // the high quality is remembered.
    confirmAnswer = true;
    runFlow();
    ASSERT_EQ(book->sets().imageSets().size(), 3u);
    EXPECT_EQ(book->sets().imageSets()[2].name, "malbuch (S/W STRICH) (2)");
    EXPECT_EQ(prefs.string("imageSets.quality"), "high");
}

TEST_F(ImageSetsScreenTest, BlankNamesAndBlankStylesEndSilently)
{
    startScreen();
    paramsAnswer = editParams(QStringLiteral("   "));
    runFlow();
    styleKind = NewSetStyleKind::free;
    freeStyle = QStringLiteral("   ");
    runFlow();
    // The blank name was turned down after the parameter question, the blank style before it, so
    // the question came up just once. Neither run left a set, not even "Standard", or a stored
    // quality.
    EXPECT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(book->sets().imageSets().empty());
    EXPECT_EQ(prefs.string("imageSets.quality", "unset"), "unset");
    // A picked prompt that matches no sample style is "Eigener Stil".
    styleKind = NewSetStyleKind::bundled;
    pickedStyle = QStringLiteral("Ganz eigene Kreide");
    // Cancels at the parameter question, which is far enough because the label is already part of
    // the recorded input.
    paramsAnswer.reset();
    runFlow();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].styleLabel, "Eigener Stil");
}

TEST_F(ImageSetsScreenTest, AnEleventhSetIsRefused)
{
    startScreen();
    paramsAnswer = editParams();
    runFlow();
    // The first run made two sets, "Standard" and its own; S0 to S7 bring them to the limit of 10.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(pumpUntilFinished(book->sets().createImageSet(ColorMode::color, QStringLiteral("S%1").arg(i), "s", "p"))
                        .result());
    ASSERT_EQ(book->sets().imageSets().size(), 10u);
    // These sets were made through the controller and not by the screen, so it is told to read
    // them again.
    screen->rebuild();
    EXPECT_FALSE(screen->newSetButton()->isEnabled());
    EXPECT_EQ(screen->noteLine()->text(), "Maximal 10 Sets pro Buch.");
    EXPECT_FALSE(screen->costLine()->isVisibleTo(screen.get()));
    paramsAnswer = editParams(QStringLiteral("Elf"));
    // Calls the flow directly, past the disabled button, to show that the limit also holds behind
    // the screen and ends in a message.
    runFlow();
    EXPECT_EQ(book->sets().imageSets().size(), 10u);
    EXPECT_TRUE(lastSnack().startsWith("Set konnte nicht erstellt werden.")) << lastSnack().toStdString();
}

TEST_F(ImageSetsScreenTest, SwitchingFillingAndCleaningKeepEverySetsPages)
{
    startScreen();
    paramsAnswer = editParams();
    runFlow();
    const std::vector<ImageSet> sets = book->sets().imageSets();
    ASSERT_EQ(sets.size(), 2u);
    const ImageSet standard = sets[0];
    const ImageSet variant = sets[1];
    // The standard set can be neither deleted nor given new style references; its menu lacks both
    // entries.
    EXPECT_EQ(screen->menuValues(standard), (QStringList{"grid", "rename"}));
    EXPECT_EQ(screen->menuValues(variant), (QStringList{"grid", "rename", "styleRefs", "delete"}));
    // The active tile ignores taps; another tile switches.
    screen->tapSet(variant.id);
    EXPECT_EQ(book->sets().activeImageSetId(), variant.id);
    // Leaves the variant set active again at the end, since the steps below take a page away from
    // it and fill it.
    pumpUntilFinished(book->sets().switchImageSet(standard.id));
    EXPECT_EQ(book->sets().activeImageSetId(), standard.id);
    pumpUntilFinished(book->sets().switchImageSet(variant.id));

    // A page of the variant set goes missing and is filled again.
    const QString scene = book->scenes().at(1).id;
    for (const ImageVersion& v : repo.loadImageVersions(scene))
        if (v.setId == variant.id)
            pumpUntilFinished(book->sceneImages().deleteImageVersion(scene, v));
    // The counts are refreshed after the deletion and before the tray is asked, so that the gap is
    // known when the screen is rebuilt and shows its fill button.
    pumpUntilFinished(book->sets().refreshSetImageCounts());
    EXPECT_EQ(book->tray().sceneHasImageInSet(scene, variant), false);
    screen->rebuild();
    EXPECT_TRUE(screen->fillButton()->isVisibleTo(screen.get()));
    pumpUntilFinished(screen->fillMissing());
    ASSERT_TRUE(pumpUntil([&] { return lastSnack().endsWith("Seite(n) ergänzt."); }))
        << lastSnack().toStdString() << " / " << errors.join(';').toStdString();
    // Just one of the three pages was missing, so just one is made; the pages still there are not
    // counted.
    EXPECT_EQ(lastSnack(), "1 Seite(n) ergänzt.");

    // The clean-up offers no page of either set and no style reference.
    const auto items = pumpUntilFinished(book->tray().collectCleanupImages()).result();
    // Collected as a set of names first, so each picture in use can be looked up below.
    QSet<QString> offered;
    for (const auto& item : items)
        offered.insert(item.fileName);
    EXPECT_FALSE(offered.contains(styleFile));
    for (const ImageSet& set : book->sets().imageSets()) {
        for (const QString& name : imagerules::decodeFileList(set.styleRefFiles))
            EXPECT_FALSE(offered.contains(name));
        for (const Scene& s : book->scenes()) {
            // Asks for the page of each set, not just of the active one: two sets with three pages
            // make six lookups. A page without a picture in a set has nothing to protect and is
            // skipped.
            const std::optional<QString> page = pumpUntilFinished(book->tray().sceneImageForSet(s.id, set)).result();
            if (page)
                EXPECT_FALSE(offered.contains(*page)) << page->toStdString();
        }
    }
}

TEST_F(ImageSetsScreenTest, RecomputingTheStyleReferencesOfAnotherSetSwitchesToItFirst)
{
    startScreen();
    paramsAnswer = editParams();
    runFlow();
    const ImageSet standard = book->sets().imageSets()[0];
    const ImageSet variant = book->sets().imageSets()[1];
    // Makes the other set active first, since the new variant was active and a switch could not be
    // seen otherwise.
    pumpUntilFinished(book->sets().switchImageSet(standard.id));
    pumpUntilFinished(screen->recomputeStyleRefs(variant.id));
    EXPECT_EQ(book->sets().activeImageSetId(), variant.id);
    // A message and a reported error both count as an end here; the test is about the switch.
    EXPECT_TRUE(pumpUntil([&] { return !lastSnack().isEmpty() || !errors.isEmpty(); }));
}

TEST_F(ImageSetsScreenTest, RenamingAndTheStandardSetsTile)
{
    startScreen();
    paramsAnswer = editParams();
    runFlow();
    const ImageSet variant = book->sets().imageSets()[1];
    // A blank name changes nothing, so the old name can be compared right after the call.
    nameAnswer = QStringLiteral("   ");
    screen->rename(variant.id);
    EXPECT_EQ(book->sets().imageSets()[1].name, variant.name);
    // Differs from "Standard" only in case and therefore clashes with it. The new name keeps its
    // capitals and gets a (2).
    nameAnswer = QStringLiteral("STANDARD");
    screen->rename(variant.id);
    ASSERT_TRUE(pumpUntil([&] { return book->sets().imageSets()[1].name != variant.name; }));
    EXPECT_EQ(book->sets().imageSets()[1].name, "STANDARD (2)");
}

TEST(NewSetParamsDialog, TotalAndSummaryFollowTheChoices)
{
    NewSetParamsInput in;
    in.styleLabel = QStringLiteral("Aquarell");
    in.pages = 12;
    in.styleRefs = 1;
    in.subjectRefs = 4;
    in.covers = 2;
    in.resolution = ImageResolution::standard;
    // Pages, style references, subject references and covers add up: 12 + 1 + 4 + 2 = 19. The
    // summary is compared only up to "ca.", so the amount after it may change.
    NewSetParamsDialog dialog(in, nullptr, nullptr, nullptr);
    EXPECT_EQ(dialog.total(), 19);
    EXPECT_TRUE(dialog.summaryText().startsWith("Es werden etwa 19 Bilder in Qualität „Standard\" neu erzeugt "
                                                "(inkl. 12 Seiten) – ca. "))
        << dialog.summaryText().toStdString();
    // Takes away the 4 subject references but not the style reference, so 15 remain; without the 2
    // covers it is 13.
    dialog.refsBox()->setChecked(false);
    EXPECT_EQ(dialog.total(), 15);
    dialog.coverBox()->setChecked(false);
    EXPECT_EQ(dialog.total(), 13);
    // Hides the box for keeping the composition, yet params() still reports its state, as the next
    // checks show.
    dialog.regenerateBox()->setChecked(false);
    EXPECT_FALSE(dialog.keepBox()->isVisibleTo(&dialog));
    dialog.keepBox()->setChecked(true);
    EXPECT_TRUE(dialog.params().keepComposition);
    EXPECT_EQ(dialog.nameField()->text(), "Aquarell");

    NewSetParamsInput noCovers = in;
    // Without covers the dialog has no cover box and the getter returns null, so callers have to
    // check it. The total is 12 + 1 + 4 = 17.
    noCovers.covers = 0;
    NewSetParamsDialog bare(noCovers, nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.coverBox(), nullptr);
    EXPECT_EQ(bare.total(), 17);
}
