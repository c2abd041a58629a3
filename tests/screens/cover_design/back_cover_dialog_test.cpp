/*
 * Checks the back cover design dialog in two layers: plain tests for word counting, price
 * filtering and the design state, then fixture tests that drive a real dialog on a book. In the
 * fixture tests, values go into the book through setDetails, are read into the dialog's working
 * state when open builds it, and are compared with storedBook after a save. The repository,
 * preferences, image generator and scripted answers are shared with the dialog, so a test steers
 * it by changing them and reads the effects there. Book details are set before open, and pump runs
 * after actions that rebuild widgets, before those widgets are looked up.
 */
#include "screens/cover_design/back_cover_dialog.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_covers_controller.h"

#include "screens/cover_design/design_dialog_fixture.h"
#include "providers/settings_provider.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_image_generator.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Builds a text of exactly n words whose gaps are three whitespace characters long. backWords(3)
// gives Wort0, Wort1 and Wort2 with two such gaps, so a counter that counted blanks instead of
// runs would report too many words.
QString backWords(int n)
{
    QStringList words;
    for (int i = 0; i < n; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    return words.join(QStringLiteral(" \n "));
}

} // namespace

TEST(BackCoverRules, WordsAreRunsOfNonBlankCharacters)
{
    EXPECT_EQ(backBlurbWordCount(QString()), 0);
    EXPECT_EQ(backBlurbWordCount(QStringLiteral("   ")), 0);
    // The dash stands alone between blanks and counts as a word: Mia, the dash, und, der and
    // "Mond." make five. Tab and double line break separate words just as a space does.
    EXPECT_EQ(backBlurbWordCount(QStringLiteral(" Mia – und\tder\n\nMond. ")), 5);
    // The argument says whether the text is painted into the image; that halves the limit from 120
    // to 60 words.
    EXPECT_EQ(backBlurbWordLimit(true), 60);
    EXPECT_EQ(backBlurbWordLimit(false), 120);
}

TEST(BackCoverRules, PriceAddOnTakesAtMostFiveDigits)
{
    // Non-digits are dropped wherever they stand and the digits after them are kept, so 9a0b0
    // becomes 900 and not 9. Surplus digits are cut from the end: 123456 keeps 12345.
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"90000", "90000"}, {"123456", "12345"}, {"9a0b0", "900"}, {"abc", ""}, {"", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(backPriceAddonFiltered(QString::fromUtf8(r.in)), QString::fromUtf8(r.out)) << r.in;
}

// A cell of -1 means the element is not on the cover. The quote is not placed in this test, so it
// has to come through both template changes still at -1.
TEST(BackCoverRules, TemplateMovesOnlyPlacedElementsAndSetsTheAlignment)
{
    BackCoverDesignState s;
    s.layout = BackCoverTextLayout::custom;
    s.setCell(BackElement::title, 7);
    s.setCell(BackElement::blurb, 12);
    s.applyTemplate(BackCoverTextLayout::column);
    // The expected cells are taken from the preset itself, so its numbers can be rearranged
    // without touching this test.
    const BackCoverPresetCells column = backCoverPreset(BackCoverTextLayout::column);
    EXPECT_EQ(s.cellOf(BackElement::title), column.title);
    EXPECT_EQ(s.cellOf(BackElement::blurb), column.blurb);
    EXPECT_EQ(s.cellOf(BackElement::quote), -1);
    EXPECT_EQ(s.textAlign, QStringLiteral("left"));
    s.applyTemplate(BackCoverTextLayout::frame);
    EXPECT_EQ(s.textAlign, QStringLiteral("center"));
    // Alignment and title cell are changed by hand after the frame template, so that a custom
    // template that overwrote either of them would be noticed.
    s.textAlign = QStringLiteral("right");
    s.setCell(BackElement::title, 3);
    s.applyTemplate(BackCoverTextLayout::custom); // custom moves nothing
    EXPECT_EQ(s.cellOf(BackElement::title), 3);
    EXPECT_EQ(s.textAlign, QStringLiteral("right"));
    // Switching an element on places it at the cell the current layout's preset gives it, here
    // that of custom; switching it off goes back to -1.
    s.toggle(BackElement::qr, true);
    EXPECT_EQ(s.cellOf(BackElement::qr), backCoverPreset(BackCoverTextLayout::custom).qr);
    s.toggle(BackElement::qr, false);
    EXPECT_EQ(s.cellOf(BackElement::qr), -1);
}

