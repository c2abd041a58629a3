/*
 * Checks how byte counts are written and how the storage card shows, chooses and changes the
 * folder that holds the pictures. The card works on a real repository over a temporary folder,
 * with switches to make single steps fail, so the tests compare files on disk, the repository's
 * root, the stored setting and the text on the card. Choosing a folder only marks it as pending;
 * `apply()` changes the root, stores the path and then refreshes the usage. Work runs through the
 * executor, so tests pump events until its futures finish.
 */
#include "screens/settings/settings_storage_card.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Pins the rounding at the unit borders. Values below 100 of a unit get one decimal and larger
// ones none: 101375 / 1024 is 98.999 and gives `99,0 KB`, while 102400 / 1024 is exactly 100 and
// gives `100 KB`. The unit is chosen before rounding, so 1048575 bytes become `1024 KB` and not
// `1,0 MB`. Terabytes are the last step, hence `2048 TB`.
TEST(StorageFormatBytes, FollowsTheUnitSteps)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1,0 KB"},
        {1536, "1,5 KB"},
        {101375, "99,0 KB"},
        {102400, "100 KB"},
        {1048575, "1024 KB"},
        {1048576, "1,0 MB"},
        {qint64(5) * 1024 * 1024 * 1024, "5,0 GB"},
        {qint64(1024) * 1024 * 1024 * 1024, "1,0 TB"},
        {qint64(2048) * 1024 * 1024 * 1024 * 1024, "2048 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

/// The real repository whose usage and root change can be made to fail once.
class StorageCardRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;
    ImageStorageUsage imageStorageUsage() override
    {
        // Stays in force until the test clears it, unlike the root change failure below.
        if (failUsage)
            throw UserError(QStringLiteral("Platte nicht lesbar"));
        return DriftProjectRepository::imageStorageUsage();
    }
    void setImagesRoot(const QString& path, bool move) override
    {
        // Counts attempts, including the ones that fail.
        ++rootChanges;
        // `exchange` reads and clears the flag in one step, so exactly one call fails and a retry
        // reaches the real repository. It throws before the base call, so no file has been
        // touched.
        if (failNextRootChange.exchange(false))
            throw RepositoryException(QStringLiteral("Ordner gesperrt"), path);
        DriftProjectRepository::setImagesRoot(path, move);
    }
    // Atomic because the card runs repository work through the executor, while the test sets and
    // reads these from its own thread.
    std::atomic<bool> failUsage{false};
    std::atomic<bool> failNextRootChange{false};
    std::atomic<int> rootChanges{0};
};

class StorageCardTest : public ::testing::Test {
protected:
    // The old root is only a path inside the temporary folder; the helpers create it when they
    // write the first picture.
    StorageCardTest()
        : db(AppDatabase::inMemory())
        , repo(*db, temp.filePath(QStringLiteral("alt")))
        , settings(*db, store)
    {
    }

    // The order matters. The card goes first, while the repository, settings and picker answers it
    // uses still exist. Then the executor runs dry, because the repository is declared after it
    // and would be destroyed before it. Widgets released with `deleteLater` are removed last,
    // since no event loop runs after the test to do it.
    ~StorageCardTest() override
    {
        card.reset();
        executor.waitForIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString oldRoot() const { return temp.filePath(QStringLiteral("alt")); }

    // Returns nothing because `ASSERT_TRUE` needs a void function; a failure leaves this helper
    // but not the calling test.
    static void writeBytes(const QString& path, qint64 size)
    {
        // Drops the last part of the path, so `alt/id/bild.png` creates the folder `alt/id`.
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(size), 'x'));
    }

    /// A book with one picture of `bytes` bytes in its folder.
    QString addBook(const QString& title, qint64 bytes)
    {
        NewProject args;
        args.title = title;
        const QString id = repo.createProject(args).id;
        // The folder of a book is named after its id, which is why the tests can build picture
        // paths from the returned value.
        writeBytes(oldRoot() + "/" + id + "/bild.png", bytes);
        return id;
    }

    // Builds the card and returns once both the path and the first usage figures are there.
    // Pictures written before this call are therefore part of the first figures; later ones need a
    // new computation.
    void open()
    {
        StorageCardDeps deps;
        deps.repository = &repo;
        deps.executor = &executor;
        deps.settings = &settings;
        deps.suggestions = [this] { return QList<StoragePathOption>{{"Dokumente", temp.filePath("vorschlag")}}; };
        // Notes the title first, so even a failing dialog is recorded. It then throws, or returns
        // the prepared answer, where `nullopt` stands for a cancelled dialog.
        deps.files.chooseFolder = [this](QWidget*, const QString& title) -> std::optional<QString> {
            pickTitles << title;
            if (pickUnavailable)
                throw UserError(QStringLiteral("kein Dialog"));
            return pickAnswer;
        };
        card = std::make_unique<StorageCard>(deps);
        card->resize(700, 900);
        card->show();
        ASSERT_TRUE(pumpUntil([&] { return card->currentPath() && card->usage() && !card->isUsageLoading(); }));
    }

    QString snackText() const
    {
        SnackBarView* snack = SnackHost::of(card.get())->current();
        return snack ? snack->message() : QString();
    }

    // Waits for the whole change to end. The outcome is then read from the card, the repository
    // and the store.
    void applyAndWait() { pumpUntilFinished(card->apply().future()); }

    // Lists files and folders by name in sorted order, so that two listings of the same folder can
    // be compared directly.
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    TestTempDir temp;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    StorageCardRepository repo;
    InMemorySecureStore store;
    SettingsService settings;
    std::unique_ptr<StorageCard> card;
    QStringList pickTitles;
    std::optional<QString> pickAnswer;
    bool pickUnavailable = false;
};

