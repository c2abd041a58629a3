/*
 * Checks the numbers a book's info card shows and the card widget itself. The fixture writes
 * scenes and project values into the repository, opens the book from there, and the tests read the
 * result either as plain figures or as the labels of the card's chips. Confirmation questions go
 * to a callback that notes them and answers at once, so no dialog has to be driven. The card is
 * built over the open book and has to go before the book is disposed.
 */
#include "screens/book_editor/book_info_card.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/book_editor/illustration_progress.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_ai_access.h"
#include "support/fake_image_generator.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"

#include <QLabel>
#include <QPushButton>

/// The book info card over a real book state.
class BookInfoCardTest : public BookEditorFixture {
protected:
    BookInfoCardTest() : prefs(timers)
    {
        prefs.load(QString());
        // Set through a static call, so it would outlast this test; the destructor sets it back to
        // null while the fixture's timers still exist.
        SnackHost::setTimerSource(&timers);
    }
    ~BookInfoCardTest() override
    {
        // The card was built over *book, so it goes first. The book may already be null here,
        // because some tests dispose it themselves.
        card.reset();
        if (book)
            await(book->dispose());
        book.reset();
        drain();
        SnackHost::setTimerSource(nullptr);
    }

    /// Scenes A (picture), B, C (hidden) and D; a limit of `maxPages`.
    void openCardBook(std::optional<qint64> maxPages = std::nullopt)
    {
        // A has three words, B two once its padding is ignored, D none. C has two more that must
        // not show up in the total of 5.
        const QString id = createBook({{QStringLiteral("A"), QStringLiteral("Eins zwei drei"), {}},
                                       {QStringLiteral("B"), QStringLiteral("  vier\n fünf  "), {}},
                                       {QStringLiteral("C"), QStringLiteral("versteckt bleibt"), {}},
                                       {QStringLiteral("D"), QString(), {}}});
        std::vector<Scene> scenes = repo.loadScenes(id);
        // Only A has a picture, so of the visible scenes A, B and D two are missing one.
        scenes[0].imageFile = QStringLiteral("a.png");
        scenes[0].blankBefore = true;
        scenes[1].blankAfter = true;
        scenes[2].hidden = true;
        scenes[2].blankBefore = true;  // hidden: not a page
        for (const Scene& s : scenes)
            repo.updateScene(s);
        Project p = *repo.loadProject(id);
        p.maxPages = maxPages;
        p.maxWords = 500;
        p.stylePrompt = QStringLiteral("Aquarell, weiche Farben");
        // The total matches its parts: 1 draft + 2 standard = 3, which leaves 0 for print quality
        // in the chip's tooltip.
        p.generatedImageCount = 3;
        p.generatedDraftCount = 1;
        p.generatedStandardCount = 2;
        repo.updateProject(p);
        // Opened last, so that the book state starts from the rows written above.
        open(id);
    }

    void makeCard()
    {
        BookInfoCardEnv env;
        env.prefs = &prefs;
        env.access = &access;
        env.confirm = [this](QWidget*, const QString& message, const QString& title, const ConfirmOptions&,
                             std::function<void(bool)> answered) {
            // Title and message are joined, so that one string comparison covers both.
            questions << title + QStringLiteral(" | ") + message;
            answered(answer);
        };
        card = std::make_unique<BookInfoCard>(*book, env);
        card->resize(460, 320);
    }
    QStringList chipLabels() const
    {
        QStringList out;
        for (InfoChip* chip : card->chips())
            out << chip->label();
        return out;
    }
    QString snackText()
    {
        SnackHost* host = SnackHost::of(card.get());
        // Empty both without a host and without a bar, so it can be polled before the first
        // message comes up.
        return host && host->current() ? host->current()->message() : QString();
    }

    LayoutPrefs prefs;
    const FakeAiAccess access{true, true};
    std::unique_ptr<BookInfoCard> card;
    QStringList questions;
    // Read when the question is asked, not when the card is made, so a test can change it between
    // two runs.
    bool answer = true;
};

