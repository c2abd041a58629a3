/*
 * Checks how image sets behave in an open book. A fixture builds a book with pictures straight in
 * the repository, opens it, and the tests then create, rename, switch and delete sets through the
 * book's controller and compare the open book with what the repository stored. Pictures that a
 * test writes through the repository afterwards are hidden from the open book, so such tests
 * dispose and reopen it before relying on them. The last two tests call the naming and file name
 * rules directly, without a book.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_image_rules.h"

#include "support/fake_image_generator.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QFileInfo>

namespace {

/// A book whose pictures are built through the repository before it opens:
/// scene A shows a generated picture, scene B an imported one, the cover and
/// the character Mia (with a reference picture) have pictures too.
class ImageSetTest : public BookEditorFixture {
protected:
    // Everything here goes through the repository, so open() has to come last: the book then loads
    // pictures, cover and character in their finished state. No set exists yet, which lets the
    // first create() call file all of these pictures.
    void SetUp() override
    {
        bookId = createBook();
        // The first two scenes are taken by index without a check, and some tests use a third, so
        // createBook() has to deliver at least three.
        const std::vector<Scene> scenes = repo.loadScenes(bookId);
        sceneA = scenes[0].id;
        sceneB = scenes[1].id;
        versionA = showVersion(sceneA, std::nullopt);
        versionB = showVersion(sceneB, std::nullopt);
        const AssetImageVersion cover = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
        Project p = *repo.loadProject(bookId);
        p.coverImageFile = cover.fileName;
        repo.updateProject(p);
        coverFile = cover.fileName;
        Character mia = repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Mia"), {}});
        miaId = mia.id;
        const ReferenceImage ref = repo.addReferenceImageFromBytes(bookId, "character", mia.id, png(), std::nullopt);
        // The character is read again after the reference picture was added, so that
        // updateCharacter() writes back the row as it stands now and not the copy from before.
        mia = repo.loadCharacters(bookId)[0];
        mia.referenceImageFile = ref.fileName;
        repo.updateCharacter(mia);
        miaFile = ref.fileName;
        open(bookId);
    }

    static QByteArray png() { return FakeImageGenerator::png(); }

    /// A new version of the scene in the set, made the scene's picture.
    ImageVersion showVersion(const QString& sceneId, const std::optional<QString>& setId)
    {
        // Works on the repository alone. The scene gets both the file name and the version id,
        // because the two fields together say which picture is shown. With a book already open,
        // the caller has to dispose and reopen it to see the result there.
        ImageVersionOptions options;
        options.setId = setId;
        const ImageVersion v = repo.addImageVersion(bookId, sceneId, png(), "generate", options);
        for (Scene s : repo.loadScenes(bookId))
            if (s.id == sceneId) {
                s.imageFile = v.fileName;
                s.activeImageVersionId = v.id;
                repo.updateScene(s);
            }
        return v;
    }
    // An empty result can mean that the version has no set or that it does not exist. The recorded
    // failure tells the second case apart.
    std::optional<QString> setOfVersion(const QString& sceneId, const QString& versionId)
    {
        for (const ImageVersion& v : repo.loadImageVersions(sceneId))
            if (v.id == versionId)
                return v.setId;
        ADD_FAILURE() << "no version";
        return std::nullopt;
    }
    // Returns an empty set after a failed creation, so the test records the failure and goes on
    // instead of throwing on a missing value.
    ImageSet create(const QString& name)
    {
        const std::optional<ImageSet> set =
            await(book->sets().createImageSet(ColorMode::color, name, QStringLiteral("aquarell"), QString())).result();
        EXPECT_TRUE(set.has_value());
        return set.value_or(ImageSet{});
    }
    // Empty until the first set is created, since that is what brings the standard set along.
    QString standardId() const
    {
        for (const ImageSet& s : book->sets().imageSets())
            if (BookImageSetsController::isStandardSet(s))
                return s.id;
        return {};
    }
    // Reads the picture from the open book, not from the repository. The scene has to exist, as
    // the pointer is not checked.
    std::optional<QString> shown(const QString& sceneId) const { return book->sceneById(sceneId)->imageFile; }
    bool onDisk(const QString& name) const { return QFileInfo::exists(QDir(book->imagesDir()).filePath(name)); }

    QString bookId, sceneA, sceneB, miaId, coverFile, miaFile;
    ImageVersion versionA, versionB;
};

TEST_F(ImageSetTest, FirstSetBringsTheStandardSetAndFilesTheCurrentPictures)
{
    // Chosen before any set exists, so that the standard set has a style reference list to take
    // over.
    await(book->references().toggleStyleReference(versionA.fileName)).waitForFinished();
    const ImageSet wald = create(QStringLiteral("Wald"));
    const std::vector<ImageSet> sets = book->sets().imageSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].name, "Standard");
    EXPECT_EQ(sets[0].styleLabel, "standard");
    EXPECT_EQ(sets[0].sortIndex, 0);
    // The set keeps its style references as text, a JSON array of file names, here with a single
    // entry.
    EXPECT_EQ(sets[0].styleRefFiles, "[\"" + versionA.fileName + "\"]");
    EXPECT_EQ(sets[1].id, wald.id);
    EXPECT_EQ(sets[1].sortIndex, 1);
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 2u);
    const QString standard = sets[0].id;
    // Filing covers all three kinds of picture: scene versions, cover versions and a character's
    // reference pictures.
    EXPECT_EQ(setOfVersion(sceneA, versionA.id), standard);
    EXPECT_EQ(repo.loadAssetImageVersions(bookId, "cover")[0].setId, standard);
    EXPECT_EQ(repo.loadReferenceImages(miaId)[0].setId, standard);
    // The open book's own list has to carry the set too, not just the stored row.
    EXPECT_EQ(book->referenceImages(miaId)[0].setId, standard);
    // Creating does not switch.
    EXPECT_EQ(book->sets().activeImageSetId(), std::nullopt);

    // A later call files pictures made meanwhile and creates no second standard set.
    const QString sceneC = repo.loadScenes(bookId)[2].id;
    // Written past the open book and without a set, as if made between two sessions. Reopening
    // below makes the book load it.
    const ImageVersion later = showVersion(sceneC, std::nullopt);
    await(book->dispose());
    open(bookId);
    // Returns the id of the standard set that already exists. Calling it again is therefore
    // harmless to the set count, while pictures that still lack a set are filed.
    EXPECT_EQ(await(book->sets().ensureStandardSet()).result(), standard);
    EXPECT_EQ(setOfVersion(sceneC, later.id), standard);
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 2u);
}

TEST_F(ImageSetTest, NamesAreTrimmedAndMadeUnique)
{
    EXPECT_EQ(create(QStringLiteral("Wald")).name, "Wald");
    // Trimmed to "wald", which equals "Wald" when case is ignored, so the first free suffix (2) is
    // added and the typed spelling stays.
    EXPECT_EQ(create(QStringLiteral("wald ")).name, "wald (2)");
    // A number already in the name is not counted up. "Wald (2)" clashes with "wald (2)" as a
    // whole, and the suffix goes behind it.
    EXPECT_EQ(create(QStringLiteral("Wald (2)")).name, "Wald (2) (2)");
    EXPECT_EQ(book->sets().uniqueImageSetName(QStringLiteral("  Meer ")), "Meer");
    create(QStringLiteral("Meer"));
    create(QStringLiteral("MEER (2)"));
    // "Meer" and "MEER (2)" are both taken when case is ignored, so counting goes on to 3.
    EXPECT_EQ(book->sets().uniqueImageSetName(QStringLiteral(" Meer")), "Meer (3)");
    // A blank name trims to an empty one and gets no suffix.
    EXPECT_EQ(book->sets().uniqueImageSetName(QStringLiteral("   ")), "");
    EXPECT_TRUE(book->sets().imageSetNameExists(QStringLiteral("sTANDARD")));
    EXPECT_FALSE(book->sets().imageSetNameExists(QStringLiteral("Wüste")));

    // Index 0 is the standard set, so index 1 is the first set created here.
    const QString waldId = book->sets().imageSets()[1].id;
    // Its own name does not count against a set.
    await(book->sets().renameImageSet(waldId, QStringLiteral(" WALD "))).waitForFinished();
    EXPECT_EQ(book->sets().imageSets()[1].name, "WALD");
    // Renaming to blanks is not refused: the empty name is stored, as the loop over the repository
    // confirms.
    await(book->sets().renameImageSet(waldId, QStringLiteral("  "))).waitForFinished();
    EXPECT_EQ(book->sets().imageSets()[1].name, "");
    for (const ImageSet& s : repo.loadImageSets(bookId)) {
        if (s.id == waldId) {
            EXPECT_EQ(s.name, "");
        }
    }
}

// The limit counts the standard set. Nine created sets and the standard one that came with the
// first make ten, and the next creation returns no set and stores nothing.
TEST_F(ImageSetTest, TenSetsAtMost)
{
    for (int i = 1; i <= 9; ++i)
        create(QStringLiteral("Set %1").arg(i));
    EXPECT_EQ(book->sets().imageSets().size(), 10u);
    const std::optional<ImageSet> eleventh =
        await(book->sets().createImageSet(ColorMode::color, "Zuviel", "x", "")).result();
    EXPECT_FALSE(eleventh.has_value());
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 10u);
}

TEST_F(ImageSetTest, LockedBookChangesNoSet)
{
    // The set has to be created before the lock, because a locked book refuses creation as well.
    const ImageSet wald = create(QStringLiteral("Wald"));
    lock();
    EXPECT_FALSE(await(book->sets().createImageSet(ColorMode::color, "Meer", "x", "")).result().has_value());
    // None of the refused calls throws. Their futures finish normally, and the unchanged sets, the
    // unchanged active set and the missing notifications are the signs of the refusal.
    await(book->sets().renameImageSet(wald.id, "Neu")).waitForFinished();
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    await(book->sets().deleteImageSet(wald.id)).waitForFinished();
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 2u);
    EXPECT_EQ(book->sets().imageSets()[1].name, "Wald");
    EXPECT_EQ(book->sets().activeImageSetId(), std::nullopt);
    EXPECT_EQ(notifications, 0);
}

TEST_F(ImageSetTest, SwitchToAnEmptySetClearsStandardPicturesAndKeepsSetlessOnes)
{
    // This first creation files the pictures from SetUp under the standard set, scene B's versionB
    // included. Only a version added afterwards can still be without a set.
    const ImageSet wald = create(QStringLiteral("Wald"));
    // Scene B's picture came in later without a set (an import).
    const ImageVersion imported = showVersion(sceneB, std::nullopt);
    await(book->dispose());
    open(bookId);
    // The baselines are taken after reopening, so that opening the book does not count as part of
    // the switch.
    const int epoch = book->imageEpoch();
    const int refEpoch = book->references().referenceEpoch();
    repo.projectWrites = 0;
    notifications = 0;
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    // Views are told once for the whole switch, and the project is written once although both the
    // active set and the cover change.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(repo.projectWrites, 1);
    EXPECT_EQ(book->sets().activeImageSetId(), wald.id);
    EXPECT_EQ(repo.loadProject(bookId)->activeImageSetId, wald.id);
    // Wald has no picture for scene A, and the one shown belongs to the standard set, so the scene
    // ends up empty. Version id and stored row have to follow, or the picture would come back on
    // the next load.
    EXPECT_EQ(shown(sceneA), std::nullopt);
    EXPECT_EQ(book->sceneById(sceneA)->activeImageVersionId, std::nullopt);
    EXPECT_EQ(stored(sceneA).imageFile, std::nullopt);
    // The imported picture belongs to no set, so the switch has nothing to replace it with and
    // leaves it shown.
    EXPECT_EQ(shown(sceneB), imported.fileName);
    EXPECT_EQ(book->project().coverImageFile, std::nullopt);
    EXPECT_EQ(book->subjects().characterById(miaId)->referenceImageFile, std::nullopt);
    EXPECT_EQ(repo.loadCharacters(bookId)[0].referenceImageFile, std::nullopt);
    // The image epoch only has to grow, by however many steps, while the reference epoch moves by
    // exactly one.
    EXPECT_GT(book->imageEpoch(), epoch);
    EXPECT_EQ(book->references().referenceEpoch(), refEpoch + 1);
}

TEST_F(ImageSetTest, SwitchBackBringsTheNewestStandardPictures)
{
    const ImageSet wald = create(QStringLiteral("Wald"));
    const QString standard = standardId();
    // Scene A gets a newer standard picture while the older one stays shown.
    ImageVersionOptions options;
    // Put into the standard set directly, without becoming the scene's picture. The scene still
    // shows versionA when the switches begin.
    options.setId = standard;
    const ImageVersion newer = repo.addImageVersion(bookId, sceneA, png(), "generate", options);
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    await(book->sets().switchImageSet(standard)).waitForFinished();
    // Switching back takes the newest version filed in the set, not the one that was shown before
    // the set was left.
    EXPECT_EQ(shown(sceneA), newer.fileName);
    EXPECT_EQ(book->sceneById(sceneA)->activeImageVersionId, newer.id);
    EXPECT_EQ(book->project().coverImageFile, coverFile);
    EXPECT_EQ(book->subjects().characterById(miaId)->referenceImageFile, miaFile);
}

TEST_F(ImageSetTest, SwitchMapsStyleReferencesThatAreScenePictures)
{
    const ImageSet wald = create(QStringLiteral("Wald"));
    // Gives Wald its own picture of scene A, so that a style reference to versionA has a
    // counterpart there.
    const ImageVersion waldA = showVersion(sceneA, wald.id);
    await(book->dispose());
    open(bookId);
    await(book->references().toggleStyleReference(versionA.fileName)).waitForFinished();
    // This name is no version of a scene made here, so the switches have nothing to map it to and
    // carry it over as it is.
    await(book->references().toggleStyleReference(QStringLiteral("style__x.png"))).waitForFinished();
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    // A style reference that is a scene's picture follows the scene into the set.
    EXPECT_EQ(book->references().styleReferenceFileNames(), (QStringList{waldA.fileName, "style__x.png"}));
    EXPECT_EQ(repo.loadProject(bookId)->styleReferenceFile, waldA.fileName);
    await(book->sets().switchImageSet(standardId())).waitForFinished();
    EXPECT_EQ(book->references().styleReferenceFileNames(), (QStringList{versionA.fileName, "style__x.png"}));
    EXPECT_EQ(shown(sceneA), versionA.fileName);

    // A set with its own list brings it unchanged, the single column following its first name.
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    // Toggling a listed name removes it, which leaves Wald with a list of one name.
    await(book->references().toggleStyleReference(QStringLiteral("style__x.png"))).waitForFinished();
    // Leaving and coming back shows that Wald's list is its own. Were it mapped again from the
    // standard list of two names, style__x.png would reappear.
    await(book->sets().switchImageSet(standardId())).waitForFinished();
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{waldA.fileName});
    EXPECT_EQ(repo.loadProject(bookId)->styleReferenceFile, waldA.fileName);
}

TEST_F(ImageSetTest, SwitchToNoSetOnlyClearsTheActiveSet)
{
    const ImageSet wald = create(QStringLiteral("Wald"));
    const ImageVersion waldA = showVersion(sceneA, wald.id);
    await(book->dispose());
    open(bookId);
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    // Copied while Wald is active, so the comparison below is with Wald's state and not with the
    // standard pictures.
    const Project before = book->project();
    await(book->sets().switchImageSet(std::nullopt)).waitForFinished();
    EXPECT_EQ(book->sets().activeImageSetId(), std::nullopt);
    // The scene keeps Wald's picture. Choosing no set does not fall back to the standard one.
    EXPECT_EQ(shown(sceneA), waldA.fileName);
    EXPECT_EQ(book->project().coverImageFile, before.coverImageFile);
    EXPECT_EQ(book->project().styleReferenceFiles, before.styleReferenceFiles);
}

TEST_F(ImageSetTest, DeletingTheActiveSetReturnsToStandardAndLeavesNoDeletedFileShown)
{
    const ImageSet wald = create(QStringLiteral("Wald"));
    await(book->sets().switchImageSet(wald.id)).waitForFinished();
    // Wald's pictures: scene A, and scene C which has no standard picture.
    await(book->sceneImages().setSceneImageFromBytes(sceneA, png())).waitForFinished();
    const QString sceneC = sceneId(2);
    await(book->sceneImages().setSceneImageFromBytes(sceneC, png())).waitForFinished();
    // The names have to be noted now, because after the deletion the scenes no longer show these
    // files.
    const QString waldA = *shown(sceneA);
    const QString waldC = *shown(sceneC);
    ASSERT_TRUE(onDisk(waldA));
    // Makes a file that is about to disappear a style reference, so the deletion has to clean that
    // list as well.
    await(book->references().setAsStyleReference(sceneC)).waitForFinished();
    const AssetImageVersion waldCover = repo.addAssetImageVersion(bookId, "cover", png(), "generate",
                                                                  ImageVersionOptions{.setId = wald.id});

    await(book->sets().deleteImageSet(wald.id)).waitForFinished();
    EXPECT_EQ(book->sets().activeImageSetId(), standardId());
    EXPECT_EQ(book->sets().imageSets().size(), 1u);
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 1u);
    EXPECT_FALSE(onDisk(waldA));
    EXPECT_FALSE(onDisk(waldC));
    // Scene A falls back to its standard version. Scene C has none, so it ends up empty in the
    // book and in the repository.
    EXPECT_EQ(shown(sceneA), versionA.fileName);
    EXPECT_EQ(shown(sceneC), std::nullopt);
    EXPECT_EQ(stored(sceneC).imageFile, std::nullopt);
    EXPECT_FALSE(book->references().styleReferenceFileNames().contains(waldC));
    EXPECT_FALSE(repo.loadProject(bookId)->styleReferenceFiles.value_or("").contains(waldC));
    // The set's cover stays in the history.
    EXPECT_EQ(repo.loadAssetImageVersions(bookId, "cover")[0].id, waldCover.id);
    EXPECT_EQ(book->project().coverImageFile, coverFile);
}

TEST_F(ImageSetTest, StandardSetCannotBeDeleted)
{
    create(QStringLiteral("Wald"));
    // The call finishes without an error and changes nothing: both sets stay, and the pictures
    // keep their membership.
    await(book->sets().deleteImageSet(standardId())).waitForFinished();
    EXPECT_EQ(repo.loadImageSets(bookId).size(), 2u);
    EXPECT_EQ(setOfVersion(sceneA, versionA.id), standardId());
}

TEST(ImageSetRules, NameSuffixesStopAt99)
{
    std::vector<ImageSet> sets;
    auto add = [&](const QString& name, const QString& id) {
        ImageSet s = ImageSet::withDefaults();
        s.name = name;
        s.id = id;
        sets.push_back(s);
    };
    // Takes "Wald" and the suffixes 2 to 98, so that 99 is the only one left.
    add("Wald", "w");
    for (int n = 2; n <= 98; ++n)
        add(QStringLiteral("Wald (%1)").arg(n), QString::number(n));
    EXPECT_EQ(imagerules::uniqueSetName(sets, "wald"), "wald (99)");
    add("Wald (99)", "99");
    // Once 99 is taken too, the search gives up and returns the trimmed name although it is a
    // duplicate. Callers cannot rely on a unique result with that many clashes.
    EXPECT_EQ(imagerules::uniqueSetName(sets, " Wald "), "Wald");
    // The set itself is left out when it is renamed.
    EXPECT_EQ(imagerules::uniqueSetName(sets, "wald (5)", QStringLiteral("5")), "wald (5)");
}

TEST(ImageSetRules, SceneIdOfAFileName)
{
    // The id is the text before the first double underscore, so "a__b__c.png" gives "a". Nothing
    // before it, or no double underscore at all, gives no id.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"abc__1.png", QStringLiteral("abc")}, {"a__b__c.png", QStringLiteral("a")},
        {"__x.png", std::nullopt},             {"style.png", std::nullopt},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(imagerules::sceneIdOfFileName(QString::fromLatin1(name)), id) << name;
}

} // namespace