// Applies a series template full of damaged values to a state that already holds good ones. Each
// field has its own rule for bad input: fall back to a default, keep the present value, or clamp.
TEST(BackCoverRules, ApplySeriesReadsWithFallbacks)
{
    BackCoverDesignState s;
    s.layout = BackCoverTextLayout::sign;
    s.setCell(BackElement::title, 2);
    s.qrUrl = QStringLiteral("https://alt.example");
    s.seriesText = QStringLiteral("Band 1");
    s.logoFile = QStringLiteral("back_logo.png");
    s.scene.mood = Mood{};
    s.scrim = 0.3;
    Json back = Json::object();
    // An unknown layout name ends in classic, not in the sign layout set before.
    back["template"] = "gibtsnicht";
    // Fractions are cut off, not rounded: 11.9 becomes cell 11.
    back["blurbCell"] = 11.9;
    // Text where a number belongs is ignored, so the title stays in cell 2.
    back["titleCell"] = "kaputt";
    // Above the upper bound of 0.8, so the value is clamped to 0.8 and does not fall back to the
    // earlier 0.3.
    back["scrim"] = 3.0;
    // An empty link does not erase the one already entered, whereas the non-empty series text
    // below replaces its predecessor.
    back["qrUrl"] = "";
    back["seriesText"] = "Band 2";
    back["logoFile"] = "fremd.png";
    back["lettering"] = "auto";
    // The callback tells whether a logo name belongs to the book. Answering no keeps the present
    // logo.
    s.applySeries(back, [](const QString&) { return false; });
    EXPECT_EQ(s.layout, BackCoverTextLayout::classic);
    EXPECT_EQ(s.cellOf(BackElement::blurb), 11);
    EXPECT_EQ(s.cellOf(BackElement::title), 2);
    EXPECT_DOUBLE_EQ(s.scrim, 0.8);
    EXPECT_EQ(s.qrUrl, QStringLiteral("https://alt.example"));
    EXPECT_EQ(s.seriesText, QStringLiteral("Band 2"));
    EXPECT_EQ(s.logoFile, QStringLiteral("back_logo.png")); // not a file of this book
    EXPECT_FALSE(s.scene.mood);                            // no "scene": mood emptied
    EXPECT_EQ(s.lettering, QStringLiteral("auto"));

    back["logoFile"] = "../andere/back_logo.png";
    // The callback now accepts everything, so the refusal has to come from the check of the name
    // itself.
    s.applySeries(back, [](const QString&) { return true; });
    EXPECT_EQ(s.logoFile, QStringLiteral("back_logo.png")); // never a path
    back["logoFile"] = "reihe_logo.png";
    // A plain name that the callback knows passes both checks and replaces the logo.
    s.applySeries(back, [](const QString& name) { return name == QStringLiteral("reihe_logo.png"); });
    EXPECT_EQ(s.logoFile, QStringLiteral("reihe_logo.png"));
}

// Adds the two answers this dialog needs beyond the shared fixture: a name for a series template
// and the path of a picked logo.
class BackCoverDialogTest : public DesignDialogFixture<BackCoverDesignDialog> {
protected:
    // Opens the fixture's book if there is none yet and shows a new dialog on it. A test that
    // calls open repeatedly therefore keeps working on the same book and sees what earlier rounds
    // stored.
    BackCoverDesignDialog& open(bool allowGenerate = false)
    {
        if (!book)
            openBook();
        // The answers hold pointers to fixture members, not values. A test can change answerYes,
        // seriesName or logoPath while the dialog is open, and the next question uses the new
        // value.
        answers.asked = &questions;
        answers.yes = &answerYes;
        answers.seriesName = &seriesName;
        answers.logo = &logoPath;
        return show(std::make_unique<BackCoverDesignDialog>(*book, env, allowGenerate, &answers, host.get()));
    }
    // Waits until the update is through, so a dialog opened next reads the new details.
    void setDetails(const BookDetailsUpdate& u) { await(book->details().updateBookDetails(u)); }

    std::optional<QString> seriesName;
    std::optional<QString> logoPath;
};

// Runs the five ways out of the dialog, from the close button to a close request in code. They
// must store the same data and differ in the result alone, which is true just for generate.
TEST_F(BackCoverDialogTest, EveryClosePathWritesTheRowOnce)
{
    const struct {
        const char* path;
        bool generate;
    } rows[] = {{"close", false}, {"save", false}, {"ctrlBackspace", false}, {"request", false}, {"generate", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        // Generating is allowed in every row, since the generate button would otherwise not exist.
        BackCoverDesignDialog& d = open(true);
        d.applyTemplate(BackCoverTextLayout::sign);
        d.toggleElement(BackElement::quote, true);
        d.state().quoteText = QStringLiteral("  Zum Vorlesen!  ");
        // Counted after opening and editing, so the difference below belongs to the closing step
        // alone.
        const int writes = repo.projectWrites;
        const QString path = QString::fromLatin1(r.path);
        if (path == "close")
            find<QToolButton>(QStringLiteral("backDesignClose"))->click();
        else if (path == "save")
            find<QPushButton>(QStringLiteral("backDesignSave"))->click();
        else if (path == "generate")
            find<QPushButton>(QStringLiteral("backDesignSaveGenerate"))->click();
        else if (path == "ctrlBackspace") {
            // The key event is sent straight to the dialog, so the shortcut is tested without
            // depending on keyboard focus.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
            QApplication::sendEvent(&d, &key);
        } else
            d.requestClose();
        pump();
        EXPECT_TRUE(d.isClosed());
        EXPECT_EQ(d.result(), r.generate);
        // Exactly one write: none would lose the edits, two would mean that saving and closing
        // each stored the row. It also holds in later rows, where the book already has the sign
        // template from the row before.
        EXPECT_EQ(repo.projectWrites, writes + 1);
        const Project stored = storedBook();
        EXPECT_EQ(stored.backCoverTemplate, QStringLiteral("sign"));
        // The quote was entered with blanks around it and is trimmed on saving.
        EXPECT_EQ(stored.backCoverQuoteText, QStringLiteral("Zum Vorlesen!"));
        EXPECT_EQ(stored.backCoverFit, QStringLiteral("fill"));
        EXPECT_EQ(stored.backCoverBlurb, QString());
        dialog.reset();
    }
}

TEST_F(BackCoverDialogTest, WithoutAllowGenerateThereIsNoGenerateButton)
{
    BackCoverDesignDialog& d = open(false);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("backDesignSaveGenerate")), nullptr);
    // Even when asked to save and generate, a dialog that may not generate still has to close.
    await(d.save(true));
    pump();
    EXPECT_TRUE(d.isClosed());
}

