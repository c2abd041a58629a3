/*
 * Checks what the tray reports about picture sets: which scenes have a picture in a set, how many
 * jobs a restyle needs and costs, and which files a set shows. Each test first fills the
 * repository through the helpers of the class and only then opens the book, because the editor
 * reads the rows on opening. Memberships are a special case: they stay unknown until
 * refreshSetImageCounts has run. Pictures without a set count for the standard set but are not
 * listed among the contents of a variant.
 */
#include "book_editor_fixture.h"
#include "book_editor_test_peer.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_image_rules.h"

#include "support/fake_image_generator.h"

#include <QDir>
#include <QFile>

namespace {

// The helpers write under bookId, so a test has to assign it from createBook before it calls
// storeSet, version or setProject.
class SetQueryTest : public BookEditorFixture {
protected:
    static QByteArray png() { return FakeImageGenerator::png(); }

    // The caller picks the id, so a test can later name the set by a literal such as "bw". Fields
    // not given here keep the values of withDefaults.
    ImageSet storeSet(const QString& id, const QString& styleLabel, const QString& name,
                      const QString& colorMode = QStringLiteral("color"))
    {
        ImageSet set = ImageSet::withDefaults();
        set.id = id;
        set.projectId = bookId;
        set.name = name;
        set.styleLabel = styleLabel;
        set.colorMode = colorMode;
        set.createdAt = DateTime::now();
        return repo.upsertImageSet(set);
    }
    // With nullopt the picture belongs to no set, which is different from naming the standard
    // set's id.
    ImageVersion version(const QString& sceneId, const std::optional<QString>& setId)
    {
        ImageVersionOptions options;
        options.setId = setId;
        return repo.addImageVersion(bookId, sceneId, png(), "generate", options);
    }
    // Titles are the running numbers and the text is never empty, so a scene counts as having text
    // unless a test blanks it.
    std::vector<SceneDraft> drafts(int count)
    {
        std::vector<SceneDraft> out;
        for (int i = 0; i < count; ++i)
            out.push_back({QString::number(i), QStringLiteral("Text"), {}});
        return out;
    }
    // Loads the row, lets the caller change it and writes it back whole. An editor that is already
    // open is not told, so this is called before open.
    void setProject(const std::function<void(Project&)>& change)
    {
        Project p = *repo.loadProject(bookId);
        change(p);
        repo.updateProject(p);
    }