TEST_F(BookInfoCardTest, FiguresCountVisibleScenesOnly)
{
    openCardBook(24);
    const BookInfoFigures f = BookInfoFigures::of(*book);
    EXPECT_EQ(f.visible, 3);
    EXPECT_EQ(f.illustrated, 1);
    EXPECT_EQ(f.words, 5) << "runs between white space; the hidden scene does not count";
    // One blank page before A and one after B; the one set on hidden C would make it 3.
    EXPECT_EQ(f.blankPages, 2);
    EXPECT_EQ(f.pagesLabel, QStringLiteral("3/24 Seiten + 2 Sonderseiten"));
    EXPECT_EQ(f.specialPages, (QStringList{"2 Leerseite(n)", "1 ausgeblendet"}));
    // Only the upper word limit is set, so the lower end of the target shows as "…".
    EXPECT_EQ(f.wordsLabel, QStringLiteral("5 Wörter (Ziel …–500)"));
    EXPECT_FALSE(f.wordsOffTarget);
    EXPECT_EQ(f.missing, 2);
}

TEST_F(BookInfoCardTest, WordsAreTheRunsBetweenWhiteSpaceOfTheTrimmedText)
{
    struct Case {
        const char16_t* text;
        int words;
    };
    // White space alone gives 0 words. A dash standing between spaces is a run of its own: Rasko,
    // –, ein, Igel make 4.
    const Case cases[] = {
        {u"", 0},
        {u" \t\n\r\v\f ", 0},
        {u"eins", 1},
        {u"eins\tzwei\r\ndrei  vier", 4},
        // A no-break space ends no word inside the text, but is trimmed at its ends.
        {u"\u00A0eins\u00A0zwei\u00A0", 1},
        {u"\u00A0", 0},
        {u"Rasko – ein Igel", 4},
    };
    for (const Case& c : cases) {
        open(createBook({{QStringLiteral("A"), QString::fromUtf16(c.text), {}}}));
        EXPECT_EQ(BookInfoFigures::of(*book).words, c.words) << QString::fromUtf16(c.text).toStdString();
        // The fixture holds one book at a time, so each is disposed before the next case opens its
        // own.
        await(book->dispose());
        book.reset();
        drain();
    }
}

TEST_F(BookInfoCardTest, PageLabelsAndWarnings)
{
    struct Case {
        std::optional<qint64> maxPages;
        const char* label;
        bool warn;
    };
    // Reaching the limit is fine, only passing it warns: 3 of 3 gives false, 3 of 2 gives true.
    // Special pages do not count towards the limit.
    const Case cases[] = {
        {std::nullopt, "3 Seiten + 2 Sonderseiten", false},
        {3, "3/3 Seiten + 2 Sonderseiten", false},
        {2, "3/2 Seiten + 2 Sonderseiten", true},
    };
    for (const Case& c : cases) {
        openCardBook(c.maxPages);
        const BookInfoFigures f = BookInfoFigures::of(*book);
        EXPECT_EQ(f.pagesLabel, QString::fromUtf8(c.label));
        EXPECT_EQ(f.pagesOverLimit, c.warn) << c.label;
        await(book->dispose());
        book.reset();
        drain();
    }
}

