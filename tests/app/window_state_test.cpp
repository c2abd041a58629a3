/*
 * Checks how the main window's size and maximised state are stored, read back and applied, and how
 * large the splash window gets. The first tests feed JSON and screen sizes straight into the plain
 * functions. The fixture tests then drive a real widget through WindowStateService, with its file
 * in a temporary directory and its delayed write on manual timers, so the file's content and the
 * moment it appears can both be checked.
 */
#include "app/window_state_service.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QResizeEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

std::optional<WindowStateData> parse(const char* text)
{
    return WindowStateData::fromJson(Json::parse(text));
}

// A file that cannot be opened gives a null value, and broken JSON gives a discarded one instead
// of an exception, since parse is called with exceptions off.
Json readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this helper, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(WindowStateData, AcceptsOnlyPlausibleBounds)
{
    struct Case {
        const char* json;
        bool hasState;
        bool hasBounds;
        bool maximized;
    };
    // The rows sit on both sides of each limit: width 640 passes and 639 fails, height 480 passes
    // and 479 fails, y 15999 passes and 16000 fails. Bad bounds alone give no state at all, but
    // together with isMaximized true the state survives without bounds. A value of the wrong type,
    // such as "0" or "yes", rejects the object here.
    const std::vector<Case> cases{
        {R"({"x":0,"y":0,"width":640,"height":480})", true, true, false},
        {R"({"x":0,"y":0,"width":639,"height":900})", false, false, false},
        {R"({"x":0,"y":0,"width":800,"height":479})", false, false, false},
        {R"({"x":0,"y":0,"width":16001,"height":900})", false, false, false},
        {R"({"x":-9000,"y":0,"width":800,"height":600})", false, false, false},
        {R"({"x":-7999.5,"y":15999,"width":800.0,"height":600.0})", true, true, false},
        {R"({"x":0,"y":16000,"width":800,"height":600})", false, false, false},
        {R"({"isMaximized":true})", true, false, true},
        {R"({"x":0,"y":0,"width":639,"height":900,"isMaximized":true})", true, false, true},
        {R"({"x":"0","y":0,"width":800,"height":600})", false, false, false},
        {R"({"x":0,"y":0,"width":800,"height":600,"isMaximized":"yes"})", false, false, false},
        {R"({"width":800,"height":600})", false, false, false},
        {R"([1,2])", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto state = parse(c.json);
        ASSERT_EQ(state.has_value(), c.hasState);
        if (state) {
            EXPECT_EQ(state->bounds.has_value(), c.hasBounds);
            EXPECT_EQ(state->isMaximized, c.maximized);
        }
    }
    const WindowStateData round{QRectF(50, 40, 1600, 1000), true};
    EXPECT_EQ(WindowStateData::fromJson(round.toJson()), round);
    EXPECT_EQ(json::dump(WindowStateData{std::nullopt, true}.toJson()), R"({"isMaximized":true})");
}

TEST(SplashSize, FollowsTheDisplayWidthWithinLimits)
{
    struct Case {
        std::optional<QRect> screen;
        double aspect;
        QSize expected;
    };
    // The width is 40 % of the screen, held between 420 and 900, and the height is width divided
    // by aspect. 1920 gives 768, and with aspect 1.2 a height of 640; 800 would give 320 and is
    // raised to 420; 3000 would give 1200 and is cut to 900. Without a screen the width is 540.
    const std::vector<Case> cases{
        {QRect(0, 0, 1920, 1040), 1.0, QSize(768, 768)},
        {QRect(0, 0, 800, 600), 1.0, QSize(420, 420)},
        {QRect(0, 0, 3000, 1600), 1.0, QSize(900, 900)},
        {QRect(0, 0, 1920, 1040), 1200.0 / 1000.0, QSize(768, 640)},
        {std::nullopt, 1.0, QSize(540, 540)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splashSizeFor(c.screen, c.aspect), c.expected);
}

// service is declared last, so it is destroyed first, while the window, timers and directory it
// was given still exist.
class WindowStateServiceTest : public ::testing::Test {
protected:
    TestTempDir dir;
    ManualTimerSource timers;
    QWidget window;
    WindowStateService service{dir.path(), timers};

    void SetUp() override { service.setWindow(&window); }
    QString file() const { return dir.filePath(WindowStateService::fileName); }
};

TEST_F(WindowStateServiceTest, MissingOrBrokenFileOpensAtDefaultSize)
{
    for (const QByteArray& content : {QByteArray(), QByteArray("{not json"), QByteArray(R"({"width":639,"height":900,"x":0,"y":0})")}) {
        QFile::remove(file());
        if (!content.isEmpty())
            writeFile(file(), content);
        service.restoreMainWindow();
        EXPECT_EQ(window.size(), QSize(1200, 800));
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.minimumSize(), QSize(1024, 700));
        EXPECT_EQ(window.windowTitle(), "Bilvaro");
    }
}

TEST_F(WindowStateServiceTest, StoredSizeIsUsedButNotThePosition)
{
    writeFile(file(), R"({"x":50,"y":40,"width":1100,"height":760,"isMaximized":false})");
    service.restoreMainWindow();
    EXPECT_EQ(window.size(), QSize(1100, 760));
    EXPECT_NE(window.pos(), QPoint(50, 40));
}

TEST_F(WindowStateServiceTest, AStoredSizeBelowTheMinimumOpensAtTheMinimum)
{
    writeFile(file(), R"({"x":50,"y":40,"width":800,"height":600,"isMaximized":false})");
    service.restoreMainWindow();
    EXPECT_EQ(window.size(), QSize(1024, 700));
}

TEST_F(WindowStateServiceTest, MaximiseThenCloseKeepsTheNormalBounds)
{
    writeFile(file(), R"({"x":10,"y":20,"width":1000,"height":700,"isMaximized":false})");
    service.restoreMainWindow();
    window.setWindowState(Qt::WindowMaximized);
    window.close();

    const Json stored = readFile(file());
    EXPECT_EQ(stored.value("isMaximized", false), true);
    // The stored width of 1000 is below the window's minimum of 1024, yet it comes back unchanged:
    // neither the minimum nor the maximised size replaces the remembered bounds.
    EXPECT_EQ(stored.value("width", 0.0), 1000.0);
    EXPECT_EQ(stored.value("height", 0.0), 700.0);
    EXPECT_EQ(stored.value("x", 0.0), 10.0);
}

TEST_F(WindowStateServiceTest, TenResizesGiveOneWriteAfterTheLast)
{
    service.restoreMainWindow();
    // Removed so that a file found later can only come from the resizes.
    QFile::remove(file());
    // Ten resizes within 300 ms.
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            timers.advance(30);
        window.resize(1100 + i * 10, 760);
        QResizeEvent event(window.size(), QSize());
        QCoreApplication::sendEvent(&window, &event);
    }
    EXPECT_FALSE(QFile::exists(file()));
    // Each resize restarts the one delay instead of adding another. The last comes at 270 ms with
    // width 1100 + 9 * 10 = 1190, and the write follows 500 ms after it.
    EXPECT_EQ(timers.pending(), 1);
    timers.advance(499);
    EXPECT_FALSE(QFile::exists(file()));
    timers.advance(1);
    ASSERT_TRUE(QFile::exists(file()));
    EXPECT_EQ(readFile(file()).value("width", 0.0), 1190.0);
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(WindowStateServiceTest, NoTrackingBeforeTheMainWindow)
{
    service.showSplash(1.0);
    QResizeEvent event(QSize(800, 800), QSize());
    QCoreApplication::sendEvent(&window, &event);
    // A resize of the splash must not arm the delayed write, or the splash size would be stored as
    // the main window's.
    EXPECT_EQ(timers.pending(), 0);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.isVisible());
}
