/*
 * Checks the path from an animation's frames.json to the picture on screen: parseMascotFrameSet
 * reads the list, MascotAnimationLibrary loads it through a replaceable loader, and
 * MascotAnimation plays the frames or shows a fallback. Loading runs beside the test, so each test
 * waits for it before looking at a view. Frame changes come from a ManualTimerSource and happen
 * only when the test advances it, which makes every frame index predictable.
 */
#include "widgets/mascot_animation.h"

#include "support/manual_timers.h"
#include "support/widget_shots.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace {

QByteArray colourPng(QRgb colour)
{
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(colour);
    return pngBytes(img);
}

// Fully opaque, so a pixel grabbed from a view can be compared with these values directly.
const QRgb kFrameColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

/// Asset files of fake animations, counting every read of a "frames.json".
struct FakeAssets {
    std::map<QString, QByteArray> files;
    // Atomic because reads happen outside the test's thread: a loader can sit at the gate while
    // the test goes on.
    std::atomic<int> jsonReads{0};
    // When set, each read of a frames.json takes one permit and blocks until there is one; null
    // lets reads pass.
    QSemaphore* gate = nullptr;

    // The images written are f0.png up to the given count, independent of the JSON, so the names
    // listed there have to match. Colours repeat after four frames.
    void addAnimation(const QString& name, const QByteArray& json, int frames = 4)
    {
        const QString folder = QStringLiteral("assets/pum/anim/") + name;
        files[folder + QStringLiteral("/frames.json")] = json;
        for (int i = 0; i < frames; ++i)
            files[folder + QStringLiteral("/f%1.png").arg(i)] = colourPng(kFrameColours[i % 4]);
    }

    MascotAnimationLibrary::Loader loader()
    {
        // The lambda keeps a pointer to this object, so the assets must outlive the library using
        // them. The map is read without a lock and therefore has to be filled before loading
        // starts.
        return [this](const QString& path) -> std::optional<QByteArray> {
            if (path.endsWith(QStringLiteral("frames.json"))) {
                // Counted before the gate, so a read that is still blocked is already included.
                ++jsonReads;
                if (gate)
                    gate->acquire();
            }
            const auto it = files.find(path);
            if (it == files.end())
                return std::nullopt;
            return it->second;
        };
    }
};

// Runs the event loop until the view has finished loading, whether it succeeded or failed. A
// failed ASSERT leaves only this helper; the calling test carries on.
void waitLoaded(const MascotAnimation& view)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoading(); }));
}

const QByteArray kFourFrames = R"({"frames": ["f0.png", "f1.png", "f2.png", "f3.png"]})";

// Adds further keys after the frame list; extra is raw JSON such as "fps": 7 without braces.
QByteArray fourFramesWith(const QByteArray& extra)
{
    return R"({"frames": ["f0.png", "f1.png", "f2.png", "f3.png"], )" + extra + "}";
}

// Returns ticks + 1 indexes, since the frame shown before the first tick comes first.
QList<int> playedIndexes(MascotAnimation& view, ManualTimerSource& timers, int ticks)
{
    QList<int> seen{view.frameIndex()};
    for (int i = 0; i < ticks; ++i) {
        timers.advance(view.tickInterval());
        seen.append(view.frameIndex());
    }
    return seen;
}

} // namespace

