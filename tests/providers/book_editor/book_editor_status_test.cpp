/*
 * Covers the details of a book: its status and text stage, cinema settings, blurb, linked author
 * and publisher catalogue. Two tests are tables whose rows each run on a fresh book, and the
 * others follow one book through a few changes. Results are read from the stored row and often
 * from the editor too, as both have to agree after a save. The counters for project writes and
 * notifications show that refused or unchanged values cause neither.
 */
#include "book_editor_asset_fixture.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"

#include "models/enum_names.h"
#include "services/settings/layout_prefs.h"
#include "models/author_summary.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>
#include <vector>

using BookEditorStatusTest = BookEditorAssetFixture;

namespace {

// One row of the table: the stored state of a book and the status the editor should offer for it.
// The name only appears in the failure message.
struct StatusSuggestionCase {
    const char* name;
    bool published;
    QString status;
    /// Scenes with a picture ("x") or without ("-").
    QString scenes;
    // nullopt means that nothing is offered.
    std::optional<BookStatus> expected;
};

} // namespace

TEST_F(BookEditorStatusTest, SuggestedStatusFollowsDateAndPictures)
{
    // The publish date is enough by itself: the first row has two scenes without a picture and is
    // still offered published. Without a date a draft or a book in progress is offered done, but
    // only if it has scenes and none lacks a picture.
    const std::vector<StatusSuggestionCase> cases = {
        {"publish date offers published", true, QStringLiteral("done"), QStringLiteral("--"), BookStatus::published},
        {"published book offered nothing", true, QStringLiteral("published"), QStringLiteral("xx"), std::nullopt},
        {"illustrated draft offered done", false, QStringLiteral("draft"), QStringLiteral("xx"), BookStatus::done},
        {"illustrated book in progress", false, QStringLiteral("inProgress"), QStringLiteral("x"), BookStatus::done},
        {"unknown name reads as draft", false, QStringLiteral("irgendwas"), QStringLiteral("x"), BookStatus::done},
        {"in editing offered nothing", false, QStringLiteral("editing"), QStringLiteral("xx"), std::nullopt},
        {"one scene without picture", false, QStringLiteral("draft"), QStringLiteral("x-"), std::nullopt},
        {"no scenes never done", false, QStringLiteral("draft"), QString(), std::nullopt},
    };
    for (const StatusSuggestionCase& c : cases) {
        // One scene per character of the pattern: "x-" gives two scenes with a picture on the
        // first only, and an empty pattern gives a book without scenes.
        std::vector<SceneDraft> drafts;
        for (int i = 0; i < c.scenes.size(); ++i)
            drafts.push_back({QString::number(i), QStringLiteral("Text"), {}});
        const QString bookId = createBook(drafts);
        changeBook(bookId, [&](Project& p) {
            p.status = c.status;
            if (c.published)
                p.publishedAt = DateTime::local(2025, 3, 1, 0, 0, 0);
        });
        std::vector<Scene> scenes = repo.loadScenes(bookId);
        for (size_t i = 0; i < scenes.size(); ++i)
            if (c.scenes[static_cast<int>(i)] == QLatin1Char('x')) {
                // Only the name is set and no file is written, so the suggestion has to go by the
                // name.
                scenes[i].imageFile = QStringLiteral("bild%1.png").arg(i);
                repo.updateScene(scenes[i]);
            }
        // There is no editor in the first round; from the second on the previous one is closed
        // before the next book opens.
        if (book)
            await(book->dispose());
        open(bookId);
        EXPECT_EQ(book->details().suggestedStatus(), c.expected) << c.name;
    }
}

// Bad values in a row must not stop a book from opening. Numbers outside the enums and an unknown
// status name fall back to a default, while broken JSON reads as not set.
TEST_F(BookEditorStatusTest, StoredValuesOutOfRangeReadAsDefaults)
{
    const QString bookId = createBook();
    changeBook(bookId, [](Project& p) {
        p.textStatus = 9;
        p.bookFormat = 7;
        p.status = QStringLiteral("verloren");
        p.plotStructure = QStringLiteral("{kaputt");
        p.cinemaSettings = QStringLiteral("[1,2");
    });
    open(bookId);
    EXPECT_EQ(book->details().textStatus(), TextStatus::idee);
    EXPECT_EQ(book->details().bookFormat(), BookFormat::frei);
    EXPECT_EQ(book->details().bookStatus(), BookStatus::draft);
    EXPECT_FALSE(book->details().plotStructure());
    EXPECT_FALSE(book->details().bookCinemaSettings());
}