TEST_F(StorageCardTest, AMissingRootShowsNoImages)
{
    open();
    // The path is shown although the folder does not exist yet; a missing root counts as 0 bytes
    // and not as an error.
    EXPECT_EQ(*card->currentPath(), oldRoot());
    EXPECT_EQ(card->pathLabel()->text(), oldRoot());
    EXPECT_EQ(card->usageHeading()->text(), "Belegter Bildspeicher: 0 B");
    EXPECT_FALSE(card->emptyLabel()->isHidden());
    EXPECT_EQ(card->emptyLabel()->text(), "Noch keine Bilder gespeichert.");
    EXPECT_TRUE(card->usageRows().isEmpty());
    EXPECT_EQ(card->titleText(), "Speicherort der Bilder · 0 B");
    EXPECT_FALSE(card->applyButton()->isVisibleTo(card.get())) << "nothing pending";
}

TEST_F(StorageCardTest, FiveRowsAndTheRestTogether)
{
    uicheck::ThemeScope look;
    // Five books fill the single rows. The sixth with 200 bytes and the author photos with 300 are
    // smaller than all of them and must fall into the shared row: 200 + 300 = 500 B.
    const qint64 sizes[] = {7000, 6000, 5000, 4000, 3000};
    for (int i = 0; i < 5; ++i)
        addBook(QStringLiteral("Buch %1").arg(i + 1), sizes[i]);
    addBook("Klein", 200);
    writeBytes(oldRoot() + "/__authors/author__1.png", 300);
    writeBytes(oldRoot() + "/lose.png", 50000); // not in any folder: not counted
    open();

    const QList<UsageRow*> rows = card->usageRows();
    ASSERT_EQ(rows.size(), 6);
    // Leaves out the 50000 bytes of the loose picture. The sum is 25500, and 25500 / 1024 = 24.9
    // gives the `24,9 KB` in the title.
    const qint64 total = 7000 + 6000 + 5000 + 4000 + 3000 + 200 + 300;
    EXPECT_EQ(card->usage()->totalBytes, total);
    EXPECT_EQ(rows[0]->title(), "Buch 1");
    EXPECT_EQ(rows[0]->sizeText(), "6,8 KB");
    // Each bar shows the share of the total and not of the largest book, so the first one stands
    // at 7000 / 25500.
    EXPECT_DOUBLE_EQ(rows[0]->fraction(), 7000.0 / double(total));
    EXPECT_EQ(rows[4]->title(), "Buch 5");
    EXPECT_EQ(rows[5]->title(), "Weitere Bücher");
    EXPECT_EQ(rows[5]->sizeText(), "500 B") << "the author photos and the smallest book";
    EXPECT_DOUBLE_EQ(rows[5]->fraction(), 500.0 / double(total));
    EXPECT_TRUE(card->emptyLabel()->isHidden());
    EXPECT_EQ(card->titleText(), "Speicherort der Bilder · 24,9 KB");
    EXPECT_EQ(card->card()->title(), card->titleText());
    // Makes a folder pending, so the picture and the look check also cover the apply button.
    card->suggestionButtons().value(0)->click();
    saveWidgetShot(*card, "settings_storage_card");
    uicheck::expectUiClean(*card, "settings_storage_card");
}

TEST_F(StorageCardTest, AFailedComputationKeepsTheFiguresShown)
{
    addBook("Mond", 2048);
    open();
    const ImageStorageUsage before = *card->usage();
    // Changes the real usage on disk. A card that dropped its old figures or computed them anyway
    // would no longer match `before`.
    writeBytes(oldRoot() + "/" + before.projects[0].folderName + "/zwei.png", 4096);
    repo.failUsage = true;
    pumpUntilFinished(card->loadUsage().future());
    EXPECT_EQ(*card->usage(), before);
    EXPECT_EQ(card->usageRows().size(), 1);
    EXPECT_FALSE(card->isUsageLoading());
    EXPECT_TRUE(snackText().isEmpty()) << "no message for a failed computation";

    // With the failure gone the same call picks up the second picture: 2048 + 4096 bytes.
    repo.failUsage = false;
    pumpUntilFinished(card->loadUsage().future());
    EXPECT_EQ(card->usage()->totalBytes, 2048 + 4096);
}

