// The reference list of a scene, which the scene views and every request
// build on the UI thread: a book of 200 scenes with 40 subjects (20
// characters, 10 places, 10 elements), 4 subject links per scene and 3 style
// references. Every character has a main picture and a turnaround sheet with
// its six views on disk, every place a main picture and a front view, every
// element a main picture. Measured: one `referenceInfos` call per scene of
// the book, with the existence answers cached ("warm", a rebuild) and right
// after the image epoch moved ("cold", the first rebuild after a change).

#include "data/app_database.h"
#include "../tests/support/event_wait.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/book_references_controller.h"
#include "support/bench_support.h"
#include "utils/image_codec.h"

#include "../tests/support/manual_timers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kRefBenchScenes = 200;
constexpr int kRefBenchCharacters = 20;
constexpr int kRefBenchPlaces = 10;
constexpr int kRefBenchElements = 10;
constexpr int kRefBenchLinksPerScene = 4;
constexpr int kRefBenchStyleRefs = 3;

QByteArray refBenchPng()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return imagecodec::encodePng(image);
}

/// The book on a database file in a temporary folder, built once.
struct RefBenchLibrary {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    QString bookId;
    BookEditorProvider::Ptr book;

    RefBenchLibrary()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < kRefBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text"), {}});
        bookId = repo->createProject(args).id;
        const QByteArray png = refBenchPng();
        const QString images = repo->imagesDirectory(bookId);

        std::vector<std::pair<QString, QString>> subjects;
        for (int i = 0; i < kRefBenchCharacters; ++i) {
            Character c = repo->insertCharacter(bookId, {QStringLiteral("Figur %1").arg(i + 1), QStringLiteral("klein")});
            const ReferenceImage main = repo->addReferenceImageFromBytes(bookId, "character", c.id, png, std::nullopt);
            ReferenceImageOptions sheetOptions;
            sheetOptions.viewKind = refselection::sheetViewKind();
            const ReferenceImage sheet =
                repo->addReferenceImageFromBytes(bookId, "character", c.id, png, std::nullopt, sheetOptions);
            for (int v = 0; v < refselection::kSheetViewCount; ++v) {
                QFile view(QDir(images).filePath(refselection::sheetViewFile(sheet.fileName, v)));
                view.open(QIODevice::WriteOnly);
                view.write(png);
            }
            c.referenceImageFile = main.fileName;
            repo->updateCharacter(c);
            subjects.emplace_back(QStringLiteral("character"), c.id);
        }
        auto addEntity = [&](EntityKind kind, int i, bool withFront) {
            StoryEntity e = repo->insertEntity(bookId, kind, QStringLiteral("dunkel"), QStringLiteral("Ding %1").arg(i));
            const ReferenceImage main = repo->addReferenceImageFromBytes(bookId, e.kind, e.id, png, std::nullopt);
            if (withFront) {
                ReferenceImageOptions front;
                front.viewKind = QStringLiteral("front");
                repo->addReferenceImageFromBytes(bookId, e.kind, e.id, png, std::nullopt, front);
            }
            e.referenceImageFile = main.fileName;
            repo->updateEntity(e);
            subjects.emplace_back(e.kind, e.id);
        };
        for (int i = 0; i < kRefBenchPlaces; ++i)
            addEntity(EntityKind::place, i, true);
        for (int i = 0; i < kRefBenchElements; ++i)
            addEntity(EntityKind::element, i, false);

        const std::vector<Scene> scenes = repo->loadScenes(bookId);
        for (size_t s = 0; s < scenes.size(); ++s)
            for (int k = 0; k < kRefBenchLinksPerScene; ++k) {
                const auto& [kind, id] = subjects[(s * 3 + size_t(k) * 7) % subjects.size()];
                repo->addSceneRef(bookId, scenes[s].id, kind, id);
            }

        QStringList style;
        for (int i = 0; i < kRefBenchStyleRefs; ++i)
            style << QStringLiteral("\"") + repo->saveImageBytes(bookId, QStringLiteral("style__%1").arg(i), png)
                    + QStringLiteral("\"");
        Project project = *repo->loadProject(bookId);
        project.styleReferenceFiles = QStringLiteral("[") + style.join(QLatin1Char(',')) + QStringLiteral("]");
        repo->updateProject(project);

        book = pumpUntilFinished(BookEditorProvider::load(*repo, executor, nullptr, nullptr, bookId, {}, &timers))
                   .result();
    }
    ~RefBenchLibrary()
    {
        pumpUntilFinished(book->dispose());
        book.reset();
        pumpUntilFinished(executor.run([] {}));
    }
};

RefBenchLibrary& refBenchLibrary()
{
    static RefBenchLibrary library;
    return library;
}

/// One call per scene; `cold` moves the image epoch before each round, so
/// every existence answer is asked of the file system again.
void runReferenceInfos(benchmark::State& state, bool cold)
{
    RefBenchLibrary& lib = refBenchLibrary();
    const std::vector<Scene> scenes = lib.book->scenes();
    size_t entries = 0;
    size_t sheetViews = 0;
    qint64 measuredNs = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            lib.book->evict(QStringLiteral("bench-nothing.png"));
            state.ResumeTiming();
        }
        entries = 0;
        sheetViews = 0;
        QElapsedTimer clock;
        clock.start();
        for (const Scene& scene : scenes) {
            const std::vector<ReferenceImageInfo> infos = lib.book->references().referenceInfos(scene);
            entries += infos.size();
            for (const ReferenceImageInfo& info : infos)
                sheetViews += info.fromSheet ? 1 : 0;
            benchmark::DoNotOptimize(infos.data());
        }
        measuredNs += clock.nsecsElapsed();
    }
    if (entries == 0 || sheetViews == 0)
        state.SkipWithError("the book offers no references or no sheet views");
    // No sheet may have needed cutting: every view file is on disk.
    QCoreApplication::processEvents();
    state.counters["scenes"] = kRefBenchScenes;
    state.counters["entries_per_scene"] = double(entries) / kRefBenchScenes;
    state.counters["us_per_call"] =
        double(measuredNs) / 1000.0 / double(std::max<benchmark::IterationCount>(1, state.iterations())) / kRefBenchScenes;
}

void BM_ReferenceInfosWarm(benchmark::State& state)
{
    runReferenceInfos(state, false);
}
BENCHMARK(BM_ReferenceInfosWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceInfosCold(benchmark::State& state)
{
    runReferenceInfos(state, true);
}
BENCHMARK(BM_ReferenceInfosCold)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
