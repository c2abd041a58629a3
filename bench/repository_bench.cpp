// Book list and archive import at realistic sizes: the summaries of 1,000
// books with 30 scenes each, and importing a 50-page archive with 50 images
// of 1 MB.

#include "data/drift_project_repository.h"
#include "data/schema/record_ops.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

/// A "<key>: N kB" line of /proc/self/status, in KiB (-1 when missing).
qint64 procStatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    // The colon ends the name, so a key cannot match a longer name that merely begins with it. For
    // "VmRSS:   5120 kB" the rest after the prefix goes to stoll, which skips the blanks and stops
    // at the unit, giving 5120.
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    // Also reached when the file cannot be opened, as getline then fails at once.
    return -1;
}

void fillBooks(AppDatabase& db, DriftProjectRepository& repo, int books, int scenesPerBook)
{
    db.run([&](SqliteConnection& c) {
        // One transaction around all rows means a single commit instead of one per insert. A book
        // goes in before its scenes, which refer to it by projectId.
        c.transaction([&] {
            for (int b = 0; b < books; ++b) {
                Project p = Project::withDefaults();
                p.id = repo.newId();
                p.title = QStringLiteral("Buch %1").arg(b);
                p.createdAt = p.updatedAt = DateTime::fromSecondsSinceEpoch(1'700'000'000 + b);
                records::insert(c, p);
                for (int s = 0; s < scenesPerBook; ++s) {
                    Scene scene = Scene::withDefaults();
                    scene.id = repo.newId();
                    scene.projectId = p.id;
                    scene.sortIndex = s;
                    scene.sceneText = QStringLiteral("Es war einmal ein kleiner Drache, Seite %1.").arg(s);
                    // Scenes 0, 2, 4 and so on get an image name, so 15 of 30 scenes count as
                    // illustrated. Only the name is stored; no picture file is written here.
                    if (s % 2 == 0)
                        scene.imageFile = scene.id + QStringLiteral(".png");
                    scene.createdAt = scene.updatedAt = p.updatedAt;
                    records::insert(c, scene);
                }
            }
        });
    });
}

void BM_LoadSummaries_1000Books30Scenes(benchmark::State& state)
{
    QTemporaryDir dir;
    // The database lives in memory, so the figure holds query and row mapping without disk reads.
    auto db = AppDatabase::inMemory();
    DriftProjectRepository repo(*db, dir.path());
    fillBooks(*db, repo, 1000, 30);
    for (auto _ : state) {
        auto summaries = repo.loadProjectSummaries();
        benchmark::DoNotOptimize(summaries);
        // A cheap check that the query saw the whole data set; only the first book's scene count
        // is looked at.
        if (summaries.size() != 1000 || summaries.front().sceneCount != 30)
            state.SkipWithError("unexpected summaries");
    }
}
BENCHMARK(BM_LoadSummaries_1000Books30Scenes)->Unit(benchmark::kMillisecond);

QByteArray fiftyPageArchive()
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.setUtf8Enabled(true);
    zip.open(QuaZip::mdCreate);
    // Each entry is closed before the next one opens, because a zip being written can have only
    // one open entry at a time.
    const auto add = [&](const QString& name, const QByteArray& bytes) {
        QuaZipFile file(&zip);
        // Pictures are already compressed, so they are stored (level 0) as a writer would.
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, name.endsWith(".jpg") ? 0 : 6);
        file.write(bytes);
        file.close();
    };
    // Random bytes hardly compress, so the archive really carries about 50 MB. The buffer can
    // start uninitialized because 262,144 words of 4 bytes fill it completely, and the fixed seed
    // gives the same bytes in every run.
    QByteArray image(1024 * 1024, Qt::Uninitialized);
    auto* words = reinterpret_cast<quint32*>(image.data());
    QRandomGenerator rng(42);
    rng.fillRange(words, image.size() / 4);
    std::string scenes;
    for (int i = 1; i <= 50; ++i) {
        const QString base = QStringLiteral("szenen/seite_%1").arg(i, 2, 10, QLatin1Char('0'));
        add(base + ".txt", "Es war einmal.");
        // A different first byte, 1 to 50, keeps the pictures from being identical without filling
        // the buffer anew.
        image[0] = char(i);
        add(base + ".jpg", image);
        scenes += (i > 1 ? "," : "") + std::string(R"({"title":"","sceneText":"Es war einmal.","image":")")
                  + base.toStdString() + R"(.jpg"})";
    }
    // Written after the pages because the loop collects the scene list, whose image names must
    // match the entries added above.
    add("book.json", QByteArray::fromStdString(R"({"version":1,"project":{"title":"Drache"},"scenes":[)" + scenes
                                               + "]}"));
    add("buch.txt", "Drache\n");
    // Closing writes the zip's central directory; until then the bytes in out are no readable
    // archive.
    zip.close();
    return out;
}

void BM_ImportArchive_50Pages50Images1MB(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = AppDatabase::openFile(dir.filePath("bench.sqlite"));
    DriftProjectRepository repo(*db, dir.filePath("images"));
    const QByteArray archive = fiftyPageArchive();
    // The peak is taken afresh here, so earlier benchmarks and building the
    // archive do not count; ru_maxrss is the process's peak as the OS keeps it.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Taken while the finished archive is already in memory, so its bytes belong to the starting
    // level and the difference below shows what the import adds.
    const qint64 startKiB = procStatusKiB("VmRSS");
    for (auto _ : state) {
        const Project p = repo.importProjectArchive(archive);
        // The book is removed with the clock stopped: only the import is timed, and the books do
        // not pile up from one iteration to the next.
        state.PauseTiming();
        repo.deleteProject(p.id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * archive.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const qint64 peakKiB = procStatusKiB("VmHWM");
    state.counters["archive_MiB"] = double(archive.size()) / 1024 / 1024;
    state.counters["peak_rss_MiB"] = double(peakKiB) / 1024;
    state.counters["peak_above_start_MiB"] = double(peakKiB - startKiB) / 1024;
    // Linux reports ru_maxrss in KiB, as /proc does, so one division gives MiB.
    state.counters["ru_maxrss_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ImportArchive_50Pages50Images1MB)->Unit(benchmark::kMillisecond);

} // namespace
