/*
 * Covers the story bible dialog's whole cycle: load the project's stored bible, change it by hand
 * or by AI, then check, save or export it or copy descriptions into the character archive. The
 * dialog edits a working copy; generating and removing entries mark it dirty, and save() writes it
 * to the project. AI answers arrive through futures, so tests process events before looking at the
 * result. Because a dialog holds a reference to the fixture's book, tests that open several books
 * destroy the dialog before they dispose of the book.
 */
#include "screens/text_tools/story_bible_dialog.h"

#include "screens/text_tools/text_tools_support.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// Fills the first three fields; the remaining two stay empty.
BibleCharacter person(const char* name, const char* appearance = "", const char* personality = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(appearance), QString::fromUtf8(personality), {}, {}};
}

// Has at least one entry in each list the tests remove from or export, plus a tone. It is rebuilt
// on each call, so it also serves as the expected value after a dialog has changed its own copy.
StoryBible filledBible()
{
    StoryBible b;
    b.characters = {person("Mia", "rote Haare, Sommersprossen", "mutig"), person("Tom", "", "verträumt")};
    b.places = {{QStringLiteral("Leuchtturm"), QStringLiteral("Rot-weiß gestreift, am Ende der Mole")}};
    b.items = {{QStringLiteral("Kompass"), QStringLiteral("Zeigt immer nach Hause")}};
    b.timeline = {QStringLiteral("Mia findet den Kompass"), QStringLiteral("Der Sturm zieht auf")};
    b.canon = {QStringLiteral("Tom kann nicht schwimmen")};
    b.tone = QStringLiteral("Warm, abenteuerlich, mit leisem Humor");
    return b;
}

} // namespace

class StoryBibleDialogTest : public TextToolsFixture {
protected:
    // Stores the encoded bible before the book is opened, so the dialog loads it as saved data and
    // starts clean. With nullopt the new project is left untouched.
    std::unique_ptr<StoryBibleDialog> openDialog(std::optional<StoryBible> stored = std::nullopt)
    {
        const QString id = createBook();
        if (stored) {
            Project p = *repo.loadProject(id);
            p.storyBible = stored->encode();
            repo.updateProject(p);
        }
        open(id);
        auto dialog = std::make_unique<StoryBibleDialog>(*book, env(), nullptr);
        dialog->show();
        return dialog;
    }
};

TEST_F(StoryBibleDialogTest, MergeKeepsTheAuthorsEntriesAndOnlyAdds)
{
    struct Case {
        const char* name;
        StoryBible working;
        StoryBible generated;
        QStringList characters, places;
        QString tone;
    };
    StoryBible mia;
    mia.characters = {person("Mia", "von Hand")};
    StoryBible generated;
    // "mia" matches the author's "Mia" despite the case, so her entry is kept and the generated
    // one dropped, while "Ben" is added.
    generated.characters = {person("mia", "von der KI"), person("Ben")};
    // Generated entries are compared with the author's, not with one another, so both spellings of
    // this place are expected to survive.
    generated.places = {{QStringLiteral("Lea"), {}}, {QStringLiteral("lea"), {}}};
    generated.tone = QStringLiteral("fröhlich");
    StoryBible toned = mia;
    toned.tone = QStringLiteral("ruhig");
    const Case cases[] = {
        {"empty tone is filled", mia, generated, {"Mia", "Ben"}, {"Lea", "lea"}, "fröhlich"},
        {"own tone stays", toned, generated, {"Mia", "Ben"}, {"Lea", "lea"}, "ruhig"},
    };
    for (const Case& c : cases) {
        auto dialog = openDialog(c.working);
        // The argument true asks for a merge with the working copy; the other tests pass false.
        dialog->generate(true);
        ASSERT_EQ(generate.calls.size(), 1) << c.name;
        generate.answer(c.generated);
        settleEvents();
        QStringList names, places;
        for (const BibleCharacter& ch : dialog->bible().characters)
            names << ch.name;
        for (const BiblePlace& p : dialog->bible().places)
            places << p.name;
        EXPECT_EQ(names, c.characters) << c.name;
        EXPECT_EQ(places, c.places) << c.name;
        // The generated "von der KI" must not replace what the author wrote.
        EXPECT_EQ(dialog->bible().characters.first().appearance, "von Hand") << c.name;
        EXPECT_EQ(dialog->bible().tone, c.tone) << c.name;
        EXPECT_TRUE(dialog->isDirty());
        // Each round opens a new book, so the old dialog and book are taken down in this order
        // first.
        dialog.reset();
        book->dispose();
        book.reset();
        // Without this the size check at the top of the next round would count the old request
        // too.
        generate.calls.clear();
    }
}