TEST_F(BackCoverDialogTest, SavingWritesTheWorkingCopyAndDerivedFlags)
{
    openBook();
    BookDetailsUpdate before;
    // A blurb text of its own is stored first so that its removal by the save can be seen. The
    // summary has to survive the same save untouched.
    before.backCoverBlurb = QStringLiteral("alter Klappentext");
    before.summary = QStringLiteral("Mia fährt ans Meer.");
    setDetails(before);
    BackCoverDesignDialog& d = open();
    BackCoverDesignState& s = d.state();
    // Every element is taken off first, so the flags checked below depend on the two placed
    // afterwards and not on default positions.
    for (BackElement e : kBackElements)
        s.setCell(e, -1);
    s.setCell(BackElement::url, 20);
    s.setCell(BackElement::barcode, 24);
    s.lettering = QStringLiteral("auto");
    s.scrim = 0.5;
    s.priceAddon = QStringLiteral("90000");
    s.logoFile.reset();
    // A default mood is still a choice, unlike an unset one, so the stored scene choices must not
    // be empty.
    s.scene.mood = Mood{};
    await(d.save());
    pump();
    const Project p = storedBook();
    EXPECT_EQ(p.backCoverBlurb, QString());
    EXPECT_EQ(p.summary, QStringLiteral("Mia fährt ans Meer."));
    // The show flags are derived from the cells: author and publisher stand at -1 and give false,
    // while the address in cell 20 and the barcode in cell 24 turn on theirs.
    EXPECT_FALSE(p.backCoverShowAuthor);
    EXPECT_FALSE(p.backCoverShowPublisher);
    EXPECT_TRUE(p.backCoverShowMeta); // the web address counts
    EXPECT_TRUE(p.backCoverShowIsbnBarcode);
    EXPECT_EQ(p.backCoverLettering, QStringLiteral("auto"));
    EXPECT_DOUBLE_EQ(p.backCoverScrim, 0.5);
    EXPECT_EQ(p.backCoverPriceAddon, QStringLiteral("90000"));
    EXPECT_FALSE(p.backCoverLogoFile);
    EXPECT_FALSE(p.backCoverSceneChoices.isEmpty());
}

// The chip for matching the cover is stored as an empty string and the automatic one as the word
// auto. Treating auto as empty would merge the two choices.
TEST_F(BackCoverDialogTest, LetteringChipsKeepAutoDistinctFromLikeTheCover)
{
    openBook();
    BookDetailsUpdate u;
    u.backCoverTextInImage = true;
    setDetails(u);
    BackCoverDesignDialog& d = open();
    // The darkening control belongs to texts laid over the image, so it is missing while the texts
    // are part of it.
    EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("backScrim")), nullptr);
    find<QPushButton>(QStringLiteral("backLettering_auto"))->click();
    EXPECT_EQ(d.state().lettering, QStringLiteral("auto"));
    pump();
    find<QPushButton>(QStringLiteral("backLettering_same"))->click();
    EXPECT_EQ(d.state().lettering, QString());
    // Switching to laid-over texts hides the lettering and keeps the PDF values.
    d.state().textShadow = true;
    d.setTextInImage(false);
    pump();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("backLettering_auto")), nullptr);
    EXPECT_NE(d.findChild<QWidget*>(QStringLiteral("backScrim")), nullptr);
    EXPECT_TRUE(d.state().textShadow);
}

TEST_F(BackCoverDialogTest, BlurbWordCountAgainstTheLimit)
{
    // Each limit is tested at its last fitting value and one above it: 60 and 61 for text in the
    // image, 120 and 121 for text laid over it.
    const struct {
        int words;
        bool inImage;
        const char* starts;
    } rows[] = {{60, true, "60 Wörter – passt."},
                {61, true, "61 Wörter – für Text im Bild zu lang"},
                {120, false, "120 Wörter – passt."},
                {121, false, "121 Wörter – sehr lang"}};
    openBook();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        BookDetailsUpdate u;
        // The summary supplies the blurb text here, and the cell set below places it on the cover.
        u.summary = backWords(r.words);
        u.backCoverTextInImage = r.inImage;
        u.backCoverBlurbCell = 2;
        setDetails(u);
        open();
        auto* line = find<QLabel>(QStringLiteral("backBlurbWords"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(r.starts))) << line->text().toStdString();
        if (r.words == 61) {
            EXPECT_TRUE(line->text().contains(QStringLiteral("höchstens 60 Wörter")));
        }
        dialog.reset();
    }
    // Blanks alone make zero words. The count line then disappears altogether, and the info label
    // says that there is no summary yet.
    BookDetailsUpdate empty;
    empty.summary = QStringLiteral("   ");
    setDetails(empty);
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("backBlurbWords")), nullptr);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("backBlurbInfo"))->text().contains(QStringLiteral("Noch keine Kurzzusammenfassung")));
}