    QString bookId;
};

TEST_F(SetQueryTest, CountsComeFromTheMembershipMapOnceLoaded)
{
    bookId = createBook(drafts(8));
    const ImageSet standard = storeSet(QStringLiteral("std"), QStringLiteral("standard"), QStringLiteral("Standard"));
    const ImageSet variant = storeSet(QStringLiteral("var"), QStringLiteral("aquarell"), QStringLiteral("Aquarell"));
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    // Scenes 0 to 2 get a picture without a set, 3 and 4 one in the standard set, and 0 and 7 one
    // in the variant.
    for (int i = 0; i < 3; ++i)
        version(scenes[i].id, std::nullopt);
    for (int i = 3; i < 5; ++i)
        version(scenes[i].id, standard.id);
    version(scenes[0].id, variant.id);
    version(scenes[7].id, variant.id);
    open(bookId);

    // Before the load the answer for a scene is nullopt, meaning unknown and not "no picture". The
    // count has no such third state and reads 0.
    EXPECT_EQ(book->tray().sceneHasImageInSet(scenes[0].id, standard), std::nullopt);
    EXPECT_EQ(book->tray().imageCountForSet(standard), 0);
    await(book->sets().refreshSetImageCounts());

    struct Case {
        int scene;
        const ImageSet* set;
        bool expected;
    };
    // Scene 0 is in both sets, because its picture without a set counts as standard. Scene 7 shows
    // the reverse: a picture of the variant does not count for the standard set.
    for (const Case& c : {Case{0, &standard, true}, Case{3, &standard, true}, Case{5, &standard, false},
                          Case{0, &variant, true}, Case{3, &variant, false}, Case{7, &variant, true},
                          Case{7, &standard, false}}) {
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(book->tray().sceneHasImageInSet(scenes[c.scene].id, *c.set), c.expected);
    }
    // Three pictures without a set plus two with the standard id make 5; the variant has only its
    // own two.
    EXPECT_EQ(book->tray().imageCountForSet(standard), 5);
    EXPECT_EQ(book->tray().imageCountForSet(variant), 2);
}

TEST_F(SetQueryTest, RestyleCountsAndTheCostLine)
{
    bookId = createBook(drafts(12));
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    // Ten of the twelve scenes name a picture, which alone makes them restyleable.
    for (int i = 0; i < 10; ++i) {
        Scene s = scenes[i];
        s.imageFile = QStringLiteral("nicht-da-%1.png").arg(i); // no existence test for scenes
        repo.updateScene(s);
    }
    // The last scene has blanks for text and no idea, so there is nothing to draw from. It is the
    // one that brings the regenerable scenes from 12 down to 11.
    Scene blank = scenes[11];
    blank.sceneText = QStringLiteral("  ");
    blank.illustrationIdea = QString();
    repo.updateScene(blank);
    // Writes a real picture into the book's folder and returns its name, so it can be used inside
    // an assignment. Characters, entities and covers count only when their file exists.
    auto stored = [&](const QString& name) {
        QFile file(QDir(repo.imagesDirectory(bookId)).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png());
        return name;
    };
    for (const QString& name : {QStringLiteral("Mia"), QStringLiteral("Tom")}) {
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, {}});
        c.referenceImageFile = stored(name + QStringLiteral(".png"));
        repo.updateCharacter(c);
    }
    // This character names a file that is not on disk and must not be counted among the subjects.
    Character noPicture = repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Ohne"), {}});
    noPicture.referenceImageFile = QStringLiteral("fehlt.png");
    repo.updateCharacter(noPicture);
    // One place and one element join the two characters, which makes 4 subject references.
    for (const EntityKind kind : {EntityKind::place, EntityKind::element}) {
        StoryEntity e = repo.insertEntity(bookId, kind, QString(), QStringLiteral("Ding"));
        e.referenceImageFile = stored(e.id + QStringLiteral(".png"));
        repo.updateEntity(e);
    }
    setProject([&](Project& p) {
        // The front cover is on disk and the back cover is not, hence a cover count of 1.
        p.coverImageFile = stored(QStringLiteral("cover.png"));
        p.backCoverImageFile = QStringLiteral("rueckseite-fehlt.png");
        imagerules::setStyleReferenceNames(p, {stored(QStringLiteral("stil1.png")), stored(QStringLiteral("stil2.png"))});
        p.imageResolution = QStringLiteral("standard");
    });
    open(bookId);

    EXPECT_EQ(book->tray().restyleableSceneCount(), 10);
    EXPECT_EQ(book->tray().restyleSubjectRefCount(), 4);
    EXPECT_EQ(book->tray().restyleCoverCount(), 1);
    EXPECT_EQ(book->tray().restyleStyleRefCount(), 2);
    // 10 scenes, 4 subjects and 1 cover give 15. The 2 style references are reported separately
    // and are not part of the sum.
    EXPECT_EQ(book->tray().restyleJobCount(), 15);
    EXPECT_EQ(book->tray().regenerableSceneCount(), 11);
    EXPECT_EQ(book->tray().styleRefRecomputeSourceCount(), 2);
    EXPECT_DOUBLE_EQ(book->tray().imageApproxCostUsd(), 0.013);
    // 15 jobs at 0.013 make 0.195 USD. The text is built with formatAiPrice, so the test does not
    // fix how the price is written.
    EXPECT_EQ(book->tray().restyleCostEstimate(nullptr),
              QStringLiteral("ca. 15 Bilder (≈ ") + formatAiPrice(nullptr, 15 * 0.013) + QStringLiteral(" KI-Kosten)"));
    EXPECT_EQ(book->tray().restyleQualityLabel(), QString()) << "idle";
    // The peer sets the batch state directly, so no job has to run. The label then matches the
    // resolution stored in the book above.
    BookEditorTestPeer::setBatch(*book, 3, false);
    EXPECT_EQ(book->tray().restyleQualityLabel(), QStringLiteral("Standard")) << "a running batch without own tier";
    // Puts the batch back to idle before the remaining questions.
    BookEditorTestPeer::setBatch(*book, 0, false);
    EXPECT_TRUE(book->tray().restyledImages().isEmpty());
    EXPECT_TRUE(book->tray().restyledImageGroups().empty());
}

