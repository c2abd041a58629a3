// Archive import against hostile archives: bombs and a huge book.json are
// refused within a memory bound, run in a child process whose peak resident
// memory is measured (and, without AddressSanitizer, whose address space is
// limited as well).

#include "data/repository_exception.h"
#include "repository_fixture.h"

#include <QFileInfo>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BILVARO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BILVARO_TEST_ASAN 1
#endif
#endif

namespace {

constexpr qint64 kMiB = 1024 * 1024;

/// An entry of `size` bytes of one repeated character, deflated while it is
/// written, so a 2 GiB entry never exists in memory.
struct FilledEntry {
    QString name;
    char fill;
    qint64 size;
};

QByteArray filledZip(const std::vector<FilledEntry>& filled, const std::vector<ZipEntry>& plain)
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const FilledEntry& e : filled) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name), nullptr, 0, Z_DEFLATED, 1))
            return {};
        const QByteArray chunk(kMiB, e.fill);
        for (qint64 left = e.size; left > 0; left -= chunk.size())
            file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
        file.close();
    }
    if (!addZipEntries(zip, plain))
        return {};
    zip.close();
    return out;
}

qint64 statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

/// What the child reports: the outcome and its peak memory beyond its start.
struct ChildReport {
    int outcome = -1; ///< 0 imported, 1 refused with the expected text, 2 another failure
    qint64 peakGrowthKiB = -1;
};

class ArchiveImportMemory : public RepositoryFixture {
protected:
    /// Imports `archive` in a forked child. The child resets its peak
    /// resident size first, so the figure covers the import alone.
    ChildReport importInChild(const QByteArray& archive, const char* expectedText, qint64 addressSpaceBudget)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM)
            const qint64 start = statusKiB("VmRSS");
#ifndef BILVARO_TEST_ASAN
            // AddressSanitizer reserves terabytes of address space, so the
            // limit is only set without it; the peak is measured either way.
            const qint64 virtualKiB = statusKiB("VmSize");
            const rlim_t limit = rlim_t(virtualKiB * 1024 + addressSpaceBudget);
            const rlimit as{limit, limit};
            setrlimit(RLIMIT_AS, &as);
#else
            (void)addressSpaceBudget;
#endif
            ChildReport report;
            try {
                repo.importProjectArchive(archive);
                report.outcome = count(QStringLiteral("projects")) == 1 ? 0 : 2;
            } catch (const RepositoryException& e) {
                report.outcome = e.message().contains(QString::fromUtf8(expectedText))
                        && count(QStringLiteral("projects")) == 0
                    ? 1
                    : 2;
            } catch (...) {
                report.outcome = 2;
            }
            report.peakGrowthKiB = statusKiB("VmHWM") - start;
            (void)!write(fds[1], &report, sizeof report);
            _exit(0);
        }
        close(fds[1]);
        ChildReport report;
        if (pid < 0 || read(fds[0], &report, sizeof report) != sizeof report)
            report = {};
        close(fds[0]);
        int status = 0;
        if (pid > 0)
            waitpid(pid, &status, 0);
        return report;
    }

    QStringList rootEntries()
    {
        return QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Peak memory of an import beyond the archive's own bytes.
constexpr qint64 kImportBoundKiB = 512 * 1024;

TEST_F(ArchiveImportMemory, BombOfThreeTwoGibEntriesIsRefusedWithinTheBound)
{
    const qint64 twoGiB = 2048 * kMiB;
    const QByteArray bomb = filledZip(
        {{"00_cover.png", '\0', twoGiB}, {"99_rueckseite.png", '\0', twoGiB}, {"00_autorenfoto.png", '\0', twoGiB}},
        {{"book.json",
          R"({"project":{"cover":"00_cover.png","backCover":"99_rueckseite.png","authorPhoto":"00_autorenfoto.png"}})"}});
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 64 * kMiB);
    repo.imagesDirectory("vorhanden");

    const ChildReport report = importInChild(bomb, "zu groß", 1024 * kMiB);
    EXPECT_EQ(report.outcome, 1);
    EXPECT_GE(report.peakGrowthKiB, 0);
    EXPECT_LT(report.peakGrowthKiB, kImportBoundKiB);
    EXPECT_EQ(rootEntries(), QStringList{"vorhanden"}) << "something was written";
}

TEST_F(ArchiveImportMemory, HugeBookJsonIsRefusedBeforeParsing)
{
    struct Case {
        const char* name;
        QByteArray archive;
        const char* message;
    };
    const Case cases[] = {
        // 200 MB of white space: beyond the bound of book.json.
        {"huge", filledZip({{"book.json", ' ', 200 * kMiB}}, {}), "book.json ist zu groß"},
        // Within the bound, but no object: refused without building a tree.
        {"no object", filledZip({{"book.json", ' ', 60 * kMiB}}, {}), "book.json ist kein gültiges JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.archive.isEmpty());
        const ChildReport report = importInChild(c.archive, c.message, 1024 * kMiB);
        EXPECT_EQ(report.outcome, 1);
        EXPECT_GE(report.peakGrowthKiB, 0);
        EXPECT_LT(report.peakGrowthKiB, kImportBoundKiB);
        EXPECT_TRUE(rootEntries().isEmpty()) << "something was written";
    }
}

// A large picture goes straight into its file: the import's peak stays far
// below the picture's size.
TEST_F(ArchiveImportMemory, LargePictureIsStreamedToItsFile)
{
    const qint64 size = 400 * kMiB;
    const QByteArray archive =
        filledZip({{"00_cover.png", '\0', size}}, {{"book.json", R"({"project":{"cover":"00_cover.png"}})"}});
    const ChildReport report = importInChild(archive, "", 1024 * kMiB);
    EXPECT_EQ(report.outcome, 0);
    EXPECT_GE(report.peakGrowthKiB, 0);
    EXPECT_LT(report.peakGrowthKiB, 128 * 1024);
    const QStringList books = QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(QFileInfo(root() + "/" + books[0] + "/cover.png").size(), size);
}

} // namespace