TEST_F(StoryBibleDialogTest, TheFrameShowsBusyBeforeErrorAndAnEmptyErrorStillOffersRetry)
{
    auto dialog = openDialog();
    EXPECT_EQ(dialog->view(), ToolScaffold::View::body);
    dialog->generate(false);
    // The busy view is set within generate() itself, before any events run.
    EXPECT_EQ(dialog->view(), ToolScaffold::View::busy);
    EXPECT_EQ(dialog->busyText(), QStringLiteral("Der Pummelwicht sammelt die festen Fakten …"));
    // An empty message must still lead to the error view, so the view cannot be derived from
    // whether the text is empty.
    generate.fail("");
    settleEvents();
    EXPECT_EQ(dialog->view(), ToolScaffold::View::error);
    EXPECT_EQ(dialog->errorText(), "");
    // Retry is a button of its own and is not among the dialog's actions, which are empty while an
    // error shows.
    EXPECT_TRUE(dialog->actions().isEmpty());
    auto* retry = dialog->findChild<QPushButton*>("toolRetry");
    ASSERT_TRUE(retry);
    retry->click();
    // A new request hides the old error behind the busy view.
    EXPECT_EQ(dialog->view(), ToolScaffold::View::busy);
    ASSERT_EQ(generate.calls.size(), 2);
    generate.answer(filledBible());
    settleEvents();
    EXPECT_EQ(dialog->view(), ToolScaffold::View::body);
    // The retry answers the second request and its result replaces the empty bible completely.
    EXPECT_EQ(dialog->bible(), filledBible());
}

TEST_F(StoryBibleDialogTest, AnAnswerAfterClosingIsDropped)
{
    auto dialog = openDialog();
    dialog->generate(false);
    // Nothing has been edited yet, so closing asks no question even though a request is pending.
    // The dialog object lives on, merely hidden.
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    generate.answer(filledBible());
    settleEvents();
    EXPECT_TRUE(dialog->bible().isEmpty());
    EXPECT_FALSE(dialog->isDirty());
    EXPECT_EQ(snackOf(dialog.get()), "");
    // And a dialog that is gone is not touched at all.
    dialog->show();
    dialog->check();
    // Destroys the dialog while its check is still unanswered.
    dialog.reset();
    // There is nothing left to compare: the test passes if delivering the answer does not reach
    // into the destroyed dialog.
    check.answer({QStringLiteral("Widerspruch")});
    settleEvents();
}

TEST_F(StoryBibleDialogTest, ClosingWithUnsavedEditsAsksFirst)
{
    auto dialog = openDialog(filledBible());
    // A freshly loaded bible is not dirty, so this closes without a question.
    dialog->reject();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(dialog->isVisible());

    dialog->show();
    dialog->removeEntry(StoryBibleDialog::Section::canon, 0);
    ASSERT_TRUE(dialog->isDirty());
    // Makes the scripted question return no, so the dialog must stay open with its edits.
    answerYes = false;
    dialog->reject();
    ASSERT_EQ(questions.size(), 1);
    // The body text is compared with itself, so only the title and the two button labels are
    // pinned here.
    EXPECT_EQ(questions[0], (QStringList{"Änderungen verwerfen?", questions[0][1], "Verwerfen", "Abbrechen"}));
    EXPECT_TRUE(dialog->isVisible());
    // A click on the backdrop asks the same.
    QTest::mouseClick(dialog.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(dialog->isVisible());
    answerYes = true;
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(StoryBibleDialogTest, SavingAnEmptiedBibleStoresNull)
{
    StoryBible one;
    one.canon = {QStringLiteral("Fakt")};
    auto dialog = openDialog(one);
    // Removes the one entry there is, which leaves a bible without content.
    dialog->removeEntry(StoryBibleDialog::Section::canon, 0);
    dialog->save();
    // Saving finishes later; the dirty flag going down marks its end.
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isDirty(); }));
    // Read afresh from the repository: an empty bible is stored as no value, not as an encoded
    // empty object.
    EXPECT_FALSE(repo.loadProject(book->project().id)->storyBible.has_value());
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("Konsistenz-Bibel gespeichert."));
}

TEST_F(StoryBibleDialogTest, ArchiveFillsOnlyBlankDescriptionsOfExistingSubjects)
{
    const QString id = createBook();
    // The three archive characters have a null, a filled and a blank description. Null and blanks
    // both count as missing.
    repo.insertCharacter(id, {QStringLiteral("Mia"), QString(), false, {}, {}, {}});
    repo.insertCharacter(id, {QStringLiteral("Tom"), QStringLiteral("groß"), false, {}, {}, {}});
    repo.insertCharacter(id, {QStringLiteral("Lu"), QStringLiteral("  "), false, {}, {}, {}});
    StoryBible bible;
    // "mia" tests matching without regard to case, "Tom" an existing description, "Ben" a name the
    // archive lacks. "Lu" has no appearance, so her personality has to serve as the description.
    bible.characters = {person("mia", " rote Haare "), person("Tom", "klein"), person("Ben", "neu"),
                        person("Lu", "", " still ")};
    Project p = *repo.loadProject(id);
    p.storyBible = bible.encode();
    repo.updateProject(p);
    open(id);
    auto dialog = std::make_unique<StoryBibleDialog>(*book, env(), nullptr);
    dialog->show();
    dialog->applyToArchive();
    ASSERT_TRUE(pumpUntil([&] { return !snackOf(dialog.get()).isEmpty(); }));
    // The two are Mia and Lu. Tom's text is kept and Ben is not counted.
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("2 Archiv-Beschreibung(en) aus der Bibel ergänzt."));
    QStringList described;
    for (const Character& c : book->characters())
        described << c.name + "=" + c.description;
    // Values arrive trimmed, and Ben has not been created in the archive.
    EXPECT_EQ(described, (QStringList{"Mia=rote Haare", "Tom=groß", "Lu=still"}));
    // Filling the archive leaves the working bible as it is, so there is nothing to save.
    EXPECT_FALSE(dialog->isDirty());
    dialog->applyToArchive();
    // The first message may still be showing, so waiting for any snack would be too weak; the wait
    // is for the new wording.
    ASSERT_TRUE(pumpUntil([&] { return snackOf(dialog.get()).startsWith("Nichts"); }));
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("Nichts zu ergänzen – alle Beschreibungen sind bereits gefüllt."));
}

