/*
 * Tests the author screens from the plain rule functions up to the dialogs, with a real in-memory
 * database and a temporary photo folder behind them. The rule tests call pure functions with small
 * tables of input and expected result. The screen tests share a fixture whose list provider sits
 * on the repository, while the file picker and the clipboard are replaced by fixture fields.
 * Saving, deleting and storing photos finish asynchronously, so a test starts an action, pumps the
 * event loop until a visible sign of completion, and only then checks entries, texts or files.
 */
#include "screens/author_manager/author_edit_dialog.h"
#include "screens/author_manager/author_manager_screen.h"
#include "screens/author_manager/author_rules.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/sql/sqlite_connection.h"
#include "providers/author_list_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/confirm_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/segmented_choice.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Named, so that the helpers of test files compiled as one unit do not clash.
namespace authormanagertest {

Author author(const QString& first, const QString& last, std::optional<qint64> year = {},
              const QString& residence = {})
{
    Author a;
    a.firstName = first;
    a.name = last;
    a.birthYear = year;
    a.residence = residence;
    return a;
}

TEST(AuthorRules, SearchLooksAtFirstAndLastNameOnly)
{
    Author anna = author(QStringLiteral("Anna"), QStringLiteral("Berg"));
    anna.pseudonym = QStringLiteral("Zora");
    // The term is trimmed and compared without case, so " BERG " finds Berg, and a blank term lets
    // everybody pass. It has to lie within one field: "anna berg" fails although each word alone
    // would match. The pen name Zora is not searched.
    const struct {
        const char* search;
        bool passes;
    } cases[] = {{"", true}, {"  ", true}, {"ann", true}, {" BERG ", true}, {"zora", false}, {"anna berg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(authorrules::matchesSearch(anna, QString::fromUtf8(c.search)), c.passes);
    }
}

TEST(AuthorRules, SubtitleBirthLineHoverWidthAndBirthYear)
{
    // Residence is trimmed before joining, and the separator appears only when both parts exist:
    // 1975 with "  Köln " gives "* 1975 · Köln", while without a year the city stands alone. A
    // residence of spaces counts as missing.
    EXPECT_EQ(authorrules::listSubtitle(author({}, {}, 1975, QStringLiteral("  Köln "))), QStringLiteral("* 1975 · Köln"));
    EXPECT_EQ(authorrules::listSubtitle(author({}, {}, {}, QStringLiteral(" Köln"))), QStringLiteral("Köln"));
    EXPECT_EQ(authorrules::listSubtitle(author({}, {}, {}, QStringLiteral("  "))), QString());
    Author born = author({}, {}, 1975);
    born.birthPlace = QStringLiteral(" Bonn ");
    EXPECT_EQ(authorrules::birthLine(born), QStringLiteral("1975, Bonn"));

    // The width is 30 percent of the window, capped at 300: 800 gives 240, while 1200 would give
    // 360 and is cut to 300.
    EXPECT_EQ(authorrules::hoverCardWidth(800), 240);
    EXPECT_EQ(authorrules::hoverCardWidth(1200), 300);

    // Outer spaces are tolerated, but the rest must be a whole number. Anything else yields no
    // year instead of a partial reading, so "ca. 1975" does not become 1975.
    const struct {
        const char* text;
        std::optional<qint64> year;
    } years[] = {{"1975", 1975}, {"  1975 ", 1975}, {"ca. 1975", std::nullopt}, {"", std::nullopt},
                 {"19.75", std::nullopt}};
    for (const auto& y : years) {
        SCOPED_TRACE(y.text);
        EXPECT_EQ(authorrules::parseBirthYear(QString::fromUtf8(y.text)), y.year);
    }
}

// Gives each test its own database, photo folder and loaded author list. Members are destroyed in
// reverse order of declaration, so the provider goes before the repository it uses, and the
// repository before its database; keep that order when adding fields.
class AuthorScreensTest : public ::testing::Test {
protected:
    // The provider loads in the background. Without this wait a test could look at a list that is
    // still empty because it is loading; a failed wait is fatal and keeps the test body from
    // running.
    void SetUp() override
    {
        window.resize(1000, 800);
        authors = std::make_unique<AuthorListProvider>(repository);
        ASSERT_TRUE(pumpUntil([&] { return !authors->loading(); }));
    }
    void TearDown() override { authors->dispose(); }

    // Waits for the store operation and then lets queued events run, so that open screens have had
    // the chance to react before the caller checks them. The constexpr branch leaves out the
    // return for futures without a value.
    template <class T>
    T done(QFuture<T> future)
    {
        pumpUntilFinished(future);
        settle();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }
    // Handling one event may post another, hence several passes. This does not wait for work that
    // is still running elsewhere; use pumpUntil with a condition for that.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    // Creates the record through the provider and not directly in the repository, so the list the
    // screens show learns of it too.
    Author stored(const QString& first, const QString& last)
    {
        AuthorFields fields;
        fields.firstName = first;
        fields.name = last;
        return done(authors->create(fields));
    }
    // The lambdas capture the fixture and read its fields when called, so a test may change
    // chosenFile or clipboard after the dialog has been built. The result holds plain pointers
    // into the fixture and must not outlive it.
    AuthorEditDeps editDeps()
    {
        AuthorEditDeps deps;
        deps.authors = authors.get();
        deps.prefs = &prefs;
        deps.files.openFile = [this](QWidget*, const QString&, const QString&) { return chosenFile; };
        deps.readClipboard = [this] { return clipboard; };
        deps.writeClipboard = [this](const QByteArray& bytes) {
            copied = bytes;
            return true;
        };
        return deps;
    }
    // An empty string stands for no message showing, which lets a test wait for a failure message
    // by polling for non-empty text.
    QString snackText(QWidget* w) const
    {
        SnackBarView* snack = SnackHost::of(w)->current();
        return snack ? snack->message() : QString();
    }
    // Photos are looked up below the same directory that the repository receives as its root.
    QString folder() const { return dir.path() + QStringLiteral("/__authors"); }

    TestTempDir dir;
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    // Takes a reference to the database at construction, so db has to be declared above it.
    DriftProjectRepository repository{*db, dir.path()};
    std::unique_ptr<AuthorListProvider> authors;
    LayoutPrefs prefs;
    // Parent of the dialogs and screens. Those are locals or owned by the test, so they are gone
    // before the window is; a child still attached would be deleted by the window as well.
    QWidget window;
    std::optional<QString> chosenFile;
    // No value means that the clipboard holds no image.
    std::optional<QByteArray> clipboard;
    QByteArray copied;
};

TEST_F(AuthorScreensTest, EmptyAndNoMatchTextsAndTheListFollowsTheSearch)
{
    uicheck::ThemeScope look;
    AuthorManagerDeps deps;
    deps.edit = editDeps();
    AuthorManagerScreen screen(deps, &window);
    EXPECT_EQ(screen.emptyText(), QStringLiteral("Noch keine Autoren angelegt."));
    // With no authors at all the text stays the same despite a search term; the no-match text
    // needs at least one author to be filtered out.
    screen.searchField()->setText(QStringLiteral("x"));
    EXPECT_EQ(screen.emptyText(), QStringLiteral("Noch keine Autoren angelegt."));

    Author withPen = stored(QStringLiteral("Anna"), QStringLiteral("Berg"));
    // The pen name is the only place where "zora" occurs, so the later search must leave the list
    // empty.
    withPen.pseudonym = QStringLiteral("Zora");
    done(authors->update(withPen));
    stored(QString(), QString());
    screen.searchField()->setText(QStringLiteral("zora"));
    EXPECT_EQ(screen.emptyText(), QStringLiteral("Keine Autoren passen zur Suche."));
    screen.searchField()->clear();
    ASSERT_EQ(screen.rows().size(), 2);
    // Ordered by last name: the nameless record first.
    EXPECT_EQ(screen.rows()[0]->findChild<QLabel*>(QStringLiteral("authorTitle"))->text(),
              QStringLiteral("(ohne Namen)"));
    EXPECT_EQ(screen.rows()[1]->findChild<QLabel*>(QStringLiteral("authorTitle"))->text(),
              QStringLiteral("Anna Berg"));
    screen.resize(720, 500);
    saveWidgetShot(screen, "author_manager");
    uicheck::expectUiClean(screen, "author_manager");
}

TEST_F(AuthorScreensTest, DeleteAsksWithTheExactTextAndRemovesOnlyOnYes)
{
    QStringList asked;
    bool answer = false;
    AuthorManagerDeps deps;
    deps.edit = editDeps();
    // Answers at once in place of the dialog. It captures answer by reference, so the same screen
    // can be refused first and confirmed later.
    deps.confirmDelete = [&](QWidget*, const QString& message, std::function<void(bool)> done) {
        asked << message;
        done(answer);
    };
    AuthorManagerScreen screen(deps, &window);
    const Author nameless = stored(QString(), QString());
    screen.deleteAuthor(nameless);
    // Gives a wrongly started deletion time to show up; checking straight away could pass too
    // early.
    settle();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("„(ohne Namen)\" wirklich löschen? Zugewiesene Bücher behalten den bereits "
                                       "übernommenen Namen und das Foto."));
    EXPECT_EQ(authors->entries().size(), 1u);
    answer = true;
    screen.deleteAuthor(nameless);
    ASSERT_TRUE(pumpUntil([&] { return authors->entries().empty(); }));
    EXPECT_EQ(screen.emptyText(), QStringLiteral("Noch keine Autoren angelegt."));
}

// The shared question opens over the screen and the call returns at once:
// "Abbrechen" keeps the author, "Löschen" removes it, and a screen closed
// while the question is open deletes nothing.
TEST_F(AuthorScreensTest, TheRealQuestionDeletesOnlyOnLoeschen)
{
    // A child widget counts as visible only when its ancestors are shown, so the isVisible check
    // below depends on this.
    window.show();
    const Author anna = stored(QStringLiteral("Anna"), QStringLiteral("Berg"));
    // confirmDelete stays unset here, which makes the screen ask with the real dialog.
    AuthorManagerDeps deps;
    deps.edit = editDeps();
    auto screen = std::make_unique<AuthorManagerScreen>(deps, &window);
    // Searches anew on each call, so a closed and destroyed question turns up as null and no stale
    // pointer is kept.
    const auto question = [&] { return window.findChild<ConfirmDialog*>(); };

    screen->deleteAuthor(anna);
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(question()->isVisible());
    question()->cancelButton()->click();
    settle();
    EXPECT_EQ(authors->entries().size(), 1u);
    EXPECT_EQ(question(), nullptr);

    // The question goes with its screen, unanswered.
    screen->deleteAuthor(anna);
    ASSERT_NE(question(), nullptr);
    // No events run between this and the next check: the question must be destroyed together with
    // the screen. The later settle then gives a stray deletion the chance to show.
    screen.reset();
    EXPECT_EQ(question(), nullptr);
    settle();
    EXPECT_EQ(authors->entries().size(), 1u);

    screen = std::make_unique<AuthorManagerScreen>(deps, &window);
    screen->deleteAuthor(anna);
    ASSERT_NE(question(), nullptr);
    question()->confirmButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return authors->entries().empty(); }));
}

