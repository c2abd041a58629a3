#include "app/main_window.h"

#include "app/shutdown_controller.h"
#include "services/cinema/active_cinema_exit.h"
#include "services/settings/layout_prefs.h"
#include "support/refusing_shutdown_host.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The window hands its close to the shutdown, as the program wires it; the
// shutdown asks the presentation's exit before its own closing steps.
TEST(MainWindowCinemaClose, ClosingWhileAPresentationRunsOnlyLeavesIt)
{
    MainWindow window;
    LayoutPrefs prefs;
    auto exit = std::make_shared<ActiveCinemaExit>();
    RefusingShutdownHost host(exit);
    const int& asked = host.asked;
    ShutdownController shutdown(&window, &prefs, nullptr, &host);
    window.setShutdown(&shutdown);
    window.show();
    int left = 0;
    const int owner = 0;
    exit->set(&owner, [&] {
        ++left;
        exit->clear(&owner);
    });
    EXPECT_FALSE(window.close());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(asked, 0) << "the application's own closing steps are not started";
    EXPECT_TRUE(window.isVisible());
    // Without a presentation the window goes on with its own closing steps.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(left, 1);
}
