/*
 * Checks the picker for picture styles, first its order and size functions on their own, then the
 * dialog with its favourites, administrator tools, sample runs and enlarged previews. PickerEnv
 * owns what a picker works on and hands out services that point into it, so each test declares it
 * before the picker. Favourites and the list size are kept as strings in the layout store and the
 * order as a JSON file, which is how one test hands an order to a second picker. The role has to
 * be set before a picker is built. Pictures load in the event loop, so tests wait for them with
 * pumpUntil.
 */
#include "widgets/style_picker.h"

#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_image_generator.h"
#include "support/temp_dir.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/modal_screen.h"

#include <QApplication>
#include <vector>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<BookArtStyle>& styles)
{
    QStringList names;
    for (const BookArtStyle& style : styles)
        names.append(style.name);
    return names;
}

// Tests name styles by their position in this list, so renaming a style breaks none of them.
QStringList builtInNames() { return namesOf(AppConstants::bookArtStyles()); }

// Makes the folder first, since opening a file for writing does not create it. The ASSERT leaves
// only this helper, not the test that called it.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

/// Shows no folder: the tests never open a file manager.
class NoFileManager : public StyleDesktop {
public:
    void openFolder(const QString&) override {}
};

// The surroundings of one picker. The folder is declared first and therefore removed last, after
// everything that might still use it.
struct PickerEnv {
    TestTempDir dir;
    NoFileManager desktop;
    LayoutPrefs prefs;
    CloudProvider cloud;
    FakeImageGenerator images;

    // Each call gives a new set of pointers to the same objects, so two pickers built from one env
    // share settings, folders and sign-in. Without the cloud the pointer is null, which a picker
    // must treat as an ordinary author.
    StyleServices services(bool withCloud = true)
    {
        StyleServices s;
        s.prefs = &prefs;
        s.cloud = withCloud ? &cloud : nullptr;
        s.images = &images;
        // Neither folder is created here; a test that needs files in them writes these itself.
        s.sampleFolder = dir.filePath("own");
        s.assetFolder = dir.filePath("shipped");
        s.desktop = &desktop;
        return s;
    }
    // Only the role varies; the user is the same each time.
    void signInAs(UserRole role)
    {
        AuthUser user;
        user.id = "u1";
        user.email = "a@example.org";
        UserProfile profile;
        profile.role = role;
        cloud.setSignedIn(user, profile);
    }
    // Lies in the sample folder, where the picker writes a changed order and looks before the
    // shipped one.
    QString ownOrderFile() const { return dir.filePath("own/_order.json"); }
};

} // namespace

