/*
 * Checks the illustration pane of a scene and the lightbox, along with the plain functions for
 * export names, offered menu keys, print quality and the detail history. A pane test builds hooks
 * with scripted answers, puts the pane into a host window and stores pictures through the book. It
 * then reads the outcome from the book, the written files, the widgets or the last snack bar.
 * Actions return futures, so a test awaits them and drains the pending work before it looks. The
 * lightbox fixture extends the pane fixture and adds a window of its own.
 */
#include "screens/scene_editor/scene_image_pane.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "screens/scene_editor/scene_lightbox.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/layout_visibility_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_ai_access.h"
#include "support/fake_scene_editor_host.h"
#include "support/scripted_scene_image_questions.h"
#include "support/loopback_http.h"
#include "support/stalling_image_api.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"
#include "widgets/image_panel.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString shownSnackText(QWidget* window)
{
    QString text;
    for (const SnackBarView* view : window->findChildren<SnackBarView*>())
        text = view->message();
    return text;
}

// A file that is absent or cannot be opened reads as empty, so a failed export shows up in the
// content checks of the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The eight bytes that open a PNG file. They tell the real encoding of a file whatever its
// extension says.
const QByteArray kPngMagic("\x89PNG\r\n\x1a\n", 8);

/// The titles of every history card in the pane.
QStringList historyCardTitles(const QWidget& pane)
{
    QStringList titles;
    // Searches the whole child tree, so a card that was built twice appears as a second entry and
    // fails the comparisons with a one-element list.
    for (const CollapsibleCard* card : pane.findChildren<CollapsibleCard*>())
        if (card->title().startsWith(QStringLiteral("Bildhistorie")))
            titles << card->title();
    return titles;
}

} // namespace

class SceneImagePaneTest : public BookEditorFixture {
protected:
    SceneImagePaneTest() : visibility(prefs) { openBook(); }
    // Deleting the host takes the pane with it while the preferences, the visibility provider and
    // the access object it points to still exist. Tests that delete the host themselves set it to
    // null, which makes this a harmless second delete.
    ~SceneImagePaneTest() override
    {
        delete host;
        QCoreApplication::processEvents();
    }

    SceneImageHooks hooks()
    {
        SceneImageHooks h;
        auto questions = std::make_shared<ScriptedSceneImageQuestions>();
        questions->camera = [] { return false; };
        h.access = &access;
        h.questions = questions;
        // Records what the pane asked and answers with the target as it stands at that moment, so
        // a test may set the path after the pane is built.
        questions->exportPath = [this](QWidget*, const QString& title, const QString& suggested) {
            askedTitle = title;
            suggestedName = suggested;
            return exportTarget;
        };
        return h;
    }
    // The host owns the pane and its layout. The pointers are overwritten on each call, so a test
    // that wants a second pane deletes the old host first.
    SceneImagePane& makePane(SceneImageHooks h, int index = 0)
    {
        host = new QWidget;
        host->resize(900, 1000);
        auto* col = new QVBoxLayout(host);
        pane = new SceneImagePane(*book, &prefs, &visibility, nullptr, std::move(h), nullptr, &timers, host);
        col->addWidget(pane);
        pane->setScene(sceneId(index));
        host->show();
        QCoreApplication::processEvents();
        return *pane;
    }
    // The format argument decides the encoding, not the ending of the name, so both have to be
    // given to match.
    QString writeImage(const char* name, const char* format, QSize size = QSize(64, 48))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = temp.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // Storing on a scene that already has a picture adds a version, which the undo test relies on.
    // The last event pass lets an open pane follow the change.
    void setImage(int index, const QString& file)
    {
        await(book->sceneImages().setSceneImageFromFile(sceneId(index), file));
        drain();
        QCoreApplication::processEvents();
    }

    // Must stay declared before the visibility provider: members are built in declaration order,
    // and the provider is constructed from these preferences.
    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility;
    QWidget* host = nullptr;
    SceneImagePane* pane = nullptr;
    FakeAiAccess access{true, false};
    QString exportTarget;
    QString askedTitle;
    QString suggestedName;
};

