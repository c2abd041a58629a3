/*
 * Runs the wizardwriter functions against a real repository on an in-memory database and a
 * temporary picture folder. Each test builds its book through the repository, makes one change
 * through wizardwriter and then reads the data back, so it checks what was stored rather than only
 * what was returned. The repository subclass can make scene inserts fail midway, which shows
 * whether a broken replacement leaves the old scenes in place.
 */
#include "services/wizard/wizard_book_writer.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "models/prompt_choices.h"
#include "support/temp_dir.h"

#include "utils/user_error.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

/// The real repository whose scene inserts fail from a given call on.
class FailingInsertRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;
    Scene insertScene(const QString& bookId, qint64 index, const SceneDraft& draft) override
    {
        // The first test short-circuits, so inserts are counted only once failFromInsert is set.
        // With 4, calls 0 to 3 pass and the fifth throws, as does every later one, because the
        // counter keeps rising.
        if (failFromInsert >= 0 && inserts++ >= failFromInsert)
            throw RepositoryException(u"Speicher voll"_s);
        return DriftProjectRepository::insertScene(bookId, index, draft);
    }
    // -1 switches the failure off; 0 would make the very first insert fail.
    int failFromInsert = -1;
    int inserts = 0;
};

class WizardWriterTest : public ::testing::Test {
protected:
    WizardWriterTest()
        : db(AppDatabase::inMemory())
        , repo(*db, temp.filePath(u"images"_s))
    {
    }

    // Texts start with "Alter Text", so a leftover old scene can't be mistaken for one from
    // newDrafts().
    QString book(int scenes)
    {
        NewProject args;
        args.title = u"Buch"_s;
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({u"Alt %1"_s.arg(i), u"Alter Text %1"_s.arg(i), {}});
        return repo.createProject(args).id;
    }
    QStringList texts(const QString& bookId)
    {
        QStringList out;
        for (const Scene& s : repo.loadScenes(bookId))
            out << s.sceneText;
        return out;
    }
    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The order matters: repo is built from db and temp, so it must come last; it is then also
    // destroyed first, while the database and folder still exist.
    TestTempDir temp;
    std::unique_ptr<AppDatabase> db;
    FailingInsertRepository repo;
};

// The title stays empty on purpose, since the replacement test checks that no old title such as
// "Alt 0" survives.
QList<SceneDraft> newDrafts(int n)
{
    QList<SceneDraft> drafts;
    for (int i = 0; i < n; ++i)
        drafts.push_back({QString(), u"Neu %1"_s.arg(i), u"Idee %1"_s.arg(i)});
    return drafts;
}

} // namespace

