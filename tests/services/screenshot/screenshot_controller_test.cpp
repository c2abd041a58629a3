/*
 * Exercises ScreenshotController over a LayoutPrefs loaded from a temporary directory. Setters
 * write through the prefs, a second LayoutPrefs on the same directory shows what was stored, and
 * ready() follows from the enabled flag together with a directory. Static helpers for file names
 * are tested without a controller.
 */
#include "services/screenshot/screenshot_controller.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

class ScreenshotControllerTest : public ::testing::Test {
protected:
    ScreenshotControllerTest() { prefs.load(dir.path()); }
    TestTempDir dir;
    ManualTimerSource timers;
    // Built from timers, so timers must stay declared above it; the constructor body calls load()
    // once these members exist.
    LayoutPrefs prefs{timers};
};

TEST_F(ScreenshotControllerTest, FreshSettingsAndRoundTrip)
{
    {
        ScreenshotController c(prefs);
        EXPECT_FALSE(c.enabled());
        EXPECT_FALSE(c.dir());
        EXPECT_FALSE(c.ready());
        EXPECT_EQ(c.hotkeyLabel(), "Ctrl + Shift + S");
        QSignalSpy spy(&c, &ScreenshotController::changed);
        c.setEnabled(true);
        c.setEnabled(true);
        EXPECT_FALSE(c.ready());
        c.setDir("/tmp/shots");
        c.setDir("/tmp/shots");
        EXPECT_TRUE(c.ready());
        c.setHotkey(true, true, true, LogicalKey::character('k'));
        c.setRecording(true);
        c.setRecording(true);
        // Eight setter calls give four signals: enabling, directory, hotkey and recording count
        // once, and repeating an equal value emits nothing.
        EXPECT_EQ(spy.count(), 4);
        EXPECT_EQ(prefs.string("screenshot.hotMods"), "cas");
        // The key is stored as its decimal character code: 'k' is 107.
        EXPECT_EQ(prefs.string("screenshot.hotKey"), "107");
    }
    LayoutPrefs reread(timers);
    reread.load(dir.path());
    ScreenshotController c(reread);
    EXPECT_TRUE(c.ready());
    EXPECT_EQ(c.dir(), QStringLiteral("/tmp/shots"));
    EXPECT_EQ(c.hotkeyLabel(), "Ctrl + Alt + Shift + K");
    EXPECT_FALSE(c.recording());
    c.setDir("");
    // Clearing the directory stores an empty text instead of removing the key, so the fallback "x"
    // is not returned.
    EXPECT_EQ(reread.string("screenshot.dir", "x"), "");
    EXPECT_FALSE(c.ready());
}

TEST_F(ScreenshotControllerTest, StoredTextsAreReadLeniently)
{
    // Letter order does not matter, and a key text that is no number falls back to S.
    prefs.setString("screenshot.hotMods", "sc");
    prefs.setString("screenshot.hotKey", "abc");
    ScreenshotController c(prefs);
    EXPECT_EQ(c.hotkeyLabel(), "Ctrl + Shift + S");
    prefs.setString("screenshot.hotMods", "");
    // Empty modifiers mean none, not the default pair; a key without a known name gets the generic
    // label.
    prefs.setString("screenshot.hotKey", "4294969355");
    ScreenshotController bare(prefs);
    EXPECT_EQ(bare.hotkeyLabel(), "Taste");
}

TEST_F(ScreenshotControllerTest, MatchesExactModifiers)
{
    ScreenshotController c(prefs);
    const LogicalKey s = LogicalKey::character('S');
    EXPECT_TRUE(c.matches(true, false, true, s));
    // An extra Alt is refused just like a missing Shift.
    EXPECT_FALSE(c.matches(true, true, true, s));
    EXPECT_FALSE(c.matches(true, false, false, s));
    EXPECT_FALSE(c.matches(true, false, true, LogicalKey::character('d')));
}

TEST(ScreenshotFileName, SanitiseAndNeverOverwrite)
{
    EXPECT_EQ(ScreenshotController::sanitize("Buch: Teil 1/2"), "Buch Teil 1 2");
    EXPECT_EQ(ScreenshotController::sanitize(" :/ \t"), "");
    // Of 80 characters 59 remain: the second word is cut off and no trailing blank is left.
    EXPECT_EQ(ScreenshotController::sanitize(QString(59, 'a') + " " + QString(20, 'b')), QString(59, 'a'));
    EXPECT_EQ(ScreenshotController::keyLabelOf({0, "F12"}), "F12");
    TestTempDir dir;
    for (const char* expected : {"Einstellungen.png", "Einstellungen (2).png", "Einstellungen (3).png"}) {
        const QString path = ScreenshotController::uniqueFile(dir.path(), "Einstellungen");
        EXPECT_EQ(path, dir.filePath(expected));
        // Creating the file makes the next round find the name taken and move on to the next
        // number.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ScreenshotController::uniqueFile(dir.path(), "?*"), dir.filePath("Screenshot.png"));
}