TEST_F(SceneImagePaneTest, ExportOfAJpegStoredPictureWritesARealPngAndAppendsTheExtension)
{
    setImage(0, writeImage("photo.jpg", "JPEG"));
    SceneImagePane& p = makePane(hooks());
    const std::optional<QString> stored = book->sceneImage(*book->sceneById(sceneId(0)));
    ASSERT_TRUE(stored);
    ASSERT_FALSE(readAll(*stored).startsWith(kPngMagic)) << "the fixture must store a JPEG";
    // The target has no extension on purpose: "out" must be written as "out.png".
    exportTarget = temp.filePath(QStringLiteral("out"));
    p.exportImage();
    EXPECT_EQ(askedTitle, QStringLiteral("Illustration exportieren"));
    EXPECT_EQ(suggestedName, QStringLiteral("A.png"));
    const QByteArray written = readAll(exportTarget + QStringLiteral(".png"));
    EXPECT_TRUE(written.startsWith(kPngMagic));
    // Decoding as PNG and finding 64 by 48 again shows that the JPEG was really converted, not
    // just renamed.
    QImage back;
    EXPECT_TRUE(back.loadFromData(written, "PNG"));
    EXPECT_EQ(back.size(), QSize(64, 48));
}

TEST_F(SceneImagePaneTest, ExportOfAPngStaysByteForByteAndAnUpperCaseExtensionIsKept)
{
    setImage(0, writeImage("pic.png", "PNG"));
    SceneImagePane& p = makePane(hooks());
    // Taken before the export so that the bytes can be compared: a stored PNG is copied as it is
    // and not encoded again.
    const QByteArray original = readAll(*book->sceneImage(*book->sceneById(sceneId(0))));
    // The extension has to be recognised regardless of case; otherwise the file would end up as
    // "Bild.PNG.png", which is ruled out below.
    exportTarget = temp.filePath(QStringLiteral("Bild.PNG"));
    p.exportImage();
    EXPECT_EQ(readAll(exportTarget), original);
    EXPECT_FALSE(QFile::exists(exportTarget + QStringLiteral(".png")));
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Bild gespeichert: ") + exportTarget);
}

TEST(SceneImageNames, ExportNameDropsForeignCharactersAndFallsBack)
{
    struct Case {
        QString title;
        int position;
        QString expected;
    } cases[] = {
        {QStringLiteral("Wo / ist der Hut?"), 1, QStringLiteral("Wo  ist der Hut")},
        {QStringLiteral("  Bär_und-Maus  "), 2, QStringLiteral("Bär_und-Maus")},
        {QStringLiteral("   "), 3, QStringLiteral("Szene 3")},
        {QStringLiteral("???"), 4, QStringLiteral("szene")},
        {QStringLiteral("Café"), 5, QStringLiteral("Caf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneImageExportName(c.title, c.position), c.expected) << c.title.toStdString();
    EXPECT_EQ(sceneImageItemName(QStringLiteral(" "), 3), QStringLiteral("Szene 3"));
}

TEST_F(SceneImagePaneTest, ATrayPictureChosenWhileTheSceneChangesGoesToTheSceneItWasAskedFor)
{
    const QString trayFile = writeImage("tray.png", "PNG");
    // Keeps the picker's answer open under the control of the test, so the scene can change
    // between the question and the choice.
    QPromise<std::optional<QString>> answer;
    answer.start();
    int asked = 0;
    SceneImageHooks h = hooks();
    auto tray = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::trayPicker});
    tray->trayPicture = [&](QWidget*, BookEditorProvider&) {
        ++asked;
        return answer.future();
    };
    h.host = tray;
    SceneImagePane& p = makePane(std::move(h), 0);
    QFuture<void> run = p.imageFromTray();
    EXPECT_EQ(asked, 1);
    // The pane now shows another scene while the question is pending. The picture must follow the
    // scene that was shown when the call was made, not the current one.
    p.setScene(sceneId(1));
    answer.addResult(std::optional<QString>(trayFile));
    answer.finish();
    ASSERT_TRUE(pumpUntil([&] { return run.isFinished(); }));
    drain();
    EXPECT_TRUE(book->sceneImage(*book->sceneById(sceneId(0))).has_value()) << "the scene it was asked for";
    EXPECT_FALSE(book->sceneImage(*book->sceneById(sceneId(1))).has_value());

    // No choice: nothing changes.
    QFuture<void> none = [&] {
        // This host gets no tray callback, unlike the first one. The old host is deleted before
        // the new pane is made, because that overwrites the pointer.
        SceneImageHooks h2 = hooks();
        // The tray picker answers none.
        h2.host = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::trayPicker});
        delete host;
        host = nullptr;
        return makePane(std::move(h2), 1).imageFromTray();
    }();
    ASSERT_TRUE(pumpUntil([&] { return none.isFinished(); }));
    drain();
    EXPECT_FALSE(book->sceneImage(*book->sceneById(sceneId(1))).has_value());
}

