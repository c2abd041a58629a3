/*
 * Checks the readability dialog from the analysis request to the report it shows, stores and
 * exports, and the two ways it rewrites the story: replacing a word and simplifying the text. A
 * report is kept in the preferences under a key made from the book's id, so a later dialog on the
 * same book starts with it. Rewrites first go through a question and then end with a snack
 * message, which the tests wait for before reading the book. Locked books and failed requests must
 * leave stored data as it was.
 */
#include "screens/text_tools/readability_dialog.h"

#include "screens/text_tools/text_tools_support.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/json.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

// Builds the same report for the same arguments, so tests call it again to get the expected value.
// The note is filled when fits is false. Scenes 1 and 3 match the default drafts of openDialog(),
// whose second scene is blank.
ReadabilityReport reportFor(const char* age, const char* target = "", bool fits = true)
{
    ReadabilityReport r;
    r.ageRange = QString::fromUtf8(age);
    r.readingLevel = QStringLiteral("Erstleser");
    r.assessment = QStringLiteral("Kurze Sätze, vertraute Wörter.");
    r.difficultWords = {QStringLiteral("Hund"), QStringLiteral("Leuchtturm")};
    r.tips = {QStringLiteral("Kürzere Sätze in Szene 2.")};
    r.scenes = {{1, QStringLiteral("4–6"), QStringLiteral("klar")}, {3, QStringLiteral("6–8"), {}}};
    r.targetAge = QString::fromUtf8(target);
    r.fitsTarget = fits;
    r.targetNote = fits ? QString() : QStringLiteral("zu lange Sätze");
    return r;
}

} // namespace

