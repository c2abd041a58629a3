/*
 * Checks the operations that bring subject data into a book: filling blank descriptions from the
 * story bible, copying from another book and recovering from a set-aside database file. The tests
 * look at the open book's memory and, for the fill, at the stored rows too. The first tests use
 * the shared book fixture; the recovery and failure tests have their own, with a database file and
 * a repository that can fail on a chosen character write. Rows are written first, then the book is
 * opened, and then the operation under test runs.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "support/fake_image_generator.h"

#include "data/subject_recovery.h"
#include "models/story_bible.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <optional>
#include <vector>

using BookEditorBibleTest = BookEditorFixture;

namespace {

struct BibleFillExpectation {
    QString name;
    /// "character", "place" or "element".
    QString kind;
    // Empty means that the fill must leave the subject without a description.
    QString description;
};

} // namespace

TEST_F(BookEditorBibleTest, BibleFillsBlankDescriptionsOfSubjectsWithTheWholeName)
{
    const QString bookId = createBook();
    // Two names that differ in case alone: the fill ignores case and takes the first match, so the
    // second row stays blank.
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Mia"), QString()});
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("mia"), QString()});
    // The stored name keeps its trailing space and therefore does not match Tom in the bible.
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Tom "), QString()});
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Lena"), QStringLiteral("hat Zöpfe")});
    // A description made of spaces counts as blank and may be filled.
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Ben"), QStringLiteral("   ")});
    repo.insertEntity(bookId, EntityKind::place, QString(), QStringLiteral("Wald"));
    repo.insertEntity(bookId, EntityKind::place, QStringLiteral("blau"), QStringLiteral("See"));
    repo.insertEntity(bookId, EntityKind::place, QString(), QStringLiteral("Laterne"));
    repo.insertEntity(bookId, EntityKind::place, QString(), QStringLiteral("Wiese"));
    repo.insertEntity(bookId, EntityKind::element, QString(), QStringLiteral("Ball"));
    open(bookId);

    StoryBible bible;
    // Texts are trimmed before they are stored. Where the first text is blank, as for Ben, the
    // second one is used. Niemand matches no character and creates none.
    bible.characters = {
        {QStringLiteral("MIA"), QStringLiteral("  rote Mütze "), QStringLiteral("neugierig"), {}, {}},
        // Meets Mia again, who has a description by now.
        {QStringLiteral("mia"), QStringLiteral("grüne Mütze"), {}, {}, {}},
        {QStringLiteral("Tom"), QStringLiteral("groß"), {}, {}, {}},
        {QStringLiteral("Lena"), QStringLiteral("blond"), {}, {}, {}},
        {QStringLiteral("Ben"), QStringLiteral("  "), QStringLiteral(" mutig "), {}, {}},
        {QStringLiteral("Niemand"), QStringLiteral("unsichtbar"), {}, {}, {}},
    };
    // wald finds Wald, See keeps the description it already has, and Wiese gets nothing because
    // the bible's text is blank.
    bible.places = {{QStringLiteral("wald"), QStringLiteral(" dunkel ")},
                    {QStringLiteral("See"), QStringLiteral("kalt")},
                    {QStringLiteral("Wiese"), QStringLiteral("  ")}};
    bible.items = {{QStringLiteral("BALL"), QStringLiteral("rund")}, {QStringLiteral("Laterne"), QStringLiteral("hell")}};

    // Four subjects are filled: Mia, Ben, Wald and Ball.
    EXPECT_EQ(await(book->details().applyBibleToArchive(bible)).result(), 4);

    const std::vector<BibleFillExpectation> expected = {
        {QStringLiteral("Mia"), QStringLiteral("character"), QStringLiteral("rote Mütze")},
        {QStringLiteral("mia"), QStringLiteral("character"), QString()},
        {QStringLiteral("Tom "), QStringLiteral("character"), QString()},
        {QStringLiteral("Lena"), QStringLiteral("character"), QStringLiteral("hat Zöpfe")},
        {QStringLiteral("Ben"), QStringLiteral("character"), QStringLiteral("mutig")},
        {QStringLiteral("Wald"), QStringLiteral("place"), QStringLiteral("dunkel")},
        {QStringLiteral("See"), QStringLiteral("place"), QStringLiteral("blau")},
        // An object of the bible never fills a place.
        {QStringLiteral("Laterne"), QStringLiteral("place"), QString()},
        {QStringLiteral("Wiese"), QStringLiteral("place"), QString()},
        {QStringLiteral("Ball"), QStringLiteral("element"), QStringLiteral("rund")},
    };
    // Compares names exactly, unlike the fill, to tell Mia from mia. A missing subject gives no
    // value, which differs from an empty description and fails the check.
    const auto description = [](const auto& rows, const QString& name) -> std::optional<QString> {
        for (const auto& row : rows)
            if (row.name == name)
                return row.description;
        return std::nullopt;
    };
    for (const BibleFillExpectation& e : expected) {
        std::optional<QString> inMemory, inStore;
        if (e.kind == QLatin1String("character")) {
            inMemory = description(book->characters(), e.name);
            inStore = description(repo.loadCharacters(bookId), e.name);
        } else {
            const EntityKind kind = e.kind == QLatin1String("place") ? EntityKind::place : EntityKind::element;
            inMemory = description(book->subjects().entitiesOf(kind), e.name);
            inStore = description(repo.loadEntities(bookId, kind), e.name);
        }
        EXPECT_EQ(inMemory, e.description) << e.name.toStdString();
        EXPECT_EQ(inStore, e.description) << e.name.toStdString();
    }
    // Nothing was created or renamed.
    EXPECT_EQ(book->characters().size(), 5u);
    EXPECT_EQ(book->places().size(), 4u);
    EXPECT_EQ(book->elements().size(), 1u);
}

TEST_F(BookEditorBibleTest, StoryBibleIsSavedAndCleared)
{
    openBook();
    StoryBible bible;
    bible.tone = QStringLiteral("heiter");
    await(book->details().saveStoryBible(bible.encode())).waitForFinished();
    EXPECT_EQ(StoryBible::decode(repo.loadProject(book->project().id)->storyBible), bible);
    EXPECT_EQ(notifications, 1);
    await(book->details().saveStoryBible(std::nullopt)).waitForFinished();
    // The column holds no value now, as opposed to an empty text.
    EXPECT_FALSE(repo.loadProject(book->project().id)->storyBible);
}

TEST_F(BookEditorBibleTest, CopiedSubjectsArriveInMemoryWithTheirPictures)
{
    const QString source = createBook();
    const Character fox = repo.insertCharacter(source, CharacterDraft{QStringLiteral("Fuchs"), QStringLiteral("rot")});
    const StoryEntity forest = repo.insertEntity(source, EntityKind::place, QStringLiteral("dunkel"), QStringLiteral("Wald"));
    // The picture is filed under the source character's id; after the copy it must be found under
    // the new id as well.
    repo.addReferenceImageFromBytes(source, QStringLiteral("character"), fox.id, FakeImageGenerator::png(), std::nullopt);
    openBook();

    const std::vector<CopyableSubject> offered = await(book->details().loadCopyableSubjects(source)).result();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].kind, QStringLiteral("character"));
    EXPECT_EQ(offered[1].kind, QStringLiteral("place"));

    // Nothing chosen: nothing changes, nobody is told.
    EXPECT_EQ(await(book->details().copySubjectsFrom({}, {}, {}, source)).result(), 0);
    EXPECT_EQ(notifications, 0);

    // The ids go in by kind, characters in the first list and places in the third; the result
    // counts both copies.
    EXPECT_EQ(await(book->details().copySubjectsFrom({fox.id}, {}, {forest.id}, source)).result(), 2);
    ASSERT_EQ(book->characters().size(), 1u);
    const Character copy = book->characters()[0];
    EXPECT_EQ(copy.name, QStringLiteral("Fuchs"));
    EXPECT_NE(copy.id, fox.id);
    ASSERT_EQ(book->places().size(), 1u);
    EXPECT_EQ(book->places()[0].name, QStringLiteral("Wald"));
    ASSERT_EQ(book->referenceImages(copy.id).size(), 1u);
    EXPECT_TRUE(book->subjects().characterImage(copy));
    // Two subjects and a picture arrived, yet listeners are told once.
    EXPECT_EQ(notifications, 1);
}

/// The real repository whose n-th character write fails.
class BibleFailingRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;
    // Counts each call before comparing, so the first write is number 1 and 0 matches none. The
    // chosen write throws before the base class is called and thus stores nothing. The counter is
    // not reset, so updates made while preparing a test count as well.
    Character updateCharacter(const Character& character) override
    {
        if (++characterWrites == failingWrite)
            throw RepositoryException(QStringLiteral("Schreiben fehlgeschlagen"));
        return DriftProjectRepository::updateCharacter(character);
    }
    std::atomic<int> characterWrites{0};
    /// The one character write (counted from 1) that fails; 0: none.
    std::atomic<int> failingWrite{0};
};

/// A book on a database file, so that a set-aside copy of it can exist.
class BookEditorRecoveryTest : public ::testing::Test {
protected:
    BookEditorRecoveryTest()
        : db(AppDatabase::openFile(temp.filePath(QStringLiteral("bilvaro.sqlite")))),
          repo(*db, temp.filePath(QStringLiteral("images")))
    {
    }
    // Closes the book before the members go. The empty task at the end is awaited so that work
    // still queued in the executor is done before the repository and the database are destroyed.
    ~BookEditorRecoveryTest() override
    {
        if (book)
            pumpUntilFinished(book->dispose());
        book.reset();
        pumpUntilFinished(executor.run([] {}));
    }
    void open(const QString& bookId)
    {
        book = pumpUntilFinished(BookEditorProvider::load(repo, executor, nullptr, nullptr, bookId, {}, &timers))
                   .result();
        // Connected after loading, so the counter covers just what happens to the open book.
        QObject::connect(book.get(), &BookEditorProvider::changed, [this] { ++notifications; });
    }
    /// A consistent copy of the live file where the recovery looks for one.
    void setAsideCopy()
    {
        // VACUUM INTO writes a complete snapshot of the open database, which a plain file copy
        // might not give while it is in use. SQLite refuses a target file that already has
        // content, so this can run once per test.
        db->connection().execute(QStringLiteral("VACUUM INTO '%1'")
                                     .arg(temp.filePath(QStringLiteral("bilvaro.sqlite.broken-1000"))));
    }

    // The order of the members matters: temp comes first, so the folder is there before db opens
    // its file in it and goes away after db is closed. repo is built from db and has to follow it.
    TestTempDir temp;
    std::unique_ptr<AppDatabase> db;
    BibleFailingRepository repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    BookEditorProvider::Ptr book;
    int notifications = 0;
};

TEST_F(BookEditorRecoveryTest, RestoredSubjectsLinksAndPicturesAreBackInMemory)
{
    NewProject args;
    args.title = QStringLiteral("Buch");
    args.drafts = {{QStringLiteral("A"), QStringLiteral("Text"), {}}};
    const QString bookId = repo.createProject(args).id;
    const QString sceneId = repo.loadScenes(bookId).at(0).id;
    const Character fox = repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Fuchs"), QStringLiteral("rot")});
    const StoryEntity forest = repo.insertEntity(bookId, EntityKind::place, QString(), QStringLiteral("Wald"));
    const StoryEntity ball = repo.insertEntity(bookId, EntityKind::element, QString(), QStringLiteral("Ball"));
    const ReferenceImage picture = repo.addReferenceImageFromBytes(bookId, QStringLiteral("character"), fox.id,
                                                                   FakeImageGenerator::png(), std::nullopt);
    // Points the character at its picture, so the recovery has this link to bring back too.
    Character withPicture = repo.loadCharacters(bookId).at(0);
    withPicture.referenceImageFile = picture.fileName;
    repo.updateCharacter(withPicture);
    repo.addSceneRef(bookId, sceneId, QStringLiteral("character"), fox.id);
    repo.addSceneRef(bookId, sceneId, QStringLiteral("place"), forest.id);
    // Taken after the last insert and before the deletion, since the copy holds just what is
    // stored at this moment.
    setAsideCopy();
    // The subjects get lost from the live file; their picture files stay.
    db->connection().executeScript(QStringLiteral("DELETE FROM scene_refs; DELETE FROM reference_images;"
                                                  " DELETE FROM characters; DELETE FROM story_entities;"));
    // Opened after the deletion, so memory starts without the subjects and whatever appears later
    // comes from the recovery.
    open(bookId);
    ASSERT_TRUE(book->characters().empty());

    const SubjectRecoveryResult result = pumpUntilFinished(book->details().recoverSubjectsFromBackup()).result();
    EXPECT_EQ(result, (SubjectRecoveryResult{1, 2, 1}));
    ASSERT_EQ(book->characters().size(), 1u);
    // Recovery keeps the old ids, unlike copying, so scene links and pictures that name a subject
    // by id fit again.
    EXPECT_EQ(book->characters()[0].id, fox.id);
    EXPECT_EQ(book->places().size(), 1u);
    EXPECT_EQ(book->elements().size(), 1u);
    EXPECT_EQ(book->elements()[0].id, ball.id);
    EXPECT_TRUE(book->sceneList().sceneIncludes(sceneId, QStringLiteral("character"), fox.id));
    EXPECT_TRUE(book->sceneList().sceneIncludes(sceneId, QStringLiteral("place"), forest.id));
    EXPECT_EQ(book->referenceImages(fox.id).size(), 1u);
    EXPECT_TRUE(book->subjects().characterImage(book->characters()[0]));
    EXPECT_EQ(notifications, 1);
}

TEST_F(BookEditorRecoveryTest, WithoutASetAsideCopyTheErrorPassesOnAndMemoryStays)
{
    NewProject args;
    args.title = QStringLiteral("Buch");
    const QString bookId = repo.createProject(args).id;
    repo.insertCharacter(bookId, CharacterDraft{QStringLiteral("Fuchs"), QString()});
    open(bookId);

    // The failure travels in the future and is thrown when its end is waited for, not by the call
    // itself.
    QFuture<SubjectRecoveryResult> done = pumpUntilFinished(book->details().recoverSubjectsFromBackup());
    EXPECT_THROW(done.waitForFinished(), NoBackupFoundException);
    EXPECT_EQ(book->characters().size(), 1u);
    EXPECT_EQ(notifications, 0);
}

// A failed write stops the fill; what was filled before it stays saved.
TEST_F(BookEditorRecoveryTest, AFailedFillStopsTheRestAndKeepsWhatWasSaved)
{
    NewProject args;
    args.title = QStringLiteral("Buch");
    const QString bookId = repo.createProject(args).id;
    for (const char* name : {"Mia", "Ben", "Tom"})
        repo.insertCharacter(bookId, CharacterDraft{QString::fromLatin1(name), QString()});
    open(bookId);
    StoryBible bible;
    for (const char* name : {"Mia", "Ben", "Tom"})
        bible.characters.append({QString::fromLatin1(name), QStringLiteral("klein"), {}, {}, {}});
    // Mia is write 1 and is saved, Ben is write 2 and throws, and Tom is not reached.
    repo.failingWrite = 2;

    QFuture<int> done = pumpUntilFinished(book->details().applyBibleToArchive(bible));
    // Lets queued work run out before the database is read, so a late write for Tom would be seen.
    pumpUntilFinished(executor.run([] {}));
    EXPECT_THROW(done.waitForFinished(), RepositoryException);
    QStringList stored;
    for (const Character& c : repo.loadCharacters(bookId))
        stored << c.description;
    EXPECT_EQ(stored, (QStringList{QStringLiteral("klein"), QString(), QString()}));
    // Mia's description is in memory as well, although the operation as a whole ended with an
    // error.
    EXPECT_EQ(book->characters()[0].description, QStringLiteral("klein"));
}