namespace {

// One operation together with the test that tells whether its value has arrived. The same test is
// applied to the stored row and to the project in memory.
struct StatusLockCase {
    const char* name;
    std::function<QFuture<void>(BookEditorProvider&, const Author&)> run;
    std::function<bool(const Project&)> applied;
    bool worksWhenLocked;
};

} // namespace

// Which operations save on a locked book: status, plot, marketing kit, blurb,
// cinema settings and the story bible do; text stage, voice and author link do not.
TEST_F(BookEditorStatusTest, LockDecidesPerOperation)
{
    // These values are captured by reference in the table below, so they are declared before it
    // and live as long as it does.
    AuthorFields fields;
    fields.firstName = QStringLiteral("Anna");
    fields.name = QStringLiteral("Berg");
    const Author author = repo.createAuthor(fields);
    CinemaSettings cinema;
    cinema.textMargin = 40;
    PlotStructure plot;
    plot.name = QStringLiteral("Heldenreise");

    const std::vector<StatusLockCase> cases = {
        {"status", [](auto& b, auto&) { return b.details().setBookStatus(BookStatus::editing); },
         [](const Project& p) { return p.status == QLatin1String("editing"); }, true},
        {"plot", [&](auto& b, auto&) { return b.details().setPlotStructure(plot); },
         [](const Project& p) { return p.plotStructure.has_value(); }, true},
        {"marketing kit", [](auto& b, auto&) { return b.details().saveMarketingKit(QStringLiteral("{\"a\":1}")); },
         [](const Project& p) { return p.marketingKit == QStringLiteral("{\"a\":1}"); }, true},
        {"blurb", [](auto& b, auto&) { return b.details().applyBlurb(QStringLiteral("Klappentext")); },
         [](const Project& p) { return p.summary == QLatin1String("Klappentext"); }, true},
        {"cinema", [&](auto& b, auto&) { return b.details().setBookCinemaSettings(cinema); },
         [](const Project& p) { return p.cinemaSettings.has_value(); }, true},
        {"story bible", [](auto& b, auto&) { return b.details().saveStoryBible(QStringLiteral("{\"tone\":\"heiter\"}")); },
         [](const Project& p) { return p.storyBible.has_value(); }, true},
        {"text stage", [](auto& b, auto&) { return b.details().setTextStatus(TextStatus::rohfassung); },
         [](const Project& p) { return p.textStatus == enumIndex(TextStatus::rohfassung); }, false},
        {"voice", [](auto& b, auto&) { return b.details().setTtsVoice(QStringLiteral("nova")); },
         [](const Project& p) { return p.ttsVoice == QStringLiteral("nova"); }, false},
        {"author link", [](auto& b, const Author& a) { return b.details().assignManagedAuthor(a); },
         [&](const Project& p) { return p.authorId == author.id; }, false},
    };
    // Nine operations, unlocked and locked, make 18 runs.
    for (bool locked : {false, true}) {
        for (const StatusLockCase& c : cases) {
            if (book)
                await(book->dispose());
            // A new book for every run, so a value saved by an earlier one cannot make the check
            // succeed.
            open(createBook());
            if (locked)
                lock();
            // Read after opening and locking, so the difference counts only the writes of the
            // operation itself.
            const int writesBefore = repo.projectWrites;
            await(c.run(*book, author)).waitForFinished();
            const bool expectSaved = !locked || c.worksWhenLocked;
            EXPECT_EQ(c.applied(storedBook()), expectSaved) << c.name << " locked=" << locked;
            EXPECT_EQ(c.applied(book->project()), expectSaved) << c.name << " locked=" << locked;
            // Exactly one write when the operation is allowed and none when it is refused. For the
            // voice that means 1 on an open book and 0 on a locked one.
            EXPECT_EQ(repo.projectWrites - writesBefore, expectSaved ? 1 : 0) << c.name << " locked=" << locked;
        }
    }
}

TEST_F(BookEditorStatusTest, UnchangedValuesSaveNothingAndStayQuiet)
{
    const QString bookId = createBook();
    changeBook(bookId, [](Project& p) {
        p.status = QStringLiteral("editing");
        // Stage 3 is TextStatus::plot, the value set again below, so that call changes nothing.
        p.textStatus = 3;
        p.ttsVoice = QStringLiteral("fable");
    });
    open(bookId);
    const int writesBefore = repo.projectWrites;
    await(book->details().setBookStatus(BookStatus::editing)).waitForFinished();
    await(book->details().setTextStatus(TextStatus::plot)).waitForFinished();
    await(book->details().setTtsVoice(QStringLiteral("fable"))).waitForFinished();
    // Three setters have run with the values already stored, and neither the write count nor the
    // notification count has moved.
    EXPECT_EQ(repo.projectWrites, writesBefore);
    EXPECT_EQ(notifications, 0);

    // nullopt removes the voice. That is a real change, so it is saved and gives the first
    // notification of this test.
    await(book->details().setTtsVoice(std::nullopt)).waitForFinished();
    EXPECT_FALSE(storedBook().ttsVoice);
    EXPECT_EQ(notifications, 1);
}

