/*
 * Sends detail updates through an opened book and checks the stored row, the book's own project
 * and the number of change notifications. Each test awaits the update's future before it reads the
 * repository, so the row it sees is the finished one.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_details_controller.h"

TEST_F(BookEditorFixture, BookDetailsAreWrittenInOneSave)
{
    openBook();
    BookDetailsUpdate update;
    update.title = QStringLiteral("Der Mondhase");
    update.textStatus = TextStatus::fertig;
    update.language = BookLanguage::en;
    update.maxPages = std::optional<qint64>();
    await(book->details().updateBookDetails(update));

    const Project stored = *repo.loadProject(book->project().id);
    EXPECT_EQ(stored.title, QStringLiteral("Der Mondhase"));
    // The row holds the status as a number and the language as text, so `fertig` is read back as 7
    // and `en` as "en".
    EXPECT_EQ(stored.textStatus, 7);
    EXPECT_EQ(stored.language, QStringLiteral("en"));
    EXPECT_FALSE(stored.maxPages);
    EXPECT_EQ(book->project(), stored);
    EXPECT_EQ(notifications, 1);

    // No settings at all still saves the row and notifies.
    await(book->details().updateBookDetails({}));
    EXPECT_EQ(notifications, 2);
}

TEST_F(BookEditorFixture, ReplacingTheStoryKeepsTheOldOneOnce)
{
    openBook();
    BookDetailsUpdate first;
    first.sourceStory = QStringLiteral("Es war einmal");
    await(book->details().updateBookDetails(first)); // from a blank story: nothing kept
    await(book->details().updateBookDetails(first)); // the same text: nothing kept
    BookDetailsUpdate second;
    second.sourceStory = QStringLiteral("Es war zweimal");
    await(book->details().updateBookDetails(second));

    const std::vector<StoryVersion> versions = repo.loadStoryVersions(book->project().id);
    // Only the third update replaces a non-blank story by a different one, so one version exists
    // and it holds the replaced text.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].content, QStringLiteral("Es war einmal"));
    EXPECT_EQ(book->project().sourceStory, QStringLiteral("Es war zweimal"));
}

TEST_F(BookEditorFixture, BookDetailsAreIgnoredOnALockedBook)
{
    openBook();
    // lock() also sets the notification count back to 0, so a count above 0 at the end could come
    // only from the refused update.
    lock();
    BookDetailsUpdate update;
    update.title = QStringLiteral("Neu");
    await(book->details().updateBookDetails(update));
    EXPECT_EQ(repo.loadProject(book->project().id)->title, QStringLiteral("Buch"));
    EXPECT_EQ(book->project().title, QStringLiteral("Buch"));
    EXPECT_EQ(notifications, 0);
}
