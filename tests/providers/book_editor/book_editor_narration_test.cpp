/*
 * The tests follow narration files from saving to removal: a new recording gets a new name, the
 * link is switched to it, and then the previous file goes. They compare three places, namely the
 * stored link, the path the controller answers with and the file on disk. Because names contain
 * the millisecond, tests that save twice in a row call nextMillisecond() in between. Further cases
 * cover a failed link write, a locked book, links without a file and names that point outside the
 * book's folder.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

class BookEditorNarrationTest : public BookEditorFixture {
protected:
    /// Generated names carry the millisecond: wait for the next one so two
    /// narrations in a row get two names.
    static void nextMillisecond()
    {
        // Spins without sleeping, since the wait lasts about a millisecond at most.
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == start) {
        }
    }
    // The folder is created first because opening a file for writing does not create it. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that can't be opened reads as empty, so a comparison with expected bytes fails
    // without a separate check.
    QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(BookEditorNarrationTest, SecondNarrationIsLinkedAndTheFirstRemoved)
{
    openBook();
    const QString a = sceneId(0);
    // Taken right before and after the save, these two times enclose the millisecond in the
    // generated name.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 eins")).waitForFinished();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const std::optional<QString> first = stored(a).audioFile;
    ASSERT_TRUE(first.has_value());
    // The scene id is escaped so that its characters match literally; the digits between "__tts_"
    // and ".mp3" are captured for the range check.
    const auto match = QRegularExpression("^" + QRegularExpression::escape(a) + "__tts_(\\d+)\\.mp3$").match(*first);
    ASSERT_TRUE(match.hasMatch()) << first->toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), before);
    EXPECT_LE(match.captured(1).toLongLong(), after);
    EXPECT_EQ(readFile(*book->sceneImages().sceneAudio(a)), "mp3 eins");

    // With the same millisecond both narrations could share one name, and the check that the first
    // file is gone would then look at the second.
    nextMillisecond();
    // The path has to be read before the second save, because sceneAudio() answers with the new
    // file afterwards.
    const QString firstPath = *book->sceneImages().sceneAudio(a);
    await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 zwei")).waitForFinished();
    EXPECT_NE(stored(a).audioFile, first);
    EXPECT_EQ(readFile(*book->sceneImages().sceneAudio(a)), "mp3 zwei");
    EXPECT_FALSE(QFile::exists(firstPath));
}

TEST_F(BookEditorNarrationTest, OldNarrationStaysWhenTheLinkIsNotWritten)
{
    openBook();
    const QString a = sceneId(0);
    await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 eins")).waitForFinished();
    const QString firstPath = *book->sceneImages().sceneAudio(a);
    nextMillisecond();

    // One repository write fails, so the new narration can't be linked. The first file must
    // survive, or the scene would be left with a link to nothing.
    repo.failNext(1);
    auto failed = await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 zwei"));
    EXPECT_THROW(failed.waitForFinished(), RepositoryException);
    EXPECT_EQ(book->sceneImages().sceneAudio(a), firstPath);
    EXPECT_TRUE(QFile::exists(firstPath));

    // Locked: the link and the old file stay as they were.
    lock();
    nextMillisecond();
    // On a locked book the save ends without an exception, so the checks on the stored name and
    // the old file are what show the refusal.
    await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 drei")).waitForFinished();
    EXPECT_EQ(*book->fileForName(stored(a).audioFile), firstPath);
    EXPECT_TRUE(QFile::exists(firstPath));
    // Deleting is refused in the same quiet way: link and file both stay.
    await(book->sceneImages().deleteSceneAudio(a)).waitForFinished();
    EXPECT_TRUE(stored(a).audioFile.has_value());
    EXPECT_TRUE(QFile::exists(firstPath));
}

TEST_F(BookEditorNarrationTest, CoverAndDedicationNarrationWorkOnALockedBook)
{
    // Both special pages run through the same steps, each on a new book; only the file name prefix
    // and the project field differ.
    for (const bool dedication : {false, true}) {
        SCOPED_TRACE(dedication ? "Widmung" : "Titelseite");
        openBook();
        lock();
        await(book->sceneImages().saveSpecialNarrationBytes("mp3 eins", dedication)).waitForFinished();
        // Kept before the second save so that the removal of the first file can be checked.
        const QString firstPath = *(dedication ? book->sceneImages().dedicationAudio() : book->sceneImages().coverAudio());
        EXPECT_TRUE(QFileInfo(firstPath).fileName().startsWith(dedication ? "__dedication_tts_" : "__cover_tts_"));
        nextMillisecond();
        await(book->sceneImages().saveSpecialNarrationBytes("mp3 zwei", dedication)).waitForFinished();

        const Project project = *repo.loadProject(book->project().id);
        const std::optional<QString> name = dedication ? project.dedicationAudioFile : project.coverAudioFile;
        ASSERT_TRUE(name.has_value());
        EXPECT_TRUE(name->endsWith(".mp3"));
        EXPECT_EQ(readFile(*book->fileForName(name)), "mp3 zwei");
        EXPECT_FALSE(QFile::exists(firstPath));
        // One notification for each of the two saves, counted from the locked book on.
        EXPECT_EQ(notifications, 2);
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}

TEST_F(BookEditorNarrationTest, DeletingAMissingNarrationStillUnlinksIt)
{
    openBook();
    const QString a = sceneId(0);
    // Only the link is set; no file of this name is written. sceneAudio() still answers with a
    // path, so it does not test whether the file exists.
    await(book->sceneImages().setSceneAudioFile(a, QStringLiteral("weg.mp3"))).waitForFinished();
    EXPECT_EQ(book->sceneImages().sceneAudio(a), book->fileForName(QStringLiteral("weg.mp3")));
    await(book->sceneImages().deleteSceneAudio(a)).waitForFinished();
    EXPECT_FALSE(stored(a).audioFile.has_value());
    EXPECT_FALSE(book->sceneImages().sceneAudio(a).has_value());
    // An unknown scene id gives an empty result instead of an error.
    EXPECT_FALSE(book->sceneImages().sceneAudio(QStringLiteral("unbekannt")).has_value());
}

TEST_F(BookEditorNarrationTest, RecordingPathsAreNewWavFilesInTheFolder)
{
    openBook();
    const QString a = sceneId(0);
    // This only hands out a path. The last check in the loop confirms that no file is created by
    // asking.
    const QString first = book->sceneImages().audioRecordingPath(a);
    nextMillisecond();
    const QString second = book->sceneImages().audioRecordingPath(a);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_TRUE(path.endsWith(".wav"));
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(a + "__narration_"));
        // absolutePath() returns the parent folder, so "/x" is appended to get imagesDir() itself
        // in the same normalised form.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(book->imagesDir() + "/x").absolutePath());
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(BookEditorNarrationTest, HostileNarrationNamesNeverTouchFilesOutsideTheFolder)
{
    // One name climbs out of the folder with "..", the other is an absolute path.
    for (const QString& hostile : {QStringLiteral("../opfer.mp3"), temp.filePath(QStringLiteral("opfer.mp3"))}) {
        SCOPED_TRACE(hostile.toStdString());
        openBook();
        const QString a = sceneId(0);
        // A relative name is joined to the images folder, while an absolute one is returned
        // unchanged, so one call finds the file for both forms.
        const QString victim = QDir(book->imagesDir()).absoluteFilePath(hostile);
        writeFile(victim, "bleibt");
        await(book->sceneImages().setSceneAudioFile(a, hostile)).waitForFinished();
        // The name can be set as a link, but it does not resolve to a path.
        EXPECT_FALSE(book->sceneImages().sceneAudio(a).has_value());

        // Saving removes the previous narration, which at this point is the outside name; the file
        // there must not be touched.
        await(book->sceneImages().saveSceneNarrationBytes(a, "mp3 neu")).waitForFinished();
        EXPECT_TRUE(QFile::exists(victim));
        // The save has replaced the link, so the outside name is set once more to test deletion as
        // well.
        await(book->sceneImages().setSceneAudioFile(a, hostile)).waitForFinished();
        await(book->sceneImages().deleteSceneAudio(a)).waitForFinished();
        EXPECT_FALSE(stored(a).audioFile.has_value());

        // The cover name goes straight into the repository, and the book is opened again so that
        // the provider meets it as stored data.
        Project project = *repo.loadProject(book->project().id);
        project.coverAudioFile = hostile;
        repo.updateProject(project);
        await(book->dispose()).waitForFinished();
        open(project.id);
        EXPECT_FALSE(book->sceneImages().coverAudio().has_value());
        await(book->sceneImages().saveSpecialNarrationBytes("mp3 titel", false)).waitForFinished();
        EXPECT_TRUE(QFile::exists(victim));
        // Comparing the content also catches an overwritten file, which the existence checks would
        // miss.
        EXPECT_EQ(readFile(victim), "bleibt");
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}