TEST_F(BookEditorStatusTest, BlurbReplacesSummaryAndBackCoverText)
{
    const QString bookId = createBook();
    changeBook(bookId, [](Project& p) {
        p.summary = QStringLiteral("alt");
        p.backCoverText = QStringLiteral("auch alt");
    });
    open(bookId);
    // One call fills both fields and overwrites whatever was there, even if the two texts differed
    // before.
    await(book->details().applyBlurb(QStringLiteral("Neu und spannend"))).waitForFinished();
    EXPECT_EQ(storedBook().summary, QStringLiteral("Neu und spannend"));
    EXPECT_EQ(storedBook().backCoverText, QStringLiteral("Neu und spannend"));
}

TEST_F(BookEditorStatusTest, CinemaSettingsOfTheBookElseTheAppDefaults)
{
    LayoutPrefs prefs(timers);
    // This is the app-wide default. It differs from the 30 used for the book, so the result tells
    // which source was taken.
    prefs.setFraction(QStringLiteral("cinema.textMargin"), 90);
    openBook();
    EXPECT_EQ(book->details().effectiveCinemaSettings(prefs).textMargin, 90);

    CinemaSettings own;
    own.textMargin = 30;
    await(book->details().setBookCinemaSettings(own)).waitForFinished();
    EXPECT_EQ(book->details().bookCinemaSettings(), own);
    // The whole object is compared: with settings of its own the book is not mixed with the app
    // defaults.
    EXPECT_EQ(book->details().effectiveCinemaSettings(prefs), own);

    // Removing the book's settings brings the default of 90 back instead of keeping the last 30.
    await(book->details().setBookCinemaSettings(std::nullopt)).waitForFinished();
    EXPECT_FALSE(storedBook().cinemaSettings);
    EXPECT_EQ(book->details().effectiveCinemaSettings(prefs).textMargin, 90);
}

TEST_F(BookEditorStatusTest, LinkingAnAuthorBringsNamePhotoBiographyAndGender)
{
    openBook();
    await(book->covers().setAuthorPhotoFromFile(writeFile(QStringLiteral("alt.png"), FakeImageGenerator::png())))
        .waitForFinished();
    // The path of the old PNG is kept now, because the row will name a JPEG after the link.
    const QString oldPhoto = book->fileForName(QStringLiteral("authorphoto.png")).value();
    ASSERT_TRUE(QFileInfo::exists(oldPhoto));

    AuthorFields fields;
    // The blanks around the names are there to be trimmed: "  Anna " and " Berg" have to join to
    // "Anna Berg" with a single space.
    fields.firstName = QStringLiteral("  Anna ");
    fields.name = QStringLiteral(" Berg");
    fields.bio = QStringLiteral("  schreibt gern  ");
    fields.gender = QStringLiteral("f");
    // The photo is first imported for the author record; linking then has to copy it into the book
    // under the book's own name for it.
    fields.photoFile = repo.importAuthorPhoto(writeFile(QStringLiteral("anna.jpg"), FakeImageGenerator::jpeg()));
    const Author anna = repo.createAuthor(fields);
    // Taken just before linking, since setting the first photo may have moved the epoch already.
    const int epochBefore = book->imageEpoch();

    await(book->details().assignManagedAuthor(anna)).waitForFinished();
    const Project row = storedBook();
    EXPECT_EQ(row.author, QStringLiteral("Anna Berg"));
    EXPECT_EQ(row.authorId, anna.id);
    EXPECT_EQ(row.authorBio, QStringLiteral("schreibt gern"));
    EXPECT_EQ(row.authorGender, QStringLiteral("f"));
    // The photo of another extension replaces the old one, which disappears.
    EXPECT_EQ(row.authorPhotoFile, QStringLiteral("authorphoto.jpg"));
    EXPECT_FALSE(QFileInfo::exists(oldPhoto));
    QFile copied(book->fileForName(row.authorPhotoFile).value());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    // The bytes are compared too, so the photo has to be copied as it is and not encoded again.
    EXPECT_EQ(copied.readAll(), FakeImageGenerator::jpeg());
    EXPECT_GT(book->imageEpoch(), epochBefore);
    // The project in memory has to equal the stored row in full, not just in the fields checked
    // above.
    EXPECT_EQ(book->project(), row);
}