TEST_F(SceneImagePaneTest, TheDeleteQuestionWaitsForItsAnswerAndCancelKeepsTheImage)
{
    setImage(0, writeImage("a.png", "PNG"));
    SceneImageHooks h = hooks();
    // Without a scripted answer the pane opens its real dialog, which this test needs in order to
    // press its keys and buttons.
    scriptedQuestions(h).deleteAnswer = nullptr;
    SceneImagePane& p = makePane(h);
    // Requires a visible dialog, since one that was already answered may still be among the
    // children of the host when the next question opens.
    const auto question = [&] {
        for (QDialog* d : host->findChildren<QDialog*>())
            if (d->isVisible() && d->windowTitle() == QStringLiteral("Illustration entfernen?"))
                return d;
        return static_cast<QDialog*>(nullptr);
    };
    // The call has to return with its future unfinished. If it blocked on the dialog, the test
    // could never send the Escape key.
    QFuture<void> cancelled = p.deleteImage();
    QDialog* d = question();
    ASSERT_NE(d, nullptr) << "the question is open once the call returned";
    EXPECT_FALSE(cancelled.isFinished());
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return cancelled.isFinished(); }));
    drain();
    EXPECT_TRUE(book->sceneImage(*book->sceneById(sceneId(0))).has_value()) << "Escape removes nothing";

    QFuture<void> removed = p.deleteImage();
    d = question();
    ASSERT_NE(d, nullptr);
    QPushButton* only = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Nur entfernen"))
            only = b;
    ASSERT_NE(only, nullptr);
    only->click();
    ASSERT_TRUE(pumpUntil([&] { return removed.isFinished(); }));
    drain();
    EXPECT_FALSE(book->sceneImage(*book->sceneById(sceneId(0))).has_value());
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Illustration entfernt."));

    // The pane going while the question is open drops the question.
    setImage(0, writeImage("b.png", "PNG"));
    QFuture<void> dropped = p.deleteImage();
    ASSERT_NE(question(), nullptr);
    // The open dialog goes with the host. The future still has to finish, so that nobody waits for
    // an answer that can no longer come, and the picture must stay.
    delete host;
    host = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return dropped.isFinished(); }));
    drain();
    EXPECT_TRUE(book->sceneImage(*book->sceneById(sceneId(0))).has_value());
}

TEST_F(SceneImagePaneTest, MoveIntoTrayNamesTheUntitledThirdScene)
{
    // With the title emptied, the names in the tray have to come from the position: index 2 counts
    // as scene 3.
    book->texts().updateSceneTitle(sceneId(2), QString());
    setImage(2, writeImage("c.png", "PNG"));
    SceneImageHooks h = hooks();
    // The answer 2 is the choice that moves the picture into the tray, so it leaves the scene but
    // remains as an asset.
    scriptedQuestions(h).deleteAnswer = [](QWidget*) { return 2; };
    SceneImagePane& p = makePane(h, 2);
    await(p.deleteImage());
    drain();
    // The assets are loaded first, so that the list read below is filled and its front entry can
    // be checked.
    await(book->tray().ensureAssetsLoaded());
    ASSERT_FALSE(book->tray().assets().empty());
    EXPECT_EQ(book->tray().assets().front().title, QStringLiteral("Illustration Szene 3"));
    EXPECT_EQ(book->tray().assets().front().group, QStringLiteral("Szene 3"));
    EXPECT_FALSE(book->sceneImage(*book->sceneById(sceneId(2))));
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Illustration in die Ablage verschoben."));
}

TEST_F(SceneImagePaneTest, UndoSaysWhetherAnEarlierVersionCameBack)
{
    setImage(0, writeImage("one.png", "PNG"));
    SceneImagePane& p = makePane(hooks());
    // One stored picture is one version with nothing before it, so the first undo can only report
    // that. The second picture below gives the next undo something to return to.
    await(p.undo());
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Keine vorherige Bildversion vorhanden."));
    setImage(0, writeImage("two.png", "PNG", QSize(20, 20)));
    await(p.undo());
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Vorherige Bildversion wiederhergestellt."));
}

