#pragma once

#include "app/app_startup.h"
#include "app/main_window.h"
#include "app/window_state_service.h"
#include "data/drift_project_repository.h"
#include "data/project_repository.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/project_list_provider.h"
#include "services/openai/image_generation_service.h"
#include "services/settings/secure_store.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_startup_platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <functional>
#include <memory>

/// The program as `main` composes it (start-up, context, root view and
/// every opener), on fresh folders, with no outside service configured
/// unless the test set the backend's environment first.
class RunningApp {
public:
    /// Processes events until `done` holds; the bound only stops a hung run.
    template <typename Done>
    static bool pumpUntil(Done done, int boundMs = 60000)
    {
        QDeadlineTimer deadline(boundMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    TestTempDir documents;
    TestTempDir support;
    ManualTimerSource timers;
    MainWindow window;
    WindowStateService windows{support.path(), timers};
    TestStartupPlatform platform;
    std::unique_ptr<AppStartup> startup;

    /// `prepare` may change the platform (a stored sign-in, say) before the start.
    explicit RunningApp(const std::function<void(TestStartupPlatform&)>& prepare = {})
    {
        StartupOptions o;
        o.documentsFolder = documents.path();
        o.supportFolder = support.path();
        o.timers = &timers;
        o.platform = &platform;
        if (prepare)
            prepare(platform);
        startup = std::make_unique<AppStartup>(window, windows, o);
        startup->start();
        pumpUntil([this] { return context().feedbackBadge != nullptr; });
        timers.advance(SplashMinimum::minimumMs);
        pumpUntil([this] { return startup->phase() == AppStartup::Phase::running; });
    }

    bool running() const { return startup->phase() == AppStartup::Phase::running; }
    AppContext& context() { return startup->context(); }

    /// A new book on the shelf; its id, or empty when it could not be made.
    QString createBook(const QString& title)
    {
        NewProject args;
        args.title = title;
        QFuture<Project> made = context().projectList->createProject(args);
        if (!pumpUntil([&] { return made.isFinished(); }))
            return {};
        return made.result().id;
    }

    /// The open book's holder of `bookId`, as a book page would load it.
    BookEditorProvider::Ptr openBook(const QString& bookId)
    {
        AppContext& c = context();
        QFuture<BookEditorProvider::Ptr> loading = BookEditorProvider::load(
            *c.projectRepository(), *c.executor, c.imageGeneration.get(), nullptr, bookId, {}, &timers);
        if (!pumpUntil([&] { return loading.isFinished(); }))
            return nullptr;
        return loading.result();
    }
};
