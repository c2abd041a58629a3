#include "app/main_window.h"

#include "services/cinema/active_cinema_exit.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(MainWindowCinemaClose, ClosingWhileAPresentationRunsOnlyLeavesIt)
{
    MainWindow window;
    int asked = 0;
    int left = 0;
    window.setCloseHandler([&] {
        ++asked;
        return false;
    });
    window.show();
    const int owner = 0;
    setActiveCinemaExit(&owner, [&] {
        ++left;
        clearActiveCinemaExit(&owner);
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
