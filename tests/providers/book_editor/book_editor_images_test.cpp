#include "book_editor_fixture.h"

#include <functional>

namespace {

/// Scene "A" with three stored versions, oldest first, the last one current.
struct ThreeVersions {
    QString scene;
    std::vector<ImageVersion> versions;
};

} // namespace

class BookEditorImagesTest : public BookEditorFixture {
protected:
    ThreeVersions withThreeVersions()
    {
        openBook();
        ThreeVersions out{sceneId(0), {}};
        for (const char* bytes : {"\x89PNG eins", "\x89PNG zwei", "\x89PNG drei"})
            out.versions.push_back(repo.addImageVersion(book->project().id, out.scene, QByteArray(bytes), "generate"));
        await(book->activateImageVersion(out.scene, out.versions[2])).waitForFinished();
        notifications = 0;
        return out;
    }
    std::optional<QString> current(const QString& id) { return book->sceneById(id)->imageFile; }
    QString pathOf(const ImageVersion& v) { return *book->fileForName(v.fileName); }
};

TEST_F(BookEditorImagesTest, UndoStepsBackOneVersionAndStopsAtTheOldest)
{
    const auto [a, v] = withThreeVersions();
    EXPECT_EQ(stored(a).imageFile, v[2].fileName);

    EXPECT_TRUE(await(book->undoSceneImage(a)).result());
    EXPECT_EQ(current(a), v[1].fileName);
    EXPECT_EQ(stored(a).activeImageVersionId, v[1].id);
    EXPECT_TRUE(await(book->undoSceneImage(a)).result());
    EXPECT_EQ(stored(a).imageFile, v[0].fileName);

    const int epoch = book->imageEpoch();
    notifications = 0;
    EXPECT_FALSE(await(book->undoSceneImage(a)).result());
    EXPECT_EQ(stored(a).imageFile, v[0].fileName);
    EXPECT_EQ(book->imageEpoch(), epoch);
    EXPECT_EQ(notifications, 0);
}

TEST_F(BookEditorImagesTest, UndoWithoutACurrentImageOrAnUnknownOneIsFalse)
{
    const auto [a, v] = withThreeVersions();
    await(book->clearSceneImage(a)).waitForFinished();
    EXPECT_FALSE(stored(a).imageFile.has_value());
    EXPECT_EQ(repo.loadImageVersions(a).size(), 3u);
    EXPECT_TRUE(QFile::exists(pathOf(v[2])));
    EXPECT_FALSE(await(book->undoSceneImage(a)).result());
    EXPECT_FALSE(await(book->undoSceneImage(QStringLiteral("unbekannt"))).result());
}

TEST_F(BookEditorImagesTest, DeletingTheCurrentVersionPromotesTheNewestRemaining)
{
    const auto [a, v] = withThreeVersions();
    await(book->deleteImageVersion(a, v[2])).waitForFinished();
    EXPECT_FALSE(QFile::exists(pathOf(v[2])));
    EXPECT_EQ(current(a), v[1].fileName);
    EXPECT_EQ(stored(a).activeImageVersionId, v[1].id);
    EXPECT_EQ(book->sceneVersionCount(a), 2);

    // Not the current one: the current image stays.
    await(book->deleteImageVersion(a, v[0])).waitForFinished();
    EXPECT_EQ(stored(a).imageFile, v[1].fileName);
    EXPECT_EQ(book->sceneVersionCount(a), 1);

    await(book->deleteImageVersion(a, v[1])).waitForFinished();
    EXPECT_FALSE(stored(a).imageFile.has_value());
    EXPECT_FALSE(stored(a).activeImageVersionId.has_value());
    EXPECT_EQ(book->sceneVersionCount(a), 0);
    EXPECT_GE(notifications, 3);
}

