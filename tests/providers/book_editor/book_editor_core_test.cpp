/*
 * Covers loading a book through BookEditorProvider and what the loaded object then says about
 * image set names, file paths and existing files. The tests put a book into repo, load it and
 * compare the state held in book with expected values or with what repo gives back. Loading is
 * asynchronous, so its future goes through await before the result or the exception is taken from
 * it. The naming rule for image sets is checked twice, as a plain function and through a load that
 * writes the new names back.
 */
#include "book_editor_fixture.h"

#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "utils/user_error.h"

#include <QUuid>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

TEST_F(BookEditorFixture, LoadReportsEachStageInOrderWithTheSceneCount)
{
    const QString id = createBook();
    std::vector<BookLoadProgress> reports;
    book = await(BookEditorProvider::load(repo, executor, nullptr, nullptr, id,
                                          [&](const BookLoadProgress& p) { reports.push_back(p); }, &timers))
               .result();
    using S = BookLoadStage;
    // The scene count is unknown in the first two stages and is therefore nullopt; from subjects
    // on it is 3, for the scenes A, B and C.
    EXPECT_THAT(reports, ElementsAre(BookLoadProgress{S::project, 0.05, std::nullopt},
                                     BookLoadProgress{S::scenes, 0.2, std::nullopt},
                                     BookLoadProgress{S::subjects, 0.5, 3}, BookLoadProgress{S::links, 0.7, 3},
                                     BookLoadProgress{S::images, 0.9, 3}, BookLoadProgress{S::done, 1.0, 3}));
    EXPECT_EQ(titles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(book->imagesDir(), repo.imagesDirectory(id));
}

TEST_F(BookEditorFixture, LoadingAMissingBookFailsAfterOneReport)
{
    std::vector<BookLoadProgress> reports;
    auto future = await(BookEditorProvider::load(repo, executor, nullptr, nullptr, QStringLiteral("fehlt"),
                                                 [&](const BookLoadProgress& p) { reports.push_back(p); }, &timers));
    try {
        // The future rethrows the stored exception here, so FAIL is reached only when the load
        // went through.
        future.waitForFinished();
        FAIL() << "load succeeded";
    } catch (const UserError& e) {
        EXPECT_EQ(e.userMessage(), QStringLiteral("Projekt nicht gefunden: fehlt"));
    }
    // Lets any report still waiting in the event queue arrive before the reports are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].fraction, 0.05);
}

TEST_F(BookEditorFixture, LoadStoresUniqueNamesForRepeatedImageSets)
{
    const QString id = createBook();
    // The second name differs from the first only in case and a trailing space and still counts as
    // a repeat. The blank name is left alone.
    for (const char* name : {"Aquarell", "aquarell ", "Aquarell (2)", "  "}) {
        ImageSet set;
        set.projectId = id;
        set.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        set.name = QString::fromUtf8(name);
        set.styleLabel = QStringLiteral("x");
        set.createdAt = DateTime::now();
        repo.upsertImageSet(set);
    }
    open(id);
    QStringList names;
    for (const ImageSet& s : book->sets().imageSets())
        names << s.name;
    // Sets are walked in order: the renamed second set takes "aquarell (2)"
    // before the third is seen, so the third moves on.
    EXPECT_EQ(names, (QStringList{"Aquarell", "aquarell (2)", "Aquarell (2) (2)", "  "}));
    QStringList storedNames;
    for (const ImageSet& s : repo.loadImageSets(id))
        storedNames << s.name;
    EXPECT_EQ(storedNames, names);
}

TEST(BookRules, UniqueImageSetNamesTakeTheFirstFreeSuffix)
{
    auto set = [](const char* name) {
        ImageSet s;
        s.name = QString::fromUtf8(name);
        return s;
    };
    // A nullopt entry means that the name stays. The third name equals the first once trimmed and
    // compared without case; suffix 2 is held by the second entry, so 3 is the first free one.
    const auto names = bookrules::uniqueImageSetNames({set("Aquarell"), set("Aquarell (2)"), set(" aquarell"), set("")});
    EXPECT_EQ(names[0], std::nullopt);
    EXPECT_EQ(names[1], std::nullopt);
    EXPECT_EQ(names[2], QStringLiteral("aquarell (3)"));
    EXPECT_EQ(names[3], std::nullopt);
}

TEST_F(BookEditorFixture, HostileFileNamesNeverReachAPath)
{
    openBook();
    for (const char* name : {"../x", "/etc/x", "a/b", "..", ""})
        EXPECT_EQ(book->fileForName(QString::fromUtf8(name)), std::nullopt) << name;
    EXPECT_EQ(book->fileForName(std::nullopt), std::nullopt);
    EXPECT_EQ(book->fileForName(QStringLiteral("bild.png")), QDir(book->imagesDir()).filePath("bild.png"));
}

TEST_F(BookEditorFixture, ExistsAnswersStayUntilTheEpochMoves)
{
    openBook();
    const QString path = *book->fileForName(QStringLiteral("neu.png"));
    EXPECT_FALSE(book->exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_FALSE(book->exists(path)); // the negative answer is remembered
    QStringList evicted;
    QObject::connect(book.get(), &BookEditorProvider::imageEvicted, [&](const QString& p) { evicted << p; });
    // The call takes the bare file name, while the signal carries the full path. It moves the
    // epoch from 0 to 1, and the next exists call sees the file.
    book->evict(QStringLiteral("neu.png"));
    EXPECT_TRUE(book->exists(path));
    EXPECT_EQ(evicted, QStringList{path});
    EXPECT_EQ(book->imageEpoch(), 1);
}
