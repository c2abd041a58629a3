/*
 * Checks which reference pictures go out with a scene or cover request, in which order and under
 * which labels. Tests write subjects, rows, style references and files to storage first, then open
 * the book and ask its references controller for the list. Style pictures lead, subjects' pictures
 * follow, missing files and duplicates drop out, and at most eight entries remain before a content
 * template is put in front. Listing a sheet that has no view files starts a cut in the background,
 * so those tests call finishSplits() before they look at the results.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_references_controller.h"

#include "providers/book_editor/reference_selection.h"
#include "support/fake_image_generator.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

/// Reaches the request side of the selection.
struct ReferenceSelectionTestPeer {
    // The excluded entries are full paths as they stand in the list, not bare file names; the
    // empty default leaves nothing out.
    static ImageRequestInput sceneInput(const BookEditorProvider& b, const Scene& scene,
                                        const std::optional<QString>& templateFile, const QString& prompt,
                                        const QSet<QString>& exclude = {})
    {
        return b.references().sceneRequestInput(scene, templateFile, prompt, exclude);
    }
    static ImageRequestInput coverInput(const BookEditorProvider& b, const QString& slot,
                                        const std::optional<QString>& templateFile, const QString& prompt,
                                        const QSet<QString>& exclude = {})
    {
        return b.references().assetRequestInput(slot, templateFile, prompt, exclude);
    }
};

/// A book whose subjects, reference rows, style references and files are set
/// up in storage before it is opened; scene A is the scene under test.
class ReferenceSelectionTest : public BookEditorFixture {
protected:
    // Only creates the book. Each test calls open() itself once its rows and files are in place.
    void SetUp() override { bookId = createBook(); }

    QString imagesDir() { return repo.imagesDirectory(bookId); }
    QString path(const QString& name) { return QDir(imagesDir()).filePath(name); }

    // Saves the pictures and makes them the book's style list; the returned names are in list
    // order, which the expected lists rely on.
    QStringList addStyleRefs(int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << repo.saveImageBytes(bookId, QStringLiteral("style__%1").arg(i), FakeImageGenerator::png());
        setStyleList(names);
        return names;
    }
    // Fills both style columns: the JSON list gets every name and the single column the first one.
    // Names "a" and "b" give a list of both and "a" alone; an empty list clears the single column.
    void setStyleList(const QStringList& names)
    {
        Json list = Json::array();
        for (const QString& n : names)
            list.push_back(json::toStd(n));
        // Starts from the stored project, so the update writes its other fields back unchanged.
        Project p = *repo.loadProject(bookId);
        p.styleReferenceFiles = json::dump(list);
        p.styleReferenceFile = names.isEmpty() ? std::nullopt : std::optional(names.first());
        repo.updateProject(p);
    }

    // The scene link is what makes a character count for scene A; with linked false it belongs to
    // the book only.
    Character addCharacter(const QString& name, bool linked = true)
    {
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, QStringLiteral("klein"), false});
        if (linked)
            repo.addSceneRef(bookId, sceneA(), QStringLiteral("character"), c.id);
        return c;
    }
    QString sceneA() { return repo.loadScenes(bookId).at(0).id; }

    // An empty view kind makes a plain picture. A set id puts the row into another image set,
    // which the selection is expected to ignore.
    ReferenceImage addRef(const QString& ownerKind, const QString& ownerId, const QString& viewKind = {},
                          const QByteArray& bytes = FakeImageGenerator::png(),
                          const std::optional<QString>& setId = std::nullopt)
    {
        ReferenceImageOptions options;
        options.viewKind = viewKind;
        return repo.addReferenceImageFromBytes(bookId, ownerKind, ownerId, bytes, setId, options);
    }
    // Works on storage, so it has to run before the book is opened. The file name is not checked,
    // which lets a test point the main picture at a file that does not exist; an unknown id
    // changes nothing.
    void setMainOf(const QString& characterId, const QString& fileName)
    {
        for (Character c : repo.loadCharacters(bookId))
            if (c.id == characterId) {
                c.referenceImageFile = fileName;
                repo.updateCharacter(c);
            }
    }
    // Puts all six view files in place as a finished cut would, so that listing the sheet finds
    // its views at once. The names come from the same function the selection code offers, so both
    // sides agree on them.
    void writeViews(const ReferenceImage& sheet)
    {
        for (int i = 0; i < 6; ++i) {
            QFile f(path(refselection::sheetViewFile(sheet.fileName, i)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(FakeImageGenerator::png(4, 4));
        }
    }
    /// Lets background sheet splits end and delivers their completions.
    void finishSplits()
    {
        // The order matters: the pool must be idle before the completions it posted to this thread
        // can be delivered. The second round picks up events posted while the first one ran.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QStringList filesOf(const std::vector<ReferenceImageInfo>& infos)
    {
        QStringList out;
        for (const ReferenceImageInfo& i : infos)
            out << i.file;
        return out;
    }
    QStringList labelsOf(const std::vector<ReferenceImageInfo>& infos)
    {
        QStringList out;
        for (const ReferenceImageInfo& i : infos)
            out << i.label;
        return out;
    }
    // Needs an open book. Asking for the list is not a pure read, as it can start the cut of a
    // sheet without views.
    std::vector<ReferenceImageInfo> infosOfA() { return book->references().referenceInfos(*book->sceneById(sceneA())); }

    QString bookId;
};

TEST_F(ReferenceSelectionTest, StyleThenMainsThenViewsWithTheTemplateInFront)
{
    const QStringList style = addStyleRefs(3);
    const Character mia = addCharacter(QStringLiteral("Mia"));
    const Character ole = addCharacter(QStringLiteral("Ole"));
    const ReferenceImage miaMain = addRef("character", mia.id);
    const ReferenceImage miaSheet = addRef("character", mia.id, "sheet");
    const ReferenceImage oleMain = addRef("character", ole.id);
    const ReferenceImage oleSheet = addRef("character", ole.id, "sheet");
    setMainOf(mia.id, miaMain.fileName);
    setMainOf(ole.id, oleMain.fileName);
    writeViews(miaSheet);
    writeViews(oleSheet);
    open(bookId);

    // Three style pictures and two main pictures leave three of the eight places. Mia's three
    // views take them and Ole's are cut off. Of the six view files only .v1 to .v3 are used.
    const std::vector<ReferenceImageInfo> infos = infosOfA();
    const QString sheet = path(miaSheet.fileName);
    const QStringList expected{path(style[0]),       path(style[1]),       path(style[2]),
                               path(miaMain.fileName), path(oleMain.fileName), sheet + ".v1.jpg",
                               sheet + ".v2.jpg",      sheet + ".v3.jpg"};
    EXPECT_EQ(filesOf(infos), expected);
    EXPECT_EQ(labelsOf(infos), (QStringList{"Zeichenstil-Referenz", "Zeichenstil-Referenz", "Zeichenstil-Referenz",
                                            "Mia", "Ole", "Mia · Dreiviertelansicht", "Mia · Seitenansicht",
                                            "Mia · Rückansicht"}));
    EXPECT_EQ(infos[0].kind, "style");
    EXPECT_EQ(infos[3].kind, "character");
    EXPECT_FALSE(infos[3].fromSheet);
    EXPECT_TRUE(infos[5].fromSheet);
    EXPECT_TRUE(book->references().sceneSendsTurnaroundSheet(*book->sceneById(sceneA())));

    // This file is never written; the path is passed on as it is, so the template is not subject
    // to the check for missing files.
    const QString templateFile = path(QStringLiteral("vorlage.png"));
    const ImageRequestInput input = refselection::withContentTemplate(
        templateFile, refselection::filesExcluding(infos, {}), QStringLiteral("Mia spielt"));
    // The template does not count towards the limit: nine files go out, the template and the eight
    // references.
    EXPECT_EQ(input.files, QStringList{templateFile} + expected);
    // The extra line about the template is added after a blank line to the sent prompt only; the
    // stored prompt stays as the user's text.
    EXPECT_EQ(input.sentPrompt, QStringLiteral("Mia spielt\n\n") + refselection::contentTemplateLine());
    EXPECT_TRUE(input.sentPrompt.endsWith(QStringLiteral("passe nur die im Text beschriebenen Details an.")));
    EXPECT_EQ(input.storedPrompt, QStringLiteral("Mia spielt"));

    // The same through the holder, and with one of the eight unticked: eight files go, template first.
    const Scene a = *book->sceneById(sceneA());
    EXPECT_EQ(ReferenceSelectionTestPeer::sceneInput(*book, a, templateFile, "Mia spielt").files,
              QStringList{templateFile} + expected);
    const ImageRequestInput unticked =
        ReferenceSelectionTestPeer::sceneInput(*book, a, templateFile, "Mia spielt", {path(oleMain.fileName)});
    QStringList withoutOle = QStringList{templateFile} + expected;
    withoutOle.removeAll(path(oleMain.fileName));
    // None of Ole's views moves up into the place that his main picture leaves.
    EXPECT_EQ(unticked.files, withoutOle);
    EXPECT_EQ(unticked.storedPrompt, "Mia spielt");
    // Covers without links offer every subject: the same eight here.
    EXPECT_EQ(ReferenceSelectionTestPeer::coverInput(*book, "back", std::nullopt, "Rückseite").files, expected);
    // A style reference switched off is not sent.
    book->references().toggleStyleReferenceEnabled(style[1]);
    // The toggle takes the stored file name while the list holds full paths, hence path() here.
    EXPECT_FALSE(filesOf(infosOfA()).contains(path(style[1])));

    // Without a template nothing is put in front and both prompts are the same text.
    const ImageRequestInput plain =
        refselection::withContentTemplate(std::nullopt, {path(style[0])}, QStringLiteral("Mia spielt"));
    EXPECT_EQ(plain.files, QStringList{path(style[0])});
    EXPECT_EQ(plain.sentPrompt, QStringLiteral("Mia spielt"));
}

TEST_F(ReferenceSelectionTest, BoundingDedupesCapsAndExcludesAfterTheCap)
{
    auto info = [](const QString& file) { return ReferenceImageInfo{file, file, "character", false}; };
    const std::vector<ReferenceImageInfo> style{info("s1"), info("s2")};
    // The first entries of every subject come before any subject's second.
    const std::vector<std::vector<ReferenceImageInfo>> subjects{
        {info("a1"), info("a2"), info("a3")}, {}, {info("s1"), info("b2")}, {info("c1"), info("a2")},
        {info("d1"), info("d2"), info("d3")}};
    // After s1 and s2 the first round adds a1, c1 and d1; the empty subject gives nothing, and the
    // s1 in the third is a duplicate, which does not pull b2 forward. The rest then follows
    // subject by subject with a2, a3 and b2. That makes eight, so d2 and d3 are left out.
    const std::vector<ReferenceImageInfo> bounded = refselection::boundedInfos(style, subjects);
    QStringList files = refselection::filesExcluding(bounded, {});
    EXPECT_EQ(files, (QStringList{"s1", "s2", "a1", "c1", "d1", "a2", "a3", "b2"}));
    // An excluded path is not replaced by the next one.
    EXPECT_EQ(refselection::filesExcluding(bounded, {"a1", "zz"}),
              (QStringList{"s1", "s2", "c1", "d1", "a2", "a3", "b2"}));
}

TEST_F(ReferenceSelectionTest, SubjectEntriesFollowSheetsViewsAndMainPictures)
{
    // One subject per scene. Mia: her sheet is her main picture, a plain
    // picture of another set comes first in her gallery. Ole: the sheet is his
    // only picture. Pia: top and front views besides a main picture. Lu: plain
    // pictures only. An unnamed character and an unnamed place.
    bookId = createBook({{"1", "", {}}, {"2", "", {}}, {"3", "", {}}, {"4", "", {}}, {"5", "", {}}});
    // bookId now names this book of five scenes, so the helpers write into it and not into the one
    // from SetUp. The scene numbers below index this list.
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    auto character = [&](const QString& name, int scene) {
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, QStringLiteral("klein"), false});
        repo.addSceneRef(bookId, scenes[scene].id, QStringLiteral("character"), c.id);
        return c;
    };
    const Character mia = character("Mia", 0), ole = character("Ole", 1), pia = character("Pia", 2);
    const Character lu = character("Lu", 3), nameless = character("  ", 4);
    // Added first on purpose of the gallery order: picking simply the first plain picture would
    // return this one from the other set.
    addRef("character", mia.id, {}, FakeImageGenerator::png(), "anderer-satz");
    const ReferenceImage miaSheet = addRef("character", mia.id, "sheet");
    const ReferenceImage miaPlain = addRef("character", mia.id);
    setMainOf(mia.id, miaSheet.fileName);
    writeViews(miaSheet);
    const ReferenceImage oleSheet = addRef("character", ole.id, "sheet");
    setMainOf(ole.id, oleSheet.fileName);
    writeViews(oleSheet);
    const ReferenceImage piaMain = addRef("character", pia.id);
    // Added before the front view, while the expected list has the front first, so the order comes
    // from the view kind and not from the gallery.
    const ReferenceImage piaTop = addRef("character", pia.id, "top");
    const ReferenceImage piaFront = addRef("character", pia.id, "front");
    setMainOf(pia.id, piaMain.fileName);
    const ReferenceImage luMain = addRef("character", lu.id);
    addRef("character", lu.id);
    setMainOf(lu.id, luMain.fileName);
    const ReferenceImage namelessMain = addRef("character", nameless.id);
    setMainOf(nameless.id, namelessMain.fileName);
    StoryEntity place = repo.insertEntity(bookId, EntityKind::place, "dunkel", QString());
    repo.addSceneRef(bookId, scenes[4].id, QStringLiteral("place"), place.id);
    const ReferenceImage placeMain = addRef("place", place.id);
    place.referenceImageFile = placeMain.fileName;
    repo.updateEntity(place);
    open(bookId);

    using Entries = std::vector<ReferenceImageInfo>;
    // Entries are compared whole: path, label, kind and whether the picture comes from a sheet.
    auto infos = [&](int scene) { return book->references().referenceInfos(scenes[scene]); };
    const QString miaS = path(miaSheet.fileName), oleS = path(oleSheet.fileName);
    // The main picture is the sheet itself, so the plain picture of the book's own set leads in
    // its place and three views follow.
    EXPECT_EQ(infos(0), (Entries{{path(miaPlain.fileName), "Mia", "character", false},
                                 {miaS + ".v1.jpg", "Mia · Dreiviertelansicht", "character", true},
                                 {miaS + ".v2.jpg", "Mia · Seitenansicht", "character", true},
                                 {miaS + ".v3.jpg", "Mia · Rückansicht", "character", true}}));
    // With no plain picture to lead, the views stand alone, and the whole sheet is not sent beside
    // them.
    EXPECT_EQ(filesOf(infos(1)), (QStringList{oleS + ".v1.jpg", oleS + ".v2.jpg", oleS + ".v3.jpg"}));
    // Separate view pictures replace the main picture, which is not listed at all, and they do not
    // count as a sheet.
    EXPECT_EQ(infos(2), (Entries{{path(piaFront.fileName), "Pia · Vorderansicht", "character", false},
                                 {path(piaTop.fileName), "Pia · Draufsicht (von oben)", "character", false}}));
    EXPECT_FALSE(book->references().sceneSendsTurnaroundSheet(scenes[2]));
    // The second plain picture stays out: without any views only the main one is sent.
    EXPECT_EQ(infos(3), (Entries{{path(luMain.fileName), "Lu", "character", false}}));
    // A name of blanks and a null name both fall back to a general label for the kind of subject.
    EXPECT_EQ(infos(4), (Entries{{path(namelessMain.fileName), "Figur", "character", false},
                                 {path(placeMain.fileName), "Ort/Gegenstand", "place", false}}));
}

TEST_F(ReferenceSelectionTest, AMainPictureThatIsAStyleReferenceIsListedOnceAsStyle)
{
    const Character mia = addCharacter(QStringLiteral("Mia"));
    const ReferenceImage main = addRef("character", mia.id);
    setMainOf(mia.id, main.fileName);
    setStyleList({main.fileName});
    open(bookId);
    // The style entries are placed first, so the later character entry with the same path is the
    // one dropped as a duplicate.
    EXPECT_EQ(infosOfA(),
              (std::vector<ReferenceImageInfo>{{path(main.fileName), "Zeichenstil-Referenz", "style", false}}));
}

TEST_F(ReferenceSelectionTest, ASheetWithoutViewsGoesWholeUntilTheCutHasFinished)
{
    const Character mia = addCharacter(QStringLiteral("Mia"));
    // 3 × 2 cells of 20 × 20 pixels.
    const ReferenceImage sheet = addRef("character", mia.id, "sheet", FakeImageGenerator::png(60, 40, Qt::blue));
    setMainOf(mia.id, sheet.fileName);
    open(bookId);
    const QString sheetPath = path(sheet.fileName);

    // The first listing returns the whole sheet as a stopgap and starts the cut.
    const std::vector<ReferenceImageInfo> before = infosOfA();
    EXPECT_EQ(before, (std::vector<ReferenceImageInfo>{{sheetPath, "Mia · Turnaround-Blatt", "character", true}}));
    // Read before any event is processed, so the completion cannot have been delivered yet, even
    // if the worker is already done.
    const int epoch = book->references().referenceEpoch();
    notifications = 0;
    infosOfA(); // a second rebuild while the cut runs starts no second one
    finishSplits();

    // Two listings lead to one cut, and so to one step of the epoch and one notification.
    EXPECT_EQ(book->references().referenceEpoch(), epoch + 1);
    EXPECT_EQ(notifications, 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(QFileInfo::exists(sheetPath + QStringLiteral(".v%1.jpg").arg(i))) << i;
    EXPECT_EQ(filesOf(infosOfA()), (QStringList{sheetPath + ".v1.jpg", sheetPath + ".v2.jpg", sheetPath + ".v3.jpg"}));
    // Now that the view files exist, listing them must start no further cut, so the epoch stays
    // where it was.
    finishSplits();
    EXPECT_EQ(book->references().referenceEpoch(), epoch + 1);
}

TEST_F(ReferenceSelectionTest, AFailedCutIsNotTriedAgainWhileTheBookIsOpen)
{
    const Character mia = addCharacter(QStringLiteral("Mia"));
    const ReferenceImage sheet = addRef("character", mia.id, "sheet", QByteArray("kein Bild"));
    open(bookId);
    const QString sheetPath = path(sheet.fileName);
    // A sheet that cannot be decoded is still sent whole, both before and after the failed cut.
    EXPECT_EQ(filesOf(infosOfA()), QStringList{sheetPath});
    finishSplits();
    EXPECT_FALSE(QFileInfo::exists(sheetPath + ".v1.jpg"));

    // Even once the file could be cut, the failure is remembered.
    QFile f(sheetPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FakeImageGenerator::png(60, 40));
    // Closed before the next listing so that the bytes are on disk and a new cut, if one started,
    // would succeed and leave views behind.
    f.close();
    EXPECT_EQ(filesOf(infosOfA()), QStringList{sheetPath});
    finishSplits();
    EXPECT_FALSE(QFileInfo::exists(sheetPath + ".v1.jpg"));
}

TEST_F(ReferenceSelectionTest, MissingFilesAndOtherSetsAreLeftOut)
{
    const QStringList style = addStyleRefs(2);
    // The name stays in the style list and only the file is gone; the entry is skipped without
    // disturbing the next one.
    QFile::remove(path(style[0]));
    const Character mia = addCharacter(QStringLiteral("Mia"));
    const Character ole = addCharacter(QStringLiteral("Ole"), false);
    const ReferenceImage miaMain = addRef("character", mia.id);
    // The picture added above still exists on disk, but it does not stand in for a main picture
    // whose file is missing, so Mia adds nothing.
    setMainOf(mia.id, QStringLiteral("fehlt.png"));
    // A sheet of another image set does not count, and a subject that is not linked is left out.
    addRef("character", mia.id, "sheet", FakeImageGenerator::png(60, 40), QStringLiteral("anderer-satz"));
    const ReferenceImage oleMain = addRef("character", ole.id);
    setMainOf(ole.id, oleMain.fileName);
    open(bookId);

    EXPECT_EQ(filesOf(infosOfA()), QStringList{path(style[1])});
    EXPECT_FALSE(book->references().sceneSendsTurnaroundSheet(*book->sceneById(sceneA())));
    EXPECT_FALSE(book->references().turnaroundSheet(mia.id));
    // Covers without links take every subject.
    EXPECT_EQ(filesOf(book->references().referenceInfosForAsset(QStringLiteral("cover"))),
              (QStringList{path(style[1]), path(oleMain.fileName)}));
    (void)miaMain;
}

TEST_F(ReferenceSelectionTest, TheSingleStyleColumnIsTheFallbackOfAnUnusableList)
{
    const QString name = repo.saveImageBytes(bookId, QStringLiteral("style__alt"), FakeImageGenerator::png());
    Project p = *repo.loadProject(bookId);
    p.styleReferenceFile = name;
    // The list column has a value that does not parse as JSON, so the name in the single column is
    // used.
    p.styleReferenceFiles = QStringLiteral("{kein json");
    repo.updateProject(p);
    open(bookId);
    EXPECT_EQ(filesOf(infosOfA()), QStringList{path(name)});
}

TEST_F(ReferenceSelectionTest, ACutEndingAfterTheBookClosedTellsNobody)
{
    const Character mia = addCharacter(QStringLiteral("Mia"));
    const ReferenceImage sheet = addRef("character", mia.id, "sheet", FakeImageGenerator::png(60, 40));
    open(bookId);
    // Called only to start the cut; the list itself is not needed.
    infosOfA();
    const int epoch = book->references().referenceEpoch();
    await(book->dispose());
    finishSplits();
    // Closing the book does not stop the cut from writing its files; only the open book's state
    // must stay untouched, so the epoch does not move.
    EXPECT_TRUE(QFileInfo::exists(path(sheet.fileName) + ".v3.jpg"));
    EXPECT_EQ(book->references().referenceEpoch(), epoch);
}
