/*
 * Checks the extra pages of a picture book, from their count and menu entries through the computed
 * texts, alignments and geometry to the dialogs that edit them. The first tests pass plain values
 * to free functions and need no stored book. The later ones open a stored book, work a dialog or
 * page through its fields and buttons, and compare the result with storedBook(). Saving runs
 * asynchronously, so pending work must be drained before the stored book is read.
 */
#include "screens/storybook_designer/publisher_page.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"
#include "screens/storybook_designer/extra_page_dialogs.h"
#include "screens/storybook_designer/extra_pages_menu.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "records/tables.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "models/dedication.h"
#include "widgets/screen_hooks.h"
#include "widgets/extra_page_image_controls.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

Project specialBook()
{
    // Braces set the fields to their defaults first, so a test sees only the values it sets
    // itself.
    Project p{};
    p.title = QStringLiteral("Der kleine Drache");
    p.language = QStringLiteral("de");
    // The dedication is switched on but has neither text nor symbol. Whether it counts as a page
    // then depends only on what a test adds.
    p.showDedication = true;
    return p;
}

Scene blankScene(bool before, bool after)
{
    Scene s{};
    s.blankBefore = before;
    s.blankAfter = after;
    return s;
}

TEST(SpecialPagesMenuTest, BadgeCountsBlanksAndShownSpecialPages)
{
    struct Case {
        const char* name;
        // Changes a fresh book for its own case, so no case sees the settings of another.
        std::function<void(Project&)> setUp;
        std::vector<Scene> scenes;
        int count;
    };
    const std::vector<Case> cases = {
        {"everything off", [](Project&) {}, {blankScene(false, false)}, 0},
        {"two blanks before, one after, dedication and imprint",
         [](Project& p) {
             // Three blanks come from the scenes: one before each of the first two and one after
             // the second. The dedication and the imprint add two pages, which makes 5.
             p.dedicationText = QStringLiteral("Für Mia");
             p.showImprint = true;
         },
         {blankScene(true, false), blankScene(true, true), blankScene(false, false)},
         5},
        {"an even dedication counts once, without its blank",
         [](Project& p) {
             // A symbol alone is enough for a dedication page. Placing it on an even side brings a
             // blank page with it, but that blank is not counted, so the result is 1 and not 2.
             p.dedicationSymbol = QStringLiteral("⭐");
             p.dedicationPageSide = QStringLiteral("even");
         },
         {},
         1},
        {"a dedication switched off is no page",
         [](Project& p) {
             // The text stays in the book when the page is switched off; the switch alone takes it
             // out of the count.
             p.dedicationText = QStringLiteral("Für Mia");
             p.showDedication = false;
         },
         {},
         0},
        {"author and publisher pages",
         [](Project& p) {
             p.showAuthorPage = true;
             p.showPublisherPage = true;
         },
         {},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = specialBook();
        c.setUp(p);
        EXPECT_EQ(specialPageCount(p, c.scenes), c.count);
    }
}

TEST(SpecialPagesMenuTest, EntriesReadAddOrEditAndCheckWhatTheBookHas)
{
    const AppLocalizations& t = uiTexts(nullptr);
    // Returns a copy of the entry. If the value is missing, the failure is noted and an empty
    // entry comes back, so the test goes on without reading past the list.
    const auto find = [](const std::vector<SpecialPageMenuEntry>& entries, const QString& value) {
        for (const SpecialPageMenuEntry& e : entries)
            if (e.value == value)
                return e;
        ADD_FAILURE() << "no entry " << value.toStdString();
        return SpecialPageMenuEntry{};
    };
    // Without the cover and publisher dialogs in the program, their entries are hidden.
    Project p = specialBook();
    std::vector<SpecialPageMenuEntry> entries = specialPageMenuEntries(p, t, nullptr);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(find(entries, QStringLiteral("dedication")).subtitle, QStringLiteral("Hinzufügen"));
    // The switch is on in this book, yet the entry is unchecked, because without text and symbol
    // there is no dedication page to show.
    EXPECT_FALSE(find(entries, QStringLiteral("dedication")).checked);
    EXPECT_EQ(find(entries, QStringLiteral("authorPage")).title, QStringLiteral("Über den Autor"));

    // A dedication of a symbol only: "Hinzufügen", yet checked.
    p.dedicationSymbol = QStringLiteral("🌈");
    p.showImprint = true;
    entries = specialPageMenuEntries(p, t, nullptr);
    EXPECT_EQ(find(entries, QStringLiteral("dedication")).subtitle, QStringLiteral("Hinzufügen"));
    EXPECT_TRUE(find(entries, QStringLiteral("dedication")).checked);
    EXPECT_EQ(find(entries, QStringLiteral("imprint")).subtitle, QStringLiteral("Bearbeiten"));
    EXPECT_TRUE(find(entries, QStringLiteral("imprint")).checked);

    // A program with the spine dialog and the publisher programme, without the cover dialogs.
    struct SpineOnly : BookDesignPeers {
        // Only the spine is offered out of the layouts, so the cover entries must stay hidden
        // although a peer object is present.
        bool offersLayout(Layout layout) const override { return layout == Layout::spine; }
        void editLayout(QWidget*, BookEditorProvider&, Layout) override {}
        void showPublisherProgramme(QWidget*, const PublisherProgrammeArgs&) override {}
    } design;
    entries = specialPageMenuEntries(p, t, &design);
    // The three entries from before are joined by the spine and the publisher page, which makes
    // five. The spine comes first and the publisher page last.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.front().value, QStringLiteral("spine"));
    EXPECT_EQ(entries.front().subtitle, QStringLiteral("Titel, Autor, Verlag"));
    EXPECT_EQ(entries.back().value, QStringLiteral("publisherPage"));
    EXPECT_EQ(entries.back().subtitle, QStringLiteral("Verwalten & Vorschau"));
}

TEST(PublisherPageTest, GeometryForFiveSixAndSevenEntries)
{
    struct Case {
        int entries;
        double scale;
        int columns;
        int first;
    };
    // Up to five entries stand in one column at scale 1.6. From six on there are two columns at
    // scale 1, and the first takes the larger half: 7 entries split into 4 and 3, 12 into 6 and 6.
    // With no entries one empty column remains.
    const std::vector<Case> cases = {{0, 1.6, 1, 0}, {5, 1.6, 1, 5}, {6, 1, 2, 3}, {7, 1, 2, 4}, {12, 1, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const PublisherPageGeometry g = publisherPageGeometry(c.entries);
        EXPECT_DOUBLE_EQ(g.scale, c.scale);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.firstColumnCount, c.first);
    }
}

TEST(ImprintTextTest, LanguageAndYearOfTheImprint)
{
    ImprintInfo imprint;
    imprint.phone = QStringLiteral("0123");
    struct Case {
        const char* name;
        QString language;
        std::optional<DateTime> publishedAt;
        QStringList contains;
    };
    // The labels follow the language of the book, while the values are left as entered. The
    // English imprint therefore reads "Edition: 2. Auflage".
    const std::vector<Case> cases = {
        {"German, published", QStringLiteral("de"), DateTime::local(2024, 3, 1),
         {QStringLiteral("© 2024 Ina Roth"), QStringLiteral("Idee und Text: Ina Roth"), QStringLiteral("Tel.: 0123"),
          QStringLiteral("Auflage: 2. Auflage")}},
        {"English", QStringLiteral("en"), DateTime::local(2025, 6, 1),
         {QStringLiteral("Idea and text: Ina Roth"), QStringLiteral("Phone: 0123"),
          QStringLiteral("Edition: 2. Auflage")}},
        {"no publication date: the year of creation", QStringLiteral("de"), std::nullopt,
         {QStringLiteral("© 2021 Ina Roth")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = specialBook();
        p.author = QStringLiteral("Ina Roth");
        // The blanks around the edition must be gone in the result, because the expected lines are
        // compared as a whole.
        p.edition = QStringLiteral(" 2. Auflage ");
        p.language = c.language;
        p.createdAt = DateTime::local(2021, 5, 5);
        p.publishedAt = c.publishedAt;
        // Split into lines, so that contains() asks for a complete line and not merely for a part
        // of the text.
        const QStringList lines = imprintPreviewText(p, imprint).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.front(), QStringLiteral("Der kleine Drache"));
        for (const QString& line : c.contains)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
}

TEST(AuthorPageTextsTest, BookTextsFirstThenTheLinkedAuthor)
{
    Author linked{};
    linked.firstName = QStringLiteral(" Ina ");
    linked.name = QStringLiteral("Roth");
    linked.bio = QStringLiteral(" Schreibt Bücher. ");
    linked.birthYear = 1980;
    linked.birthPlace = QStringLiteral("Kiel");
    linked.residence = QStringLiteral("Bremen");
    Project p = specialBook();
    // This book has no author name or biography of its own, so both are taken from the linked
    // author and trimmed: " Ina " and "Roth" become "Ina Roth".
    AuthorPageTexts texts = authorPageTexts(p, linked);
    EXPECT_EQ(texts.name, QStringLiteral("Ina Roth"));
    EXPECT_EQ(texts.bio, QStringLiteral("Schreibt Bücher."));
    EXPECT_EQ(texts.details, QStringLiteral("geboren 1980 in Kiel · lebt in Bremen"));
    EXPECT_EQ(texts.heading, QStringLiteral("Über den Autor"));

    p.author = QStringLiteral("  Mia Berg ");
    p.authorBio = QStringLiteral("Eigene Bio");
    p.authorGender = QStringLiteral("female");
    // Now the book has its own texts and no author is linked. Birth and residence are known for a
    // linked author only, so the details stay empty.
    texts = authorPageTexts(p, std::nullopt);
    EXPECT_EQ(texts.name, QStringLiteral("Mia Berg"));
    EXPECT_EQ(texts.bio, QStringLiteral("Eigene Bio"));
    EXPECT_EQ(texts.details, QString());
    EXPECT_EQ(texts.heading, QStringLiteral("Über die Autorin"));
    p.language = QStringLiteral("en");
    // The gender is still "female" here, but the English heading has one form for everybody.
    EXPECT_EQ(authorPageTexts(p, std::nullopt).heading, QStringLiteral("About the author"));
}

TEST(AuthorPageTextsTest, AlignmentOfBiographyAndName)
{
    struct Case {
        QString align;
        QString position;
        Qt::Alignment bio;
        Qt::Alignment name;
    };
    // The name follows the alignment of the biography unless the photo is on top; then it is
    // centred. So "left" with "top" gives a left biography under a centred name. An unknown
    // alignment such as "quer" is treated as justified.
    const std::vector<Case> cases = {
        {QStringLiteral("left"), QStringLiteral("top"), Qt::AlignLeft, Qt::AlignHCenter},
        {QStringLiteral("left"), QStringLiteral("left"), Qt::AlignLeft, Qt::AlignLeft},
        {QStringLiteral("right"), QStringLiteral("right"), Qt::AlignRight, Qt::AlignRight},
        {QStringLiteral("center"), QStringLiteral("left"), Qt::AlignHCenter, Qt::AlignHCenter},
        {QStringLiteral("justify"), QStringLiteral("left"), Qt::AlignJustify, Qt::AlignJustify},
        {QStringLiteral("quer"), QStringLiteral("right"), Qt::AlignJustify, Qt::AlignJustify},
        {QStringLiteral("justify"), QStringLiteral("top"), Qt::AlignJustify, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        // The sum is turned into a QString explicitly, because Qt can be built so that `+` yields
        // a helper type without toStdString().
        SCOPED_TRACE(QString(c.align + QLatin1Char('/') + c.position).toStdString());
        EXPECT_EQ(authorBioAlignment(c.align), c.bio);
        EXPECT_EQ(authorNameAlignment(c.align, c.position), c.name);
    }
}

class SpecialPageDialogsTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        const QString id = createBook();
        // The book is changed in the store before it is opened, so the dialogs find author and
        // edition already loaded.
        changeBook(id, [](Project& p) {
            p.author = QStringLiteral("Ina Roth");
            p.authorBio = QStringLiteral("Ina Roth schreibt Geschichten über Drachen, Katzen und die Nordsee. "
                                         "Sie lebt mit ihrer Familie am Deich.");
            p.edition = QStringLiteral("1. Auflage");
        });
        open(id);
        // The host is never shown. It serves as parent for dialogs, which the tests keep on the
        // stack and which are therefore destroyed before it.
        host = std::make_unique<QWidget>();
        host->resize(900, 800);
    }
    void addPhoto()
    {
        QImage photo(120, 160, QImage::Format_RGB32);
        photo.fill(QColor(0xC0, 0x80, 0x60));
        // Stores an upright picture of 120 by 160 pixels by way of a file. The call goes through
        // the covers controller, so a book must be open. Awaiting it means that the photo is in
        // place on return.
        await(book->covers().setAuthorPhotoFromFile(writeFile(QStringLiteral("ich.png"), pngBytes(photo))));
    }

    SpecialPagesEnv env;
    std::unique_ptr<QWidget> host;
};

TEST_F(SpecialPageDialogsTest, ImprintSavesTrimmedTextsAndCancelKeepsTheBook)
{
    {
        // The first dialog lives in its own block and is gone before the second one opens, so the
        // second starts from the book and not from the rejected input.
        ImprintDialog dialog(*book, host.get());
        dialog.showSwitch()->setChecked(true);
        dialog.editionField()->setText(QStringLiteral("  2. Auflage 2026  "));
        dialog.reject();
    }
    // Nothing should be pending after a rejection. The drain gives a store started by mistake time
    // to finish, so that the checks below would notice it.
    drain();
    EXPECT_FALSE(storedBook().showImprint);
    EXPECT_EQ(storedBook().edition, QStringLiteral("1. Auflage"));

    ImprintDialog dialog(*book, host.get());
    dialog.showSwitch()->setChecked(true);
    dialog.editionField()->setText(QStringLiteral("  2. Auflage 2026  "));
    dialog.printedInField()->setText(QStringLiteral(" Printed in Germany"));
    dialog.saveButton()->click();
    drain();
    // The result is read after the drain, because the dialog is accepted once its store is done
    // and not necessarily during the click.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(storedBook().showImprint);
    // Only the outer blanks are removed; those inside "2. Auflage 2026" stay.
    EXPECT_EQ(storedBook().edition, QStringLiteral("2. Auflage 2026"));
    EXPECT_EQ(storedBook().printedIn, QStringLiteral("Printed in Germany"));
}

TEST_F(SpecialPageDialogsTest, DedicationSaveTrimsTheTextAndStoresTheSide)
{
    struct Case {
        const char* name;
        QString text;
        QString symbol;
        bool even;
        QString storedText;
        QString storedSide;
        bool hasPage;
    };
    // The cases run one after the other on the same book, so their order matters. The one with the
    // even side has to come last.
    const std::vector<Case> cases = {
        {"never set side is saved odd", QStringLiteral("  Für Mia \n"), QString(), false, QStringLiteral("Für Mia"),
         QStringLiteral("odd"), true},
        {"blank text is empty; without symbol no page", QStringLiteral("   "), QString(), false, QString(),
         QStringLiteral("odd"), false},
        {"even side with a symbol", QString(), QStringLiteral("\u2764\uFE0F"), true, QString(),
         QStringLiteral("even"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DedicationDialog dialog(*book, env, host.get());
        // Holds for a side that was never set and for the "odd" stored by the case before. After a
        // case that stored "even" the dialog would open with the even side chosen.
        EXPECT_FALSE(dialog.workingEven());
        // Text, symbol and side are all set in each case, so whatever the previous case stored is
        // overwritten.
        dialog.textField()->setPlainText(c.text);
        dialog.chooseSymbol(c.symbol);
        dialog.chooseEven(c.even);
        dialog.saveButton()->click();
        drain();
        const Project p = storedBook();
        EXPECT_EQ(p.dedicationText, c.storedText);
        EXPECT_EQ(p.dedicationSymbol, c.symbol);
        EXPECT_EQ(p.dedicationPageSide, c.storedSide);
        // Blank text is trimmed to nothing, and without a symbol no page is left, although the
        // dedication itself is still switched on.
        EXPECT_EQ(dedication::hasDedicationPage(p), c.hasPage);
    }
}

TEST_F(SpecialPageDialogsTest, SwitchingTheDedicationOffLeavesOnlyTheSymbols)
{
    DedicationDialog dialog(*book, env, host.get());
    // The first chip stands for no symbol and is selected in a new book; ten symbols follow. The
    // size is checked with a stop, since index 10 is read further down.
    ASSERT_EQ(dialog.chips().size(), 11);
    EXPECT_EQ(dialog.chips().at(1)->symbol(), QStringLiteral("\u2764\uFE0F"));
    EXPECT_TRUE(dialog.chips().at(0)->isSelected());
    // Compares the first 18 characters only, which tell this hint apart from the one for the even
    // side.
    EXPECT_EQ(dialog.sideHint()->text().left(18), QStringLiteral("Die Widmung ist di"));
    dialog.chooseEven(true);
    EXPECT_TRUE(dialog.sideHint()->text().startsWith(QStringLiteral("Vor der Widmung wird eine Leerseite")));

    dialog.showSwitch()->setChecked(false);
    EXPECT_FALSE(dialog.textField()->isEnabled());
    EXPECT_FALSE(dialog.evenButton()->isEnabled());
    // With the dedication switched off the side can no longer be changed. The working value stays
    // at the even side chosen before, and the call has no effect.
    dialog.chooseEven(false);
    EXPECT_TRUE(dialog.workingEven());
    // The symbol can still be chosen and is stored on saving, even though the page itself is
    // switched off.
    dialog.chooseSymbol(QStringLiteral("🐻"));
    EXPECT_TRUE(dialog.chips().at(10)->isSelected());
    dialog.saveButton()->click();
    drain();
    EXPECT_FALSE(storedBook().showDedication);
    EXPECT_EQ(storedBook().dedicationSymbol, QStringLiteral("🐻"));
}

TEST_F(SpecialPageDialogsTest, ALockedBookOpensTheDialogsReadOnly)
{
    // The lock comes before the dialogs are built, so this covers how they open and not how they
    // react to a lock set later.
    lock();
    ImprintDialog imprint(*book, host.get());
    EXPECT_FALSE(imprint.saveButton()->isEnabled());
    EXPECT_FALSE(imprint.editionField()->isEnabled());
    DedicationDialog dedication(*book, env, host.get());
    EXPECT_FALSE(dedication.saveButton()->isEnabled());
    EXPECT_FALSE(dedication.showSwitch()->isEnabled());
    EXPECT_FALSE(dedication.chips().at(3)->isEnabled());
    AuthorPageDialog author(*book, env, host.get());
    EXPECT_FALSE(author.saveButton()->isEnabled());
    EXPECT_FALSE(author.showSwitch()->isEnabled());
    for (QAbstractButton* b : author.positionButtons())
        EXPECT_FALSE(b->isEnabled());
    // Calls the method directly, past the disabled button. The stored book must still not show an
    // author page.
    author.save();
    drain();
    EXPECT_FALSE(storedBook().showAuthorPage);
}

TEST_F(SpecialPageDialogsTest, AuthorDialogStoresOnSaveWhileImageControlsStoreAtOnce)
{
    uicheck::ThemeScope look;
    addPhoto();
    {
        // In its own block, so that this dialog is gone before the next one opens on the same
        // book.
        AuthorPageDialog dialog(*book, env, host.get());
        dialog.showSwitch()->setChecked(true);
        auto* controls = dialog.findChild<SpecialPageImageControls*>();
        ASSERT_TRUE(controls);
        // The image controls store at once, without waiting for the save button. That is why the
        // rejection below undoes the switch but not the image mode.
        controls->imageModeButton()->click();
        drain();
        dialog.reject();
    }
    drain();
    EXPECT_FALSE(storedBook().showAuthorPage);
    EXPECT_TRUE(storedBook().authorUseImage);

    AuthorPageDialog dialog(*book, env, host.get());
    dialog.choosePhotoPosition(QStringLiteral("top"));
    dialog.chooseBioAlign(QStringLiteral("left"));
    AuthorPagePreview* preview = dialog.preview();
    // The preview follows the working values of the dialog before anything is saved.
    EXPECT_EQ(preview->photoSide(), QStringLiteral("top"));
    ASSERT_TRUE(preview->nameLabel());
    // With the photo on top the name is centred whatever the biography does. The check masks one
    // flag, because a label's alignment also holds its vertical part.
    EXPECT_TRUE(preview->nameLabel()->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(preview->bioLabel()->alignment() & Qt::AlignLeft);
    dialog.choosePhotoPosition(QStringLiteral("right"));
    EXPECT_EQ(preview->photoSide(), QStringLiteral("right"));
    // With the photo at the side the name takes over the left alignment chosen for the biography.
    EXPECT_TRUE(preview->nameLabel()->alignment() & Qt::AlignLeft);
    dialog.showSwitch()->setChecked(true);
    saveWidgetShot(dialog, "author_page_dialog");
    uicheck::expectUiClean(dialog, "author_page_dialog");
    dialog.saveButton()->click();
    drain();
    const Project p = storedBook();
    EXPECT_TRUE(p.showAuthorPage);
    EXPECT_EQ(p.authorPhotoPosition, QStringLiteral("right"));
    EXPECT_EQ(p.authorBioAlign, QStringLiteral("left"));
}

TEST_F(SpecialPageDialogsTest, AuthorPreviewShowsTheHintWithoutAnyAuthorData)
{
    const QString id = book->project().id;
    // The open book keeps the state it loaded. It is closed first, then changed in the store and
    // opened again, so that the preview starts without author and biography.
    await(book->dispose());
    changeBook(id, [](Project& p) {
        p.author = QString();
        p.authorBio = QString();
    });
    open(id);
    AuthorPagePreview preview(*book, env, QStringLiteral("justify"), QStringLiteral("left"), host.get());
    EXPECT_TRUE(preview.showsHint());
    EXPECT_TRUE(preview.texts().isEmpty());
    // The preview already exists when the photo is stored, so it has to follow the change of the
    // book. A photo alone is enough to replace the hint.
    addPhoto();
    EXPECT_FALSE(preview.showsHint());
    EXPECT_EQ(preview.photoSide(), QStringLiteral("left"));
}

TEST_F(SpecialPageDialogsTest, DedicationDialogScreenshot)
{
    uicheck::ThemeScope look;
    BookDetailsUpdate d;
    d.dedicationText = QStringLiteral("Für Mia und Ben,\ndie jeden Abend eine Geschichte wollen.");
    d.dedicationSymbol = QStringLiteral("🌙");
    // Text and symbol go into the book before the dialog is built, since the dialog takes its
    // working values from there.
    await(book->details().updateBookDetails(d));
    await(book->covers().setSpecialPageUseImage(SpecialPageKind::dedication, true));
    DedicationDialog dialog(*book, env, host.get());
    EXPECT_EQ(dialog.workingSymbol(), QStringLiteral("🌙"));
    dialog.resize(520, 760);
    saveWidgetShot(dialog, "dedication_dialog");
    uicheck::expectUiClean(dialog, "dedication_dialog");
}

TEST_F(SpecialPageDialogsTest, PublisherPageHeadingAndBackground)
{
    uicheck::ThemeScope look;
    DesignerPublisherPage page(*book, env, host.get());
    EXPECT_EQ(page.heading(), QStringLiteral("Weitere Bilderbücher und Geschichten aus der Brimbel"));
    // Without a background image the identity is empty; after the generation below it must be
    // filled.
    EXPECT_TRUE(page.backgroundIdentity().isEmpty());
    QList<PublisherEntry> entries;
    // Seven entries are enough for the layout with two columns, four in the first and three in the
    // second. The binding is given for every other entry, so the shot shows both kinds.
    for (int i = 0; i < 7; ++i)
        entries.append({QString::number(i), QStringLiteral("Ina Roth"), QStringLiteral("Buch %1").arg(i + 1),
                        i % 2 ? QStringLiteral("Hardcover") : QString(), QString(), std::nullopt});
    page.setEntries(entries);
    page.resize(300, 420);
    saveWidgetShot(page, "publisher_page");
    uicheck::expectUiClean(page, "publisher_page");

    await(book->covers().setSpecialPageUseImage(SpecialPageKind::publisher, true));
    // The outcome is scripted before generation is started, so the generator has its answer ready
    // when it is asked.
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(60, 80, Qt::yellow)));
    await(book->covers().setSpecialPageStyleRefFromBytes(SpecialPageKind::publisher, FakeImageGenerator::png()));
    // A failed generation stops the test here, because the identity checked next would then say
    // nothing about the background.
    ASSERT_TRUE(await(book->covers().generateSpecialPageImage(SpecialPageKind::publisher)).result());
    // The page built at the start must have taken up the new image by itself. Only the beginning
    // of the identity is compared, as the rest is not fixed by this test.
    EXPECT_TRUE(page.backgroundIdentity().startsWith(QStringLiteral("pub-bg-")));
}

} // namespace
