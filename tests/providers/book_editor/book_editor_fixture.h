#pragma once

#include "data/app_database.h"
#include "support/event_wait.h"
#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <utility>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>

/// The real repository that counts and records scene writes and can be made
/// to fail the next ones.
class RecordingRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;

    Scene updateScene(const Scene& scene) override
    {
        {
            std::lock_guard lock(mutex);
            if (passWrites > 0) {
                --passWrites;
            } else if (failWrites > 0) {
                --failWrites;
                throw RepositoryException(QStringLiteral("Schreiben fehlgeschlagen"));
            }
            written.push_back(scene.id);
        }
        return DriftProjectRepository::updateScene(scene);
    }

    Project updateProject(const Project& project) override
    {
        ++projectWrites;
        return DriftProjectRepository::updateProject(project);
    }
    /// Book row writes so far.
    std::atomic<int> projectWrites{0};

    void addSceneRef(const QString& bookId, const QString& sceneId, const QString& refKind,
                     const QString& refId) override
    {
        if (failLinks)
            throw RepositoryException(QStringLiteral("Verknüpfen fehlgeschlagen"));
        DriftProjectRepository::addSceneRef(bookId, sceneId, refKind, refId);
    }
    void removeSceneRef(const QString& sceneId, const QString& refKind, const QString& refId) override
    {
        if (failLinks)
            throw RepositoryException(QStringLiteral("Entfernen fehlgeschlagen"));
        DriftProjectRepository::removeSceneRef(sceneId, refKind, refId);
    }
    std::atomic<bool> failLinks{false};

    ImageSet upsertImageSet(const ImageSet& set) override
    {
        if (failImageSetWhen && failImageSetWhen(set))
            throw RepositoryException(QStringLiteral("Bildsatz nicht gespeichert"));
        return DriftProjectRepository::upsertImageSet(set);
    }
    /// Set before the book opens: image set writes it holds for fail.
    std::function<bool(const ImageSet&)> failImageSetWhen;

    Character insertCharacter(const QString& bookId, const CharacterDraft& draft) override
    {
        if (failCharacterInsertsAfter >= 0 && characterInserts++ >= failCharacterInsertsAfter)
            throw RepositoryException(QStringLiteral("Figur nicht gespeichert"));
        return DriftProjectRepository::insertCharacter(bookId, draft);
    }
    /// Character inserts after this many fail (-1: none fail).
    std::atomic<int> failCharacterInsertsAfter{-1};
    std::atomic<int> characterInserts{0};

    std::vector<QString> writes()
    {
        std::lock_guard lock(mutex);
        return written;
    }
    void failNext(int count)
    {
        std::lock_guard lock(mutex);
        failWrites = count;
    }
    /// Lets `pass` scene writes through, then fails the `count` after them.
    void failAfter(int pass, int count)
    {
        std::lock_guard lock(mutex);
        passWrites = pass;
        failWrites = count;
    }

private:
    std::mutex mutex;
    std::vector<QString> written;
    int failWrites = 0;
    int passWrites = 0;
};

/// A book of scenes "A", "B", "C" in the real repository on a temporary
/// database and images root, opened with a hand-driven clock.
class BookEditorFixture : public ::testing::Test {
protected:
    BookEditorFixture()
        : db(AppDatabase::inMemory()), repo(*db, temp.filePath(QStringLiteral("images")))
    {
    }
    ~BookEditorFixture() override
    {
        if (book)
            await(book->dispose());
        book.reset();
        drain();
    }

    /// Runs the event loop until the future has ended; returns it.
    template <class T>
    static QFuture<T> await(QFuture<T> future)
    {
        return pumpUntilFinished(std::move(future));
    }

    /// Waits, without blocking the event loop, until everything queued on the
    /// worker so far has run and its continuations have been delivered.
    /// (Blocking on an executor future could run a queued task on this thread.)
    void drain()
    {
        await(executor.run([] {}));
        await(executor.run([] {}));
    }

    QString createBook(std::vector<SceneDraft> drafts = {{QStringLiteral("A"), QStringLiteral("Text A"), {}},
                                                         {QStringLiteral("B"), QStringLiteral("Text B"), {}},
                                                         {QStringLiteral("C"), QStringLiteral("Text C"), {}}})
    {
        NewProject args;
        args.title = QStringLiteral("Buch");
        args.drafts = std::move(drafts);
        return repo.createProject(args).id;
    }

    void open(const QString& bookId)
    {
        book = await(BookEditorProvider::load(repo, executor, imageGenerator, promptBuilder, bookId, {}, &timers))
                   .result();
        QObject::connect(book.get(), &BookEditorProvider::changed, [this] { ++notifications; });
    }
    void openBook() { open(createBook()); }

    QString sceneId(int index) const { return book->scenes().at(index).id; }
    Scene stored(const QString& id)
    {
        for (const Scene& s : repo.loadScenes(book->project().id))
            if (s.id == id)
                return s;
        ADD_FAILURE() << "no stored scene " << id.toStdString();
        return {};
    }
    QStringList storedTitles()
    {
        QStringList out;
        for (const Scene& s : repo.loadScenes(book->project().id))
            out << s.title;
        return out;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const Scene& s : book->scenes())
            out << s.title;
        return out;
    }
    void lock()
    {
        await(book->saving().setLocked(true));
        notifications = 0;
    }
    /// Lets the debounce run out and waits for its writes.
    void settle()
    {
        timers.advance(BookEditorProvider::kSaveDelayMs);
        drain();
    }

    TestTempDir temp;
    std::unique_ptr<AppDatabase> db;
    RecordingRepository repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    /// The image service the next open() hands to the book; none by default.
    ImageGenerator* imageGenerator = nullptr;
    BookEditorProvider::Ptr book;
    int notifications = 0;
    /// The prompt builder the next open() hands to the book; none by default.
    const PromptBuilder* promptBuilder = nullptr;
};