TEST_F(BackCoverDialogTest, BarcodeChecksTheIsbnAndThePriceFieldTakesFiveDigits)
{
    openBook();
    BookDetailsUpdate u;
    u.backCoverBarcodeCell = 24;
    // With weights 1 and 3 in turn, the first twelve digits add up to 100, so the check digit has
    // to be 0. Ending in 1 makes the number invalid; the later round uses the 0.
    u.isbn = QStringLiteral("978-3-16-148410-1"); // wrong check digit
    setDetails(u);
    BackCoverDesignDialog& d = open();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("backIsbnCheck"))->text().contains(QStringLiteral("Keine gültige ISBN-13")));
    auto* price = find<QLineEdit>(QStringLiteral("backPriceField"));
    ASSERT_NE(price, nullptr);
    // Typed key by key: the letter is dropped, 90000 fills the field, and the sixth digit, 1, is
    // refused. Field and state have to agree afterwards.
    QTest::keyClicks(price, QStringLiteral("9a00001"));
    EXPECT_EQ(price->text(), QStringLiteral("90000"));
    EXPECT_EQ(d.state().priceAddon, QStringLiteral("90000"));
    dialog.reset();
    u.isbn = QStringLiteral("978-3-16-148410-0");
    setDetails(u);
    open();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("backIsbnCheck"))->text().contains(QStringLiteral("ISBN-13 gültig")));
}

TEST_F(BackCoverDialogTest, FailedSaveStaysOpenThenOffersToLeave)
{
    BackCoverDesignDialog& d = open();
    // Removing the book from the repository under the open dialog makes the next save fail.
    repo.deleteProject(book->project().id);
    d.save();
    pump();
    EXPECT_FALSE(d.isClosed());
    ASSERT_TRUE(d.errorText());
    EXPECT_TRUE(d.errorText()->startsWith(QStringLiteral("Speichern fehlgeschlagen")));
    // After a failed save the request to close asks first. Answering no keeps the dialog and its
    // edits; the list check also proves that the question came exactly once.
    answerYes = false;
    d.requestClose();
    pump();
    EXPECT_FALSE(d.isClosed());
    EXPECT_EQ(questions, QStringList{QStringLiteral("Änderungen verwerfen?")});
    // Yes discards the edits and closes with false, even though nothing could be stored.
    answerYes = true;
    d.requestClose();
    pump();
    EXPECT_TRUE(d.isClosed());
    EXPECT_EQ(d.result(), false);
}

TEST_F(BackCoverDialogTest, LockedBookSaysChangesAreNotStored)
{
    openBook();
    const QString before = storedBook().backCoverTemplate;
    lock();
    BackCoverDesignDialog& d = open();
    auto* banner = find<QLabel>(QStringLiteral("backDesignBanner"));
    // Asks whether the banner would show within the dialog, which does not depend on the dialog
    // itself being on screen.
    EXPECT_TRUE(banner->isVisibleTo(&d));
    EXPECT_EQ(banner->text(), QStringLiteral("Das Buch ist gesperrt – Änderungen werden nicht gespeichert."));
    // Picks a template that differs from the stored one. With the same template, an unchanged book
    // would prove nothing.
    d.applyTemplate(before == QStringLiteral("frame") ? BackCoverTextLayout::sign : BackCoverTextLayout::frame);
    // Saving a locked book closes the dialog without an error, while the stored template stays as
    // it was.
    d.save();
    pump();
    EXPECT_TRUE(d.isClosed());
    EXPECT_EQ(storedBook().backCoverTemplate, before);
}

TEST_F(BackCoverDialogTest, ViewFlagsAndDraftCountAreWrittenWhenTheDialogGoes)
{
    // A stored count that is not a number opens as one draft.
    prefs.setString(QStringLiteral("backDesign.drafts"), QStringLiteral("x"));
    BackCoverDesignDialog& d = open();
    EXPECT_EQ(d.viewFlags().draftCount, 1);
    d.viewFlags().draftCount = 3;
    find<QToolButton>(QStringLiteral("backToolGuides"))->click();
    pump();
    EXPECT_NE(find<QLabel>(QStringLiteral("backGuideLegend")), nullptr);
    // No save is called in this test: destroying the dialog is what writes the guides flag and the
    // draft count.
    dialog.reset();
    EXPECT_TRUE(prefs.flag(QStringLiteral("backDesign.guides"), false));
    EXPECT_EQ(prefs.string(QStringLiteral("backDesign.drafts")), QStringLiteral("3"));
}

