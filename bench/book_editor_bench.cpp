// The open-book holder against the real repository on a database file:
// opening a book of 200 scenes with 40 subjects, 800 scene links and 5 image
// sets, and 1,000 keystrokes spread over 10 scenes followed by one flush,
// counting the scene writes that reach storage. The book is built once per
// program; the debounce runs on a hand-driven clock that never moves, so the
// only writes are the ones the flush issues and no real 500 ms wait happens.

#include "data/app_database.h"
#include "../tests/support/event_wait.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "support/bench_support.h"

// The hand-driven clock the holder's own tests use.
#include "../tests/support/manual_timers.h"

#include <utility>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

constexpr int kEditorBenchScenes = 200;
constexpr int kEditorBenchCharacters = 20;
constexpr int kEditorBenchPlaces = 10;
constexpr int kEditorBenchElements = 10;
constexpr int kEditorBenchLinksPerScene = 4; // 200 × 4 = 800 link rows
constexpr int kEditorBenchImageSets = 5;
constexpr int kEditorBenchKeystrokes = 1000;
constexpr int kEditorBenchEditedScenes = 10;

/// The real repository, counting the scene rows written through it.
class CountingEditorRepository final : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;

    Scene updateScene(const Scene& scene) override
    {
        sceneWrites.fetch_add(1, std::memory_order_relaxed);
        return DriftProjectRepository::updateScene(scene);
    }

    std::atomic<int> sceneWrites{0};
};

/// Runs the event loop until the future has ended; continuations of the
/// holder are delivered on this thread.
template <class T>
QFuture<T> awaitEditorFuture(QFuture<T> future)
{
    return pumpUntilFinished(std::move(future));
}

/// One book on a database file in a temporary folder, built through the
/// repository once for the whole program.
struct EditorBenchLibrary {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<CountingEditorRepository> repo;
    RepositoryExecutor executor;
    QString bookId;
    size_t linkRows = 0;

    EditorBenchLibrary()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<CountingEditorRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));

        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < kEditorBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1),
                                   QStringLiteral("Es war einmal ein kleiner Drache, der nicht fliegen konnte. "
                                                  "Am Morgen %1 ging er in den Wald.")
                                       .arg(i + 1),
                                   QStringLiteral("Ein Drache am Waldrand, Bild %1").arg(i + 1)});
        bookId = repo->createProject(args).id;

        // Subjects as "<kind>:<id>" pairs for the links below.
        std::vector<std::pair<QString, QString>> subjects;
        for (int i = 0; i < kEditorBenchCharacters; ++i) {
            CharacterDraft draft;
            draft.name = QStringLiteral("Figur %1").arg(i + 1);
            draft.description = QStringLiteral("eine Figur mit roter Mütze");
            draft.isProtagonist = i == 0;
            subjects.emplace_back(QStringLiteral("character"), repo->insertCharacter(bookId, draft).id);
        }
        for (int i = 0; i < kEditorBenchPlaces; ++i)
            subjects.emplace_back(QStringLiteral("place"),
                                  repo->insertEntity(bookId, EntityKind::place, QStringLiteral("dunkel"),
                                                     QStringLiteral("Ort %1").arg(i + 1))
                                      .id);
        for (int i = 0; i < kEditorBenchElements; ++i)
            subjects.emplace_back(QStringLiteral("element"),
                                  repo->insertEntity(bookId, EntityKind::element, QString(),
                                                     QStringLiteral("Ding %1").arg(i + 1))
                                      .id);

        const std::vector<Scene> scenes = repo->loadScenes(bookId);
        for (size_t s = 0; s < scenes.size(); ++s)
            for (int k = 0; k < kEditorBenchLinksPerScene; ++k) {
                const auto& [kind, id] = subjects[(s * kEditorBenchLinksPerScene + size_t(k)) % subjects.size()];
                repo->addSceneRef(bookId, scenes[s].id, kind, id);
            }
        linkRows = repo->loadSceneRefs(bookId).size();

        for (int i = 0; i < kEditorBenchImageSets; ++i) {
            ImageSet set;
            set.projectId = bookId;
            set.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            set.name = QStringLiteral("Stil %1").arg(i + 1);
            set.styleLabel = QStringLiteral("Aquarell");
            set.createdAt = DateTime::now();
            repo->upsertImageSet(set);
        }
    }

    BookEditorProvider::Ptr open(ManualTimerSource& timers)
    {
        return awaitEditorFuture(
                   BookEditorProvider::load(*repo, executor, nullptr, nullptr, bookId, {}, &timers))
            .result();
    }

    void close(BookEditorProvider::Ptr& book)
    {
        awaitEditorFuture(book->dispose());
        book.reset();
        // Lets the last continuations run before the next round.
        awaitEditorFuture(executor.run([] {}));
    }
};