TEST_F(BookEditorStatusTest, AnAuthorWithoutPhotoOrBiographyKeepsTheBooksAndClearingKeepsAll)
{
    openBook();
    await(book->covers().setAuthorPhotoFromFile(writeFile(QStringLiteral("eigen.png"), FakeImageGenerator::png())))
        .waitForFinished();
    // Written past the open editor, which is therefore closed and opened again before the author
    // is linked.
    changeBook(book->project().id, [](Project& p) { p.authorBio = QStringLiteral("Eigene Zeilen"); });
    await(book->dispose());
    open(book->project().id);

    AuthorFields fields;
    fields.name = QStringLiteral("Ohnefoto");
    fields.photoFile = QStringLiteral("author__fehlt.png"); // named, but not on disk
    const Author plain = repo.createAuthor(fields);
    await(book->details().assignManagedAuthor(plain)).waitForFinished();
    EXPECT_EQ(storedBook().author, QStringLiteral("Ohnefoto"));
    // The record names a photo that cannot be read and has no biography. Neither may wipe what the
    // book has, so only the name and the id change.
    EXPECT_EQ(storedBook().authorPhotoFile, QStringLiteral("authorphoto.png"));
    EXPECT_EQ(storedBook().authorBio, QStringLiteral("Eigene Zeilen"));
    EXPECT_EQ(storedBook().authorId, plain.id);

    // Clearing takes away only the id. The name, photo and biography stay as the book's own data.
    await(book->details().clearAuthorLink()).waitForFinished();
    const Project row = storedBook();
    EXPECT_FALSE(row.authorId);
    EXPECT_EQ(row.author, QStringLiteral("Ohnefoto"));
    EXPECT_EQ(row.authorPhotoFile, QStringLiteral("authorphoto.png"));
    EXPECT_EQ(row.authorBio, QStringLiteral("Eigene Zeilen"));
}

TEST_F(BookEditorStatusTest, AuthorTextsForExportsComeFromTheBookElseTheRecord)
{
    AuthorFields fields;
    fields.name = QStringLiteral("Berg");
    fields.bio = QStringLiteral(" Aus dem Verzeichnis ");
    fields.birthYear = 1980;
    fields.birthPlace = QStringLiteral("Kiel");
    fields.residence = QStringLiteral("Bonn");
    const Author berg = repo.createAuthor(fields);
    const QString bookId = createBook();
    changeBook(bookId, [&](Project& p) {
        p.authorId = berg.id;
        // The language of the book decides the wording of the summary, hence the English sentences
        // expected below.
        p.language = QStringLiteral("en");
    });
    open(bookId);

    // The book has no biography of its own yet, so the record's is used, trimmed.
    EXPECT_EQ(await(book->details().authorBioForExport()).result(), QStringLiteral("Aus dem Verzeichnis"));
    EXPECT_EQ(await(book->details().authorDetailSummary()).result(),
              (QStringList{QStringLiteral("Born 1980 in Kiel"), QStringLiteral("Lives in Bonn")}));

    // Once the book has its own text it wins over the record, and it is trimmed in the same way.
    changeBook(bookId, [](Project& p) { p.authorBio = QStringLiteral("  Eigene  "); });
    await(book->dispose());
    open(bookId);
    EXPECT_EQ(await(book->details().authorBioForExport()).result(), QStringLiteral("Eigene"));

    // A record that no longer exists gives empty texts, never an error.
    changeBook(bookId, [](Project& p) {
        // The own biography has to go as well, otherwise it would be returned and the lost record
        // would never be asked for.
        p.authorBio.clear();
        p.authorId = QStringLiteral("weg");
    });
    await(book->dispose());
    open(bookId);
    EXPECT_EQ(await(book->details().authorBioForExport()).result(), QString());
    EXPECT_TRUE(await(book->details().authorDetailSummary()).result().isEmpty());
}

// Three books: this one is listed but left out of its own catalogue, one is not listed at all, and
// only the other listed one remains.
TEST_F(BookEditorStatusTest, PublisherCatalogueLeavesThisBookOut)
{
    const QString thisBook = createBook();
    const QString other = createBook();
    const QString unlisted = createBook();
    changeBook(thisBook, [](Project& p) { p.listedInPublisher = true; });
    changeBook(other, [](Project& p) {
        p.listedInPublisher = true;
        p.title = QStringLiteral("  Anderes Buch ");
        p.publisherYear = QStringLiteral("2024");
    });
    changeBook(unlisted, [](Project& p) { p.title = QStringLiteral("Nicht im Programm"); });
    open(thisBook);

    const QList<PublisherEntry> entries = await(book->details().publisherCatalogue()).result();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].projectId, other);
    // The title was stored with blanks around it and comes out trimmed.
    EXPECT_EQ(entries[0].title, QStringLiteral("Anderes Buch"));
    EXPECT_EQ(entries[0].year, QStringLiteral("2024"));
}
