/*
 * Covers two sides of the cinema's wiring. A close request first leaves a running presentation and
 * reaches the question about quitting only when none is left. Installing the openers on an
 * otherwise bare context fills the route, the designer's cinema and the screen's environment.
 */
#include "app/cinema_openers.h"

#include "app/app_context.h"
#include "app/shutdown_controller.h"
#include "screens/cinema/cinema_screen.h"
#include "services/cinema/active_cinema_exit.h"
#include "services/settings/layout_prefs.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "support/refusing_shutdown_host.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(CinemaOpeners, CloseRequestLeavesARunningPresentationOnly)
{
    LayoutPrefs prefs;
    QWidget window;
    // Shared by the test and the shutdown host, so the controller sees the presentation registered
    // here.
    auto exit = std::make_shared<ActiveCinemaExit>();
    RefusingShutdownHost host(exit);
    const int& asked = host.asked;
    ShutdownController controller(&window, &prefs, nullptr, &host);
    int left = 0;
    // Only the address matters: it is the key under which the exit is set and cleared.
    const int owner = 0;
    exit->set(&owner, [&] {
        ++left;
        // Clearing itself lets the next close request find no presentation.
        exit->clear(&owner);
    });
    EXPECT_FALSE(controller.handleCloseRequest());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(asked, 0) << "quitting is not even asked";
    // Once the presentation has gone, a close request asks again.
    EXPECT_FALSE(controller.handleCloseRequest());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(controller.finished());
}

TEST(CinemaOpeners, FillTheOpenersAndTheScreensReach)
{
    AppContext bare;
    bare.specialPages = std::make_shared<SpecialPagesEnv>();
    installCinemaOpeners(bare);
    EXPECT_TRUE(bare.navigator.offers<CinemaRoute>());
    // The designer's recorder row reaches the cinema's recording mode.
    ASSERT_TRUE(bare.designerCinema);
    // Both must be the same object, not equal copies.
    EXPECT_EQ(bare.specialPages->cinema, bare.designerCinema.get());
    ASSERT_TRUE(bare.cinemaEnv);
    const CinemaScreenEnv& env = *bare.cinemaEnv;
    EXPECT_TRUE(env.remote);
    // The settings button shows only while the sheet is provided.
    EXPECT_TRUE(static_cast<bool>(env.showSettings));
    ASSERT_TRUE(env.host);
    EXPECT_TRUE(env.host->canEditBook()) << "nobody signed in: the local author edits";
    EXPECT_TRUE(env.host->bookOrder().isEmpty());
}
