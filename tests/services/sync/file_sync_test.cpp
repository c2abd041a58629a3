/*
 * Runs SyncFileStep between a real local image folder and a loopback storage backend. The file
 * names come from the database rows, so a test first names files in a row, then places bytes on
 * one or both sides, runs the step and looks at the files, stored objects and request counts.
 * Request counts add up over a whole test, so later checks compare differences or running totals.
 * Injected faults show how far a step gets when a request fails.
 */
#include "services/sync/sync_devices.h"

#include "services/sync/file_sync.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QString kFilesBucket = QStringLiteral("book-images");

class FileSyncTest : public ::testing::Test {
protected:
    // The order matters: the device needs the user, creating the book needs the opened device, and
    // the step takes the device's client and repository.
    void SetUp() override
    {
        clock.backend = &backend;
        clock.advance(0);
        user = backend.addUser(QStringLiteral("anna@example.org"), QStringLiteral("geheim"));
        device.open(clock, backend, user, QStringLiteral("cccccccc"));
        NewProject args;
        args.title = QStringLiteral("Dateien");
        book = device.repo->createProject(args);
        folder = device.repo->imagesDirectory(book.id);
        step = std::make_unique<SyncFileStep>(*device.client, *device.repo);
    }

    /// Names files in the book row (cover plus style references).
    void nameFiles(const QStringList& names)
    {
        // Works on a freshly loaded row and writes it back; the fixture's own book copy keeps its
        // old file fields.
        Project p = *device.repo->loadProject(book.id);
        // For {a, b, c} the cover is a and the style list is the JSON text ["b","c"]. With no
        // names, value(0) gives an empty string instead of failing.
        p.coverImageFile = names.value(0);
        QStringList rest = names.mid(1);
        Json list = Json::array();
        for (const QString& n : rest)
            list.push_back(n.toStdString());
        p.styleReferenceFiles = QString::fromStdString(list.dump());
        device.repo->updateProject(p);
    }
    // Objects are stored under user, folder key and file name, and the folder key of a book is its
    // id.
    QString remotePath(const QString& name) const { return user + QLatin1Char('/') + book.id + QLatin1Char('/') + name; }
    void runStep(bool pull, bool push)
    {
        QFuture<void> f = pumpUntilFinished(step->run(user, pull, push).future());
        // Rethrows a failure stored in the future. The tests that expect a throw from runStep
        // depend on this line.
        f.waitForFinished();
    }
    int listRequests() const { return backend.countRequests("POST", "/storage/v1/object/list/"); }

    SyncWorldClock clock;
    LoopbackBackend backend;
    QString user;
    SyncDevice device;
    Project book;
    QString folder;
    std::unique_ptr<SyncFileStep> step;
};

// A failed ASSERT only leaves this helper, and the calling test goes on. The bytes are flushed
// when f is destroyed at the end.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The outcome table of one file: local state, listing, sides → what moves.
struct TransferCase {
    const char* name;
    int localSize;  // -1: missing
    int remoteSize; // -1: not listed
    bool pull;
    bool push;
    const char* expected; // "none", "upload", "download"
};

// Combines the fixture with the parameter, so each table row gets its own backend, device and
// book.
class FileTransferCases : public FileSyncTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(FileTransferCases, MovesByPresenceAndSize)
{
    const TransferCase& c = GetParam();
    nameFiles({QStringLiteral("bild.png")});
    // The two sides have different fill bytes, so the content shows which side won. It also shows
    // that sizes alone are compared: with 10 bytes on both sides nothing moves, although the
    // contents differ. A size of -1 is clamped to 0, giving empty bytes.
    const QByteArray localBytes(std::max(c.localSize, 0), 'L');
    const QByteArray remoteBytes(std::max(c.remoteSize, 0), 'R');
    // Size 0 creates an empty file, while -1 creates none. The step is expected to treat both as
    // having no usable local copy.
    if (c.localSize >= 0)
        writeBytes(folder + QStringLiteral("/bild.png"), localBytes);
    if (c.remoteSize >= 0)
        backend.putObject(kFilesBucket, remotePath(QStringLiteral("bild.png")), remoteBytes);

    runStep(c.pull, c.push);

    const auto stored = backend.object(kFilesBucket, remotePath(QStringLiteral("bild.png")));
    const QByteArray local = readFileBytes(folder + QStringLiteral("/bild.png"));
    const QString expected = QString::fromLatin1(c.expected);
    if (expected == QLatin1String("upload")) {
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->bytes, localBytes);
        EXPECT_EQ(stored->cacheControl, QByteArray("max-age=3600"));
    } else if (expected == QLatin1String("download")) {
        EXPECT_EQ(local, remoteBytes);
    } else {
        // When nothing moves, both sides must be as they were set up, including a file or object
        // that was absent.
        EXPECT_EQ(stored.has_value(), c.remoteSize >= 0);
        if (stored)
            EXPECT_EQ(stored->bytes, remoteBytes);
        EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/bild.png")), c.localSize >= 0);
        EXPECT_EQ(local, localBytes);
    }
}