TEST_F(BookInfoCardTest, ChipsStorageAndButton)
{
    uicheck::ThemeScope look;
    openCardBook(24);
    makeCard();
    card->show();
    // The storage size arrives after the card is shown, and chip 4 is built from it, so the labels
    // are read only afterwards.
    ASSERT_TRUE(pumpUntil([&] { return !card->storageText().isEmpty(); }));
    const QStringList labels = chipLabels();
    ASSERT_EQ(labels.size(), 6) << labels.join(" | ").toStdString();
    EXPECT_EQ(labels[0], QStringLiteral("1/3 Szenen illustriert"));
    EXPECT_EQ(labels[1], QStringLiteral("3/24 Seiten + 2 Sonderseiten"));
    EXPECT_EQ(card->chips()[1]->toolTip(), QStringLiteral("Sonderseiten: 2 Leerseite(n), 1 ausgeblendet"));
    EXPECT_EQ(labels[4], card->storageText() + QStringLiteral(" auf diesem Gerät"));
    // Only the start is compared; the amount after "ca." is left open.
    EXPECT_TRUE(labels[5].startsWith(QStringLiteral("3 KI-Bilder · ca. ")));
    EXPECT_EQ(card->chips()[5]->toolTip(), QStringLiteral("Entwurf: 1  ·  Standard: 2  ·  Druckqualität: 0"));
    EXPECT_EQ(card->stylePromptLabel()->text(), QStringLiteral("Zeichenstil: Aquarell, weiche Farben"));
    ASSERT_NE(card->generateButton(), nullptr);
    EXPECT_TRUE(card->generateButton()->text().endsWith(QStringLiteral("Alle fehlenden Bilder erstellen (2)")));
    EXPECT_EQ(card->card()->summary(), QStringLiteral("1/3 illustriert · 3/24 Seiten · 5 Wörter"));
    saveWidgetShot(*card, "book_info_card");
    uicheck::expectUiClean(*card, "book_info_card");
    // Every chip is wide enough for its whole label.
    for (InfoChip* chip : card->chips()) {
        // The label is measured in bold at 12 pixels, and the chip's width less 41 pixels must
        // hold it.
        QFont f = chip->font();
        f.setPixelSize(12);
        f.setBold(true);
        EXPECT_GE(chip->width() - 41, QFontMetricsF(f).horizontalAdvance(chip->label())) << chip->label().toStdString();
    }
}

TEST_F(BookInfoCardTest, GenerateMissingDrawsExactlyTheConfirmedVisibleScenes)
{
    FakeImageGenerator images;
    PromptBuilder prompts;
    imageGenerator = &images;
    promptBuilder = &prompts;
    openCardBook();
    makeCard();
    card->show();
    card->generateMissing();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Fehlende Bilder generieren? | Für 2 Szene(n) ohne Bild wird je "
                                                       "eine Illustration erzeugt (ca. ")))
        << questions[0].toStdString();
    ASSERT_TRUE(pumpUntil([&] { return snackText() == QStringLiteral("2 Bild(er) erzeugt."); }))
        << snackText().toStdString();
    drain();
    EXPECT_EQ(images.calls().size(), 2u) << "the hidden scene is not drawn";
    // Stored order is A, B, C, D: indexes 1 and 3 got pictures, index 2 is the hidden scene.
    const std::vector<Scene> stored = repo.loadScenes(book->project().id);
    EXPECT_TRUE(stored[1].imageFile && stored[3].imageFile);
    EXPECT_FALSE(stored[2].imageFile.has_value());

    // Declined: nothing is sent.
    answer = false;
    card->generateMissing();
    EXPECT_EQ(images.calls().size(), 2u);
    // The fake generator and prompt builder are locals and die before the fixture's destructor
    // runs, so card and book are taken down here.
    card.reset();
    await(book->dispose());
    book.reset();
    drain();
}

TEST_F(BookInfoCardTest, AnEmptyBookShowsZerosWithoutProgressOrButton)
{
    open(createBook({}));
    makeCard();
    card->show();
    // value() gives an empty string for a missing chip, so the comparison fails instead of reading
    // past the end.
    EXPECT_EQ(chipLabels().value(0), QStringLiteral("0/0 Szenen illustriert"));
    EXPECT_EQ(chipLabels().value(1), QStringLiteral("0 Seiten"));
    EXPECT_EQ(card->generateButton(), nullptr);
    EXPECT_EQ(card->findChild<IllustrationProgressView*>(), nullptr);
    EXPECT_EQ(card->stylePromptLabel()->text().isEmpty(), false);
}