TEST_F(SceneImagePaneTest, PasteStoresTheClipboardPictureOrSaysThereIsNone)
{
    // A null image stands for a clipboard without a picture. It is captured by reference, so
    // filling it later changes what the next paste finds.
    QImage clip;
    SceneImageHooks h = hooks();
    scriptedQuestions(h).clipboard = [&clip] { return clip; };
    SceneImagePane& p = makePane(h);
    await(p.pasteImage());
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Kein Bild in der Zwischenablage gefunden."));
    clip = QImage(16, 16, QImage::Format_RGB32);
    clip.fill(Qt::red);
    await(p.pasteImage());
    drain();
    EXPECT_TRUE(book->sceneImage(*book->sceneById(sceneId(0))));
    EXPECT_EQ(shownSnackText(host), QStringLiteral("Bild aus Zwischenablage eingefügt."));
}

TEST(SceneImageKeys, OfferedKeysFollowLockAiAndPreview)
{
    // The starting point has every capability switched on. Each case copies it and changes at most
    // one input, so a missing key can be traced to that input.
    SceneImageKeyInputs all;
    all.aiAvailable = all.aiButtonsEnabled = all.cameraAvailable = true;
    all.hasTrayPicker = all.hasDraftRedraw = all.hasAnatomyCheck = all.hasHideCharacter = true;
    all.hasSketch = all.hasStyleAnalyzer = all.hasDescriber = true;
    const QStringList always{"pick", "paste", "copy", "undo", "styleRef", "export", "delete"};
    // Keys in neither list are not checked for that case. The pair "no AI" and "AI blocked" shows
    // the difference between the two flags: without AI the colouring key disappears, while with
    // blocked buttons it is still offered and the anatomy key is not.
    struct Case {
        const char* name;
        std::function<void(SceneImageKeyInputs&)> change;
        QStringList present;
        QStringList absent;
    } cases[] = {
        {"everything", [](SceneImageKeyInputs&) {},
         {"camera", "ablage", "draftRedraw", "annotate", "hideCharacter", "anatomy", "coloring", "analyzeStyle",
          "describe"},
         {}},
        {"locked", [](SceneImageKeyInputs& i) { i.locked = true; }, {"camera", "analyzeStyle", "describe"},
         {"ablage", "annotate", "hideCharacter", "anatomy", "coloring"}},
        {"no AI", [](SceneImageKeyInputs& i) { i.aiAvailable = false; }, {"annotate", "ablage", "draftRedraw"},
         {"hideCharacter", "anatomy", "coloring", "analyzeStyle", "describe"}},
        {"AI blocked", [](SceneImageKeyInputs& i) { i.aiButtonsEnabled = false; }, {"coloring"}, {"anatomy"}},
        {"preview", [](SceneImageKeyInputs& i) { i.preview = true; }, {"coloring"}, {"draftRedraw"}},
        {"no camera", [](SceneImageKeyInputs& i) { i.cameraAvailable = false; }, {}, {"camera"}},
    };
    for (const Case& c : cases) {
        SceneImageKeyInputs in = all;
        c.change(in);
        const QStringList keys = sceneImageOfferedKeys(in);
        for (const QString& k : always)
            EXPECT_TRUE(keys.contains(k)) << c.name << " " << k.toStdString();
        for (const QString& k : c.present)
            EXPECT_TRUE(keys.contains(k)) << c.name << " " << k.toStdString();
        for (const QString& k : c.absent)
            EXPECT_FALSE(keys.contains(k)) << c.name << " " << k.toStdString();
    }
}

TEST_F(SceneImagePaneTest, PanelMenuEnablesTheToolsOnlyWithAPictureAndAi)
{
    SceneImageHooks h = hooks();
    h.host = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::sketch});
    SceneImagePane& p = makePane(h);
    // A key that is absent from the menu counts as disabled too, so a negative check does not tell
    // the two apart.
    auto enabled = [&](const char* key) {
        for (const ImagePanel::MenuEntry& e : p.panel()->currentMenu())
            if (e.key == QLatin1String(key))
                return e.enabled;
        return false;
    };
    EXPECT_FALSE(enabled("coloring"));
    EXPECT_FALSE(enabled("export"));
    setImage(0, writeImage("x.png", "PNG"));
    EXPECT_TRUE(enabled("coloring"));
    EXPECT_TRUE(enabled("annotate"));
    EXPECT_TRUE(enabled("export"));
    EXPECT_TRUE(enabled("styleRef"));
    // The pane holds a pointer to this object, but a plain field change sends no signal, hence the
    // explicit refresh. Annotating stays enabled because it does not need AI.
    access.available = false;
    p.refresh();
    EXPECT_FALSE(enabled("coloring"));
    EXPECT_TRUE(enabled("annotate"));
    lock();
    p.refresh();
    EXPECT_FALSE(p.panel()->inputs().showActions);
    EXPECT_FALSE(p.formatBox()->isEnabled());
}

