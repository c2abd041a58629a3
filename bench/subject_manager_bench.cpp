// The archive's characters tab over 60 characters with 6 reference pictures
// of about 2 MB each: the time from creating the screen to the painted tab
// with every thumbnail decoded, its peak memory, and one thumbnail decode at
// the strip's 168 px against a decode at full size.
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/subject_manager/reference_gallery.h"
#include "screens/subject_manager/subject_manager_screen.h"
#include "services/settings/layout_prefs.h"
#include "support/bench_support.h"
#include "widgets/image_cache.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// Measures opening the archive screen on a book with 360 reference pictures, and decoding one such
// picture at two sizes. The book is built once and shared; the screen benchmark loads it through
// the provider, then creates a new screen with an empty image cache in each pass. A pass counts as
// finished when every thumbnail widget exists and reports a decoded size, which is found by
// polling between rounds of events. The decode benchmarks use a separate copy of the same picture.
constexpr int kArchiveCharacters = 60;
constexpr int kArchiveRefsEach = 6;

struct ArchiveBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;
    QString bookId;
    QString sampleFile;
    qint64 sampleBytes = 0;

    ArchiveBenchBook()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        prefs.load(QString());
        NewProject args;
        args.title = QStringLiteral("Das große Figurenbuch");
        bookId = repo->createProject(args).id;
        // About 2 MB of photo-like PNG per reference.
        const QByteArray png = grainyPng(1000, 1000);
        sampleBytes = png.size();
        for (int c = 0; c < kArchiveCharacters; ++c) {
            const Character character = repo->insertCharacter(
                bookId, CharacterDraft{QStringLiteral("Figur %1").arg(c + 1), QStringLiteral("Beschreibung"), false});
            // Each reference is added from the same bytes, 60 × 6 = 360 times, so all thumbnails
            // cost the same to decode.
            for (int r = 0; r < kArchiveRefsEach; ++r)
                repo->addReferenceImageFromBytes(bookId, QStringLiteral("character"), character.id, png, std::nullopt);
        }
        sampleFile = QDir(dir.path()).filePath(QStringLiteral("sample.png"));
        QFile out(sampleFile);
        if (out.open(QIODevice::WriteOnly))
            out.write(png);
    }
};

// Builds the whole archive on the first call, even when only a decode benchmark is run. Callers
// fetch it before their loop, so this is not timed.
ArchiveBenchBook& archiveBenchBook()
{
    static ArchiveBenchBook book;
    return book;
}

// Returns only once done() is true; there is no time limit. The second check skips the sleep when
// the events just handled completed the work, so up to 200 µs of idle time is not added to the
// measurement. The last round handles events still queued at that moment.
void pumpArchiveUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    QCoreApplication::processEvents();
}

bool archiveFullyShown(const SubjectManagerScreen& screen)
{
    const QList<GalleryThumb*> thumbs = screen.findChildren<GalleryThumb*>();
    // Without this check a screen that has not created its thumbnails yet would pass, because the
    // loop below finds nothing undecoded in an empty list.
    if (thumbs.size() < kArchiveCharacters * kArchiveRefsEach)
        return false;
    for (const GalleryThumb* t : thumbs)
        if (t->decodedSize().isEmpty())
            return false;
    return true;
}

void BM_CharactersTabFirstPaint(benchmark::State& state)
{
    ArchiveBenchBook& fixture = archiveBenchBook();
    // The load finishes on the event loop, so it is pumped rather than waited for.
    QFuture<BookEditorProvider::Ptr> loading =
        BookEditorProvider::load(*fixture.repo, fixture.executor, nullptr, nullptr, fixture.bookId);
    pumpArchiveUntil([&] { return loading.isFinished(); });
    // Held here for the whole benchmark, since each screen is built on *book.
    BookEditorProvider::Ptr book = loading.result();
    resetPeakRss();
    for (auto _ : state) {
        // Otherwise every pass after the first could take its thumbnails from the cache and would
        // measure no decoding.
        ImageCache::instance().clear();
        SubjectManagerEnv env;
        env.prefs = &fixture.prefs;
        auto screen = std::make_unique<SubjectManagerScreen>(*book, 0, std::move(env));
        screen->resize(900, 1000);
        screen->show();
        pumpArchiveUntil([&] { return archiveFullyShown(*screen); });
        screen->repaint();
        state.PauseTiming();
        // Taking the screen down, and handling the events this leaves behind, is kept out of the
        // time. The screen is held by pointer so that it can be destroyed at this point rather
        // than at the end of the pass.
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
    state.counters["file_MB"] = double(fixture.sampleBytes) / 1e6;
}
BENCHMARK(BM_CharactersTabFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// A width of 0 selects the decode at full size; a positive width scales the picture to it.
void decodeArchiveSample(benchmark::State& state, int width)
{
    const QString file = archiveBenchBook().sampleFile;
    for (auto _ : state) {
        QImageReader reader(file);
        if (width > 0) {
            const QSize size = reader.size();
            // The 1000 × 1000 sample at width 168 gives 1000 × 168 / 1000 = 168 rows. The lower
            // bounds of 1 prevent a division by zero and a height below one row if no size could
            // be read.
            reader.setScaledSize(QSize(width, std::max(1, size.height() * width / std::max(1, size.width()))));
        }
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_DecodeReferenceAt168(benchmark::State& state) { decodeArchiveSample(state, GalleryThumb::kDecodeWidth); }
BENCHMARK(BM_DecodeReferenceAt168)->Unit(benchmark::kMillisecond);

void BM_DecodeReferenceFullSize(benchmark::State& state) { decodeArchiveSample(state, 0); }
BENCHMARK(BM_DecodeReferenceFullSize)->Unit(benchmark::kMillisecond);

} // namespace