TEST_F(BookEditorImagesTest, ImportedFileWithoutExtensionBecomesACurrentPng)
{
    openBook();
    const QString a = sceneId(0);
    const QString source = temp.filePath(QStringLiteral("bild_ohne_endung"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG daten");
    file.close();

    await(book->setSceneImageFromFile(a, source)).waitForFinished();
    const auto versions = await(book->sceneImageVersions(a)).result();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_TRUE(versions[0].fileName.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(versions[0].source, "import");
    EXPECT_EQ(stored(a).imageFile, versions[0].fileName);
    EXPECT_EQ(book->sceneVersionCount(a), 1);

    await(book->setSceneImageFromBytes(a, QByteArray("\x89PNG eingefügt"))).waitForFinished();
    const auto after = repo.loadImageVersions(a);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].source, "paste");
    EXPECT_EQ(current(a), after[1].fileName);
    EXPECT_EQ(book->sceneVersionCount(a), 2);
}

TEST_F(BookEditorImagesTest, ActivatingInAnActiveSetMovesTheMembership)
{
    const QString bookId = createBook();
    ImageSet set;
    set.projectId = bookId;
    set.name = QStringLiteral("Aquarell");
    set.styleLabel = QStringLiteral("aquarell");
    set = repo.upsertImageSet(set);
    Project project = *repo.loadProject(bookId);
    project.activeImageSetId = set.id;
    repo.updateProject(project);
    open(bookId);
    const QString a = sceneId(0);
    ImageVersionOptions inSet;
    inSet.setId = set.id;
    const ImageVersion old = repo.addImageVersion(bookId, a, QByteArray("\x89PNG alt"), "generate");
    const ImageVersion styled = repo.addImageVersion(bookId, a, QByteArray("\x89PNG stil"), "generate", inSet);

    const int epoch = book->imageEpoch();
    await(book->activateImageVersion(a, old)).waitForFinished();
    EXPECT_EQ(book->imageEpoch(), epoch + 2);
    for (const ImageVersion& v : repo.loadImageVersions(a))
        EXPECT_EQ(v.setId, v.id == old.id ? std::optional(set.id) : std::nullopt) << v.fileName.toStdString();
    EXPECT_EQ(stored(a).imageFile, old.fileName);
    (void)styled;
}

TEST_F(BookEditorImagesTest, WithoutActiveSetActivatingChangesNoMembership)
{
    const auto [a, v] = withThreeVersions();
    const int epoch = book->imageEpoch();
    await(book->activateImageVersion(a, v[0])).waitForFinished();
    EXPECT_EQ(book->imageEpoch(), epoch + 1);
    for (const ImageVersion& version : repo.loadImageVersions(a))
        EXPECT_FALSE(version.setId.has_value());
}

TEST_F(BookEditorImagesTest, OriginalsAreLookedUpAndDroppedWithTheirMark)
{
    const auto [a, v] = withThreeVersions();
    await(book->setSceneOriginal(a, v[1])).waitForFinished();
    EXPECT_EQ(stored(a).originalImageVersionId, v[1].id);
    await(book->loadSceneOriginals()).waitForFinished();
    EXPECT_EQ(book->originalFiles().value(a), v[1].fileName);

    // A new mark is looked up again, not answered from the old entry.
    await(book->setSceneOriginal(a, v[0])).waitForFinished();
    await(book->loadSceneOriginals()).waitForFinished();
    EXPECT_EQ(book->originalFiles().value(a), v[0].fileName);

    await(book->setSceneOriginal(a, std::nullopt)).waitForFinished();
    await(book->loadSceneOriginals()).waitForFinished();
    EXPECT_FALSE(book->originalFiles().contains(a));
}

TEST_F(BookEditorImagesTest, HostileVersionNamesNeverTouchFilesOutsideTheFolder)
{
    for (const QString& hostile : {QStringLiteral("../opfer.png"), temp.filePath(QStringLiteral("opfer.png"))}) {
        SCOPED_TRACE(hostile.toStdString());
        const auto [a, v] = withThreeVersions();
        const QString victim = QDir(book->imagesDir()).absoluteFilePath(hostile);
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bleibt");
        file.close();

        ImageVersion forged = v[0];
        forged.fileName = hostile;
        EXPECT_FALSE(book->fileForName(hostile).has_value());
        await(book->activateImageVersion(a, forged)).waitForFinished();
        EXPECT_FALSE(book->sceneImage(*book->sceneById(a)).has_value());
        await(book->deleteImageVersion(a, forged)).waitForFinished();
        EXPECT_TRUE(QFile::exists(victim));
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}

TEST_F(BookEditorImagesTest, LockedBookKeepsItsImages)
{
    using Op = std::function<QFuture<void>(BookEditorProvider&, const QString&, const std::vector<ImageVersion>&)>;
    const std::vector<std::pair<const char*, Op>> cases = {
        {"activate", [](auto& b, const QString& a, const auto& v) { return b.activateImageVersion(a, v[0]); }},
        {"undo", [](auto& b, const QString& a, const auto&) { return b.undoSceneImage(a).then([](bool) {}); }},
        {"clear", [](auto& b, const QString& a, const auto&) { return b.clearSceneImage(a); }},
        {"delete", [](auto& b, const QString& a, const auto& v) { return b.deleteImageVersion(a, v[2]); }},
        {"bytes", [](auto& b, const QString& a, const auto&) { return b.setSceneImageFromBytes(a, "\x89PNG neu"); }},
        {"template", [](auto& b, const QString& a, const auto& v) { return b.setSceneContentTemplate(a, v[0]); }},
        {"original", [](auto& b, const QString& a, const auto& v) { return b.setSceneOriginal(a, v[0]); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        const auto [a, v] = withThreeVersions();
        const Scene before = stored(a);
        lock();
        await(run(*book, a, v)).waitForFinished();
        const Scene after = stored(a);
        EXPECT_EQ(after.imageFile, before.imageFile);
        EXPECT_EQ(after.contentTemplateVersionId, before.contentTemplateVersionId);
        EXPECT_EQ(after.originalImageVersionId, before.originalImageVersionId);
        EXPECT_EQ(repo.loadImageVersions(a).size(), 3u);
        EXPECT_EQ(notifications, 0);
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}