TEST_F(SceneImagePaneTest, FormatDropDownStoresTheSceneAspect)
{
    SceneImagePane& p = makePane(hooks());
    ASSERT_EQ(p.formatBox()->count(), 10);
    const int at = p.formatBox()->findData(int(ImageAspect::cinematic));
    p.formatBox()->setCurrentIndex(at);
    // Qt emits this signal only when a user picks an entry, not on setCurrentIndex, so the test
    // has to send it for the choice to be stored.
    emit p.formatBox()->activated(at);
    EXPECT_EQ(book->sceneAspect(*book->sceneById(sceneId(0))), ImageAspect::cinematic);
}

TEST_F(SceneImagePaneTest, HistoryTitleCountsTheVersions)
{
    SceneImagePane& p = makePane(hooks());
    EXPECT_EQ(p.historyTitle(), QStringLiteral("Bildhistorie"));
    setImage(0, writeImage("h1.png", "PNG"));
    // Loads the versions so that the book knows their number before the refresh; until then the
    // title carries no count.
    await(book->sceneImages().sceneImageVersions(sceneId(0)));
    p.refresh();
    EXPECT_EQ(p.historyTitle(), QStringLiteral("Bildhistorie (1)"));
    EXPECT_EQ(historyCardTitles(p), QStringList{QStringLiteral("Bildhistorie (1)")});
}

TEST_F(SceneImagePaneTest, TheHistoryOfAReopenedBookIsOneCard)
{
    setImage(0, writeImage("h1.png", "PNG"));
    // Opened afresh, the book knows no version count yet: the card's own
    // loading brings it while the card is being built.
    const QString bookId = book->project().id;
    // The id was copied beforehand, because the project belongs to the book that is being closed.
    await(book->dispose());
    open(bookId);
    SceneImagePane& p = makePane(hooks());
    drain();
    QCoreApplication::processEvents();
    // A count that arrives during the build must update the card in place or replace it. A second
    // card would show as a second title.
    EXPECT_EQ(historyCardTitles(p), QStringList{QStringLiteral("Bildhistorie (1)")});
}

TEST_F(SceneImagePaneTest, CancelAbortsTheRequestAndFreesTheSceneAtOnce)
{
    // The real image service over a stand-in that never answers the first request.
    StallingImageApi api;
    const QString bookId = book->project().id;
    await(book->dispose());
    imageGenerator = &api.images;
    open(bookId);
    SceneImagePane& p = makePane(hooks());
    const QString id = sceneId(0);

    QFuture<void> first = book->imageJobs().generateSceneImage(id, QStringLiteral("Ein Fuchs im Schnee"));
    // Waits until the request has reached the server, so that the cancel hits an open connection
    // and not a job that has yet to start.
    ASSERT_TRUE(spinUntil([&] { return api.server.requests().size() == 1; }));
    QCoreApplication::processEvents();
    auto* overlay = p.findChild<ImageGeneratingOverlay*>();
    ASSERT_NE(overlay, nullptr) << "the pane shows the running request";
    overlay->cancelButton()->click();

    // Free at once, before anything came back, and the overlay is gone.
    EXPECT_FALSE(book->imageJobs().isGeneratingScene(id));
    QCoreApplication::processEvents();
    const auto shownOverlays = p.findChildren<ImageGeneratingOverlay*>();
    EXPECT_TRUE(std::none_of(shownOverlays.begin(), shownOverlays.end(),
                             [](const ImageGeneratingOverlay* o) { return o->isVisible(); }));
    // The connection is closed, not left to run into its time-out.
    EXPECT_TRUE(spinUntil([&] { return api.server.closedByClient > 0; }));
    ASSERT_TRUE(spinUntilFinished(first));
    // A cancelled job ends like a finished one: its future carries no exception, and neither a
    // picture nor a version is left behind.
    EXPECT_NO_THROW(first.waitForFinished());
    drain();
    EXPECT_FALSE(book->sceneById(id)->imageFile.has_value());
    EXPECT_TRUE(repo.loadImageVersions(id).empty());

    // The next job runs and is stored.
    api.server.stall = false;
    QFuture<void> second = book->imageJobs().generateSceneImage(id, QStringLiteral("Ein Fuchs im Schnee"));
    ASSERT_TRUE(spinUntilFinished(second));
    EXPECT_NO_THROW(second.waitForFinished());
    drain();
    // The count includes the cancelled request, so two in total means that the second job sent
    // exactly one and the first was not repeated.
    EXPECT_EQ(api.server.requests().size(), 2);
    EXPECT_TRUE(book->sceneById(id)->imageFile.has_value());
    EXPECT_EQ(repo.loadImageVersions(id).size(), 1u);
    delete host;
    host = nullptr;
    await(book->dispose());
    book.reset();
}