TEST_F(BackCoverDialogTest, ThreeDraftsWithOneFailingLeaveNoneThenAdoptRecordsTheBack)
{
    BackCoverDesignDialog& d = open();
    d.viewFlags().draftCount = 3;
    // The failure sits between two successes, so the run has to go on to the third request after
    // an error and then drop the two good images as well.
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(8, 8, Qt::green)));
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Bilddienst überlastet")));
    images.script(FakeImageGenerator::Outcome::image(FakeImageGenerator::png(8, 8, Qt::blue)));
    await(d.makeDrafts());
    pump();
    EXPECT_EQ(images.calls().size(), 3u);
    EXPECT_TRUE(d.drafts().isEmpty());
    ASSERT_TRUE(d.errorText());
    EXPECT_TRUE(d.errorText()->contains(QStringLiteral("überlastet")));
    EXPECT_NE(find<QLabel>(QStringLiteral("backDesignError")), nullptr);

    // The three scripted outcomes are used up, so this run succeeds and fills the draft list.
    await(d.makeDrafts());
    pump();
    ASSERT_EQ(d.drafts().size(), 3);
    EXPECT_NE(find<QToolButton>(QStringLiteral("backDraft2")), nullptr);
    EXPECT_NE(find<QPushButton>(QStringLiteral("backDraftAdopt")), nullptr);
    await(d.adoptDraft());
    pump();
    // Adopting moves the chosen draft into the book as its back cover and empties the list.
    EXPECT_TRUE(d.drafts().isEmpty());
    EXPECT_TRUE(book->covers().backCoverImage().has_value());
}

// Follows the lettering check from a draft to the adopted back. Series, title and author are
// placed and the other text elements set to -1, because unplaced texts must not be expected in the
// image.
TEST_F(BackCoverDialogTest, LetteringCheckReadsTheBackAndFixesTheAdoptedOne)
{
    openBook();
    BookDetailsUpdate u;
    u.title = QStringLiteral("Mia am Meer");
    u.author = QStringLiteral("Ona Berg");
    u.backCoverTextInImage = true;
    u.backCoverTitleCell = 2;
    u.backCoverAuthorCell = 22;
    u.backCoverBlurbCell = -1;
    u.backCoverPublisherCell = -1;
    u.backCoverSeriesCell = 0;
    u.backCoverAgeCell = -1;
    u.backCoverQuoteCell = -1;
    u.backCoverSeriesText = QStringLiteral("  Band 2  ");
    setDetails(u);
    BackCoverDesignDialog& d = open();
    // The texts come out in the order of their cells 0, 2 and 22, and the series text is trimmed.
    EXPECT_EQ(d.expectedTexts(),
              (QStringList{QStringLiteral("Band 2"), QStringLiteral("Mia am Meer"), QStringLiteral("Ona Berg")}));
    // Sets what the text reader will report. Case does not count, so the one mismatch comes from
    // MEHR standing in place of Meer.
    readLines = {QStringLiteral("Band 2"), QStringLiteral("MIA AM MEHR"), QStringLiteral("Ona Berg")};
    await(d.makeDrafts());
    pump();
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(d.shownCheck());
    EXPECT_EQ(d.shownCheck()->mismatches.size(), 1);
    // A draft with wrong lettering offers no correction; that is reserved for the adopted back.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("backCheckFix")), nullptr);
    await(d.adoptDraft());
    pump();
    EXPECT_FALSE(d.shownCheck()); // the check belonged to the draft
    // The reader still reports the wrong title, so checking the adopted back finds the mismatch
    // again and now offers the correction.
    await(d.checkLettering());
    pump();
    ASSERT_NE(find<QPushButton>(QStringLiteral("backCheckFix")), nullptr);
    const std::size_t before = images.calls().size();
    // The reader is switched to the right title before correcting, because the corrected image is
    // checked again and the last assertion expects that check to find nothing.
    readLines = {QStringLiteral("Band 2"), QStringLiteral("Mia am Meer"), QStringLiteral("Ona Berg")};
    await(d.fixLettering());
    pump();
    ASSERT_EQ(images.calls().size(), before + 1);
    EXPECT_EQ(images.calls().back().kind, QStringLiteral("edit"));
    // Just the first 30 characters are compared, which ties the test to the kind of prompt and not
    // to its full wording. The request must be an edit of the existing image, not a new one.
    EXPECT_TRUE(images.calls().back().prompt.contains(
        PromptBuilder::textFixPrompt({TextMismatch{QStringLiteral("Mia am Meer"), QStringLiteral("mia am mehr")}})
            .left(30)));
    ASSERT_TRUE(d.shownCheck());
    EXPECT_TRUE(d.shownCheck()->mismatches.isEmpty());
}