TEST_F(WizardWriterTest, TwelveScenesBecomeNineDraftsAndTheOldPicturesGo)
{
    const QString id = book(12);
    const Scene first = repo.loadScenes(id).front();
    const ImageVersion picture = repo.addImageVersion(id, first.id, png(), u"ai"_s);
    const QString file = QDir(repo.imagesDirectory(id)).filePath(picture.fileName);
    // Without this check the final EXPECT_FALSE would also pass if the file had never been
    // written.
    ASSERT_TRUE(QFile::exists(file));

    const std::vector<Scene> made = wizardwriter::replaceScenes(repo, id, newDrafts(9));

    ASSERT_EQ(made.size(), 9u);
    const std::vector<Scene> stored = repo.loadScenes(id);
    // ASSERT rather than EXPECT, because the loop below indexes nine elements.
    ASSERT_EQ(stored.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(stored[i].sortIndex, i);
        EXPECT_EQ(stored[i].sceneText, u"Neu %1"_s.arg(i));
        EXPECT_EQ(stored[i].illustrationIdea, u"Idee %1"_s.arg(i));
        EXPECT_TRUE(stored[i].title.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(WizardWriterTest, AFailingInsertKeepsTheOldScenesAndNoNewOne)
{
    const QString id = book(12);
    const QStringList before = texts(id);
    // Set only after book() has made its twelve scenes, so the setup can't fail; four new scenes
    // get through before the fifth insert throws.
    repo.failFromInsert = 4;
    EXPECT_THROW(wizardwriter::replaceScenes(repo, id, newDrafts(9)), RepositoryException);
    EXPECT_EQ(texts(id), before);
}

TEST_F(WizardWriterTest, NoDraftsAreRefusedWithoutTouchingTheBook)
{
    const QString id = book(3);
    EXPECT_THROW(wizardwriter::replaceScenes(repo, id, {}), UserError);
    EXPECT_EQ(repo.loadScenes(id).size(), 3u);
}

TEST_F(WizardWriterTest, UpdateChangesOnlyTheWizardFields)
{
    const QString id = book(1);
    Project project = *repo.loadProject(id);
    // A value outside WizardBookFields, stored beforehand so that an update which resets it would
    // be noticed.
    project.colorMode = u"blackWhite"_s;
    project = repo.updateProject(project);
    WizardBookFields fields;
    fields.title = u"Neu"_s;
    fields.language = BookLanguage::en;
    fields.bookFormat = BookFormat::kapitelbuch;
    fields.imageAspect = ImageAspect::portrait;
    wizardwriter::updateBook(repo, project, fields);
    const Project stored = *repo.loadProject(id);
    EXPECT_EQ(stored.title, u"Neu"_s);
    EXPECT_EQ(stored.language, u"en"_s);
    // The format is stored as a number, whereas language and aspect are stored as strings.
    EXPECT_EQ(stored.bookFormat, 3);
    EXPECT_EQ(stored.imageAspect, u"portrait"_s);
    EXPECT_EQ(stored.colorMode, u"blackWhite"_s);
}

// Scene 1 must get no link: "Seeufer" and "Jörgs" merely contain the names. "JÖRG" must match
// despite its case, the dot and brackets of "Dr. Hu (klein)" count literally, and neither the
// blank scene nor the unmentioned X yields a link.
TEST_F(WizardWriterTest, LinksSubjectsToTheScenesThatNameThem)
{
    NewProject args;
    args.title = u"Buch"_s;
    args.drafts = {{{}, u"Mo spielt mit Momo am See."_s, {}},
                   {{}, u"Am Seeufer liegt Jörgs Hut."_s, {}},
                   {{}, u"JÖRG lacht über Dr. Hu (klein)."_s, {}},
                   {{}, u"   "_s, {}}};
    args.characters = {
        {u"Mo"_s, {}, true, {}, {}, {}}, {u"Jörg"_s, {}, false, {}, {}, {}}, {u"X"_s, {}, false, {}, {}, {}}};
    const QString id = repo.createProject(args).id;
    // Covers the clean-up too: " See " and " blau " lose their outer spaces, and the place with a
    // blank name is dropped, leaving one place.
    wizardwriter::storeEntities(repo, id, {{u" See "_s, u" blau "_s}, {u"  "_s, u"leer"_s}},
                                {{u"Dr. Hu (klein)"_s, {}}});
    ASSERT_EQ(repo.loadEntities(id, EntityKind::place).size(), 1u);
    EXPECT_EQ(repo.loadEntities(id, EntityKind::place).front().description, u"blau"_s);

    wizardwriter::autoLinkSubjects(repo, id);

    const std::vector<Scene> scenes = repo.loadScenes(id);
    std::map<QString, int> sceneOf;
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i)
        sceneOf[scenes[i].id] = i;
    // Ids are generated, so they are mapped back to names to make the expected links readable.
    std::map<QString, QString> names;
    for (const Character& c : repo.loadCharacters(id))
        names[c.id] = c.name;
    for (EntityKind kind : {EntityKind::place, EntityKind::element})
        for (const StoryEntity& e : repo.loadEntities(id, kind))
            names[e.id] = e.name;
    QStringList links;
    for (const SceneRef& ref : repo.loadSceneRefs(id))
        links << u"%1:%2:%3"_s.arg(sceneOf[ref.sceneId]).arg(ref.refKind, names[ref.refId]);
    // Sorting makes the comparison independent of the order in which the links are stored.
    links.sort();
    EXPECT_EQ(links, (QStringList{u"0:character:Mo"_s, u"0:place:See"_s, u"2:character:Jörg"_s,
                                  u"2:element:Dr. Hu (klein)"_s}));
}