TEST_F(SceneImagePaneTest, PreviewTabsNeedASecondSetWithAPictureAndAreClearedOnSceneChange)
{
    setImage(0, writeImage("std.png", "PNG"));
    SceneImagePane& p = makePane(hooks());
    EXPECT_TRUE(scenePreviewTabs(*book, sceneId(0)).empty()) << "one set: no tabs";
    const std::optional<ImageSet> second =
        await(book->sets().createImageSet(ColorMode::color, QStringLiteral("Winter"), {}, {})).result();
    ASSERT_TRUE(second);
    await(book->sets().refreshSetImageCounts());
    drain();
    EXPECT_TRUE(scenePreviewTabs(*book, sceneId(0)).empty()) << "no picture of the scene in the second set";
    // A picture in the second set: switch there, store one, switch back.
    const std::optional<QString> standardId = book->sets().activeImageSetId();
    // A picture is stored into the active set, so the test switches to the second set for one
    // store and back again.
    await(book->sets().switchImageSet(second->id));
    setImage(0, writeImage("winter.png", "PNG", QSize(30, 30)));
    await(book->sets().switchImageSet(standardId));
    // The counts are refreshed after the switch back, so that the tabs are worked out from the
    // picture just added to the second set.
    await(book->sets().refreshSetImageCounts());
    drain();
    QCoreApplication::processEvents();
    ASSERT_EQ(scenePreviewTabs(*book, sceneId(0)).size(), 2u);
    p.refresh();
    EXPECT_EQ(p.tabLabels().size(), 2);
    EXPECT_EQ(p.previewHint(), nullptr) << "the preview line is made when a set is first previewed";
    p.choosePreview(second->id);
    ASSERT_TRUE(p.previewSet());
    ASSERT_NE(p.previewHint(), nullptr);
    EXPECT_TRUE(p.previewHint()->text().contains(QStringLiteral("Bilderset „Winter“")));
    EXPECT_TRUE(p.activateButton()->isVisibleTo(&p));
    // The line stands above the main picture, its empty state below it.
    QWidget* line = p.previewHint()->parentWidget();
    const QLayout* card = line->parentWidget()->layout();
    // Consecutive layout positions mean that the line sits directly above the picture, with
    // nothing in between.
    EXPECT_EQ(card->indexOf(line) + 1, card->indexOf(p.panel()));
    EXPECT_GT(card->indexOf(p.previewEmpty()), card->indexOf(p.panel()));
    EXPECT_EQ(book->sets().activeImageSetId(), standardId) << "a preview switches nothing";
    p.setScene(sceneId(1));
    EXPECT_FALSE(p.previewSet()) << "another scene ends the preview";
    p.setScene(sceneId(0));
    // The preview ended with the scene change and coming back does not restore it, so it is chosen
    // again before it is activated.
    p.choosePreview(second->id);
    await(p.activatePreviewedSet());
    drain();
    EXPECT_EQ(book->sets().activeImageSetId(), std::optional<QString>(second->id));
    EXPECT_FALSE(p.previewSet());
}

TEST_F(SceneImagePaneTest, ScreenshotOfThePane)
{
    setImage(0, writeImage("shot.png", "PNG", QSize(640, 480)));
    SceneImagePane& p = makePane(hooks());
    Q_UNUSED(p);
    // Let the picture decode and fade in and the history strip unfold first.
    ImageCache::instance().waitForIdle();
    // Ten rounds move the fixture's timers on by 1000 in total and give half a second of real
    // time, since decoding and animation need both kinds of progress.
    for (int i = 0; i < 10; ++i) {
        drain();
        QCoreApplication::processEvents();
        timers.advance(100);
        QTest::qWait(50);
    }
    saveWidgetShot(*host, "scene_image_pane");
}