TEST_F(StoryBibleDialogTest, SectionFlagsArePerBook)
{
    auto dialog = openDialog(filledBible());
    // Remembered because the book it belongs to is released before the comparison below.
    const QString first = book->project().id;
    EXPECT_TRUE(dialog->isSectionOpen(StoryBibleDialog::Section::characters));
    dialog->findChild<QToolButton*>("bibleToggle_characters")->click();
    // The default passed is true, so reading false proves that the click stored a value under this
    // book's key.
    EXPECT_FALSE(prefs->flag("bible." + first + ".characters", true));
    EXPECT_FALSE(dialog->isSectionOpen(StoryBibleDialog::Section::characters));
    EXPECT_TRUE(dialog->isSectionOpen(StoryBibleDialog::Section::places));
    dialog.reset();
    book->dispose();
    book.reset();

    auto other = openDialog(filledBible());
    ASSERT_NE(book->project().id, first);
    // The second book has no stored flag, so its section falls back to open.
    EXPECT_TRUE(other->isSectionOpen(StoryBibleDialog::Section::characters));
}

TEST_F(StoryBibleDialogTest, ExportsKeepTheChosenNames)
{
    auto dialog = openDialog(filledBible());
    struct Case {
        QString chosen;
        QString written;
    };
    // An existing extension is kept in its own case; a name without one gets ".pdf".
    const Case pdfCases[] = {{temp.filePath("Bibel.PDF"), temp.filePath("Bibel.PDF")},
                             {temp.filePath("bibel"), temp.filePath("bibel.pdf")}};
    for (const Case& c : pdfCases) {
        savePath = c.chosen;
        dialog->exportPdf();
        settleEvents();
        QFile file(c.written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written.toStdString();
        EXPECT_EQ(file.readAll(), "%PDF-1.4 test");
        // A written PDF is opened under the final name, not the chosen one: "bibel" is opened as
        // "bibel.pdf".
        EXPECT_EQ(opened.last(), c.written);
        EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("Als PDF gespeichert."));
    }
    // Unlike the PDF export, the Markdown export adds no extension, so the file is exactly
    // "notizen".
    savePath = temp.filePath("notizen");
    dialog->exportMarkdown();
    QFile md(temp.filePath("notizen"));
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(md.readAll()), filledBible().toMarkdown(book->project().title));
    EXPECT_FALSE(QFile::exists(temp.filePath("notizen.md")));
    EXPECT_EQ(saveTitles.last(), QStringLiteral("Konsistenz-Bibel speichern / konsistenz-bibel.md"));
    // Cancelled: nothing written, nothing said.
    savePath.reset();
    // The baseline for the cancelled export: the list of opened paths must not grow after it.
    const int shown = int(opened.size());
    dialog->exportPdf();
    settleEvents();
    EXPECT_EQ(opened.size(), shown);
}

TEST_F(StoryBibleDialogTest, CheckShowsFindingsOfTheUnsavedCopy)
{
    uicheck::ThemeScope look;
    auto dialog = openDialog(filledBible());
    // Removes "Mia findet den Kompass" without saving, so the stored bible still has two timeline
    // entries.
    dialog->removeEntry(StoryBibleDialog::Section::timeline, 0);
    dialog->check();
    ASSERT_EQ(check.calls.size(), 1);
    // One entry shows that the request was built from the working copy and not from the project.
    EXPECT_EQ(std::get<0>(check.calls[0].args).timeline, QStringList{"Der Sturm zieht auf"});
    // The third argument is the book's text, here the scenes joined by blank lines.
    EXPECT_EQ(std::get<2>(check.calls[0].args), "Text A\n\nText B\n\nText C");
    check.answer({QStringLiteral("Tom schwimmt in Szene 3.")});
    settleEvents();
    EXPECT_EQ(dialog->contradictions(), QStringList{"Tom schwimmt in Szene 3."});
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("1 möglicher Widerspruch/Widersprüche gefunden."));
    ASSERT_TRUE(dialog->findChild<QWidget*>("bibleContradictions"));

    saveWidgetShot(*dialog->card(), "story_bible_filled");
    uicheck::expectUiClean(*dialog->card(), "story_bible_filled");
}
