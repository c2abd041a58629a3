/*
 * Exercises the screen for saved versions of a book: listing, saving, deleting and restoring. The
 * screen works on a real repository, while its questions go to ScriptedQuestions, which answers
 * from fields of the fixture and records the texts there. A test sets the answer, starts an action
 * on the screen, lets settleUi carry the work and the display to rest and then checks tiles,
 * messages and stored data. Versions saved past the screen show up after it is rebuilt with
 * startScreen.
 */
#include "providers/book_editor/book_editor_fixture.h"

#include "providers/project_list_provider.h"
#include "screens/book_versions/book_versions_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "providers/book_editor/book_versions_controller.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

/// The versions screen on a real repository with scripted dialogs.
class BookVersionsScreenTest : public BookEditorFixture {
protected:
    /// Answers as the test's fields say and records what was asked.
    class ScriptedQuestions : public BookVersionsQuestions {
    public:
        explicit ScriptedQuestions(BookVersionsScreenTest& test) : m_test(test) {}
        // No value in labelAnswer means the question was cancelled and nothing is saved; an empty
        // string is an answer and saves a version without a label.
        QFuture<std::optional<QString>> askLabel(QWidget*, const QString& label) override
        {
            m_test.defaultLabels << label;
            return QtFuture::makeReadyFuture(m_test.labelAnswer);
        }
        QFuture<bool> confirm(QWidget*, const QString& message, const QString& title,
                              const ConfirmOptions& o) override
        {
            m_test.confirmTitles << title;
            m_test.confirmMessages << message;
            m_test.confirmLabels << o.confirmLabel;
            m_test.destructive << o.destructive;
            return QtFuture::makeReadyFuture(m_test.confirmAnswer);
        }
        void reportError(std::exception_ptr) override { ++m_test.errors; }

    private:
        BookVersionsScreenTest& m_test;
    };