// An upload happens only for a non-empty local file that is not listed, and only with push. When
// the sizes differ, the remote copy wins, and only with pull, so push alone never overwrites a
// listed object.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FileTransferCases,
    ::testing::Values(TransferCase{"same size", 10, 10, true, true, "none"},
                      TransferCase{"only local, push", 10, -1, false, true, "upload"},
                      TransferCase{"only local, pull only", 10, -1, true, false, "none"},
                      TransferCase{"size differs, pull", 10, 20, true, false, "download"},
                      TransferCase{"size differs, push only", 10, 20, false, true, "none"},
                      TransferCase{"empty local, listed, pull", 0, 20, true, false, "download"},
                      TransferCase{"empty local, not listed, push", 0, -1, false, true, "none"},
                      TransferCase{"missing, listed, pull", -1, 20, true, false, "download"},
                      TransferCase{"missing, listed, push only", -1, 20, false, true, "none"},
                      TransferCase{"neither side", 10, -1, false, false, "none"}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "only local, push" becomes
        // only_local__push. Two names that differ only in punctuation would collide.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(FileSyncTest, ListingsArePagedByHundred)
{
    // 250 files need pages of 100, 100 and 50, and the short page ends the listing. 100 files fill
    // one page exactly, so a second, empty page is needed to learn that there are no more: two
    // requests.
    for (const int count : {250, 100}) {
        SCOPED_TRACE(count);
        // A fresh book each time, so only its folder is listed.
        device.repo->deleteProject(book.id);
        NewProject args;
        args.title = QStringLiteral("Seiten");
        book = device.repo->createProject(args);
        folder = device.repo->imagesDirectory(book.id);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Padding to three digits makes name order equal to number order, so the last name
            // falls on the last page that has files.
            const QString name = QStringLiteral("f%1-%2.png").arg(count).arg(i, 3, 10, QLatin1Char('0'));
            names.append(name);
            backend.putObject(kFilesBucket, remotePath(name), QByteArray(5, 'x'));
        }
        nameFiles(names);
        const int before = listRequests();
        runStep(true, false);
        EXPECT_EQ(listRequests() - before, count == 250 ? 3 : 2);
        // The last file arrives only if the entries of later pages are used as well.
        EXPECT_EQ(readFileBytes(folder + QLatin1Char('/') + names.last()), QByteArray(5, 'x'));
    }
}

TEST_F(FileSyncTest, FailedListingPageFailsTheStepBeforeAnyTransfer)
{
    QStringList names;
    for (int i = 0; i < 150; ++i) {
        names.append(QStringLiteral("n%1.png").arg(i, 3, 10, QLatin1Char('0')));
        backend.putObject(kFilesBucket, remotePath(names.last()), QByteArray(5, 'x'));
    }
    nameFiles(names);
    LoopbackFault fault;
    fault.match = LoopbackFault::on("POST", "/storage/v1/object/list/");
    // Lets the first page of 100 names through and fails the second, which would hold the other
    // 50.
    fault.skip = 1;
    backend.addFault(fault);
    EXPECT_ANY_THROW(runStep(true, true));
    // No download may start from the 100 names already listed, because a partial listing makes
    // present objects look missing.
    EXPECT_EQ(backend.countRequests("GET", "/storage/v1/object/"), 0);
    EXPECT_EQ(backend.countRequests("POST", "/storage/v1/object/book-images/"), 0);
}

// A cut connection must not leave a partial file behind. The file then still counts as missing but
// listed, so the next run fetches all 200000 bytes. That run clears no fault and relies on it
// being used up.
TEST_F(FileSyncTest, TruncatedDownloadLeavesNoFile)
{
    nameFiles({QStringLiteral("gross.png")});
    backend.putObject(kFilesBucket, remotePath(QStringLiteral("gross.png")), QByteArray(200000, 'g'));
    LoopbackFault fault;
    fault.match = LoopbackFault::on("GET", "/storage/v1/object/");
    fault.kind = LoopbackFault::Kind::dropMidBody;
    backend.addFault(fault);
    EXPECT_ANY_THROW(runStep(true, false));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gross.png")));
    runStep(true, false);
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/gross.png")).size(), 200000);
}

