/*
 * Exercises literal text search and replace, first through free functions on plain strings, then
 * through a book opened on a project created in the repository. The book tests search or replace
 * across the scene texts and the source story, then compare what the repository holds with what
 * the book keeps in memory. Undo is checked as a record that a replace sets once it has written
 * something, that a run without a write leaves alone, and that undoing uses up.
 */
#include "book_editor_fixture.h"

#include "providers/book_editor/book_text_search.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

struct CountCase {
    const char* text;
    const char* query;
    bool caseSensitive;
    int count;
};

TEST(BookTextSearch, CountsLiteralNonOverlappingOccurrences)
{
    // Matches are taken without overlap, so "aaa" holds "aa" once. The dot matches only a real
    // dot, a blank query counts nothing, and ignoring case does not make "ß" equal to "SS".
    const CountCase cases[] = {
        {"aaaa", "aa", true, 2},  {"aaa", "aa", true, 1},          {"Wald und WALD", "wald", false, 2},
        {"Wald und WALD", "wald", true, 0}, {"a.c abc", ".", true, 1}, {"x", "  ", true, 0},
        {"Straße STRASSE", "straße", false, 1},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(textsearch::countOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.query), c.caseSensitive),
                  c.count)
            << c.text << " / " << c.query;
}

TEST(BookTextSearch, ReplacementIsInsertedLiterally)
{
    EXPECT_EQ(textsearch::replaceAll("Wald und WALD", "wald", "$1 \\0", false), "$1 \\0 und $1 \\0");
    EXPECT_EQ(textsearch::replaceAll("aaaa", "aa", "b", true), "bb");
    // Read as a pattern, "(x)" would match just the x and leave the parentheses standing.
    EXPECT_EQ(textsearch::replaceAll("(x)", "(x)", "[$&]", true), "[$&]");
}

TEST(BookTextSearch, SnippetCutsTwentyFiveCharactersEachSide)
{
    const QString longText = QStringLiteral("Anfang ") + QString(60, QLatin1Char('x')) + QStringLiteral(" Mitte ") +
                             QString(60, QLatin1Char('y'));
    // The 25 characters after the match are a space and 24 x. The match opens the text, so no
    // ellipsis goes in front.
    EXPECT_EQ(textsearch::snippet(longText, "Anfang", true), "Anfang " + QString(24, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(textsearch::snippet(longText, "Mitte", true),
              QChar(0x2026) + QString(24, QLatin1Char('x')) + " Mitte " + QString(24, QLatin1Char('y')) + QChar(0x2026));
    // The line break turns into a space, and both sides are short enough to need no ellipsis.
    EXPECT_EQ(textsearch::snippet("Zeile eins\nZeile zwei", "eins", true), "Zeile eins Zeile zwei");
    EXPECT_EQ(textsearch::snippet("nichts", "da", true), "");
}

TEST_F(BookEditorFixture, FindListsScenesThenTheSourceStory)
{
    NewProject args;
    args.title = "Buch";
    args.sourceStory = "Ein Wald.";
    // The second scene has no match but still takes up number 2. The third has a blank title, so
    // its label is the bare "Seite 3".
    args.drafts = {{"Im Wald", "Der Wald, der wald.", {}}, {"", "Kein Baum.", {}}, {"  ", "Wald", {}}};
    open(repo.createProject(args).id);
    const auto hits = book->texts().findTextMatches("wald", false);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], (TextSearchHit{"Seite 1: Im Wald", 2, "Der Wald, der wald."}));
    EXPECT_EQ(hits[1].label, "Seite 3");
    EXPECT_EQ(hits[2], (TextSearchHit{"Ursprungsgeschichte", 1, "Ein Wald."}));
    EXPECT_TRUE(book->texts().findTextMatches("  ", false).empty());
}