EditorBenchLibrary& editorBenchLibrary()
{
    static EditorBenchLibrary library;
    return library;
}

void BM_LoadBook(benchmark::State& state)
{
    EditorBenchLibrary& lib = editorBenchLibrary();
    if (lib.linkRows != size_t(kEditorBenchScenes * kEditorBenchLinksPerScene)) {
        state.SkipWithError("the fixture has the wrong number of scene links");
        return;
    }
    ManualTimerSource timers;
    const int writesBefore = lib.repo->sceneWrites.load();
    for (auto _ : state) {
        BookEditorProvider::Ptr book = lib.open(timers);
        state.PauseTiming();
        if (book->scenes().size() != size_t(kEditorBenchScenes) || book->sets().imageSets().size() != size_t(kEditorBenchImageSets)
            || book->characters().size() != size_t(kEditorBenchCharacters)) {
            state.SkipWithError("the opened book is incomplete");
            lib.close(book);
            return;
        }
        lib.close(book);
        state.ResumeTiming();
    }
    state.counters["scenes"] = kEditorBenchScenes;
    state.counters["links"] = double(lib.linkRows);
    state.counters["scene_writes"] = lib.repo->sceneWrites.load() - writesBefore;
}
BENCHMARK(BM_LoadBook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeystrokesThenFlush(benchmark::State& state)
{
    EditorBenchLibrary& lib = editorBenchLibrary();
    ManualTimerSource timers;
    int round = 0;
    int writesPerRound = -1;
    // Where the time goes: the in-memory edits and the one flush.
    double typingMs = 0;
    double flushMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BookEditorProvider::Ptr book = lib.open(timers);
        std::vector<QString> ids;
        for (int i = 0; i < kEditorBenchEditedScenes; ++i)
            ids.push_back(book->scenes().at(size_t(i * (kEditorBenchScenes / kEditorBenchEditedScenes))).id);
        QString base = QStringLiteral("Runde %1: ").arg(round++);
        const int writesBefore = lib.repo->sceneWrites.load();
        state.ResumeTiming();

        // Typing: each scene gets a run of keystrokes, one more character each time.
        QElapsedTimer clock;
        clock.start();
        const int perScene = kEditorBenchKeystrokes / kEditorBenchEditedScenes;
        for (const QString& id : ids) {
            QString text = base;
            for (int k = 0; k < perScene; ++k) {
                text.append(QChar(u'a' + k % 26));
                book->texts().updateSceneText(id, text);
            }
        }
        const qint64 typedNs = clock.nsecsElapsed();
        awaitEditorFuture(book->saving().flushPendingSaves());
        const qint64 flushedNs = clock.nsecsElapsed() - typedNs;

        state.PauseTiming();
        typingMs += double(typedNs) / 1e6;
        flushMs += double(flushedNs) / 1e6;
        const int writes = lib.repo->sceneWrites.load() - writesBefore;
        if (writesPerRound >= 0 && writes != writesPerRound)
            state.SkipWithError("the number of writes changed between rounds");
        writesPerRound = writes;
        if (book->saving().hasUnsavedChanges())
            state.SkipWithError("edits left unsaved after the flush");
        lib.close(book);
        state.ResumeTiming();
    }
    state.counters["keystrokes"] = kEditorBenchKeystrokes;
    state.counters["scene_writes"] = writesPerRound;
    state.counters["typing_ms"] = typingMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["flush_ms"] = flushMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_KeystrokesThenFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