// ---- lightbox -------------------------------------------------------------

TEST(SceneLightboxRules, DetailHistoryDeduplicatesAndKeepsTwenty)
{
    // After the loop d20 is at the front and d1 at the end. Repeating d5 moves it forward and
    // keeps the length at 20. Adding d21 would make 21 entries, so d1 is cut off. When a stored
    // list is read back, blank and non-text entries are skipped, and text that is not a valid JSON
    // array gives an empty list.
    QStringList h;
    for (int i = 1; i <= 20; ++i)
        h = rememberLightboxDetail(h, QStringLiteral("d%1").arg(i));
    ASSERT_EQ(h.size(), 20);
    h = rememberLightboxDetail(h, QStringLiteral("d5"));
    EXPECT_EQ(h.size(), 20);
    EXPECT_EQ(h.front(), QStringLiteral("d5"));
    EXPECT_EQ(h.count(QStringLiteral("d5")), 1);
    h = rememberLightboxDetail(h, QStringLiteral("d21"));
    EXPECT_EQ(h.size(), 20);
    EXPECT_EQ(h.front(), QStringLiteral("d21"));
    EXPECT_FALSE(h.contains(QStringLiteral("d1"))) << "the oldest falls out";
    EXPECT_EQ(parseLightboxDetailHistory(QStringLiteral("[\"a\", \"  \", 3, \"b\"]")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(parseLightboxDetailHistory(QStringLiteral("{\"a\":1}")).isEmpty());
    EXPECT_TRUE(parseLightboxDetailHistory(QStringLiteral("[broken")).isEmpty());
}

TEST(SceneLightboxRules, PrintQualityBoundaryOnA4)
{
    // At 300 dots per inch 210 mm take 2480.3 pixels and 297 mm take 3507.9. A width of 2481
    // therefore passes and 2480 falls just short. A page without width and an invalid picture size
    // never count as print quality.
    const QSizeF a4(210, 297);
    EXPECT_TRUE(isAtPrintQuality(QSize(2481, 3508), a4));
    EXPECT_FALSE(isAtPrintQuality(QSize(2480, 3508), a4));
    EXPECT_FALSE(isAtPrintQuality(QSize(4000, 4000), QSizeF(0, 297)));
    EXPECT_FALSE(isAtPrintQuality(QSize(), a4));
}

class SceneLightboxTest : public SceneImagePaneTest {
protected:
    SceneLightbox& openBox(SceneImageHooks h, int index = 0)
    {
        window = new QWidget;
        window->resize(900, 700);
        window->show();
        box = SceneLightbox::open(window, *book, sceneId(index), &prefs, nullptr, std::move(h));
        QCoreApplication::processEvents();
        return *box;
    }
    // Runs before the destructor of the pane fixture, so the lightbox goes while the preferences
    // and the book are still there.
    ~SceneLightboxTest() override { delete window; }
    QWidget* window = nullptr;
    SceneLightbox* box = nullptr;
};

TEST_F(SceneLightboxTest, DetailEditsAreRememberedNewestFirstAndStored)
{
    setImage(0, writeImage("l.png", "PNG"));
    SceneImageHooks h = hooks();
    QStringList prompts;
    scriptedQuestions(h).detailPrompt = [&prompts](QWidget*, const QString& prompt) {
        prompts << prompt;
        return std::optional<QString>(); // cancelled: nothing is remembered
    };
    SceneLightbox& b = openBox(h);
    ASSERT_TRUE(b.detailBar()->isVisibleTo(&b));
    b.detailBar()->setText(QStringLiteral("  rote Mütze  "));
    // Not awaited: the scripted question answers within the call, so the prompt is already
    // recorded on the next line.
    b.applyEdit();
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_TRUE(b.detailHistory().isEmpty());
    // The third call repeats the first text, which moves it to the front instead of adding it, so
    // two entries remain both in memory and in the stored JSON array.
    b.rememberDetail(QStringLiteral("rote Mütze"));
    b.rememberDetail(QStringLiteral("blauer Himmel"));
    b.rememberDetail(QStringLiteral("rote Mütze"));
    EXPECT_EQ(b.detailHistory(), (QStringList{QStringLiteral("rote Mütze"), QStringLiteral("blauer Himmel")}));
    const QJsonDocument stored =
        QJsonDocument::fromJson(prefs.string(QLatin1String(kLightboxDetailHistoryKey)).toUtf8());
    EXPECT_EQ(stored.array().size(), 2);
    EXPECT_EQ(stored.array().at(0).toString(), QStringLiteral("rote Mütze"));
}

TEST_F(SceneLightboxTest, ArrowsPageOnlyWithoutTextFocusAndEscapeAlwaysCloses)
{
    setImage(0, writeImage("a.png", "PNG"));
    SceneLightbox& b = openBox(hooks());
    // Closing may delete the lightbox or only hide it. The guarded pointer turns null in the first
    // case, so the last check can accept either.
    QPointer<SceneLightbox> guard(&b);
    EXPECT_FALSE(b.previousButton()->isVisibleTo(&b));
    EXPECT_TRUE(b.nextButton()->isVisibleTo(&b));
    QTest::keyClick(&b, Qt::Key_Left);
    EXPECT_EQ(b.index(), 0);
    QTest::keyClick(&b, Qt::Key_Right);
    EXPECT_EQ(b.index(), 1);
    EXPECT_TRUE(b.emptyLabel()->isVisibleTo(&b)) << "scene B has no picture";
    // The title shows the position counted from one: index 1 of three scenes gives "2/3".
    EXPECT_EQ(b.titleLabel()->text(), QStringLiteral("B (2/3)"));
    b.move(-1);
    QLineEdit* field = b.detailBar()->field();
    // A field only receives real focus in an active window, and without it the Right key would not
    // test the text case.
    QApplication::setActiveWindow(window);
    field->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(b.index(), 0) << "the caret moves, not the scene";
    QTest::keyClick(field, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!guard || guard->isHidden());
}

TEST_F(SceneLightboxTest, UpscaleButtonFollowsTheMeasuredPrintQuality)
{
    setImage(0, writeImage("small.png", "PNG", QSize(100, 100)));
    SceneLightbox& b = openBox(hooks());
    QCoreApplication::processEvents();
    ASSERT_TRUE(b.measuredSize());
    EXPECT_EQ(*b.measuredSize(), QSize(100, 100));
    // 100 by 100 pixels are far below print quality on a book page, so enlarging is offered.
    EXPECT_TRUE(b.upscaleButton()->isEnabled());
}

TEST_F(SceneLightboxTest, AFailedUpscaleShowsItsMessage)
{
    setImage(0, writeImage("up.png", "PNG", QSize(100, 100)));
    // Set so that the upscale goes ahead without its confirmation question, which this test does
    // not answer.
    prefs.setFlag(QStringLiteral("confirmSkip.upscaleImage"), true);
    SceneLightbox& b = openBox(hooks());
    // Arms several failures instead of one, so that a single earlier access to the repository
    // cannot use up the one the upscale should meet.
    repo.failNext(10);
    await(b.upscale());
    drain();
    QCoreApplication::processEvents();
    const QString text = shownSnackText(window);
    EXPECT_FALSE(text.isEmpty()) << "a failure is reported";
    EXPECT_FALSE(text.startsWith(QStringLiteral("Bild auf")));
    const auto snacks = window->findChildren<SnackBarView*>();
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.back()->kind(), SnackKind::error);
}

TEST_F(SceneLightboxTest, ScreenshotOfTheLightbox)
{
    // Created before the widgets, so that they are built and captured while the scope is in force.
    uicheck::ThemeScope look;
    setImage(0, writeImage("big.png", "PNG", QSize(800, 600)));
    SceneLightbox& b = openBox(hooks());
    QCoreApplication::processEvents();
    Q_UNUSED(b);
    saveWidgetShot(*window, "scene_lightbox");
    uicheck::expectUiClean(*window, "scene_lightbox");
}

TEST_F(SceneImagePaneTest, NarrowPaneStaysNarrow)
{
    setImage(0, writeImage("n.png", "PNG"));
    SceneImagePane& p = makePane(hooks());
    host->resize(330, 900);
    QCoreApplication::processEvents();
    p.refresh();
    QCoreApplication::processEvents();
    // The host's layout honours the minimum width of the pane, so a larger value would keep the
    // window from becoming this narrow.
    EXPECT_LE(p.minimumSizeHint().width(), 330);
    saveWidgetShot(*host, "scene_image_pane_narrow");
}