TEST_F(FileSyncTest, RemovalsGoInBatchesAndStopQuietlyAtAFailure)
{
    QStringList names;
    for (int i = 0; i < 250; ++i)
        names.append(QStringLiteral("r%1.png").arg(i));
    LoopbackFault fault;
    fault.match = LoopbackFault::on("DELETE", "/storage/v1/object/");
    fault.skip = 1;
    backend.addFault(fault);
    QFuture<void> removal = pumpUntilFinished(step->removeStorageObjects(names, book.id));
    // The failed batch ends the removal but does not reach the caller as an exception.
    EXPECT_NO_THROW(removal.waitForFinished());
    // One batch passes, the second fails, and the third is not sent.
    EXPECT_EQ(backend.countRequests("DELETE", "/storage/v1/object/"), 2);

    backend.clearFaults();
    for (int i = 0; i < 250; ++i)
        backend.putObject(kFilesBucket, remotePath(names[i]), "x");
    pumpUntilFinished(step->removeStorageObjects(names, book.id)).waitForFinished();
    // Two requests from the failed attempt plus three for the full run over 250 names.
    EXPECT_EQ(backend.countRequests("DELETE", "/storage/v1/object/"), 5);
    EXPECT_TRUE(backend.objectPaths(kFilesBucket).isEmpty());

    // Signed out, nothing is sent.
    device.session->set(std::nullopt);
    pumpUntilFinished(step->removeStorageObjects(names, book.id)).waitForFinished();
    EXPECT_EQ(backend.countRequests("DELETE", "/storage/v1/object/"), 5);
}

TEST_F(FileSyncTest, HostileNamesAndFolderKeysAreSkipped)
{
    // Rows as a hostile backend could send them: names that climb out, a
    // folder key that is no UUID.
    const QStringList hostile{QStringLiteral("../../ausbruch.png"), QStringLiteral("a/b.png"),
                              QStringLiteral("..\\c.png"), QStringLiteral("C:"), QStringLiteral("/etc/passwd"),
                              QStringLiteral("nul\u0000.png")};
    // The valid name becomes the cover and the others go into the style list, so one bad entry
    // must not discard its neighbours.
    nameFiles(QStringList{QStringLiteral("gut.png")} + hostile);
    Author author = device.repo->createAuthor(AuthorFields{QStringLiteral("Maus")});
    author.photoFile = QStringLiteral("../foto.png");
    device.repo->updateAuthor(author);
    NewProject args;
    args.title = QStringLiteral("Fremd");
    const QString strayId = device.repo->createProject(args).id;
    device.db->run([&](SqliteConnection& c) {
        // Written in SQL because the id itself is changed. The plain cover name ensures that the
        // folder is dropped for its key, not for having no files.
        c.execute(QStringLiteral("UPDATE projects SET id = '..', cover_image_file = 'x.png' WHERE id = ?"), {strayId});
    });

    const std::vector<SyncFileFolder> folders = step->collectFolders();
    // The author folder is missing too, since its only photo name is rejected and a folder without
    // names is left out.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].key, book.id);
    EXPECT_EQ(folders[0].names, QStringList{QStringLiteral("gut.png")});

    EXPECT_TRUE(SyncFileStep::isFolderKey(QStringLiteral("__authors")));
    EXPECT_TRUE(SyncFileStep::isFolderKey(book.id));
    // Only the bare form of a UUID counts; the same kind of id in braces is refused.
    for (const char* bad : {"..", "", "{aaaaaaaa-0000-4000-8000-000000000001}", "__authors/..", "abc"})
        EXPECT_FALSE(SyncFileStep::isFolderKey(QString::fromLatin1(bad))) << bad;
}

TEST_F(FileSyncTest, SharedNameTravelsOnceAndAuthorPhotosUnderTheirFolder)
{
    // The same name serves as cover and style reference, yet is uploaded once. With the author
    // photo that makes two uploads; without merging it would be three.
    nameFiles({QStringLiteral("doppelt.png"), QStringLiteral("doppelt.png")});
    writeBytes(folder + QStringLiteral("/doppelt.png"), "abc");
    Author author = device.repo->createAuthor(AuthorFields{QStringLiteral("Maus")});
    author.photoFile = QStringLiteral("mia.jpg");
    device.repo->updateAuthor(author);
    writeBytes(device.repo->imagesDirectory(QStringLiteral("__authors")) + QStringLiteral("/mia.jpg"), "foto");

    runStep(false, true);
    EXPECT_EQ(backend.countRequests("POST", "/storage/v1/object/book-images/"), 2);
    EXPECT_TRUE(backend.object(kFilesBucket, user + QStringLiteral("/__authors/mia.jpg")));
}

} // namespace