TEST(StylePickerOrder, BaseOrderTable)
{
    const QStringList all = builtInNames();
    ASSERT_EQ(all.size(), 22);
    // The styles not named in the third case, still in built-in order. That case expects style 7,
    // then style 0, then these 20: the repeated name counts once and the unknown one is dropped.
    QStringList rest = all;
    rest.removeAll(all[7]);
    rest.removeAll(all[0]);
    QStringList reversed(all.rbegin(), all.rend());
    struct Case {
        const char* label;
        // No order at all and an empty one are different inputs, although both lead to the
        // built-in order.
        std::optional<QStringList> order;
        QStringList expected;
    };
    const Case cases[] = {
        {"none", std::nullopt, all},
        {"empty", QStringList{}, all},
        {"unknown and repeated names", QStringList{all[7], "Gibt es nicht", all[7], all[0]},
         QStringList{all[7], all[0]} + rest},
        {"full reversed", reversed, reversed},
        {"only unknown", QStringList{"x", "y"}, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(namesOf(stylepicker::_baseOrder(c.order)), c.expected);
    }
}

TEST(StylePickerOrder, ParseNamesAndLoadOrder)
{
    EXPECT_EQ(stylepicker::_parseNames("[]"), QStringList{});
    // A value that is no string is turned into text, not skipped; input that is no array gives no
    // list at all.
    EXPECT_EQ(stylepicker::_parseNames("[\"A\", 5, \"B\"]"), (QStringList{"A", "5", "B"}));
    EXPECT_EQ(stylepicker::_parseNames("{\"a\":1}"), std::nullopt);
    EXPECT_EQ(stylepicker::_parseNames("kein json"), std::nullopt);

    PickerEnv env;
    // Neither file exists yet. The steps below add the shipped one and then an own one, which
    // takes precedence if it can be parsed.
    EXPECT_EQ(stylepicker::_loadOrder(env.services()), std::nullopt);
    writeText(env.dir.filePath("shipped/_order.json"), "[\"Shipped\"]");
    EXPECT_EQ(stylepicker::_loadOrder(env.services()), QStringList{"Shipped"});
    // An unreadable own file falls back to the shipped order …
    writeText(env.ownOrderFile(), "{kaputt");
    EXPECT_EQ(stylepicker::_loadOrder(env.services()), QStringList{"Shipped"});
    // … an empty own array does not.
    writeText(env.ownOrderFile(), "[]");
    EXPECT_EQ(stylepicker::_loadOrder(env.services()), QStringList{});
}

TEST(StylePickerSize, ShownSizeIsClamped)
{
    struct Case {
        QSizeF stored;
        QSize screen;
        QSizeF shown;
    };
    // On a 1000 by 800 screen a size of 2000 by 2000 comes down to 920 by 620, and 100 by 100 goes
    // up to 380 by 300. On a 400 by 300 screen both sizes end at 380 by 300: the lower bound wins
    // even where the screen leaves less room.
    const Case cases[] = {
        {{580, 480}, {1920, 1080}, {580, 480}},
        {{2000, 2000}, {1000, 800}, {920, 620}},
        {{100, 100}, {1000, 800}, {380, 300}},
        {{580, 480}, {400, 300}, {380, 300}},
        {{2000, 10}, {400, 300}, {380, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stylepicker::shownListSize(c.stored, c.screen), c.shown)
            << c.stored.width() << "x" << c.stored.height() << " on " << c.screen.width();
}

TEST(StylePickerSize, StoredSizeIsReadLeniently)
{
    struct Case {
        const char* stored;
        QSizeF expected;
    };
    // Two parts are needed, else both default to 580 by 480. With two parts each is read for
    // itself, so 900,abc keeps the width of 900 and takes only the height from the default.
    const Case cases[] = {
        {"", {580, 480}},
        {"700.5,400.0", {700.5, 400}},
        {"900,abc", {900, 480}},
        {"900", {580, 480}},
        {"1,2,3", {580, 480}},
    };
    for (const Case& c : cases) {
        // A new env for each case, so no stored size carries over.
        PickerEnv env;
        env.prefs.setString("stylePicker.size", c.stored);
        StylePickerDialog picker(QString(), env.services());
        EXPECT_EQ(picker.storedListSize(), c.expected) << c.stored;
    }
}

TEST(StylePickerSize, GripDragWritesTheSizeWithADecimalPoint)
{
    PickerEnv env;
    StylePickerDialog picker(QString(), env.services());
    // The stored size follows the drag within the screen's range.
    const QSizeF start = stylepicker::shownListSize({580, 480}, picker.screen()->size());
    picker.resizeListBy({40, 0});
    picker.resizeListBy({-40, 0});
    // Dragging alone leaves the store untouched; the size is written once, when the grip is let
    // go.
    EXPECT_EQ(env.prefs.string("stylePicker.size"), "");
    picker.finishListResize();
    EXPECT_EQ(env.prefs.string("stylePicker.size"), formatModalSize(start));
    // The exact text is checked only where the screen has room for the default. It needs a point
    // and one decimal, because the comma separates the two numbers.
    if (start == QSizeF(580, 480))
        EXPECT_EQ(env.prefs.string("stylePicker.size"), "580.0,480.0");
    // Far more than the list has, so the drag ends at the lower bound.
    picker.resizeListBy({-1000, -1000});
    picker.finishListResize();
    EXPECT_EQ(env.prefs.string("stylePicker.size"), "380.0,300.0");
    EXPECT_EQ(picker.listArea()->parentWidget()->size(), QSize(380, 300));
}

TEST(StylePickerFavorites, AuthorSeesFavoritesFirstAndTogglesAreStored)
{
    PickerEnv env;
    const QStringList all = builtInNames();
    // Stored as style 9 before style 3, the reverse of the built-in order, so the list must show
    // 3, 9 and then 0, the first style that is no favourite.
    env.prefs.setString("stylePicker.favorites", QString("[\"%1\", \"%2\"]").arg(all[9], all[3]));
    StylePickerDialog picker(QString(), env.services());
    EXPECT_FALSE(picker.isAdministrator());
    // Favourites first, in built-in order among themselves.
    EXPECT_EQ(namesOf(picker.shownStyles()).mid(0, 3), (QStringList{all[3], all[9], all[0]}));

    // On and off again takes style 5 back out and leaves the others as they were stored, 9 before
    // 3.
    picker.toggleFavorite(all[5]);
    picker.toggleFavorite(all[5]);
    EXPECT_EQ(env.prefs.string("stylePicker.favorites"), QString("[\"%1\",\"%2\"]").arg(all[9], all[3]));
    // Taking style 9 out leaves 3; adding it again puts it at the end, so the store now reads 3,
    // 9.
    picker.toggleFavorite(all[9]);
    picker.toggleFavorite(all[9]);
    EXPECT_EQ(picker.favorites(), (QStringList{all[3], all[9]}));
    EXPECT_EQ(env.prefs.string("stylePicker.favorites"), QString("[\"%1\",\"%2\"]").arg(all[3], all[9]));
    picker.toggleFavorite(all[3]);
    EXPECT_EQ(namesOf(picker.shownStyles()).mid(0, 2), (QStringList{all[9], all[0]}));
    // No admin tools for an author.
    EXPECT_EQ(picker.findChild<QWidget*>("generateStyleSamples"), nullptr);
}

TEST(StylePickerFavorites, BrokenStoredValueGivesNoFavorites)
{
    PickerEnv env;
    // Valid JSON but no array, so it counts as having no favourites.
    env.prefs.setString("stylePicker.favorites", "{\"a\": 1}");
    StylePickerDialog picker(QString(), env.services());
    EXPECT_TRUE(picker.favorites().isEmpty());
    EXPECT_EQ(namesOf(picker.shownStyles()), builtInNames());
}

TEST(StylePickerSelection, ExactPromptSelectsOneRowAndChoosingReturnsIt)
{
    PickerEnv env;
    // A style is recognised by its prompt, not its name. The match is exact: one added space is
    // enough to select nothing, which gives -1.
    const BookArtStyle& style = AppConstants::bookArtStyles()[4];
    StylePickerDialog picker(style.prompt, env.services());
    EXPECT_EQ(picker.selectedRow(), 4);
    EXPECT_EQ(picker.row(4)->objectName(), "style-" + style.name);
    StylePickerDialog none(style.prompt + " ", env.services());
    EXPECT_EQ(none.selectedRow(), -1);
    // The rows need their places on the screen before a click can be sent to one.
    picker.show();
    QTest::mouseClick(picker.row(6), Qt::LeftButton, {}, QPoint(200, 10));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.chosenPrompt(), AppConstants::bookArtStyles()[6].prompt);
}

TEST(StylePickerAdmin, OnlyAnAdminProfileGetsTheTools)
{
    PickerEnv env;
    // The four steps go from no cloud at all to nobody signed in, an author and an administrator.
    // Each builds a new picker, since the role is given before construction.
    EXPECT_FALSE(StylePickerDialog(QString(), env.services(false)).isAdministrator());
    EXPECT_FALSE(StylePickerDialog(QString(), env.services()).isAdministrator());
    env.signInAs(UserRole::autor);
    EXPECT_FALSE(StylePickerDialog(QString(), env.services()).isAdministrator());
    env.signInAs(UserRole::admin);
    StylePickerDialog admin(QString(), env.services());
    EXPECT_TRUE(admin.isAdministrator());
    EXPECT_NE(admin.findChild<QWidget*>("generateStyleSamples"), nullptr);
}

TEST(StylePickerAdmin, ReorderWritesAllNamesAndFavoritesStayInPlace)
{
    PickerEnv env;
    env.signInAs(UserRole::admin);
    const QStringList all = builtInNames();
    // A favourite at position 10 would come first for an author. An administrator sees the plain
    // order, in which the row numbers for moving are positions in the full list.
    env.prefs.setString("stylePicker.favorites", QString("[\"%1\"]").arg(all[10]));
    StylePickerDialog picker(QString(), env.services());
    EXPECT_EQ(namesOf(picker.shownStyles()), all);

    // Moving a row onto itself must not create an order file.
    picker.moveRow(2, 2);
    EXPECT_FALSE(QFile::exists(env.ownOrderFile()));
    // The target is the position after the row has been taken out, as with QList::move: 0, 1, 2
    // becomes 1, 2, 0.
    picker.moveRow(0, 2);
    QStringList expected = all;
    expected.move(0, 2);
    EXPECT_EQ(namesOf(picker.shownStyles()), expected);
    EXPECT_EQ(expected.mid(0, 3), (QStringList{all[1], all[2], all[0]}));
    const auto stored = stylepicker::_parseNames(readFileBytes(env.ownOrderFile()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, expected);
    // All names are written, not just the moved one, so the file gives the full order by itself.
    EXPECT_EQ(stored->size(), 22);

    // A new picker reads the stored order.
    StylePickerDialog again(QString(), env.services());
    EXPECT_EQ(namesOf(again.shownStyles()), expected);
}

TEST(StylePickerAdmin, DropPositionFollowsTheRowMiddles)
{
    PickerEnv env;
    env.signInAs(UserRole::admin);
    StylePickerDialog picker(QString(), env.services());
    // Row positions exist only once the dialog has been laid out, hence the showing and the events
    // before geometry is read.
    picker.show();
    QApplication::processEvents();
    // The expected places equal the number of other rows whose middle lies above the pointer. Row
    // 0 below the middle of row 2 has rows 1 and 2 above it and lands at 2; row 5 just above that
    // middle has rows 0 and 1 and lands at 2 as well. Far below the list row 0 has all 21 others
    // above it.
    const QRect first = picker.row(0)->geometry();
    const QRect third = picker.row(2)->geometry();
    // Row 0 dropped just below the middle of row 2 lands third; row 5 dropped
    // just above it lands third too; its own place changes nothing.
    EXPECT_EQ(picker.dropPosition(0, third.center().y() + 1), 2);
    EXPECT_EQ(picker.dropPosition(5, third.center().y() - 1), 2);
    EXPECT_EQ(picker.dropPosition(2, third.center().y()), 2);
    EXPECT_EQ(picker.dropPosition(3, first.top() + 1), 0);
    EXPECT_EQ(picker.dropPosition(0, 1e6), 21);
}

TEST(StylePickerAdmin, RunWritesSamplesThatThePickerShows)
{
    PickerEnv env;
    env.signInAs(UserRole::admin);
    env.prefs.setString("styleSamples.scene", "Ein Fuchs");
    env.images.setDefaultBytes(FakeImageGenerator::png(1024, 1024, QColor(200, 40, 40)));
    StylePickerDialog picker(QString(), env.services());
    EXPECT_FALSE(picker.thumb(0)->isLoaded());
    int modalsSeen = 0;
    QTimer driver;
    // Answers at most one dialog each tick. The scene dialog is tried first and the question is
    // told by its class name, so neither is taken for the other; the runner is closed only once it
    // has finished.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* scene = qobject_cast<StyleSceneDialog*>(modal)) {
            ++modalsSeen;
            scene->confirm();
        } else if (auto* confirm = qobject_cast<QDialog*>(modal);
                   confirm && confirm->metaObject()->className() == QByteArray("ConfirmDialog")) {
            ++modalsSeen;
            confirm->accept();
        } else if (auto* runner = qobject_cast<StyleSampleRunnerDialog*>(modal); runner && runner->isFinished()) {
            ++modalsSeen;
            runner->actionButton()->click();
        }
    });
    driver.start(2);
    // Unlike a single sample, the full run asks for the scene even though one is stored, which
    // accounts for the first of the three dialogs counted below.
    picker.show();
    picker.generateAllSamples();
    // The run goes on without holding the call: the driver answers its dialogs until it is over.
    pumpUntil([&] { return picker.sampleGeneration() > 0; });
    driver.stop();
    EXPECT_EQ(modalsSeen, 3);
    EXPECT_EQ(env.images.calls().size(), 22u);
    // Goes up once for the whole run, not once for each picture.
    EXPECT_EQ(picker.sampleGeneration(), 1);
    const QStringList files = QDir(env.dir.filePath("own")).entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(files.size(), 22);
    // The files keep their .png names although the bytes are JPEG: each must start with the JPEG
    // signature, while the generator delivered PNG.
    for (const QString& file : files)
        EXPECT_TRUE(readFileBytes(env.dir.filePath("own/" + file)).startsWith("\xFF\xD8\xFF")) << file.toStdString();
    // The thumbnails load again after the run, each in its own time, so the test waits for the
    // last one.
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < picker.rowCount(); ++i)
            if (!picker.thumb(i)->isLoaded())
                return false;
        return true;
    }));
    for (int i = 0; i < picker.rowCount(); ++i) {
        // The end of the name matches the count of runs, here 1, so thumbnails from before the run
        // can be told from these.
        EXPECT_EQ(picker.thumb(i)->objectName(), picker.shownStyles()[i].sampleFileName() + "-1");
    }
    picker.thumb(0)->showPreview();
    ASSERT_NE(picker.thumb(0)->preview(), nullptr);
    EXPECT_EQ(picker.thumb(0)->preview()->width(), 282);
    // Mouse events pass through the enlarged picture to whatever lies under it.
    EXPECT_TRUE(picker.thumb(0)->preview()->testAttribute(Qt::WA_TransparentForMouseEvents));
    picker.thumb(0)->removePreview();
    EXPECT_EQ(picker.thumb(0)->preview(), nullptr);
}

