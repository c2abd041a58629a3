/*
 * Exercises the names and titles dialogs with a book created in the fixture's repository and AI
 * requests that the test answers by hand. A test prepares the project, calls open(), builds the
 * dialog on the open book, starts a request and then answers it. The outcome is read from the
 * clipboard, the snack bar or the book itself.
 */
#include "screens/text_tools/idea_dialogs.h"

#include "screens/text_tools/text_tools_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest/QTest>

class IdeaDialogsTest : public TextToolsFixture {};

TEST_F(IdeaDialogsTest, NamesUseTheSummaryElseTheStoryAndEnterStartsARequest)
{
    const QString id = createBook();
    Project p = *repo.loadProject(id);
    p.sourceStory = QStringLiteral("Mia segelt.");
    // A summary of blanks counts as missing, so the request's context falls back to the source
    // story.
    p.summary = QStringLiteral("  ");
    repo.updateProject(p);
    open(id);
    NamesDialog dialog(*book, env(), nullptr);
    dialog.show();
    auto* wish = dialog.findChild<QLineEdit*>("namesWish");
    ASSERT_TRUE(wish);
    wish->setText(QStringLiteral("frecher Kobold"));
    QTest::keyClick(wish, Qt::Key_Return);
    // The key press starts the request synchronously, so no events need processing before this
    // check.
    ASSERT_EQ(names.calls.size(), 1);
    EXPECT_EQ(std::get<0>(names.calls[0].args), "Mia segelt.");
    EXPECT_EQ(std::get<1>(names.calls[0].args), "frecher Kobold");
    EXPECT_EQ(std::get<2>(names.calls[0].args), "character");
    names.answer({{QStringLiteral("Flitz"), QStringLiteral("klingt schnell")}});
    settleEvents();
    auto* copy = dialog.findChild<QToolButton*>("namesCopy");
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "Flitz");
    EXPECT_EQ(snackOf(&dialog), QStringLiteral("In die Zwischenablage kopiert."));
}

TEST_F(IdeaDialogsTest, ATitleWithoutSubtitleClearsTheBooksSubtitle)
{
    const QString id = createBook();
    Project p = *repo.loadProject(id);
    p.subtitle = QStringLiteral("Alter Untertitel");
    repo.updateProject(p);
    open(id);
    TitlesDialog dialog(*book, env(), nullptr);
    dialog.show();
    dialog.run();
    ASSERT_EQ(titles.calls.size(), 1);
    EXPECT_EQ(std::get<0>(titles.calls[0].args), "");
    // The null subtitle must overwrite "Alter Untertitel" rather than leave it in place.
    titles.answer({{QStringLiteral("Mias Reise"), QString()}});
    settleEvents();
    dialog.apply(dialog.titles().first());
    // Applying ends with the dialog hiding itself, so the wait ensures the book is read after the
    // change.
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(book->project().title, "Mias Reise");
    EXPECT_EQ(book->project().subtitle, "");
}

TEST_F(IdeaDialogsTest, ALockedBookKeepsItsTitle)
{
    openBook();
    lock();
    TitlesDialog dialog(*book, env(), nullptr);
    dialog.show();
    dialog.run();
    titles.answer({{QStringLiteral("Neu"), QStringLiteral("Sub")}});
    settleEvents();
    EXPECT_FALSE(dialog.findChild<QToolButton*>("titlesApply")->isEnabled());
    // Called directly, past the disabled button, to show that apply() itself also respects the
    // lock.
    dialog.apply(dialog.titles().first());
    settleEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(book->project().title, "Buch");
}