TEST_F(BackCoverDialogTest, FineGridSwitchesToCustomAndLayoutTilesHideIt)
{
    BackCoverDesignDialog& d = open();
    d.applyTemplate(BackCoverTextLayout::classic);
    pump();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("backGridCell0")), nullptr);
    d.applyTemplate(BackCoverTextLayout::custom);
    pump();
    // Placing takes two steps: the chip selects the element, here the quote, and the cell clicked
    // next receives it.
    find<QPushButton>(QStringLiteral("backGridChip11"))->click();
    pump();
    find<QPushButton>(QStringLiteral("backGridCell13"))->click();
    pump();
    EXPECT_EQ(d.state().cellOf(BackElement::quote), 13);
    EXPECT_EQ(d.state().layout, BackCoverTextLayout::custom);
    find<QPushButton>(QStringLiteral("backGridCell13"))->click(); // its own cell: off
    pump();
    EXPECT_EQ(d.state().cellOf(BackElement::quote), -1);
    // The tile is looked up as a plain widget, which has no click method, so a real mouse click is
    // sent.
    QTest::mouseClick(find<QWidget>(QStringLiteral("backLayout_frame")), Qt::LeftButton);
    pump();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("backGridCell0")), nullptr);
}

TEST_F(BackCoverDialogTest, LogoPickImportsAndPlacesItRemovingKeepsTheName)
{
    const QString logo = temp.filePath(QStringLiteral("logo.png"));
    {
        // The inner block closes the file before the dialog imports it, so the image is fully
        // written by then.
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FakeImageGenerator::png(30, 20, Qt::red));
    }
    BackCoverDesignDialog& d = open();
    // Taken off the cover first, so that a cell of 0 or more below can only come from the
    // successful pick.
    d.state().setCell(BackElement::logo, -1);
    logoPath = temp.filePath(QStringLiteral("fehlt.png"));
    await(d.pickLogo());
    pump();
    EXPECT_FALSE(d.state().logoFile); // a failed import changes nothing
    logoPath = logo;
    await(d.pickLogo());
    pump();
    ASSERT_TRUE(d.state().logoFile);
    EXPECT_TRUE(d.state().logoFile->startsWith(QStringLiteral("back_logo")));
    EXPECT_GE(d.state().cellOf(BackElement::logo), 0);
    // Taking the logo off the cover clears its cell but not the file name, so it can be placed
    // again later without another import.
    d.toggleElement(BackElement::logo, false);
    await(d.save());
    pump();
    EXPECT_EQ(storedBook().backCoverLogoFile, d.state().logoFile);
}

// Carries a series template from one book to another. The template holds a back part and a cover
// part, and both have to reach the second book when its dialog is saved.
TEST_F(BackCoverDialogTest, SeriesTemplateAppliesInASecondBookWithItsCoverPart)
{
    openBook();
    BookDetailsUpdate u;
    u.coverTemplate = QStringLiteral("banner");
    u.coverColor = QStringLiteral("#223344");
    u.coverScrim = 0.4;
    setDetails(u);
    BackCoverDesignDialog& d1 = open();
    d1.applyTemplate(BackCoverTextLayout::column);
    d1.state().scrim = 0.6;
    seriesName = QStringLiteral("Reihe");
    d1.saveSeries();
    dialog.reset();
    QList<SeriesTemplate> all = SeriesTemplate::readAll(prefs);
    ASSERT_EQ(all.size(), 1);
    // A damaged cover darkening from another version is clamped on writing.
    all[0].cover["scrim"] = 5.0;

    // The second book lives in the same repository, and the dialog on it is built by hand because
    // open always uses the fixture's book.
    BookEditorProvider::Ptr second =
        await(BookEditorProvider::load(repo, executor, &images, &prompts, createBook(), {}, &timers)).result();
    answers = ScriptedDesignQuestions();
    answers.seriesName = &seriesName;
    dialog = std::make_unique<BackCoverDesignDialog>(*second, env, false, &answers, host.get());
    // Set to white before applying, so the stored colour shows whether the template replaced it.
    dialog->state().colorHex = QStringLiteral("#FFFFFF");
    dialog->applySeries(all[0]);
    pump();
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("backSeriesApplied")), nullptr);
    EXPECT_EQ(dialog->state().layout, BackCoverTextLayout::column);
    // Saving another template right after keeps the applied cover part.
    seriesName = QStringLiteral("Kopie");
    dialog->saveSeries();
    const QList<SeriesTemplate> after = SeriesTemplate::readAll(prefs);
    // Both templates are now in the preferences, so the copy is found by its name.
    auto copy = std::find_if(after.begin(), after.end(), [](const SeriesTemplate& t) { return t.name == "Kopie"; });
    ASSERT_NE(copy, after.end());
    // The copy keeps the cover part as it was applied, including the darkening of 5.0. Clamping
    // happens when the book is written, where 5.0 becomes 0.8.
    EXPECT_EQ(copy->cover, all[0].cover);
    await(dialog->save());
    pump();
    const Project stored = *repo.loadProject(second->project().id);
    EXPECT_EQ(stored.backCoverTemplate, QStringLiteral("column"));
    // Back and cover have separate darkening values: 0.6 comes from the first dialog's state, 0.8
    // from the clamped cover part.
    EXPECT_DOUBLE_EQ(stored.backCoverScrim, 0.6);
    EXPECT_EQ(stored.coverTemplate, QStringLiteral("banner"));
    EXPECT_EQ(stored.coverColor, QStringLiteral("#223344")); // the template colour wins
    EXPECT_DOUBLE_EQ(stored.coverScrim, 0.8);
    // The dialog refers to the second book, so it has to go before the book is disposed.
    dialog.reset();
    await(second->dispose());
}

