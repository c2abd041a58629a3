#include "app/app_shutdown_host.h"
#include "app/shutdown_controller.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/book_editor/open_book_registry.h"
#include "support/manual_timers.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

/// A program whose books' flush is the given one.
struct FlushingHost : ShutdownHost {
    QFuture<void> flush;
    QFuture<void> closeBooks() override { return flush; }
};

using ShutdownWithOpenBooks = BookEditorFixture;

TEST_F(ShutdownWithOpenBooks, QuittingWritesTheDirtySceneTextBeforeItEnds)
{
    openBook();
    const QString a = sceneId(0);
    OpenBookRegistry registry;
    registry.track(book);
    registry.track(book);
    ASSERT_EQ(registry.openBooks().size(), 1u);
    book->texts().updateSceneText(a, "kurz vor Schluss"); // still within the 500 ms debounce
    ASSERT_TRUE(repo.writes().empty());

    AppShutdownHost host(nullptr, &registry);
    ShutdownController controller(nullptr, nullptr, nullptr, &host, &timers);
    int shuttingDown = 0;
    QObject::connect(&controller, &ShutdownController::shuttingDown, [&] { ++shuttingDown; });
    controller.quitNow();

    // Written by the time the program is told to end, not after.
    EXPECT_EQ(shuttingDown, 1);
    EXPECT_TRUE(book->isDisposed());
    EXPECT_TRUE(registry.openBooks().empty());
    EXPECT_EQ(stored(a).sceneText, "kurz vor Schluss");
}

TEST(ShutdownBookFlush, AHangingFlushDelaysQuittingAtMostFiveSeconds)
{
    ManualTimerSource timers;
    QPromise<void> never;
    never.start();
    FlushingHost host;
    host.flush = never.future();
    ShutdownController controller(nullptr, nullptr, nullptr, &host, &timers);
    int shuttingDown = 0;
    int beforeTheLimit = -1;
    QObject::connect(&controller, &ShutdownController::shuttingDown, [&] { ++shuttingDown; });
    // Runs inside the wait: just before the limit it still waits, at the limit it goes on.
    QTimer::singleShot(0, [&] {
        timers.advance(ShutdownController::bookFlushLimitMs - 1);
        beforeTheLimit = shuttingDown;
        QTimer::singleShot(0, [&] { timers.advance(1); });
    });
    controller.quitNow();
    EXPECT_EQ(beforeTheLimit, 0);
    EXPECT_EQ(shuttingDown, 1);
    never.finish();
}

} // namespace