TEST(StylePickerThumb, MissingPictureShowsNoPreview)
{
    HoverStyleThumb thumb(QString(), false);
    thumb.show();
    // Asking for a preview with no picture loaded must do nothing, so callers need not check
    // first.
    thumb.showPreview();
    EXPECT_FALSE(thumb.isLoaded());
    EXPECT_EQ(thumb.preview(), nullptr);
}

TEST(StylePickerShot, AdminPickerWithShippedSamples)
{
    // Declared before the pickers so that the theme holds until both are gone.
    uicheck::ThemeScope look;
    PickerEnv env;
    env.signInAs(UserRole::admin);
    StyleServices services = env.services();
    // The pictures the build drew beside the program.
    services.assetFolder = QStringLiteral(BILVARO_BINARY_DIR) + "/assets/style_samples";
    const QStringList all = builtInNames();
    env.prefs.setString("stylePicker.favorites", QString("[\"%1\"]").arg(all[1]));
    // Style 2 stays in row 2 in both pictures: the favourite, style 1, moves up only for the
    // author, giving 1, 0, 2.
    StylePickerDialog picker(AppConstants::bookArtStyles()[2].prompt, services);
    picker.show();
    ASSERT_TRUE(pumpUntil([&] { return picker.thumb(0)->isLoaded() && picker.thumb(1)->isLoaded(); }));
    picker.thumb(1)->showPreview();
    saveWidgetShot(picker, "style_picker_admin");
    // The enlarged sample lies over the rows beside its thumbnail while the
    // pointer rests there; the rows are read once it has gone.
    picker.thumb(1)->removePreview();
    uicheck::expectUiClean(picker, "style_picker_admin");
    StyleServices author = services;
    // Without a cloud the same styles and settings give the author's view.
    author.cloud = nullptr;
    StylePickerDialog plain(AppConstants::bookArtStyles()[2].prompt, author);
    plain.show();
    ASSERT_TRUE(pumpUntil([&] { return plain.thumb(6)->isLoaded(); }));
    saveWidgetShot(plain, "style_picker_author");
    uicheck::expectUiClean(plain, "style_picker_author");
}