TEST_F(SetQueryTest, ActiveSetQuestionsAndNames)
{
    bookId = createBook();
    const ImageSet standard = storeSet(QStringLiteral("std"), QStringLiteral("standard"), QStringLiteral("Standard"));
    storeSet(QStringLiteral("bw"), QStringLiteral("malbuch"), QStringLiteral("Malbuch"), QStringLiteral("blackWhite"));
    // A name of blanks only is treated like no name, so imageSetName gives nullopt just as it does
    // for an unknown id.
    storeSet(QStringLiteral("blank"), QStringLiteral("x"), QStringLiteral("  "));
    open(bookId);
    EXPECT_FALSE(book->tray().activeSetIsVariant());
    EXPECT_EQ(book->tray().imageSetName(QStringLiteral("bw")), QStringLiteral("Malbuch"));
    EXPECT_EQ(book->tray().imageSetName(QStringLiteral("blank")), std::nullopt);
    EXPECT_EQ(book->tray().imageSetName(QStringLiteral("weg")), std::nullopt);
    EXPECT_EQ(book->tray().imageSetName(std::nullopt), std::nullopt);

    // The black-and-white set answers yes to both questions, being a variant and a colouring book;
    // going back to the standard set clears both.
    await(book->sets().switchImageSet(QStringLiteral("bw")));
    EXPECT_TRUE(book->tray().activeSetIsVariant());
    EXPECT_TRUE(book->tray().activeSetIsColouringBook());
    EXPECT_FALSE(book->tray().activeSetMissingStyleRefs()) << "the book has no style reference";
    await(book->sets().switchImageSet(standard.id));
    EXPECT_FALSE(book->tray().activeSetIsVariant());
    EXPECT_FALSE(book->tray().activeSetIsColouringBook());
}

TEST_F(SetQueryTest, SetContentsGroupTheSetsOwnPictures)
{
    bookId = createBook();
    const ImageSet variant = storeSet(QStringLiteral("var"), QStringLiteral("aquarell"), QStringLiteral("Aquarell"));
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    version(scenes[0].id, std::nullopt); // without set: not shown for any set here
    const ImageVersion b = version(scenes[1].id, variant.id);
    const ImageVersion c = version(scenes[2].id, variant.id);
    ImageVersionOptions inSet;
    inSet.setId = variant.id;
    // The back cover is added last but is expected in the first group, so the groups do not follow
    // the order of insertion.
    const AssetImageVersion back = repo.addAssetImageVersion(bookId, "back", png(), "generate", inSet);
    open(bookId);

    const auto groups = await(book->tray().imagesForSet(variant.id)).result();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].group, QStringLiteral("Cover/Rückseite"));
    // The groups hold full paths, so the stored names are resolved through fileForName before
    // comparing.
    EXPECT_EQ(groups[0].files, QStringList{*book->fileForName(back.fileName)});
    EXPECT_EQ(groups[1].group, QStringLiteral("Archiv-Szenen"));
    EXPECT_EQ(groups[1].files, (QStringList{*book->fileForName(b.fileName), *book->fileForName(c.fileName)}));
    // Without cover the first page with a picture of the set stands for it.
    EXPECT_EQ(await(book->tray().imageSetThumbnailFile(variant.id)).result(), book->fileForName(b.fileName));
    EXPECT_EQ(await(book->tray().sceneImageForSet(scenes[1].id, variant)).result(), book->fileForName(b.fileName));
    // Scene 0 does have a picture, but one without a set, and the variant does not borrow it.
    EXPECT_EQ(await(book->tray().sceneImageForSet(scenes[0].id, variant)).result(), std::nullopt);
}

TEST_F(SetQueryTest, PicturesOfASubjectInOtherSets)
{
    bookId = createBook();
    const ImageSet standard = storeSet(QStringLiteral("std"), QStringLiteral("standard"), QStringLiteral("Standard"));
    const ImageSet other = storeSet(QStringLiteral("o"), QStringLiteral("o"), QStringLiteral("Anders"));
    const Character mia = repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Mia"), {}});
    const ReferenceImage inOther = repo.addReferenceImageFromBytes(bookId, "character", mia.id, png(), other.id);
    // No set with this id is stored. The picture is still offered, and under the name "Standard".
    const ReferenceImage ofDeletedSet =
        repo.addReferenceImageFromBytes(bookId, "character", mia.id, png(), QStringLiteral("geloescht"));
    // The active set decides what "elsewhere" means, so it is fixed before the book is opened.
    setProject([&](Project& p) { p.activeImageSetId = standard.id; });
    open(bookId);

    const auto elsewhere = await(book->tray().referenceImagesElsewhere(mia.id)).result();
    ASSERT_EQ(elsewhere.size(), 2u);
    EXPECT_EQ(elsewhere[0].ref.id, inOther.id);
    EXPECT_EQ(elsewhere[0].setName, QStringLiteral("Anders"));
    EXPECT_EQ(elsewhere[1].ref.id, ofDeletedSet.id);
    EXPECT_EQ(elsewhere[1].setName, QStringLiteral("Standard"));

    // As soon as the character has a picture in the active set, those of the other sets are no
    // longer offered. The book is not reopened, so the second call has to see the new row by
    // itself.
    repo.addReferenceImageFromBytes(bookId, "character", mia.id, png(), standard.id);
    EXPECT_TRUE(await(book->tray().referenceImagesElsewhere(mia.id)).result().empty());
}

} // namespace