class ReadabilityDialogTest : public TextToolsFixture {
protected:
    // Creates and opens a new book and returns its dialog already shown. The story is written to
    // the repository before open(), so the opened book has it. Without a story the project stays
    // as createBook() made it. The middle default draft is blank, to test how empty scenes are
    // handled.
    std::unique_ptr<ReadabilityDialog> openDialog(const QString& story = {},
                                                  std::vector<SceneDraft> drafts = {
                                                      {QStringLiteral("A"), QStringLiteral("Text A"), {}},
                                                      {QStringLiteral("B"), QStringLiteral("  "), {}},
                                                      {QStringLiteral("C"), QStringLiteral("Text C"), {}}})
    {
        const QString id = createBook(std::move(drafts));
        if (!story.isEmpty()) {
            Project p = *repo.loadProject(id);
            p.sourceStory = story;
            repo.updateProject(p);
        }
        open(id);
        auto dialog = std::make_unique<ReadabilityDialog>(*book, env(), nullptr);
        dialog->show();
        return dialog;
    }
    // A missing label gives a null string, so a comparison fails with a readable message instead
    // of dereferencing null.
    QString labelText(QWidget* w, const char* name)
    {
        auto* label = w->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
};

TEST_F(ReadabilityDialogTest, AnalysisSendsNumberedPagesAndIsStoredPerBook)
{
    uicheck::ThemeScope look;
    auto dialog = openDialog();
    EXPECT_FALSE(dialog->hasResult());
    dialog->run();
    ASSERT_EQ(analyze.calls.size(), 1);
    const auto& [language, pages, whole, target] = analyze.calls[0].args;
    QList<qint64> numbers;
    for (const ReadabilityPage& p : pages)
        numbers << p.number;
    // Scene 2 is blank and is left out, but scene 3 keeps its number instead of moving up to 2.
    EXPECT_EQ(numbers, (QList<qint64>{1, 3}));
    // The blank scene still takes its place in the joined text as an empty string, hence two
    // separators in a row.
    EXPECT_EQ(whole, "Text A\n\n\n\nText C");
    // "egal" sends no target age, and no verdict box follows.
    EXPECT_EQ(target, "");
    analyze.answer(reportFor("4–6 Jahre"));
    settleEvents();
    EXPECT_TRUE(dialog->hasResult());
    EXPECT_FALSE(dialog->findChild<QLabel*>("readabilityVerdict"));
    EXPECT_FALSE(dialog->findChild<QLabel*>("readabilityBeforeAfter"));
    const auto stored = json::tryParseObject(prefs->string("readability." + book->project().id));
    ASSERT_TRUE(stored);
    // Reading the stored JSON back must give an equal report, so a field lost in toJson or
    // fromJson shows up here.
    EXPECT_EQ(ReadabilityReport::fromJson(*stored), reportFor("4–6 Jahre"));

    // Reopened, the stored report shows at once; a different age shows the change.
    dialog.reset();
    // The first dialog is gone by now, so a result in this one can only have come from the
    // preferences.
    auto again = std::make_unique<ReadabilityDialog>(*book, env(), nullptr);
    again->show();
    EXPECT_TRUE(again->hasResult());
    again->setTargetAge(QStringLiteral("4–6 Jahre"));
    again->run();
    // The stored report said 4–6 years and this one says 6–8, which produces the before-and-after
    // line. With fits false, the verdict also carries the report's note.
    analyze.answer(reportFor("6–8 Jahre", "4–6 Jahre", false));
    settleEvents();
    EXPECT_EQ(labelText(again.get(), "readabilityBeforeAfter"), QStringLiteral("Vorher: 4–6 Jahre → jetzt: 6–8 Jahre"));
    EXPECT_EQ(labelText(again.get(), "readabilityVerdict"),
              QStringLiteral("Zielalter 4–6 Jahre: passt (noch) nicht – zu lange Sätze"));
    saveWidgetShot(*again->card(), "readability_result");
    uicheck::expectUiClean(*again->card(), "readability_result");

    // The same age again: no before-and-after line.
    again->run();
    // The report to compare with is now the previous 6–8 one, not the first, so nothing has
    // changed.
    analyze.answer(reportFor("6–8 Jahre", "4–6 Jahre", false));
    settleEvents();
    EXPECT_FALSE(again->findChild<QLabel*>("readabilityBeforeAfter"));
}

TEST_F(ReadabilityDialogTest, AFailedAnalysisKeepsTheShownAndStoredReport)
{
    auto dialog = openDialog();
    dialog->run();
    analyze.answer(reportFor("4–6 Jahre"));
    settleEvents();
    // Taken as raw text, so even a rewrite of an equal report in another form would be noticed.
    const QString stored = prefs->string(dialog->prefsKey());
    dialog->run();
    analyze.fail("Keine Verbindung zum KI-Dienst.");
    settleEvents();
    EXPECT_EQ(dialog->view(), ToolScaffold::View::error);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Keine Verbindung zum KI-Dienst."));
    // The error view covers the old report but does not discard it.
    EXPECT_EQ(dialog->report(), reportFor("4–6 Jahre"));
    EXPECT_EQ(prefs->string(dialog->prefsKey()), stored);
}

TEST_F(ReadabilityDialogTest, ASimplerWordReplacesWholeWordsOnly)
{
    // Holds the three cases that matter: the exact word, the word inside "Hundehütte" and the
    // lower-case "hund". Only the first may change.
    const QString story = QStringLiteral("Der Hund schläft in der Hundehütte. Ein hund bellt.");
    auto dialog = openDialog(story);
    dialog->simplerWord(QStringLiteral("Hund"));
    ASSERT_EQ(simpler.calls.size(), 1);
    EXPECT_EQ(std::get<0>(simpler.calls[0].args), story);
    // The blanks around the answer must be gone in both the question and the replaced text.
    simpler.answer(QStringLiteral(" Wauwau "));
    settleEvents();
    ASSERT_EQ(questions.size(), 1);
    // The entries are title, text, yes label and no label. The fixture answers yes by default, so
    // the replacement goes ahead.
    EXPECT_EQ(questions[0], (QStringList{"„Hund\"", "Einfacher: „Wauwau\"", "Im Text ersetzen", "Schließen"}));
    ASSERT_TRUE(pumpUntil([&] { return !snackOf(dialog.get()).isEmpty(); }));
    EXPECT_EQ(book->project().sourceStory, QStringLiteral("Der Wauwau schläft in der Hundehütte. Ein hund bellt."));
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("„Hund\" ersetzt."));