TEST_F(AuthorScreensTest, HoverCardIsThirtyPercentOfTheWindowAtMostThreeHundred)
{
    stored(QStringLiteral("Anna"), QStringLiteral("Berg"));
    AuthorManagerDeps deps;
    deps.edit = editDeps();
    for (auto [width, expected] : {std::pair{800, 240}, std::pair{1200, 300}}) {
        SCOPED_TRACE(width);
        // The card is measured against the window, so the window gets its width before the card is
        // shown; the screen itself is never resized.
        window.resize(width, 800);
        AuthorManagerScreen screen(deps, &window);
        ASSERT_EQ(screen.shownAuthors().size(), 1u);
        QWidget* avatar = screen.rows()[0]->findChild<QWidget*>(QStringLiteral("authorAvatar"));
        screen.showHoverCard(avatar, screen.shownAuthors()[0]);
        ASSERT_TRUE(screen.hoverCard());
        EXPECT_EQ(screen.hoverCard()->width(), expected);
        screen.hideHoverCard();
    }
}

TEST_F(AuthorScreensTest, PhotoSourcesNameTheStoredFiles)
{
    TestTempDir sources;
    const QString jpeg = sources.filePath(QStringLiteral("Foto.JPG"));
    QImage(8, 8, QImage::Format_RGB32).save(jpeg, "JPEG");
    const QString tiff = sources.filePath(QStringLiteral("Bild.tiff"));
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Asserted because TIFF support comes from a separate Qt image plugin; without it the
    // conversion case would have no source file.
    ASSERT_TRUE(red.save(tiff, "TIFF"));
    const QString broken = sources.filePath(QStringLiteral("kaputt.TIF"));
    {
        // The inner scope closes the file, so its bytes are written out before the dialog reads
        // them.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    // Expects the prefix, a random version 4 UUID in lower case and an extension. The group
    // captures the extension with its dot, so "Foto.JPG" must end up as ".jpg".
    const QRegularExpression name(QStringLiteral("^author__[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}(\\.[a-z]+)$"));

    AuthorEditDialog dialog(editDeps(), std::nullopt, &window);
    // The broken file has to stay last: the check after the loop reads whichever photo the dialog
    // holds then.
    const struct {
        QString source;
        const char* extension;
    } cases[] = {{jpeg, ".jpg"}, {tiff, ".png"}, {broken, ".png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        chosenFile = c.source;
        // Storing runs asynchronously, and the counter rises by one when the new photo is in
        // place. Read it before starting, otherwise a quick finish would be missed and the wait
        // would time out.
        const int version = dialog.photoVersion();
        dialog.chooseFile();
        ASSERT_TRUE(pumpUntil([&] { return dialog.photoVersion() == version + 1; }));
        ASSERT_TRUE(dialog.photoFile());
        const auto match = name.match(*dialog.photoFile());
        ASSERT_TRUE(match.hasMatch()) << dialog.photoFile()->toStdString();
        EXPECT_EQ(match.captured(1), QString::fromLatin1(c.extension));
        EXPECT_TRUE(QFile::exists(folder() + u'/' + *dialog.photoFile()));
    }
    // The readable TIFF became a real PNG, the unreadable one kept its bytes.
    QFile raw(folder() + u'/' + *dialog.photoFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), QByteArray("not an image"));

    clipboard.reset();
    dialog.pastePhoto();
    EXPECT_EQ(snackText(&dialog), QStringLiteral("Kein Bild in der Zwischenablage gefunden."));
    clipboard = pngBytes(red);
    const int version = dialog.photoVersion();
    dialog.pastePhoto();
    ASSERT_TRUE(pumpUntil([&] { return dialog.photoVersion() == version + 1; }));
    EXPECT_TRUE(dialog.photoFile()->endsWith(QStringLiteral(".png")));

    dialog.copyPhoto();
    // The pasted PNG must come back byte for byte.
    EXPECT_EQ(copied, pngBytes(red));
    EXPECT_EQ(snackText(&dialog), QStringLiteral("Autorenfoto in Zwischenablage kopiert."));
    // A name whose file is gone: copying is offered and explains itself.
    QFile::remove(folder() + u'/' + *dialog.photoFile());
    dialog.copyPhoto();
    EXPECT_EQ(snackText(&dialog), QStringLiteral("Kein Foto zum Kopieren vorhanden."));
}

TEST_F(AuthorScreensTest, SavingTrimsTextsReadsTheYearAndKeepsThePenName)
{
    {
        AuthorEditDialog dialog(editDeps(), std::nullopt, &window);
        EXPECT_FALSE(dialog.isCompact());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Neuer Autor"));
        dialog.firstNameField()->setText(QStringLiteral("  Anna "));
        dialog.lastNameField()->setText(QStringLiteral(" Berg"));
        dialog.birthYearField()->setText(QStringLiteral(" 1975 "));
        dialog.residenceField()->setText(QStringLiteral(" Köln "));
        dialog.bioField()->setPlainText(QStringLiteral("  Schreibt.  "));
        dialog.genderChoice()->button(QStringLiteral("female"))->click();
        dialog.save();
        // While the save is running the button is disabled, so a second click cannot create the
        // author twice.
        EXPECT_TRUE(dialog.isSaving());
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        ASSERT_TRUE(pumpUntil([&] { return dialog.result() == QDialog::Accepted; }));
    }
    settle();
    ASSERT_EQ(authors->entries().size(), 1u);
    Author a = authors->entries()[0];
    EXPECT_EQ(a.firstName, QStringLiteral("Anna"));
    EXPECT_EQ(a.name, QStringLiteral("Berg"));
    EXPECT_EQ(a.birthYear, 1975);
    EXPECT_EQ(a.residence, QStringLiteral("Köln"));
    EXPECT_EQ(a.bio, QStringLiteral("Schreibt."));
    EXPECT_EQ(a.gender, QStringLiteral("female"));

    a.pseudonym = QStringLiteral("Zora");
    // Only the name is stored; no such file exists, and the checks below concern the record alone.
    a.photoFile = QStringLiteral("author__alt.png");
    done(authors->update(a));
    // Read back so that the next dialogs start from the record as stored.
    a = authors->entries()[0];
    {
        // Removing the photo and cancelling changes nothing.
        AuthorEditDialog dialog(editDeps(), a, &window);
        dialog.removePhoto();
        EXPECT_FALSE(dialog.photoFile());
        dialog.reject();
    }
    settle();
    EXPECT_EQ(authors->entries()[0].photoFile, QStringLiteral("author__alt.png"));
    {
        AuthorEditDialog dialog(editDeps(), a, &window);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Autor bearbeiten"));
        EXPECT_EQ(dialog.birthYearField()->text(), QStringLiteral("1975"));
        // Text that is no year clears the field on saving: the stored 1975 becomes no value. The
        // pen name, set outside the dialog, must survive the same save.
        dialog.birthYearField()->setText(QStringLiteral("ca. 1975"));
        dialog.removePhoto();
        dialog.save();
        ASSERT_TRUE(pumpUntil([&] { return dialog.result() == QDialog::Accepted; }));
    }
    settle();
    const Author after = authors->entries()[0];
    EXPECT_EQ(after.birthYear, std::nullopt);
    EXPECT_EQ(after.photoFile, std::nullopt);
    EXPECT_EQ(after.pseudonym, QStringLiteral("Zora"));
}

TEST_F(AuthorScreensTest, StoreFailuresAreShownAndTheDialogStaysOpen)
{
    const Author kept = stored(QStringLiteral("Anna"), QStringLiteral("Berg"));
    // The triggers make SQLite abort each insert or delete on authors, giving a genuine store
    // error. They come after the author above is stored, since its own insert would be refused
    // too.
    db->connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse_authors BEFORE INSERT ON authors BEGIN SELECT RAISE(ABORT, 'voll'); END"));
    db->connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse_author_deletes BEFORE DELETE ON authors BEGIN SELECT RAISE(ABORT, 'voll'); END"));
    AuthorEditDialog dialog(editDeps(), std::nullopt, &window);
    dialog.lastNameField()->setText(QStringLiteral("Neu"));
    dialog.save();
    // Waits for the end of saving and not for a result, because a failed save never accepts the
    // dialog.
    ASSERT_TRUE(pumpUntil([&] { return !dialog.isSaving(); }));
    EXPECT_TRUE(snackText(&dialog).startsWith(QStringLiteral("Speichern fehlgeschlagen: "))) << snackText(&dialog).toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_EQ(dialog.saveButton()->text(), QStringLiteral("Speichern"));

    AuthorManagerDeps deps;
    deps.edit = editDeps();
    deps.confirmDelete = [](QWidget*, const QString&, std::function<void(bool)> done) { done(true); };
    AuthorManagerScreen screen(deps, &window);
    screen.deleteAuthor(kept);
    // The refusal arrives asynchronously, so the message is the sign that the attempt is over;
    // only then does the unchanged entry count prove anything.
    ASSERT_TRUE(pumpUntil([&] { return !snackText(&screen).isEmpty(); }));
    EXPECT_TRUE(snackText(&screen).startsWith(QStringLiteral("Löschen fehlgeschlagen: ")));
    EXPECT_EQ(authors->entries().size(), 1u);
    db->connection().execute(QStringLiteral("DROP TRIGGER refuse_authors"));
    db->connection().execute(QStringLiteral("DROP TRIGGER refuse_author_deletes"));
}

TEST_F(AuthorScreensTest, NarrowWindowGivesTheCompactFormWithIconButtons)
{
    uicheck::ThemeScope look;
    // The form is chosen from the width of the parent window, so the resize must come before the
    // dialog is built. 560 gives the compact form and 900 the wide one.
    window.resize(560, 800);
    AuthorEditDialog dialog(editDeps(), std::nullopt, &window);
    EXPECT_TRUE(dialog.isCompact());
    EXPECT_TRUE(dialog.fileButton()->text().isEmpty());
    // With the caption gone, the tooltip carries the button's label.
    EXPECT_EQ(dialog.fileButton()->toolTip(), QStringLiteral("Datei …"));
    EXPECT_TRUE(dialog.copyButton()->isHidden());
    window.resize(900, 800);
    AuthorEditDialog wide(editDeps(), std::nullopt, &window);
    EXPECT_FALSE(wide.isCompact());
    EXPECT_EQ(wide.pasteButton()->text(), QStringLiteral("Einfügen"));
    saveWidgetShot(wide, "author_edit_dialog");
    uicheck::expectUiClean(wide, "author_edit_dialog");
}

} // namespace authormanagertest
