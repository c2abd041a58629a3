/*
 * Checks that a book written to a ZIP archive and read back keeps its content, and that saved
 * versions and the EPUB export draw on the stored book. The fixture seeds a book through the
 * repository, reopens it and packs it through the versions controller. Tests then read the entries
 * directly, or import the archive as a new book and compare the two by value, by file bytes or by
 * table row. Cancelled and damaged runs are checked for leftovers in the folders and among the
 * books. A recording service stands in for the EPUB writer and shows what the controller gathered.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"

#include "data/book_archive.h"
#include "data/book_archive_writer.h"
#include "models/enum_names.h"
#include "services/epub/epub_export_service.h"
#include "utils/json.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_versions_controller.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>
#include <gtest/gtest.h>

namespace {

QByteArray archiveBytesOf(const QString& path)
{
    // A file that cannot be opened gives empty bytes, the same as an empty file. Comparisons
    // therefore need expected bytes that are not empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// A recording EPUB writer.
class RecordingEpubService : public EpubExportService {
public:
    QByteArray build(const EpubBuildInput& input) override
    {
        // Keeps a copy of the input, so it can be examined after the build has finished. The next
        // build overwrites it in place.
        last = input;
        ++calls;
        return QByteArrayLiteral("EPUB");
    }
    std::optional<EpubBuildInput> last;
    int calls = 0;
};

} // namespace

/// A seeded book: cover, back cover, author photo, seven scenes (one hidden,
/// one untitled, one with umlauts), two characters (the first without
/// image), a place and an element, and named special pages.
class BookArchiveRoundTrip : public BookEditorFixture {
protected:
    /// The open book's archive as the file writer leaves it.
    QByteArray archiveBytes()
    {
        const QString path = temp.filePath(QStringLiteral("archiv.zip"));
        // Removes the archive of an earlier call, so the bytes read below can only come from this
        // write.
        QFile::remove(path);
        // Waiting rethrows an error from the write, so a failed archive ends the test here instead
        // of giving empty bytes.
        await(book->versions().writeBookArchiveFile(path)).waitForFinished();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void seed()
    {
        // Each entry is title, text and illustration idea. The titles cover the cases of the entry
        // names: spaces, umlauts and accents, no title at all, and padding with a punctuation
        // mark.
        const QString id = createBook({{QStringLiteral("Der Anfang"), QStringLiteral("  Es war einmal.  "), QStringLiteral("Wald")},
                                       {QStringLiteral("Ärger im Café"), QStringLiteral("Zank."), {}},
                                       {QString(), QStringLiteral("Ohne Titel"), {}},
                                       {QStringLiteral("Vier"), QString(), {}},
                                       {QStringLiteral("Fünf"), QStringLiteral("Fünf"), {}},
                                       {QStringLiteral("Versteckt"), QStringLiteral("Geheim"), {}},
                                       {QStringLiteral("  Ende! "), QStringLiteral("Aus."), {}}});
        open(id);
        dir = book->imagesDir();
        QDir().mkpath(dir);
        // Writes a picture into the book's folder, remembers its bytes under the name and returns
        // the name, so that a row can be filled in the same statement. Rows hold the bare name,
        // not a path.
        const auto put = [&](const QString& name, const QByteArray& bytes) {
            QFile f(QDir(dir).filePath(name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            files.insert(name, bytes);
            return name;
        };
        // The values are picked for the number format of book.json as well: whole numbers, a real
        // without a fraction such as 3.0, one with a fraction, and an empty value.
        Project p = repo.loadProject(id).value();
        p.subtitle = QStringLiteral("Untertitel");
        p.author = QStringLiteral("Anna Autorin");
        p.bookFormat = 2;
        p.textStatus = 5;
        p.lineHeight = 1.4;
        p.bleedMarginMm = 3.0;
        p.coverScrim = 0.35;
        p.customWidthMm = 210;
        p.maxPages = 32;
        p.minWords = std::nullopt;
        p.coverTitleCell = 4;
        p.generatedImageCount = 12;
        p.cinemaSettings = QStringLiteral("{\"speed\":2}");
        p.dropCap = true;
        // These three names are set without writing a file. The archive has no entry for them and
        // carries the names as plain values.
        p.publisherImageFile = QStringLiteral("publisherpage.png");
        p.authorStyleRefFile = QStringLiteral("authorstylref.jpg");
        p.dedicationImageFile = QStringLiteral("dedicationpage.png");
        p.coverImageFile = put(QStringLiteral("cover__1.png"), QByteArrayLiteral("\x89PNG-cover"));
        p.backCoverImageFile = put(QStringLiteral("back__2.jpg"), QByteArrayLiteral("\xFF\xD8\xFF-back"));
        p.authorPhotoFile = put(QStringLiteral("authorphoto.webp"), QByteArrayLiteral("RIFF-photo"));
        repo.updateProject(p);
        auto scenes = repo.loadScenes(id);
        for (size_t i = 0; i < scenes.size(); ++i) {
            Scene s = scenes[i];
            // Index 3, the scene titled Vier, stays without a picture, so that the archive and the
            // import also meet a scene with none.
            if (i != 3)
                s.imageFile = put(QStringLiteral("scene%1.%2").arg(i).arg(i == 2 ? "jpg" : "png"),
                                  QByteArray("img-") + QByteArray::number(int(i)));
            // Flags and texts differ from scene to scene, so values that slip to a neighbouring
            // scene are noticed: only index 5 is hidden, only index 1 has a blank page after it,
            // and only index 4 has text in its picture.
            s.hidden = i == 5;
            s.findX = 0.25;
            s.findRadius = 0.12;
            s.imageEffect = QStringLiteral("fade");
            s.presenterNote = QStringLiteral("Notiz %1").arg(i);
            s.reviewed = i % 2 == 0;
            s.blankAfter = i == 1;
            s.containsText = i == 4;
            s.textContent = i == 4 ? QStringLiteral("Schrift") : QString();
            s.soundEffect = i == 2 ? std::optional<QString>(QStringLiteral("birds")) : std::nullopt;
            s.findLabel = i == 0 ? QStringLiteral("Maus") : QString();
            repo.updateScene(s);
        }
        // Anna comes first and has no picture. Bob's is therefore the only character image, and it
        // carries his position in its name, char_1.
        repo.insertCharacter(id, {QStringLiteral("Anna"), QStringLiteral("ohne Bild"), false, QStringLiteral("Anni"),
                                  QStringLiteral("n"), QStringLiteral("Held")});
        Character bob = repo.insertCharacter(id, {QStringLiteral("Bob"), QStringLiteral("mit Bild"), true, {}, {}, {}});
        bob.referenceImageFile = put(QStringLiteral("bob.png"), QByteArrayLiteral("bob-bytes"));
        repo.updateCharacter(bob);
        StoryEntity place = repo.insertEntity(id, EntityKind::place, QStringLiteral("dunkel"), QStringLiteral("Wald"));
        place.containsText = true;
        place.textContent = QStringLiteral("Schild");
        place.referenceImageFile = put(QStringLiteral("wald.jpg"), QByteArrayLiteral("wald-bytes"));
        repo.updateEntity(place);
        repo.insertEntity(id, EntityKind::element, QStringLiteral("rot"), QStringLiteral("Ball"));
        // The rows were written past the open provider, so the book is closed and opened again to
        // load them. Closing is awaited before the object is destroyed.
        await(book->dispose());
        book.reset();
        open(id);
    }

    // The image folder of the seeded book, set by seed() and empty before it.
    QString dir;
    // Stored file name to the bytes written under it, the reference for the image comparisons
    // after an import.
    QHash<QString, QByteArray> files;
};

TEST_F(BookArchiveRoundTrip, ImportGivesBackEveryCarriedValueAndImage)
{
    seed();
    const QByteArray zip = archiveBytes();

    bookarchive::ArchiveReader reader(zip);
    // The order counts: the book's own pictures, each scene's text followed by its picture, the
    // references, then book.json and buch.txt. Pages are numbered from 1 but references from 0. In
    // the names spaces become underscores and the accented é is dropped, an untitled scene keeps
    // only its number, and the padded Ende! becomes Ende.
    EXPECT_EQ(reader.names(),
              (QStringList{"00_cover.png", "99_rueckseite.jpg", "00_autorenfoto.webp", "szenen/seite_01_Der_Anfang.txt",
                           "szenen/seite_01_Der_Anfang.png", QString::fromUtf8("szenen/seite_02_Ärger_im_Caf.txt"),
                           QString::fromUtf8("szenen/seite_02_Ärger_im_Caf.png"), "szenen/seite_03.txt",
                           "szenen/seite_03.jpg", "szenen/seite_04_Vier.txt", QString::fromUtf8("szenen/seite_05_Fünf.txt"),
                           QString::fromUtf8("szenen/seite_05_Fünf.png"), "szenen/seite_06_Versteckt.txt",
                           "szenen/seite_06_Versteckt.png", "szenen/seite_07_Ende.txt", "szenen/seite_07_Ende.png",
                           "refs/char_1.png", "refs/place_0.jpg", "book.json", "buch.txt"}));
    // A scene without text still gets its text entry, with no bytes in it.
    EXPECT_EQ(reader.read("szenen/seite_04_Vier.txt"), QByteArray());
    // The scene's own file keeps the spaces around the text, while buch.txt below trims them.
    EXPECT_EQ(reader.read("szenen/seite_01_Der_Anfang.txt"), QByteArray("  Es war einmal.  "));

    // Raw book.json: key order, indent 2, integers without a fraction, reals as reals.
    const QByteArray raw = reader.read("book.json");
    EXPECT_TRUE(raw.startsWith("{\n  \"version\": 1,\n  \"project\": {\n    \"title\": \"Buch\","));
    EXPECT_TRUE(raw.contains("\"bookFormat\": 2,"));
    EXPECT_TRUE(raw.contains("\"generatedImageCount\": 12,"));
    EXPECT_TRUE(raw.contains("\"customWidthMm\": 210,"));
    EXPECT_TRUE(raw.contains("\"minWords\": null,"));
    EXPECT_TRUE(raw.contains("\"bleedMarginMm\": 3.0,"));
    EXPECT_TRUE(raw.contains("\"lineHeight\": 1.4,"));
    // Catches a whole number written as a real, such as 2.0 for the book format, in the listed
    // keys.
    EXPECT_FALSE(QRegularExpression(QStringLiteral("\"(bookFormat|textStatus|cover\\w*Cell|generated\\w*Count)\": \\d+\\.0"))
                     .match(QString::fromUtf8(raw))
                     .hasMatch());
    // The key lists below are compared in order, so the parser has to keep the order in which the
    // keys were written.
    const Json root = Json::parse(raw.toStdString());
    std::vector<std::string> top, keys, written;
    for (const auto& [k, v] : root.items())
        top.push_back(k);
    EXPECT_EQ(top, (std::vector<std::string>{"version", "project", "scenes", "characters", "places", "elements"}));
    for (const auto& [k, v] : root["project"].items())
        keys.push_back(k);
    // Only keys marked as written belong in the file; the others are left out of the expected
    // list.
    for (const auto& k : bookarchive::projectKeys())
        if (k.written)
            written.push_back(k.key);
    EXPECT_EQ(keys, written);
    // The comparison above follows the key table, so a key added there would pass it unnoticed.
    // The fixed number makes such a change show up.
    EXPECT_EQ(keys.size(), 98u);
    EXPECT_TRUE(root["project"]["plotStructure"].is_null());
    // Picture keys hold the name of the archive entry, not the name of the file in the book's
    // folder.
    EXPECT_EQ(root["project"]["authorPhoto"], "00_autorenfoto.webp");
    EXPECT_TRUE(root["scenes"][3]["image"].is_null());
    EXPECT_TRUE(root["characters"][0]["image"].is_null());
    EXPECT_TRUE(root["elements"][0]["image"].is_null());
    std::vector<std::string> sceneKeys;
    for (const auto& [k, v] : root["scenes"][0].items())
        sceneKeys.push_back(k);
    EXPECT_EQ(sceneKeys.front(), "title");
    EXPECT_EQ(sceneKeys.back(), "links");
    EXPECT_EQ(sceneKeys.size(), 29u);

    const QString text = QString::fromUtf8(reader.read("buch.txt"));
    // The count of 7 includes the hidden scene. A title follows the page number after a colon and
    // a space.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Buch\nvon Anna Autorin\n\nExportiert mit Fablora\nSzenen: 7\n")
                                + QString(40, QLatin1Char('=')) + QStringLiteral("\n\nSeite 01: Der Anfang\nEs war einmal.\n\n")));
    // Without a title the colon is left out as well.
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nSeite 03\nOhne Titel\n\n")));
    // The title keeps its spaces here: colon, one separating space and the two of the title make
    // three.
    EXPECT_TRUE(text.contains(QStringLiteral("Seite 07:   Ende! \nAus.")));

    // Import and compare.
    const Project original = book->project();
    // The import creates a second book in the same repository, so the original stays available for
    // the comparison.
    const Project imported = repo.importProjectArchive(zip);
    const ColumnMap a = toColumns(original, false);
    const ColumnMap b = toColumns(imported, false);
    // Archive keys are named like the fields of the project, while the column maps are read by SQL
    // name. This table leads from one to the other.
    QHash<QString, QString> columnOf;
    for (const ColumnDef& c : tableSchemaOf<Project>().columns)
        columnOf.insert(QString::fromLatin1(c.fieldName), QString::fromLatin1(c.sqlName));
    for (const auto& k : bookarchive::projectKeys()) {
        // Picture keys are skipped because they refer to files, and those are compared by their
        // bytes further down.
        if (!k.written || k.rule == bookarchive::KeyRule::ImageEntry)
            continue;
        const QString column = columnOf.value(QString::fromLatin1(k.key));
        // A key that matches no field gives an empty column name, is found in neither map and
        // stops the test with the key in the message.
        ASSERT_TRUE(a.find(column) && b.find(column)) << k.key;
        EXPECT_TRUE(*a.find(column) == *b.find(column))
            << k.key << ": " << sqlValueToString(*a.find(column)).toStdString() << " vs "
            << sqlValueToString(*b.find(column)).toStdString();
    }
    // Looks a file name up in the imported book's folder and reads it. The marker for a name
    // without a path keeps a missing picture apart from an empty file.
    const auto bytesOf = [&](const std::optional<QString>& name) {
        const auto path = repo.resolveImage(imported.id, name);
        return path ? archiveBytesOf(*path) : QByteArray("<none>");
    };
    EXPECT_EQ(bytesOf(imported.coverImageFile), files.value("cover__1.png"));
    EXPECT_EQ(bytesOf(imported.backCoverImageFile), files.value("back__2.jpg"));
    EXPECT_EQ(bytesOf(imported.authorPhotoFile), files.value("authorphoto.webp"));

    const auto scenesA = book->scenes();
    const auto scenesB = repo.loadScenes(imported.id);
    // Scenes are compared by position, so the loop may only run when both lists have the same
    // length.
    ASSERT_EQ(scenesB.size(), scenesA.size());
    for (size_t i = 0; i < scenesA.size(); ++i) {
        const Scene& x = scenesA[i];
        const Scene& y = scenesB[i];
        EXPECT_EQ(y.title, x.title);
        EXPECT_EQ(y.sceneText, x.sceneText);
        EXPECT_EQ(y.illustrationIdea, x.illustrationIdea);
        EXPECT_EQ(y.layout, x.layout);
        EXPECT_EQ(y.pageMode, x.pageMode);
        EXPECT_EQ(y.textAlign, x.textAlign);
        EXPECT_EQ(y.imageEffect, x.imageEffect);
        EXPECT_EQ(y.textEffect, x.textEffect);
        EXPECT_EQ(y.presenterNote, x.presenterNote);
        // The position is compared exactly: 0.25 has to come back from the JSON text as the same
        // number.
        EXPECT_EQ(y.findX, x.findX);
        EXPECT_EQ(y.findY, x.findY);
        EXPECT_EQ(y.findRadius, x.findRadius);
        EXPECT_EQ(y.reviewed, x.reviewed);
        EXPECT_EQ(y.blankBefore, x.blankBefore);
        EXPECT_EQ(y.blankAfter, x.blankAfter);
        EXPECT_EQ(y.containsText, x.containsText);
        EXPECT_EQ(y.textContent, x.textContent);
        EXPECT_EQ(y.soundEffect, x.soundEffect);
        EXPECT_EQ(y.particleEffect, x.particleEffect);
        EXPECT_EQ(y.findLabel, x.findLabel);
        if (x.imageFile)
            EXPECT_EQ(bytesOf(y.imageFile), files.value(*x.imageFile)) << i;
        else
            EXPECT_FALSE(y.imageFile) << i;
    }
    const auto chars = repo.loadCharacters(imported.id);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].name, "Anna");
    EXPECT_EQ(chars[0].aliases, "Anni");
    EXPECT_EQ(chars[0].category, "Held");
    EXPECT_FALSE(chars[0].referenceImageFile);
    // Compared with the open book rather than with the values given to seed(), so what counts is
    // what the repository stored.
    EXPECT_EQ(chars[0].isProtagonist, book->characters()[0].isProtagonist);
    EXPECT_EQ(chars[1].isProtagonist, book->characters()[1].isProtagonist);
    EXPECT_EQ(bytesOf(chars[1].referenceImageFile), files.value("bob.png"));
    const auto places = repo.loadEntities(imported.id, EntityKind::place);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].name, "Wald");
    EXPECT_EQ(places[0].description, "dunkel");
    EXPECT_TRUE(places[0].containsText);
    EXPECT_EQ(places[0].textContent, "Schild");
    EXPECT_EQ(bytesOf(places[0].referenceImageFile), files.value("wald.jpg"));
    const auto elements = repo.loadEntities(imported.id, EntityKind::element);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].name, "Ball");
    // A picture name that has no archive entry comes back unchanged.
    EXPECT_EQ(imported.publisherImageFile, "publisherpage.png");
    EXPECT_EQ(imported.authorStyleRefFile, "authorstylref.jpg");
}

namespace {

/// The book's rows of one table as sorted texts, each "column=value" joined,
/// without the columns in `skip`. Every id in `names` is replaced by its
/// stable name, so two books whose ids differ compare equal; an image file
/// name is replaced by the bytes of its file.
QStringList bookRows(SqliteConnection& c, const QString& table, const QString& bookColumn, const QString& bookId,
                     const QStringList& skip, const QStringList& fileColumns, const QString& folder,
                     const QList<std::pair<QString, QString>>& names)
{
    QStringList rows;
    // Table and column names cannot be bound as SQL parameters and are put into the text, while
    // the book id is bound.
    c.query(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, bookColumn), {bookId}, [&](const SqlRow& row) {
        QStringList cells;
        for (int i = 0; i < row.columnCount(); ++i) {
            const QString column = row.columnName(i);
            if (skip.contains(column))
                continue;
            // An empty column gets a marker, so that null and an empty text do not compare as
            // equal.
            QString value = row.isNull(i) ? QStringLiteral("<null>") : row.text(i);
            // The two books may name the same picture differently, so the content stands in for
            // the name. Hex keeps binary data out of the joined text.
            if (fileColumns.contains(column) && !row.isNull(i))
                value = QString::fromLatin1(archiveBytesOf(QDir(folder).filePath(value)).toHex());
            // Replaces ids anywhere in the value, so references inside a JSON text are covered
            // too. A cover reference to Bob reads character:<characters#1> in both books.
            for (const auto& [id, name] : names)
                value.replace(id, name);
            cells << column + QLatin1Char('=') + value;
        }
        rows << cells.join(QLatin1Char(';'));
    });
    // The query sets no order and the ids differ between the books, so sorting is what lets equal
    // rows meet.
    rows.sort();
    return rows;
}

/// Stable names for the ids of a book's scenes, characters and story entities, by their order.
QList<std::pair<QString, QString>> stableNames(SqliteConnection& c, const QString& bookId)
{
    QList<std::pair<QString, QString>> names;
    // Numbers follow the stored order, not the ids. The comparison therefore also fails when the
    // import changes the order of scenes or characters.
    for (const auto& [table, order] : {std::pair{"scenes", "sort_index"}, std::pair{"characters", "sort_index"},
                                       std::pair{"story_entities", "kind, sort_index"}}) {
        int n = 0;
        // The counter starts anew for each table, so the first scene is <scenes#0> and the first
        // character <characters#0>. The table name is captured by an explicit copy because a
        // structured binding cannot be captured implicitly before C++20.
        c.query(QStringLiteral("SELECT id FROM %1 WHERE project_id = ? ORDER BY %2")
                    .arg(QLatin1String(table), QLatin1String(order)),
                {bookId}, [&, table = table](const SqlRow& row) {
                    names << std::pair{row.text(0), QStringLiteral("<%1#%2>").arg(QLatin1String(table)).arg(n++)};
                });
    }
    names << std::pair{bookId, QStringLiteral("<book>")};
    return names;
}

} // namespace

// Written by the program and read back, the book keeps every row and link
// the archive carries: compared table by table, the ids the import renews
// left aside.
TEST_F(BookArchiveRoundTrip, ARoundTripKeepsEveryRowAndLinkTableByTable)
{
    // The seed has no links between scenes and references and leaves several scene columns alone.
    // The steps below fill these before the archive is written.
    seed();
    const QString id = book->project().id;
    const QString anna = book->characters()[0].id;
    const QString bob = book->characters()[1].id;
    const QString wald = repo.loadEntities(id, EntityKind::place)[0].id;
    const QString ball = repo.loadEntities(id, EntityKind::element)[0].id;
    Project p = repo.loadProject(id).value();
    // The references are a JSON list of kind and id in one text column. The import has to rewrite
    // the ids inside that text.
    p.coverRefs = QStringLiteral(R"(["character:%1","place:%2"])").arg(bob, wald);
    p.backRefs = QStringLiteral(R"(["element:%1"])").arg(ball);
    repo.updateProject(p);
    const auto scenes = repo.loadScenes(id);
    repo.addSceneRef(id, scenes[0].id, QStringLiteral("character"), anna);
    repo.addSceneRef(id, scenes[0].id, QStringLiteral("place"), wald);
    // This link belongs to the hidden scene, which the archive has to carry as well.
    repo.addSceneRef(id, scenes[5].id, QStringLiteral("element"), ball);
    // Sets columns that the field-by-field comparison of the other round trip does not look at,
    // among them two that hold JSON as text.
    Scene annotated = scenes[1];
    annotated.editorNotes = QStringLiteral(R"([{"note":"Komma fehlt","quote":"Zank","start":0}])");
    annotated.promptBlocks = QStringLiteral("{\"mood\":\"heiter\"}");
    annotated.imageAspect = QStringLiteral("landscape");
    annotated.altText = QStringLiteral("Zwei streiten im Café.");
    annotated.lastImagePrompt = QStringLiteral("Zwei Kinder im Café");
    annotated.pageType = QStringLiteral("spread");
    repo.updateScene(annotated);
    // The pictures of Bob and the forest are their primary references, as the program keeps them.
    db->run([&](SqliteConnection& c) {
        for (const auto& [owner, kind, file] : {std::tuple{bob, "character", "bob.png"}, std::tuple{wald, "place", "wald.jpg"}})
            c.execute(QStringLiteral("INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, "
                                     "is_primary, created_at) VALUES (?, ?, ?, ?, ?, 1, 1)"),
                      {owner + QStringLiteral("-ref"), id, QString::fromLatin1(kind), owner, QString::fromLatin1(file)});
    });
    // Reopened for the same reason as in seed(): the changes went past the provider that writes
    // the archive.
    await(book->dispose());
    book.reset();
    open(id);

    const QByteArray zip = archiveBytes();
    const Project imported = repo.importProjectArchive(zip);

    // Ids, times and what the import makes anew (the picture history starts
    // with the imported picture) are left aside.
    const QStringList always{"id", "project_id", "created_at", "updated_at"};
    // One table to compare: columns left out besides the common ones, and columns whose file is
    // compared by content instead of by name.
    struct Table {
        QString name;
        QStringList skip;
        QStringList files;
    };
    // The file name of a reference image is skipped. Its bytes are still checked through the
    // owner's row in characters or story_entities.
    const std::vector<Table> tables{
        // The archive does not carry the "text in image" flags; the import turns them off.
        {"projects",
         {"cover_image_file", "back_cover_image_file", "author_photo_file", "cover_text_in_image",
          "back_cover_text_in_image"},
         {}},
        {"scenes", {"active_image_version_id", "original_image_version_id"}, {"image_file"}},
        {"characters", {}, {"reference_image_file"}},
        {"story_entities", {}, {"reference_image_file"}},
        {"reference_images", {"file_name"}, {}},
        {"scene_refs", {}, {}},
    };
    db->run([&](SqliteConnection& c) {
        // Each book gets its own list of names. A link in the copy that still held an id of the
        // original would stay unreplaced and make the rows differ.
        const auto namesA = stableNames(c, id);
        const auto namesB = stableNames(c, imported.id);
        const QString folderA = repo.imagesDir(id);
        const QString folderB = repo.imagesDir(imported.id);
        for (const Table& t : tables) {
            SCOPED_TRACE(t.name.toStdString());
            // A row in projects is the book itself and is found by its own id; the other tables
            // point to the book.
            const QString bookColumn = t.name == "projects" ? QStringLiteral("id") : QStringLiteral("project_id");
            QStringList skip = always + t.skip;
            if (t.name == "projects")
                skip.removeAll(QStringLiteral("project_id"));
            const QStringList a = bookRows(c, t.name, bookColumn, id, skip, t.files, folderA, namesA);
            const QStringList b = bookRows(c, t.name, bookColumn, imported.id, skip, t.files, folderB, namesB);
            EXPECT_EQ(a, b);
        }
        // The links point into the copy, not back at the original.
        EXPECT_EQ(std::get<qint64>(c.scalar("SELECT COUNT(*) FROM scene_refs WHERE project_id = ?", {imported.id})), 3);
        EXPECT_FALSE(std::get<QString>(c.scalar("SELECT cover_refs FROM projects WHERE id = ?", {imported.id}))
                         .contains(bob));
    });
}

TEST_F(BookArchiveRoundTrip, MissingFilesGiveNullKeys)
{
    seed();
    // The rows still name both files. The archive must leave out the entries and write null, not
    // fail or name an entry that does not exist.
    QFile::remove(QDir(dir).filePath("cover__1.png"));
    QFile::remove(QDir(dir).filePath("bob.png"));
    const QByteArray zip = archiveBytes();
    bookarchive::ArchiveReader reader(zip);
    EXPECT_FALSE(reader.contains("00_cover.png"));
    EXPECT_FALSE(reader.contains("refs/char_1.png"));
    const Json root = Json::parse(reader.read("book.json").toStdString());
    EXPECT_TRUE(root["project"]["cover"].is_null());
    EXPECT_TRUE(root["characters"][1]["image"].is_null());
    // A picture whose file is present is not affected by the missing ones.
    EXPECT_EQ(root["project"]["backCover"], "99_rueckseite.jpg");
}

TEST_F(BookArchiveRoundTrip, TheArchiveFileStoresPicturesAndImportsFromTheFile)
{
    seed();
    const QByteArray inMemory = archiveBytes();
    const QString path = temp.filePath(QStringLiteral("buch.zip"));
    // Shared, because the write runs in the background and uses the counters while the test holds
    // them too.
    auto progress = std::make_shared<ArchiveProgress>();
    await(book->versions().writeBookArchiveFile(path, progress)).waitForFinished();
    EXPECT_GT(progress->total.load(), 0);
    EXPECT_GE(progress->done.load(), progress->total.load());
    // The share is counted in thousandths, so 1000 means finished.
    EXPECT_EQ(progress->permille(), 1000);

    // The same entries as the archive in memory; pictures stored as they are,
    // the texts deflated, every entry readable by a plain ZIP reader.
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    QStringList names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        ASSERT_TRUE(zip.getCurrentFileInfo(&info));
        names << info.name;
        // The pictures are recognised by the suffix of the entry, which covers the three formats
        // used in seed().
        const bool picture = QRegularExpression(QStringLiteral("\\.(png|jpg|webp)$")).match(info.name).hasMatch();
        // Method 0 means stored without compression, and zlib's constant stands for deflate.
        EXPECT_EQ(info.method, picture ? 0 : Z_DEFLATED) << info.name.toStdString();
    }
    zip.close();
    // Compares the order of the entries too, not just which ones there are.
    EXPECT_EQ(names, bookarchive::ArchiveReader(inMemory).names());

    // The import runs in the calling thread and takes a plain pointer, so a local object is enough
    // here.
    ArchiveProgress reading;
    const Project imported = repo.importProjectArchiveFile(path, &reading);
    EXPECT_EQ(imported.title, book->project().title);
    const auto scenes = repo.loadScenes(imported.id);
    ASSERT_EQ(scenes.size(), book->scenes().size());
    EXPECT_EQ(archiveBytesOf(*repo.resolveImage(imported.id, scenes[0].imageFile)),
              files.value(*book->scenes()[0].imageFile));
    EXPECT_GT(reading.total.load(), 0);
    EXPECT_EQ(reading.done.load(), reading.total.load());
}

TEST_F(BookArchiveRoundTrip, ACancelLeavesNeitherAHalfArchiveNorAHalfBook)
{
    seed();
    const QString path = temp.filePath(QStringLiteral("buch.zip"));
    {
        // An older backup stands at the target path. The block closes it before the next write
        // begins.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("die alte Sicherung");
    }
    auto cancelled = std::make_shared<ArchiveProgress>();
    // Set before the start, so the cancel does not depend on how fast the write runs.
    cancelled->cancelRequested = true;
    EXPECT_THROW(await(book->versions().writeBookArchiveFile(path, cancelled)).waitForFinished(), Cancelled);
    // The older backup keeps its content, so a cancelled write never replaced or emptied it.
    EXPECT_EQ(archiveBytesOf(path), QByteArray("die alte Sicherung"));
    // The pattern and the hidden flag also find a temporary file beside the target; only the
    // archive itself may be there.
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("buch.zip*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("buch.zip")});

    // The import half needs a complete archive, so the write is repeated without a cancel and
    // replaces the old content.
    await(book->versions().writeBookArchiveFile(path)).waitForFinished();
    // Lists hidden folders too, so that a staging folder left beside the books' folders would be
    // noticed.
    const auto folders = [&] {
        return QDir(repo.currentImagesRootPath()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList foldersBefore = folders();
    const auto booksBefore = repo.loadProjectSummaries().size();
    EXPECT_THROW(repo.importProjectArchiveFile(path, cancelled.get()), Cancelled);
    EXPECT_EQ(repo.loadProjectSummaries().size(), booksBefore);
    EXPECT_EQ(folders(), foldersBefore);

    // The last picture fails its checksum after the others were unpacked:
    // they go again with their staging folder, and no book appears.
    QByteArray damaged = archiveBytesOf(path);
    // The text can be found in the file because pictures are stored uncompressed.
    const qsizetype at = damaged.indexOf("wald-bytes");
    ASSERT_GT(at, 0);
    // One byte changes and the length stays, so the archive still opens and the entry only fails
    // its checksum.
    damaged[at] = 'W';
    QFile broken(temp.filePath(QStringLiteral("beschaedigt.zip")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(damaged);
    broken.close();
    EXPECT_THROW(repo.importProjectArchiveFile(broken.fileName()), RepositoryException);
    EXPECT_EQ(repo.loadProjectSummaries().size(), booksBefore);
    EXPECT_EQ(folders(), foldersBefore);

    // A file that is no archive, or none at all, fails with a German reason.
    EXPECT_THROW(repo.importProjectArchiveFile(temp.filePath(QStringLiteral("fehlt.zip"))), RepositoryException);
    // This file exists but is no ZIP. It has to end in the same exception type as the missing one.
    QFile junk(temp.filePath(QStringLiteral("kaputt.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("kein ZIP");
    junk.close();
    EXPECT_THROW(repo.importProjectArchiveFile(junk.fileName()), RepositoryException);
    EXPECT_EQ(repo.loadProjectSummaries().size(), booksBefore);
}

TEST_F(BookArchiveRoundTrip, FileNamesUseTheSlug)
{
    openBook();
    EXPECT_EQ(book->versions().archiveFileName(), "Buch.zip");
    EXPECT_EQ(book->versions().epubFileName(), "Buch.epub");
    // The dot belongs to the folder a.b and not to the file, so no suffix is added to the entry
    // name.
    EXPECT_EQ(bookarchive::imageEntryName("00_cover", "/x/a.b/cover"), "00_cover");
}

TEST_F(BookArchiveRoundTrip, SavedVersionsStoreListReadAndDelete)
{
    seed();
    // The label is stored trimmed.
    const BookVersion first = await(book->versions().saveCurrentVersion(QStringLiteral("  Vor der Überarbeitung  "))).result();
    EXPECT_EQ(first.label, QString::fromUtf8("Vor der Überarbeitung"));
    EXPECT_EQ(first.sceneCount, 7); // the hidden scene counts
    // A version needs no label; a null string gives an empty one.
    const BookVersion second = await(book->versions().saveCurrentVersion(QString())).result();
    EXPECT_EQ(second.label, "");
    const auto list = await(book->versions().loadVersions()).result();
    ASSERT_EQ(list.size(), 2u);
    // The newest version comes first. Equal times are allowed, since two saves may follow each
    // other very quickly.
    EXPECT_GE(list[0].createdAt.microsecondsSinceEpoch(), list[1].createdAt.microsecondsSinceEpoch());
    // Restored from the version's file entry by entry.
    const QString file = await(book->versions().versionArchiveFile(first.id)).result();
    ArchiveProgress reading;
    // Restoring imports the version as a further book and leaves the open one alone.
    EXPECT_EQ(repo.importProjectArchiveFile(file, &reading).title, "Buch");
    EXPECT_GT(reading.total.load(), 0);
    EXPECT_EQ(reading.done.load(), reading.total.load());
    await(book->versions().deleteVersion(first.id));
    const auto left = await(book->versions().loadVersions()).result();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, second.id);
    // The deleted version can no longer be looked up, while the other one stays in the list.
    EXPECT_ANY_THROW(await(book->versions().versionArchiveFile(first.id)).result());
}

// A save cancelled while its pictures are packed lists nothing and leaves no
// file behind; the next save works as before.
TEST_F(BookArchiveRoundTrip, ACancelledVersionSaveAddsNothing)
{
    seed();
    auto progress = std::make_shared<ArchiveProgress>();
    // Set before the save begins, so it is cancelled in every run.
    progress->cancelRequested = true;
    EXPECT_THROW(await(book->versions().saveCurrentVersion(QStringLiteral("Abgebrochen"), progress)).waitForFinished(),
                 Cancelled);
    EXPECT_TRUE(await(book->versions().loadVersions()).result().empty());
    // Versions lie in a folder of their own below the book's image folder. A leftover archive
    // would show there even if no version were listed.
    const QString folder = dir + QStringLiteral("/versions");
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden).isEmpty());
    const BookVersion kept = await(book->versions().saveCurrentVersion(QStringLiteral("Danach"))).result();
    // The list holds exactly the version saved afterwards, so the cancelled one left no row.
    EXPECT_EQ(await(book->versions().loadVersions()).result(), std::vector<BookVersion>{kept});
}

TEST_F(BookArchiveRoundTrip, SavingAVersionFlushesPendingTextEdits)
{
    openBook();
    // The edit may still be waiting to be written when the save begins. The save has to store it
    // first, or the archive would hold the old text.
    book->texts().updateSceneText(sceneId(0), QStringLiteral("Neu"));
    const BookVersion v = await(book->versions().saveCurrentVersion(QStringLiteral("x"))).result();
    // Opens the version's file by its path, with the default limits.
    bookarchive::ArchiveReader reader(await(book->versions().versionArchiveFile(v.id)).result(), bookarchive::ArchiveLimits{});
    EXPECT_EQ(reader.read("szenen/seite_01_A.txt"), QByteArray("Neu"));
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Neu"); // written before the archive was built
}

TEST_F(BookArchiveRoundTrip, EpubGathersVisibleScenesFontsAndProgramme)
{
    seed();
    const QString bookId = book->project().id;
    // Closed before its row is changed, so that the biography is read when the book is opened
    // again.
    await(book->dispose());
    Project row = *repo.loadProject(bookId);
    row.authorBio = QStringLiteral("  Schreibt am liebsten nachts.  ");
    repo.updateProject(row);
    open(bookId);
    RecordingEpubService service;
    ImprintInfo imprint;
    // Asks for covers on the publisher page. The expectation at the end shows that this alone does
    // not produce a programme.
    imprint.publisherShowCovers = true;
    imprint.publisherHeading = QStringLiteral("Unser Programm");
    const QByteArray out = await(book->versions().buildEpub(service, imprint, EpubLayout::fixed)).result();
    EXPECT_EQ(out, "EPUB");
    ASSERT_TRUE(service.last);
    // Refers to the record inside the service and is no copy. After the second build below it
    // shows the input of that build.
    const EpubBuildInput& in = *service.last;
    EXPECT_EQ(in.layout, EpubLayout::fixed);
    EXPECT_EQ(in.publisherHeading, "Unser Programm");
    EXPECT_EQ(in.scenes.size(), 6u); // the hidden scene is left out
    // The picture of a scene is fetched by a call for each scene, not held in the scene list.
    EXPECT_TRUE(in.sceneImage(in.scenes[0]).has_value());
    EXPECT_TRUE(in.coverImage && in.backCoverImage && in.authorPhoto);
    // The book's own biography goes to the author page; no record is linked, so no detail lines.
    EXPECT_EQ(in.authorBio, "Schreibt am liebsten nachts.");
    EXPECT_TRUE(in.authorDetailLines.isEmpty());
    // A special page font of its own is passed with its family name.
    EXPECT_EQ(in.specialFontFamily, family(book->covers().specialPageFont()));
    // Whether the font can be loaded depends on the machine, so the expected result is asked from
    // the same loader.
    EXPECT_EQ(in.specialFont.has_value(), epubfonts::load(book->covers().specialPageFont()).has_value());

    // The special pages use the body font: no special font, no family name.
    BookDetailsUpdate same;
    // Sets the special font to the body font, so a second one would carry the same cut twice.
    same.specialFont = enumFromName<BookFont>(book->project().fontFamily);
    await(book->details().updateBookDetails(same));
    await(book->versions().buildEpub(service, imprint, EpubLayout::reflowable));
    EXPECT_FALSE(service.last->specialFont);
    EXPECT_EQ(service.last->specialFontFamily, "");
    // The reference now shows the second build, so the body font and the two checks after it apply
    // to the reflowable book.
    EXPECT_EQ(in.bodyFontFamily, family(enumFromName<BookFont>(book->project().fontFamily)));
    // The publisher page is off: no programme even though covers are asked for.
    EXPECT_TRUE(in.publisherEntries.isEmpty());
    EXPECT_FALSE(in.blackAndWhite);
}

TEST(EpubFonts, DebianPackagesProvideTheBundledCutsAndMissingFontsLoadNothing)
{
    // Reads the fonts installed on the machine: the four loaded here have to be present.
    const auto andika = epubfonts::load(BookFont::andika);
    ASSERT_TRUE(andika);
    EXPECT_FALSE(andika->bold); // one cut only
    const auto serif = epubfonts::load(BookFont::ptSerif);
    ASSERT_TRUE(serif);
    // Bold has to be a cut of its own, not the regular one handed out twice.
    EXPECT_TRUE(serif->bold && *serif->bold != serif->regular);
    EXPECT_TRUE(epubfonts::load(BookFont::comicNeue));
    EXPECT_TRUE(epubfonts::load(BookFont::courierPrime));
    // A font that is not installed gives an empty result and no error.
    EXPECT_FALSE(epubfonts::load(BookFont::cutiveMono)); // not on this machine
}