TEST(StylePickerAdmin, ANewSampleReplacesTheCachedPicture)
{
    PickerEnv env;
    env.signInAs(UserRole::admin);
    env.prefs.setString("styleSamples.scene", "Ein Fuchs");
    const BookArtStyle& first = AppConstants::bookArtStyles()[0];
    // A PNG that is in place before the run; it is shown as it is, so its red can be compared
    // exactly.
    writeText(env.dir.filePath("own/" + first.sampleFileName()), FakeImageGenerator::png(64, 64, Qt::red));
    StylePickerDialog picker(QString(), env.services());
    ASSERT_TRUE(pumpUntil([&] { return picker.thumb(0)->isLoaded(); }));
    EXPECT_EQ(picker.thumb(0)->picture().pixelColor(10, 10), QColor(Qt::red));

    // The real cache is dropped by the run (no test hook for it here).
    env.images.setDefaultBytes(FakeImageGenerator::png(64, 64, Qt::blue));
    picker.show();
    // The scene is stored above, so no question opens and no driver is needed to answer one.
    picker.regenerateSample(0);
    pumpUntil([&] { return picker.sampleGeneration() > 0; });
    EXPECT_EQ(picker.sampleGeneration(), 1);
    EXPECT_EQ(env.images.calls().at(0).prompt, stylesamples::samplePrompt("Ein Fuchs", first));
    ASSERT_TRUE(pumpUntil([&] { return picker.thumb(0)->isLoaded(); }));
    // The new picture has been through JPEG, which shifts colours a little, so it is compared with
    // limits and not with pure blue.
    const QColor now = picker.thumb(0)->picture().pixelColor(10, 10);
    EXPECT_LT(now.red(), 40);
    EXPECT_GT(now.blue(), 200);
}