TEST_F(BackCoverDialogTest, NarrowWindowsShowOneList)
{
    // The host has to be visible, because Qt holds back resize events for hidden widgets and the
    // columns would not be rearranged.
    host->show();
    BackCoverDesignDialog& d = open();
    d.resize(500, 700);
    pump();
    // Sharing a parent means that preview and settings form one list at 500 wide. At 1000 they sit
    // in separate parents.
    EXPECT_EQ(d.previewColumn()->parentWidget(), d.settingsColumn()->parentWidget());
    d.resize(1000, 700);
    pump();
    EXPECT_NE(d.previewColumn()->parentWidget(), d.settingsColumn()->parentWidget());
}

TEST_F(BackCoverDialogTest, Screenshot)
{
    uicheck::ThemeScope theme;
    openBook();
    BookDetailsUpdate u;
    u.title = QStringLiteral("Mia und der Mondfisch");
    u.author = QStringLiteral("Ona Berg");
    u.summary = QStringLiteral("Mia findet am Strand einen leuchtenden Fisch, der vom Mond gefallen ist.");
    u.backCoverBarcodeCell = 24;
    u.backCoverQrCell = 20;
    setDetails(u);
    await(book->covers().setBackCoverFromBytes(FakeImageGenerator::png(400, 560, QColor(200, 160, 110))));
    // The view flags are set before opening, since the dialog reads them from the preferences when
    // it is built. With all three on, the pictures include the optional views.
    prefs.setFlag(QStringLiteral("backDesign.guides"), true);
    prefs.setFlag(QStringLiteral("backDesign.shopView"), true);
    prefs.setFlag(QStringLiteral("backDesign.wrapView"), true);
    host->show();
    open(true);
    pump();
    saveWidgetShot(*dialog, "back_cover_dialog");
    saveWidgetShot(*dialog->previewColumn(), "back_cover_preview_column");
    saveWidgetShot(*dialog->settingsColumn(), "back_cover_settings_column");
    uicheck::expectUiClean(*dialog, "back_cover_dialog");
    // 900 wide, the layout templates wrap within the settings column.
    dialog->resize(900, dialog->height());
    pump();
    uicheck::expectUiClean(*dialog, "back_cover_dialog_900");
}

TEST_F(BackCoverDialogTest, TheCheckStartsByItselfOnlyWhenTheAiPaintsTheTexts)
{
    openBook();
    BookDetailsUpdate u;
    u.title = QStringLiteral("Mia am Meer");
    u.backCoverTitleCell = 2;
    // The same book is tried with laid-over texts and with painted ones. The read counter is reset
    // in each round, so a check started in the wrong mode shows up.
    for (bool paints : {false, true}) {
        SCOPED_TRACE(paints);
        u.backCoverTextInImage = paints;
        setDetails(u);
        reads = 0;
        BackCoverDesignDialog& d = open();
        readLines = {QStringLiteral("Mia am Meer")};
        d.viewFlags().draftCount = 2;
        await(d.makeDrafts());
        pump();
        ASSERT_EQ(d.drafts().size(), 2);
        // Two drafts lead to a single read, because just the first one is checked automatically.
        EXPECT_EQ(reads, paints ? 1 : 0);
        if (!paints)
            continue;
        // The result belongs to the first draft; the second one offers the check again.
        ASSERT_TRUE(d.shownCheck());
        d.chooseDraft(1);
        pump();
        EXPECT_FALSE(d.shownCheck());
        EXPECT_NE(find<QPushButton>(QStringLiteral("backCheckStart")), nullptr);
        EXPECT_NE(find<QWidget>(QStringLiteral("backDraftPicker")), nullptr);
    }
}

TEST_F(BackCoverDialogTest, ACancelledPanoramaLeavesDraftsErrorAndBusyAlone)
{
    BackCoverDesignDialog& d = open();
    await(d.makeDrafts());
    pump();
    ASSERT_EQ(d.drafts().size(), 1);
    const std::optional<QString> error = d.errorText();
    // Answering no cancels the panorama before any image is requested. The call count, the draft
    // and the error text are noted beforehand to prove that nothing moved.
    answerYes = false;
    const std::size_t calls = images.calls().size();
    await(d.runPanorama());
    pump();
    EXPECT_EQ(images.calls().size(), calls);
    EXPECT_EQ(d.drafts().size(), 1);
    EXPECT_EQ(d.errorText(), error);
    EXPECT_FALSE(d.isGenerating());
}

