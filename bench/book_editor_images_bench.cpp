// Switching the image set of an open book of 200 scenes against the real
// repository on a database file. Every scene has one picture in the standard
// set and one in the variant "Aquarell"; 20 characters have a reference
// picture in each set, and the cover has one per set. One switch brings in
// every scene, both covers, the style references and every character, with
// one book write and one notification. Two cases: flipping between the two
// sets (200 scene and 20 character writes per call) and switching to the set
// already active (only reads and the one book write).

#include "data/app_database.h"
#include "../tests/support/event_wait.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "support/bench_support.h"

#include "../tests/support/fake_image_generator.h"
#include "../tests/support/manual_timers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kSwitchBenchScenes = 200;
constexpr int kSwitchBenchCharacters = 20;

/// The real repository, counting scene and book writes.
class SwitchCountingRepository final : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;

    Scene updateScene(const Scene& scene) override
    {
        sceneWrites.fetch_add(1, std::memory_order_relaxed);
        return DriftProjectRepository::updateScene(scene);
    }
    Project updateProject(const Project& project) override
    {
        bookWrites.fetch_add(1, std::memory_order_relaxed);
        return DriftProjectRepository::updateProject(project);
    }

    std::atomic<int> sceneWrites{0};
    std::atomic<int> bookWrites{0};
};

template <class T>
QFuture<T> awaitSwitchFuture(QFuture<T> future)
{
    return pumpUntilFinished(std::move(future));
}

/// The book, built once for the program, opened once and kept open.
struct SwitchBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SwitchCountingRepository> repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    BookEditorProvider::Ptr book;
    QString standardId;
    QString variantId;
    int notifications = 0;

    SwitchBenchBook()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<SwitchCountingRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < kSwitchBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text %1").arg(i + 1), {}});
        const QString bookId = repo->createProject(args).id;
        const QByteArray standardPng = FakeImageGenerator::png(16, 16, Qt::red);
        const QByteArray variantPng = FakeImageGenerator::png(16, 16, Qt::blue);

        // The pictures so far, shown and without set, become the standard set.
        for (Scene scene : repo->loadScenes(bookId)) {
            const ImageVersion v = repo->addImageVersion(bookId, scene.id, standardPng, QStringLiteral("generate"));
            scene.imageFile = v.fileName;
            scene.activeImageVersionId = v.id;
            repo->updateScene(scene);
        }
        Project project = *repo->loadProject(bookId);
        project.coverImageFile = repo->addAssetImageVersion(bookId, QStringLiteral("cover"), standardPng,
                                                            QStringLiteral("generate"))
                                     .fileName;
        repo->updateProject(project);
        for (int i = 0; i < kSwitchBenchCharacters; ++i) {
            Character c = repo->insertCharacter(bookId, CharacterDraft{QStringLiteral("Figur %1").arg(i + 1), {}});
            c.referenceImageFile =
                repo->addReferenceImageFromBytes(bookId, QStringLiteral("character"), c.id, standardPng, std::nullopt)
                    .fileName;
            repo->updateCharacter(c);
        }

        book = awaitSwitchFuture(BookEditorProvider::load(*repo, executor, nullptr, nullptr, bookId, {}, &timers))
                   .result();
        const std::optional<ImageSet> variant =
            awaitSwitchFuture(book->sets().createImageSet(ColorMode::color, QStringLiteral("Aquarell"),
                                                   QStringLiteral("aquarell"), QString()))
                .result();
        variantId = variant->id;
        standardId = *awaitSwitchFuture(book->sets().ensureStandardSet()).result();

        // The variant's pictures, made through the repository as a restyle would.
        ImageVersionOptions inVariant;
        inVariant.setId = variantId;
        for (const Scene& scene : book->scenes())
            repo->addImageVersion(bookId, scene.id, variantPng, QStringLiteral("restyle"), inVariant);
        repo->addAssetImageVersion(bookId, QStringLiteral("cover"), variantPng, QStringLiteral("restyle"), inVariant);
        for (const Character& c : book->characters())
            repo->addReferenceImageFromBytes(bookId, QStringLiteral("character"), c.id, variantPng, variantId);

        QObject::connect(book.get(), &BookEditorProvider::changed, [this] { ++notifications; });
    }

    // Destroyed after main() has ended, without an event loop: no edit is
    // pending, so the book is let go without its last flush.
    ~SwitchBenchBook() { book.reset(); }
};

SwitchBenchBook& switchBenchBook()
{
    static SwitchBenchBook b;
    return b;
}

/// Every call flips the book to the other set: all scenes, the cover and the
/// characters change their picture.
void BM_SwitchImageSetFlip(benchmark::State& state)
{
    SwitchBenchBook& b = switchBenchBook();
    bool toVariant = b.book->sets().activeImageSetId() != b.variantId;
    const int scenesBefore = b.repo->sceneWrites.load();
    const int booksBefore = b.repo->bookWrites.load();
    const int notesBefore = b.notifications;
    for (auto _ : state) {
        awaitSwitchFuture(b.book->sets().switchImageSet(toVariant ? b.variantId : b.standardId)).waitForFinished();
        toVariant = !toVariant;
    }
    const double calls = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (b.book->scenes().front().imageFile == std::nullopt)
        state.SkipWithError("a scene lost its picture");
    state.counters["scenes"] = kSwitchBenchScenes;
    state.counters["scene_writes_per_call"] = double(b.repo->sceneWrites.load() - scenesBefore) / calls;
    state.counters["book_writes_per_call"] = double(b.repo->bookWrites.load() - booksBefore) / calls;
    state.counters["notifications_per_call"] = double(b.notifications - notesBefore) / calls;
}
BENCHMARK(BM_SwitchImageSetFlip)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Switching to the set already active: every place is looked up, nothing
/// but the book row is written.
void BM_SwitchImageSetToActive(benchmark::State& state)
{
    SwitchBenchBook& b = switchBenchBook();
    awaitSwitchFuture(b.book->sets().switchImageSet(b.variantId)).waitForFinished();
    const int scenesBefore = b.repo->sceneWrites.load();
    const int booksBefore = b.repo->bookWrites.load();
    for (auto _ : state)
        awaitSwitchFuture(b.book->sets().switchImageSet(b.variantId)).waitForFinished();
    const double calls = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["scenes"] = kSwitchBenchScenes;
    state.counters["scene_writes_per_call"] = double(b.repo->sceneWrites.load() - scenesBefore) / calls;
    state.counters["book_writes_per_call"] = double(b.repo->bookWrites.load() - booksBefore) / calls;
}
BENCHMARK(BM_SwitchImageSetToActive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