TEST_F(StorageCardTest, ChoosingReplacesThePendingFolderAndStoresNothing)
{
    open();
    // A suggestion and a picked folder both end up as the pending path, and the later choice
    // replaces the earlier one.
    card->suggestionButtons().value(0)->click();
    EXPECT_EQ(card->pendingPath(), temp.filePath("vorschlag"));
    EXPECT_EQ(card->pathLabel()->text(), temp.filePath("vorschlag"));
    EXPECT_TRUE(card->applyButton()->isVisibleTo(card.get()));
    EXPECT_TRUE(card->moveBox()->isChecked());

    pickAnswer = temp.filePath("eigen");
    card->pickButton()->click();
    EXPECT_EQ(pickTitles, QStringList{"Ordner für Bilder wählen"});
    EXPECT_EQ(card->pendingPath(), temp.filePath("eigen"));

    // An empty answer is a cancelled dialog, which must not clear a choice made earlier.
    pickAnswer.reset();
    card->pickButton()->click();
    EXPECT_EQ(card->pendingPath(), temp.filePath("eigen")) << "cancelling changes nothing";

    // An exception from the dialog turns into a message of its own. Up to here neither the setting
    // nor the repository's root may have changed.
    pickUnavailable = true;
    card->pickButton()->click();
    EXPECT_EQ(snackText(), "Ordnerauswahl auf diesem Gerät nicht verfügbar.");
    EXPECT_FALSE(settings.getImagesRootPath().has_value());
    EXPECT_EQ(repo.currentImagesRootPath(), oldRoot());
}

// Seven books, the author photos and a loose file; a name that is taken in the
// new folder refuses the move before anything moves, and so does a new folder
// inside the old one. Every refusal keeps the folder chosen, so "Übernehmen"
// finishes the move once the way is clear.
TEST_F(StorageCardTest, MovesTheRootWithEveryBookOrNothing)
{
    QStringList books;
    for (int i = 0; i < 7; ++i)
        books << addBook(QStringLiteral("Buch %1").arg(i + 1), 1000 + i);
    writeBytes(oldRoot() + "/__authors/author__a.png", 10);
    writeBytes(oldRoot() + "/lose.txt", 5);
    const QString target = temp.filePath("neu");
    // Puts a foreign file where the fourth book would go. A move that noticed this only on
    // reaching that book could already have moved others, which the comparison of the listings
    // would reveal.
    writeBytes(target + "/" + books[3] + "/fremd.png", 3);
    open();
    // Holds the seven book folders, the author folder and the loose file, as every refusal must
    // leave them.
    const QStringList before = entries(oldRoot());

    struct Refusal {
        const char* name;
        QString path;
        const char* messageStart;
    };
    const std::vector<Refusal> refusals{
        {"a name already taken", target, "Fehler: "},
        {"inside the old folder", oldRoot() + "/unter", "Fehler: "},
        {"inside a book folder", oldRoot() + "/" + books[0] + "/x", "Fehler: "},
    };
    // The refusals share one card, so each round also shows that the one before left it ready for
    // another attempt.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        card->choose(r.path);
        applyAndWait();
        EXPECT_TRUE(snackText().startsWith(QString::fromUtf8(r.messageStart))) << snackText().toStdString();
        EXPECT_EQ(card->pendingPath(), r.path);
        EXPECT_EQ(*card->currentPath(), oldRoot());
        EXPECT_EQ(repo.currentImagesRootPath(), oldRoot());
        EXPECT_EQ(entries(oldRoot()), before) << "nothing moved";
        EXPECT_FALSE(settings.getImagesRootPath().has_value());
        EXPECT_FALSE(card->isApplying());
        EXPECT_TRUE(card->applyButton()->isEnabled());
    }
    // A refused target must not leave a newly created folder behind, nor add anything to the one
    // that already existed.
    EXPECT_FALSE(QFileInfo::exists(oldRoot() + "/unter"));
    EXPECT_EQ(entries(target), QStringList{books[3]});

    // The way is cleared: the same folder again completes the move.
    QFile::remove(target + "/" + books[3] + "/fremd.png");
    // `rmdir` removes only empty folders, so the foreign file has to be deleted first.
    QDir().rmdir(target + "/" + books[3]);
    card->choose(target);
    applyAndWait();
    EXPECT_EQ(snackText(), "Speicherort gespeichert.");
    EXPECT_FALSE(card->pendingPath());
    EXPECT_EQ(*card->currentPath(), target);
    EXPECT_EQ(card->pathLabel()->text(), target);
    EXPECT_EQ(settings.getImagesRootPath(), target);
    EXPECT_EQ(entries(oldRoot()), QStringList{"lose.txt"}) << "loose files stay";
    for (const QString& id : books)
        EXPECT_EQ(QFileInfo(target + "/" + id + "/bild.png").size(), 1000 + books.indexOf(id)) << id.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target + "/__authors/author__a.png"));
    // The books hold 1000 to 1006 bytes, together 7000 + 21, and the author photo adds 10. The
    // loose file with 5 bytes is not counted.
    EXPECT_EQ(card->usage()->totalBytes, 7 * 1000 + 21 + 10) << "the usage was computed anew";
    EXPECT_EQ(card->usage()->projects.back().title, "Autorenfotos");
}