    void start()
    {
        openBook();
        startScreen();
    }
    // Separate from start() so that a test can rebuild the screen on the same book. The old screen
    // has to be set to nullptr first, because it holds a plain pointer to projects, which is
    // replaced here. The function must return void for ASSERT_TRUE to compile.
    void startScreen()
    {
        projects = std::make_unique<ProjectListProvider>(repo, timers);
        ASSERT_TRUE(pumpUntil([&] { return !projects->loading(); }));
        BookVersionsScreen::Deps deps;
        deps.book = book;
        deps.projects = projects.get();
        deps.timers = &timers;
        screen = std::make_unique<BookVersionsScreen>(std::move(deps), std::make_shared<ScriptedQuestions>(*this));
        // The connection ends with the screen, which the fixture outlives, so capturing this is
        // enough.
        QObject::connect(screen.get(), &BookVersionsScreen::restored, [this] { ++homeCalls; });
        screen->resize(720, 820);
        screen->show();
        settleUi();
    }
    // Two rounds, because handling the first results can start new work, such as reading the list
    // again after a save.
    void settleUi()
    {
        drain();
        QCoreApplication::processEvents();
        drain();
        QCoreApplication::processEvents();
    }
    QStringList tileTitles() const
    {
        QStringList out;
        // Finds the titles by object name; the tests take the order of the labels as the order of
        // the tiles.
        for (auto* l : screen->findChildren<QLabel*>(QStringLiteral("tileTitle")))
            out << l->text();
        return out;
    }
    QString snackText() const
    {
        SnackHost* host = SnackHost::of(screen.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    // Declared before the screen so that the screen, which points to it, is destroyed first.
    std::unique_ptr<ProjectListProvider> projects;
    std::unique_ptr<BookVersionsScreen> screen;
    std::optional<QString> labelAnswer;
    bool confirmAnswer = true;
    QStringList defaultLabels, confirmTitles, confirmMessages, confirmLabels;
    QList<bool> destructive;
    int homeCalls = 0;
    int errors = 0;
};

TEST_F(BookVersionsScreenTest, EmptyBookShowsTheEmptyState)
{
    start();
    // A list that has not been loaded and a loaded list without entries are different things; only
    // the second one is the empty state.
    ASSERT_TRUE(screen->versions());
    EXPECT_TRUE(screen->versions()->empty());
    auto* stack = screen->findChild<QStackedWidget*>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->currentWidget()->objectName(), "emptyState");
    // The picture is written only when the variable names a folder; the checks above run either
    // way.
    const QString out = qEnvironmentVariable("BILVARO_SCREENSHOT_DIR");
    if (!out.isEmpty())
        screen->grab().save(out + "/book_versions_empty.png");
}

TEST_F(BookVersionsScreenTest, SavingUsesTheDefaultLabelAndListsNewestFirst)
{
    start();
    labelAnswer = QStringLiteral("Erster");
    screen->startSave();
    settleUi();
    // Using value(0) on an empty list gives an empty string, so a question that was never asked
    // fails the comparison instead of crashing.
    EXPECT_EQ(defaultLabels.value(0), QStringLiteral("Stand vom ") + QDate::currentDate().toString("dd.MM.yyyy"));
    labelAnswer = QString(); // an emptied field stores a version without label
    screen->startSave();
    settleUi();
    EXPECT_EQ(tileTitles(), (QStringList{"Ohne Bezeichnung", "Erster"}));
    EXPECT_EQ(snackText(), "Stand gesichert.");
    EXPECT_FALSE(screen->isBusy());
    EXPECT_TRUE(screen->findChild<QToolButton*>("saveButton")->isEnabled());
    // The first subtitle belongs to the newest version. The opened book has three scenes.
    const auto subtitle = screen->findChildren<QLabel*>("tileSubtitle").value(0)->text();
    EXPECT_TRUE(subtitle.endsWith(" · 3 Szenen")) << subtitle.toStdString();

    // Unlike the empty label before, a missing answer must leave the list at the two versions.
    labelAnswer.reset(); // cancelled
    screen->startSave();
    settleUi();
    EXPECT_EQ(screen->versions()->size(), 2u);
}

TEST_F(BookVersionsScreenTest, DeleteAsksFirstAndRemovesTheVersion)
{
    start();
    const BookVersion v = await(book->versions().saveCurrentVersion(QString())).result();
    await(book->versions().saveCurrentVersion(QStringLiteral("Bleibt")));
    // The versions were saved at the controller and not through the screen, so the screen is built
    // anew to read them. The old one goes first, before startScreen replaces projects.
    screen = nullptr;
    startScreen();
    confirmAnswer = false;
    screen->startDelete(v);
    settleUi();
    EXPECT_EQ(screen->versions()->size(), 2u);
    EXPECT_EQ(confirmTitles.value(0), QString::fromUtf8("Stand löschen?"));
    // This version has no label, so the quotation marks in the message enclose nothing.
    EXPECT_EQ(confirmMessages.value(0), QString::fromUtf8("Der gespeicherte Stand „“ wird entfernt."));
    EXPECT_TRUE(destructive.value(0));
    confirmAnswer = true;
    // The same version is tried again with a yes, which shows that the refusal before had left it
    // usable.
    screen->startDelete(v);
    settleUi();
    EXPECT_EQ(tileTitles(), QStringList{"Bleibt"});
}

TEST_F(BookVersionsScreenTest, RestoreImportsANewBookAndGoesHome)
{
    start();
    const BookVersion v = await(book->versions().saveCurrentVersion(QStringLiteral("Alt"))).result();
    // Counted before restoring, since the restored version must come in as one additional book
    // beside the open one.
    const auto before = repo.loadProjectSummaries().size();
    screen->startRestore(v);
    settleUi();
    ASSERT_TRUE(pumpUntil([&] { return homeCalls == 1; }));
    EXPECT_EQ(confirmTitles.value(0), "Stand wiederherstellen?");
    // The archive does not carry everything: the author is told before restoring.
    EXPECT_TRUE(confirmMessages.value(0).endsWith(
        QString::fromUtf8("Nicht mit zurück kommen die älteren Bildfassungen der Szenen, die weiteren Referenzbilder "
                          "der Figuren, Orte und Elemente, die Bildsets und die älteren Fassungen von Titelbild und "
                          "Rückseite.")))
        << confirmMessages.value(0).toStdString();
    EXPECT_EQ(confirmLabels.value(0), "Als neues Buch");
    // Restoring adds a book and replaces nothing, so the question is not marked as destructive, in
    // contrast to deleting.
    EXPECT_FALSE(destructive.value(0));
    EXPECT_EQ(repo.loadProjectSummaries().size(), before + 1);
    EXPECT_EQ(snackText(), QString::fromUtf8("Wiederhergestellt als „Buch“."));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(book->project().title, "Buch");
}

TEST_F(BookVersionsScreenTest, FailedRestoreShowsTheErrorAndStaysHere)
{
    start();
    BookVersion gone;
    // No version with this id was saved. The question is still answered with yes, so the restore
    // really starts and fails on the way.
    gone.id = QStringLiteral("fehlt");
    screen->startRestore(gone);
    settleUi();
    ASSERT_TRUE(pumpUntil([&] { return snackText().startsWith("Fehler: "); }));
    EXPECT_EQ(homeCalls, 0);
    // The busy state has to end after a failure too, and no restored signal may have been sent.
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(BookVersionsScreenTest, Screenshot)
{
    start();
    await(book->versions().saveCurrentVersion(QStringLiteral("Vor der Überarbeitung")));
    // One version with a label and one without, so that the picture shows both kinds of tile.
    await(book->versions().saveCurrentVersion(QString()));
    screen = nullptr;
    startScreen();
    const QString out = qEnvironmentVariable("BILVARO_SCREENSHOT_DIR");
    if (!out.isEmpty())
        screen->grab().save(out + "/book_versions.png");
    EXPECT_EQ(tileTitles().size(), 2);
}