TEST_F(BackCoverDialogTest, TypingRedrawsThePreviewExceptInThePriceField)
{
    openBook();
    BookDetailsUpdate u;
    u.backCoverAgeCell = 12;
    u.backCoverBarcodeCell = 22;
    setDetails(u);
    BackCoverDesignDialog& d = open();
    auto* age = find<QLineEdit>(QStringLiteral("backAgeField"));
    ASSERT_NE(age, nullptr);
    // A redraw replaces the preview widget, so comparing pointers tells whether one took place.
    QWidget* before = d.preview();
    QTest::keyClicks(age, QStringLiteral("ab 4"));
    pump();
    EXPECT_NE(d.preview(), before);
    // Just the end is compared, as the field may already hold text before the typing starts.
    EXPECT_TRUE(d.state().ageText.endsWith(QStringLiteral("ab 4")));
    // The field keeps its focus target: it is still the same widget.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("backAgeField")), age);
    // Taken again because the typing above replaced the preview. The price reaches the state, but
    // the same preview widget has to remain.
    before = d.preview();
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("backPriceField")), QStringLiteral("1290"));
    pump();
    EXPECT_EQ(d.preview(), before);
    EXPECT_EQ(d.state().priceAddon, QStringLiteral("1290"));
}

TEST_F(BackCoverDialogTest, DraftsPreferenceRoundTrip)
{
    // The stored count is limited to 1 to 4: 9 opens as 4 and 0 as 1, while text that is not a
    // number gives 1 and 3 passes unchanged.
    for (const auto& [stored, opened] : {std::pair{"x", 1}, std::pair{"9", 4}, std::pair{"0", 1}, std::pair{"3", 3}}) {
        SCOPED_TRACE(stored);
        prefs.setString(QStringLiteral("backDesign.drafts"), QString::fromLatin1(stored));
        BackCoverDesignDialog& d = open();
        EXPECT_EQ(d.viewFlags().draftCount, opened);
        d.setDraftCount(3);
        await(d.save());
        pump();
        // Checked while the dialog object still exists, so saving must already have written the
        // count without waiting for destruction.
        EXPECT_EQ(prefs.string(QStringLiteral("backDesign.drafts"), QString()), QStringLiteral("3"));
        dialog.reset();
    }
}

TEST_F(BackCoverDialogTest, PreviewInputsComeFromTheUnsavedState)
{
    openBook();
    BookDetailsUpdate u;
    u.backCoverQrCell = 20;
    u.summary = QStringLiteral("  Ein Fisch vom Mond.  ");
    setDetails(u);
    prefs.setFlag(QStringLiteral("backDesign.guides"), true);
    // Without a stored link the QR field holds the maker's address when the
    // build names one, and stays blank (no code, no website line) when not.
    for (const QString website : {QString(), QStringLiteral("https://verlag-klee.example")}) {
        SCOPED_TRACE(website.toStdString());
        // Set before opening, because the dialog fills in the default link when it is built.
        qputenv("BILVARO_MAKER_WEBSITE", website.toUtf8());
        BackCoverDesignDialog& shown = open();
        EXPECT_EQ(shown.state().qrUrl, website);
        const BackCoverLayoutPreviewInput in = shown.previewInput(false);
        // The stored cell is 20 in both rounds, yet without a link the preview gets -1: there is
        // nothing to encode, so no QR code is drawn.
        EXPECT_EQ(in.qrCell, website.isEmpty() ? -1 : 20);
        EXPECT_EQ(in.website, website);
        dialog.reset();
    }
    // Environment variables last for the whole process, so this one is removed to keep it out of
    // the steps and tests that follow.
    qunsetenv("BILVARO_MAKER_WEBSITE");
    BackCoverDesignDialog& d = open();
    // Changed in the working state and never saved, so a preview that read the stored book would
    // miss the link.
    d.state().qrUrl = QStringLiteral("https://lina.example");
    BackCoverLayoutPreviewInput in = d.previewInput(false);
    EXPECT_EQ(in.qrCell, 20);
    EXPECT_TRUE(in.guides);
    EXPECT_TRUE(in.showLabel);
    EXPECT_EQ(in.blurb, QStringLiteral("Ein Fisch vom Mond."));
    // A link of blanks counts as none and hides the code, just like an empty one.
    d.state().qrUrl = QStringLiteral("   ");
    EXPECT_EQ(d.previewInput(false).qrCell, -1);
    // The bare form leaves out guides and label even though the guides are switched on in the
    // preferences.
    const BackCoverLayoutPreviewInput bare = d.previewInput(true);
    EXPECT_FALSE(bare.guides);
    EXPECT_FALSE(bare.showLabel);
}

TEST_F(BackCoverDialogTest, TheBleedReachesThePreviewOnlyWhileItIsOn)
{
    openBook();
    BookDetailsUpdate u;
    // The margin of 4 mm is given in both rounds. While the bleed is off the preview gets 0, so
    // the switch decides and not the stored width.
    u.coverBleedMarginMm = 4;
    for (bool active : {false, true}) {
        SCOPED_TRACE(active);
        u.bleedMarginActive = active;
        setDetails(u);
        BackCoverDesignDialog& d = open();
        EXPECT_DOUBLE_EQ(d.previewInput(false).coverBleedMm, active ? 4.0 : 0.0);
    }
}