TEST(StylePickerThumb, PreviewFollowsTheListAndHidesOutOfView)
{
    PickerEnv env;
    StyleServices services = env.services();
    services.assetFolder = QStringLiteral(BILVARO_BINARY_DIR) + "/assets/style_samples";
    StylePickerDialog picker(QString(), services);
    picker.show();
    ASSERT_TRUE(pumpUntil([&] { return picker.thumb(1)->isLoaded(); }));
    HoverStyleThumb* thumb = picker.thumb(1);
    thumb->showPreview();
    QWidget* preview = thumb->preview();
    ASSERT_NE(preview, nullptr);
    // Worked out in window coordinates because the preview is placed in the window and not in the
    // row. Halving the heights can round, hence the tolerance of 1 below.
    const QPoint rightMiddle = thumb->mapTo(picker.window(), QPoint(thumb->width(), thumb->height() / 2));
    EXPECT_EQ(preview->geometry().left(), rightMiddle.x() + 12);
    EXPECT_NEAR(preview->geometry().center().y(), rightMiddle.y(), 1);
    EXPECT_TRUE(preview->isVisible());
    QScrollBar* bar = picker.listArea()->verticalScrollBar();
    // Scrolls row 1 out of view. The preview has to hide but stay alive, since the same object
    // must reappear after scrolling back, without another call to showPreview.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(preview->isVisible());
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_TRUE(preview->isVisible());
}

TEST(StylePickerDialog, OpenedWithoutWaitingItAnswersTheChosenRowAndNothingOnCancel)
{
    PickerEnv env;
    // Two layers: the size tells whether an answer came at all, and an empty optional in it stands
    // for a cancelled picker.
    std::vector<std::optional<QString>> answers;
    // The call returns with the picker open; the answer comes as it closes.
    openStylePicker(nullptr, QString(), env.services(), nullptr,
                    [&](std::optional<QString> prompt) { answers.push_back(prompt); });
    // The open call returns no handle, so the picker is found as the active modal window.
    auto* picker = qobject_cast<StylePickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(answers.empty());
    const QString first = picker->shownStyles().at(0).prompt;
    // The answer arrives within this call, so it can be checked without waiting for events.
    picker->chooseRow(0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], first);
    // Delivers pending deleteLater requests at once, so the first picker does not linger while the
    // second is opened.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    openStylePicker(nullptr, QString(), env.services(), nullptr,
                    [&](std::optional<QString> prompt) { answers.push_back(prompt); });
    picker = qobject_cast<StylePickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->reject();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