    // A word that stands only inside longer words cannot be replaced.
    dialog->simplerWord(QStringLiteral("Hunde"));
    simpler.answer(QStringLiteral("Wauwaus"));
    settleEvents();
    ASSERT_EQ(questions.size(), 2);
    // An empty yes label means that the question offers no replacement and merely shows the
    // simpler word.
    EXPECT_EQ(questions[1][2], "");
}

TEST_F(ReadabilityDialogTest, ALockedBookIsNeverWritten)
{
    auto dialog = openDialog(QStringLiteral("Der Hund schläft."));
    dialog->run();
    analyze.answer(reportFor("4–6 Jahre"));
    settleEvents();
    auto* simplify = dialog->findChild<QPushButton*>("readabilitySimplify");
    ASSERT_TRUE(simplify);
    EXPECT_TRUE(simplify->isEnabled());
    lock();
    // lock() acts on the book, while this flag is what the host returns from canEdit(); the test
    // sets both.
    editable = false;
    dialog->run();
    analyze.answer(reportFor("4–6 Jahre"));
    settleEvents();
    // Looked up again, because showing a new result may have replaced the earlier button.
    simplify = dialog->findChild<QPushButton*>("readabilitySimplify");
    EXPECT_FALSE(simplify->isEnabled());
    // Bypasses the disabled button: simplify() must refuse before any request is sent.
    dialog->simplify();
    EXPECT_TRUE(revise.calls.isEmpty());
    dialog->simplerWord(QStringLiteral("Hund"));
    simpler.answer(QStringLiteral("Wauwau"));
    settleEvents();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0][2], "");
    // The scripted question still returned true, so the refusal to write does not depend on the
    // user's answer.
    EXPECT_EQ(book->project().sourceStory, QStringLiteral("Der Hund schläft."));
}

TEST_F(ReadabilityDialogTest, SimplifyNeedsAStoryTextAndAsksBeforeWriting)
{
    auto empty = openDialog();
    // The scenes do have text here, but simplify() works on the source story and does not fall
    // back to them.
    empty->simplify();
    EXPECT_EQ(snackOf(empty.get()), QStringLiteral("Der Fließtext (Geschichte) ist leer – nichts zum Vereinfachen."));
    EXPECT_TRUE(revise.calls.isEmpty());
    // The dialog refers to the book, so it must go first; then the book is disposed and released
    // before openDialog() opens another.
    empty.reset();
    book->dispose();
    book.reset();

    auto dialog = openDialog(QStringLiteral("Ein sehr langer, verschachtelter Satz."));
    dialog->setTargetAge(QStringLiteral("4–6 Jahre"));
    dialog->simplify();
    ASSERT_EQ(revise.calls.size(), 1);
    EXPECT_TRUE(std::get<0>(revise.calls[0].args).startsWith("Vereinfache den Text fürs Zielalter 4–6 Jahre:"));
    revise.answer(QStringLiteral("  Ein kurzer Satz.  "));
    settleEvents();
    ASSERT_EQ(questions.size(), 1);
    // The user is shown the trimmed proposal, the same text that is then written to the book.
    EXPECT_EQ(questions[0][1], "Ein kurzer Satz.");
    ASSERT_TRUE(pumpUntil([&] { return !snackOf(dialog.get()).isEmpty(); }));
    EXPECT_EQ(book->project().sourceStory, QStringLiteral("Ein kurzer Satz."));
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("Text vereinfacht."));
}

TEST_F(ReadabilityDialogTest, ExportWritesTheReportAsLesbarkeitMd)
{
    auto dialog = openDialog();
    dialog->run();
    analyze.answer(reportFor("4–6 Jahre"));
    settleEvents();
    // The chooser returns this path whatever name was suggested. It must be set before the export,
    // which asks for it at once.
    savePath = temp.filePath("bericht.md");
    dialog->exportReport();
    EXPECT_EQ(saveTitles.last(), QStringLiteral("Lesbarkeits-Bericht speichern / lesbarkeit.md"));
    QFile file(*savePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), reportFor("4–6 Jahre").toMarkdown(book->project().title));
    EXPECT_EQ(snackOf(dialog.get()), QStringLiteral("Als Datei gespeichert."));
}