TEST_F(StorageCardTest, ARetryAfterAFailureFinishesTheChange)
{
    // Goes through three attempts on the same pending folder: the move fails, then storing the
    // path fails, then everything succeeds.
    const QString id = addBook("Mond", 100);
    const QString target = temp.filePath("neu");
    open();
    card->choose(target);

    // The move itself fails: the old root stays in use.
    repo.failNextRootChange = true;
    applyAndWait();
    EXPECT_EQ(snackText(), "Fehler: Ordner gesperrt");
    EXPECT_EQ(card->pendingPath(), target);
    EXPECT_EQ(repo.currentImagesRootPath(), oldRoot());

    // The move succeeds but the path cannot be stored.
    store.setFailing(true);
    applyAndWait();
    EXPECT_TRUE(snackText().startsWith("Fehler: ")) << snackText().toStdString();
    EXPECT_NE(snackText(), "Fehler: ") << "the reason is given";
    EXPECT_EQ(card->pendingPath(), target);
    // The repository already uses the new root although the setting was not written. The folder
    // stays pending, so applying again can make up for the missing part.
    EXPECT_EQ(repo.currentImagesRootPath(), target);
    EXPECT_TRUE(QFileInfo::exists(target + "/" + id + "/bild.png"));

    store.setFailing(false);
    applyAndWait();
    EXPECT_EQ(snackText(), "Speicherort gespeichert.");
    // The third attempt finds the pictures already in the target and must treat that as done, not
    // as names that are taken.
    EXPECT_EQ(settings.getImagesRootPath(), target);
    EXPECT_FALSE(card->pendingPath());
    // One failed change, one with an unsaved path and the final one; each attempt asks the
    // repository again.
    EXPECT_EQ(repo.rootChanges, 3);
}

TEST_F(StorageCardTest, WithoutMovingTheOldFoldersStay)
{
    const QString id = addBook("Mond", 100);
    const QString target = temp.filePath("neu");
    open();
    card->choose(target);
    // Only the root switches now. The book keeps its picture in the old folder, so the new root
    // reports 0 bytes.
    card->moveBox()->setChecked(false);
    EXPECT_FALSE(card->moveExisting());
    applyAndWait();
    EXPECT_EQ(snackText(), "Speicherort gespeichert.");
    EXPECT_EQ(repo.currentImagesRootPath(), target);
    EXPECT_TRUE(QFileInfo::exists(oldRoot() + "/" + id + "/bild.png"));
    EXPECT_EQ(card->usage()->totalBytes, 0);

    // The root already in use, with moving on: nothing moves, the path is stored again.
    card->choose(target + "/");
    applyAndWait();
    EXPECT_EQ(snackText(), "Speicherort gespeichert.");
    // The trailing slash makes the text differ from the path stored before, which proves that the
    // second run wrote the setting again.
    EXPECT_EQ(settings.getImagesRootPath(), target + "/");
}

TEST_F(StorageCardTest, ClosingDuringAChangeShowsNothingLater)
{
    addBook("Mond", 100);
    open();
    card->choose(temp.filePath("neu"));
    // The change is started but not awaited. The checks that follow run before any event is
    // processed, so the card must lock its buttons within `apply()` itself.
    QFuture<void> running = card->apply().future();
    EXPECT_TRUE(card->isApplying());
    EXPECT_FALSE(card->applyButton()->isEnabled());
    EXPECT_FALSE(card->pickButton()->isEnabled());
    // Destroys the card while its change is under way. The move belongs to the repository and has
    // to finish all the same, so the executor is drained before the root is checked.
    card.reset();
    executor.waitForIdle();
    // Lets results meant for the card arrive after it is gone; they must not reach the destroyed
    // widgets.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(repo.currentImagesRootPath(), temp.filePath("neu")) << "the move itself ran to its end";
}

} // namespace