TEST(MascotFrameSet, FramesJsonTable)
{
    struct Case {
        const char* label;
        QByteArray json;
        bool valid;
        int fps;
        bool pingpong;
        int frames;
    };
    // The fps value is cut to a whole number and kept within 1 to 30, even for 1e300, which no int
    // could hold. Only the JSON value false turns pingpong off; other types leave it on. A wrong
    // type for fps or frames rejects the file, while a missing frames key is valid and gives an
    // empty list.
    const std::vector<Case> cases{
        {"fps 0 runs at one frame a second", fourFramesWith(R"("fps": 0)"), true, 1, true, 4},
        {"fps 100 is kept at 30", fourFramesWith(R"("fps": 100)"), true, 30, true, 4},
        {"fps 12.9 is cut to 12", fourFramesWith(R"("fps": 12.9)"), true, 12, true, 4},
        {"negative fps gives 1", fourFramesWith(R"("fps": -7.5)"), true, 1, true, 4},
        {"huge fps gives 30", fourFramesWith(R"("fps": 1e300)"), true, 30, true, 4},
        {"without fps: 5", kFourFrames, true, 5, true, 4},
        {"the text false plays to and fro", fourFramesWith(R"("pingpong": "false")"), true, 5, true, 4},
        {"the number 0 plays to and fro", fourFramesWith(R"("pingpong": 0)"), true, 5, true, 4},
        {"the value false loops", fourFramesWith(R"("pingpong": false)"), true, 5, false, 4},
        {"fps as text fails", fourFramesWith(R"("fps": "12")"), false, 0, false, 0},
        {"frames not a list fails", R"({"frames": "f0.png"})", false, 0, false, 0},
        {"no frames key: no frames", R"({"fps": 8})", true, 8, true, 0},
        {"broken JSON fails", R"({"frames": ["f0.png",)", false, 0, false, 0},
        {"a list at the top fails", R"(["f0.png"])", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto frameSet = parseMascotFrameSet(c.json, QStringLiteral("assets/pum/anim/warten"));
        ASSERT_EQ(frameSet.has_value(), c.valid);
        // For rejected input the remaining columns of the case are only fillers.
        if (!frameSet)
            continue;
        EXPECT_EQ(frameSet->fps, c.fps);
        EXPECT_EQ(frameSet->pingpong, c.pingpong);
        EXPECT_EQ(frameSet->frames.size(), c.frames);
    }
    // Names are joined to the folder given, and a number in the list is taken as its text: 7
    // becomes ".../x/7".
    const auto frameSet = parseMascotFrameSet(R"({"frames": ["a.png", 7]})", QStringLiteral("assets/pum/anim/x"));
    ASSERT_TRUE(frameSet);
    EXPECT_EQ(frameSet->frames, (QStringList{"assets/pum/anim/x/a.png", "assets/pum/anim/x/7"}));
}

TEST(MascotAnimation, TickFollowsTheFpsOfTheFile)
{
    struct Case {
        QByteArray extra;
        int tickMs;
    };
    // The interval is 1000 / fps in whole milliseconds after the limits apply: 100 becomes 30 and
    // gives 33, 12.9 becomes 12 and gives 83, 7 gives 142. Without fps the default of 5 gives 200.
    const std::vector<Case> cases{{R"("fps": 0)", 1000}, {R"("fps": 100)", 33}, {R"("fps": 12.9)", 83},
                                  {R"("fps": 7)", 142}, {R"("x": 1)", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        FakeAssets assets;
        assets.addAnimation(QStringLiteral("warten"), fourFramesWith(c.extra));
        MascotAnimationLibrary library(assets.loader());
        ManualTimerSource timers;
        MascotAnimation view(QStringLiteral("warten"), 64, nullptr, nullptr, &timers, &library);
        waitLoaded(view);
        EXPECT_EQ(view.tickInterval(), c.tickMs);
        // One millisecond short of the interval nothing may move; the next one brings the first
        // change.
        timers.advance(c.tickMs - 1);
        EXPECT_EQ(view.frameIndex(), 0);
        timers.advance(1);
        EXPECT_EQ(view.frameIndex(), 1);
    }
}

TEST(MascotAnimation, PingPongUnlessTheFileSaysFalse)
{
    FakeAssets assets;
    assets.addAnimation(QStringLiteral("text"), fourFramesWith(R"("pingpong": "false")"));
    assets.addAnimation(QStringLiteral("loop"), fourFramesWith(R"("pingpong": false)"));
    MascotAnimationLibrary library(assets.loader());
    ManualTimerSource timers;

    MascotAnimation pingpong(QStringLiteral("text"), 64, nullptr, nullptr, &timers, &library);
    waitLoaded(pingpong);
    // The end frames are not repeated at the turn: after 3 comes 2, and after 0 comes 1.
    EXPECT_EQ(playedIndexes(pingpong, timers, 8), (QList<int>{0, 1, 2, 3, 2, 1, 0, 1, 2}));

    // A source of its own, so advancing the loop doesn't also move the pingpong view, which is
    // still alive.
    ManualTimerSource loopTimers;
    MascotAnimation loop(QStringLiteral("loop"), 64, nullptr, nullptr, &loopTimers, &library);
    waitLoaded(loop);
    EXPECT_EQ(playedIndexes(loop, loopTimers, 5), (QList<int>{0, 1, 2, 3, 0, 1}));
}

TEST(MascotAnimation, ShowsTheCurrentFrameScaledIntoTheSquare)
{
    FakeAssets assets;
    assets.addAnimation(QStringLiteral("warten"), kFourFrames);
    MascotAnimationLibrary library(assets.loader());
    ManualTimerSource timers;
    MascotAnimation view(QStringLiteral("warten"), 40, nullptr, nullptr, &timers, &library);
    waitLoaded(view);
    EXPECT_FALSE(view.showsFallback());
    EXPECT_EQ(view.grab().toImage().pixel(20, 20), kFrameColours[0]);
    timers.advance(view.tickInterval());
    // A point close to the corner of the 40 pixel square shows that the 4 by 4 image is scaled up
    // to fill it.
    EXPECT_EQ(view.grab().toImage().pixel(38, 38), kFrameColours[1]);
}

TEST(MascotAnimation, TwoViewsShareOnePendingReadAndFailuresAreKept)
{
    FakeAssets assets;
    assets.addAnimation(QStringLiteral("drucker"), kFourFrames);
    // Starts without permits, so the read is still pending when the second view asks for the same
    // name. Declared before the library, it is also destroyed after it.
    QSemaphore gate;
    assets.gate = &gate;
    MascotAnimationLibrary library(assets.loader());
    ManualTimerSource timers;

    MascotAnimation first(QStringLiteral("drucker"), 64, nullptr, nullptr, &timers, &library);
    MascotAnimation second(QStringLiteral("drucker"), 64, nullptr, nullptr, &timers, &library);
    EXPECT_TRUE(first.isLoading());
    EXPECT_TRUE(second.isLoading());
    // More permits than needed, so the later read for "fehlt" passes the gate as well.
    gate.release(10);
    waitLoaded(first);
    waitLoaded(second);
    EXPECT_EQ(assets.jsonReads.load(), 1);
    EXPECT_EQ(first.frameCount(), 4);
    EXPECT_EQ(second.frameCount(), 4);

    // A missing animation is looked for once, however many views ask.
    auto* fallbackA = new QLabel(QStringLiteral("…"));
    MascotAnimation missingA(QStringLiteral("fehlt"), 64, fallbackA, nullptr, &timers, &library);
    waitLoaded(missingA);
    MascotAnimation missingB(QStringLiteral("fehlt"), 64, nullptr, nullptr, &timers, &library);
    waitLoaded(missingB);
    // One read for "drucker" plus one for "fehlt"; the second view asking for the missing name
    // adds none.
    EXPECT_EQ(assets.jsonReads.load(), 2);
    EXPECT_TRUE(missingA.isFailed());
    EXPECT_TRUE(missingA.showsFallback());
    EXPECT_FALSE(fallbackA->isHidden());
}

TEST(MascotAnimation, EmptyFramesShowTheFallbackAndOneFrameStandsStill)
{
    FakeAssets assets;
    assets.addAnimation(QStringLiteral("leer"), R"({"frames": []})", 0);
    // At 30 fps a running timer would tick about 30 times in the 1000 ms below, yet the only index
    // is 0.
    assets.addAnimation(QStringLiteral("eins"), R"({"frames": ["f0.png"], "fps": 30})", 1);
    MascotAnimationLibrary library(assets.loader());
    ManualTimerSource timers;

    auto* fallback = new QLabel(QStringLiteral("…"));
    MascotAnimation empty(QStringLiteral("leer"), 64, fallback, nullptr, &timers, &library);
    waitLoaded(empty);
    EXPECT_TRUE(empty.showsFallback());
    EXPECT_FALSE(fallback->isHidden());

    MascotAnimation single(QStringLiteral("eins"), 64, nullptr, nullptr, &timers, &library);
    waitLoaded(single);
    EXPECT_FALSE(single.showsFallback());
    timers.advance(1000);
    EXPECT_EQ(single.frameIndex(), 0);
}

TEST(MascotAnimation, SwitchingToAMissingAnimationKeepsTheOldFirstFrameUntilTheReadFails)
{
    FakeAssets assets;
    assets.addAnimation(QStringLiteral("warten"), kFourFrames);
    MascotAnimationLibrary library(assets.loader());
    ManualTimerSource timers;
    auto* fallback = new QLabel(QStringLiteral("…"));
    MascotAnimation view(QStringLiteral("warten"), 40, fallback, nullptr, &timers, &library);
    waitLoaded(view);
    // Moves off frame 0 first, so the return to it after setName() can be seen.
    timers.advance(2 * view.tickInterval());
    ASSERT_EQ(view.frameIndex(), 2);

    QSemaphore gate;
    // Set only after "warten" has loaded; it now holds the read for "zeichnen" open, so the state
    // in between can be checked.
    assets.gate = &gate;
    view.setName(QStringLiteral("zeichnen"));
    EXPECT_EQ(view.frameIndex(), 0);
    // While the new name is loading no timer runs, and the interval reads 0.
    EXPECT_EQ(view.tickInterval(), 0);
    EXPECT_FALSE(view.showsFallback());
    EXPECT_EQ(view.grab().toImage().pixel(20, 20), kFrameColours[0]);
    timers.advance(1000);
    EXPECT_EQ(view.frameIndex(), 0);  // the old timer was cancelled

    gate.release(10);
    waitLoaded(view);
    EXPECT_TRUE(view.showsFallback());
    EXPECT_FALSE(fallback->isHidden());
}

TEST(MascotAnimation, AnAnimationTheProgramDoesNotShipShowsTheFallback)
{
    ManualTimerSource timers;
    auto* fallback = new QLabel(QStringLiteral("…"));
    // Without a library argument the view uses its default one, so this goes through the program's
    // own assets.
    MascotAnimation view(QStringLiteral("gibt_es_nicht"), 64, fallback, nullptr, &timers);
    waitLoaded(view);
    EXPECT_TRUE(view.isFailed());
    EXPECT_FALSE(fallback->isHidden());
}

TEST(MascotAnimation, EveryAnimationTheProgramAsksForIsBuiltAndPlays)
{
    // The frame sets the build draws beside the program, read through the program's own reader.
    MascotAnimationLibrary library([](const QString& path) -> std::optional<QByteArray> {
        // BILVARO_BINARY_DIR is a string literal from the build, joined to "/" at compile time.
        // The frame sets must have been built before this test runs.
        QFile file(QStringLiteral(BILVARO_BINARY_DIR "/") + path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
    for (const char* name : {"warten", "drucker", "pruefer", "zeichnen", "jubel", "hoppla"}) {
        SCOPED_TRACE(name);
        const std::optional<MascotFrameSet> set = library.frameSet(QLatin1String(name)).result();
        ASSERT_TRUE(set.has_value());
        // An ASSERT, because the access to the second image below needs at least two entries.
        ASSERT_GE(set->frames.size(), 4);
        ASSERT_EQ(set->images.size(), set->frames.size());
        for (const QImage& image : set->images) {
            EXPECT_FALSE(image.isNull());
            // Twice the 72 pixels used for the view below.
            EXPECT_GE(image.width(), 144) << "sharp at the largest size a caller asks for";
        }
        EXPECT_NE(set->images.first(), set->images.at(1)) << "the frames move";

        ManualTimerSource timers;
        auto* fallback = new QLabel(QStringLiteral("…"));
        MascotAnimation view(QLatin1String(name), 72, fallback, nullptr, &timers, &library);
        waitLoaded(view);
        EXPECT_FALSE(view.showsFallback());
        timers.advance(view.tickInterval());
        EXPECT_EQ(view.frameIndex(), 1);
    }
}