TEST_F(BookEditorFixture, ReplaceAllAndUndoRestoreEveryText)
{
    NewProject args;
    args.title = "Buch";
    args.sourceStory = "Ein Wald.";
    args.drafts = {{"", "Wald", {}}, {"", "Baum", {}}, {"", "WALD und wald", {}}};
    open(repo.createProject(args).id);
    // The result counts occurrences, not texts: one in the first scene, two in the third and one
    // in the story.
    EXPECT_EQ(await(book->texts().replaceInAllTexts("wald", "$1", false)).result(), 4);
    EXPECT_EQ(stored(sceneId(2)).sceneText, "$1 und $1");
    EXPECT_EQ(repo.loadProject(book->project().id)->sourceStory, "Ein $1.");
    EXPECT_TRUE(book->texts().canUndoTextEdit());
    EXPECT_EQ(await(book->texts().replaceInAllTexts("fehlt", "x", false)).result(), 0);
    EXPECT_TRUE(book->texts().canUndoTextEdit());

    // sceneId follows the current order, so after the deletion "Baum" sits at 0 and "WALD und
    // wald" at 1. Undo has to pass over the deleted scene; putting texts back by position would
    // overwrite "Baum" with "Wald".
    await(book->sceneList().deleteScene(sceneId(0))).waitForFinished();
    await(book->texts().undoLastTextEdit()).waitForFinished();
    EXPECT_EQ(stored(sceneId(1)).sceneText, "WALD und wald");
    EXPECT_EQ(book->project().sourceStory, "Ein Wald.");
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Baum");
    EXPECT_FALSE(book->texts().canUndoTextEdit());
}

TEST_F(BookEditorFixture, AFailingWriteKeepsWhatWasReplacedUndoable)
{
    NewProject args;
    args.title = "Buch";
    args.sourceStory = "Ein Wald.";
    args.drafts = {{"", "Wald eins", {}}, {"", "Wald zwei", {}}, {"", "Wald drei", {}}};
    open(repo.createProject(args).id);
    // The first scene's write goes through and the second one fails, which leaves the replace half
    // done.
    repo.failAfter(1, 1);
    QFuture<int> run = await(book->texts().replaceInAllTexts("Wald", "Baum", true));
    // Stays -1 if nothing is thrown, so the check below cannot pass by accident.
    int replacedTexts = -1;
    QString message;
    try {
        run.waitForFinished();
        ADD_FAILURE() << "the failure must reach the caller";
    } catch (const TextReplaceError& e) {
        replacedTexts = e.replacedTexts();
        message = e.userMessage();
    }
    EXPECT_EQ(replacedTexts, 1);
    EXPECT_EQ(message, "Ersetzen abgebrochen: Schreiben fehlgeschlagen");
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Baum eins");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Wald zwei");
    EXPECT_EQ(book->sceneById(sceneId(0))->sceneText, "Baum eins");
    EXPECT_EQ(book->sceneById(sceneId(1))->sceneText, "Wald zwei") << "memory keeps what was not written";
    ASSERT_TRUE(book->texts().canUndoTextEdit());

    await(book->texts().undoLastTextEdit()).waitForFinished();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Wald eins");
    EXPECT_EQ(stored(sceneId(2)).sceneText, "Wald drei");
    EXPECT_EQ(book->project().sourceStory, "Ein Wald.") << "the story was never written, so undo leaves it";
}

TEST_F(BookEditorFixture, AFailureBeforeAnyWriteLeavesTheEarlierUndoRecord)
{
    NewProject args;
    args.title = "Buch";
    args.drafts = {{"", "Wald", {}}, {"", "Baum", {}}};
    open(repo.createProject(args).id);
    EXPECT_EQ(await(book->texts().replaceInAllTexts("Baum", "Busch", true)).result(), 1);
    // This replace would touch only the first scene, so its failure comes before anything is
    // written. The undo below must therefore still take back "Busch".
    repo.failNext(1);
    QFuture<int> run = await(book->texts().replaceInAllTexts("Wald", "Wiese", true));
    EXPECT_THROW(run.waitForFinished(), TextReplaceError);
    await(book->texts().undoLastTextEdit()).waitForFinished();
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Baum");
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Wald");
}

TEST_F(BookEditorFixture, ReplaceCoversHiddenScenesAndTakesDollarAndBackslashLiterally)
{
    NewProject args;
    args.title = "Buch";
    args.drafts = {{"", "aaaa", {}}, {"Versteckt", "aa und AA", {}}};
    open(repo.createProject(args).id);
    await(book->sceneList().setSceneHidden(sceneId(1), true)).waitForFinished();
    const auto hits = book->texts().findTextMatches("aa", false);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].count, 2);
    EXPECT_EQ(hits[1].label, "Seite 2: Versteckt");
    // Hidden or not, each scene gives two matches, "aaaa" without overlap and "aa und AA" without
    // regard to case, which makes 4.
    EXPECT_EQ(await(book->texts().replaceInAllTexts("aa", "$&\\1", false)).result(), 4);
    EXPECT_EQ(stored(sceneId(0)).sceneText, "$&\\1$&\\1");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "$&\\1 und $&\\1");
}
