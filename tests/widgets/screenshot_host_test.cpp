/*
 * Drives screenshot capture, its hotkey and the dialog that records the hotkey, through real
 * widgets, synthetic key events, temporary folders and timers that move only by hand. In the
 * fixture a key goes to the host widget or straight to KeyHandlerList; the host then writes a PNG
 * into the controller's folder and reports the outcome by signal and snack bar. The recorder tests
 * build a controller without a host and follow a key from the open dialog into the controller and
 * its preferences. KeyHandlerList is shared by the whole process, so what is open or alive at that
 * moment decides whether a key is taken.
 */
#include "widgets/hotkey_recorder.h"
#include "widgets/screenshot_host.h"

#include "services/screenshot/screenshot_controller.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "theme/app_theme.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

/// The newest message shown over `window` that is not leaving.
const SnackBarView* shownSnack(QWidget* window)
{
    // There is no early exit, so the last match in child order wins; this yields the newest
    // message as long as newer views are added later. The search is recursive, and null means that
    // no message is staying.
    const SnackBarView* found = nullptr;
    for (const SnackBarView* view : window->findChildren<SnackBarView*>())
        if (!view->isLeaving())
            found = view;
    return found;
}

class ScreenshotHostTest : public ::testing::Test {
protected:
    // Preferences are loaded and the folder is set before the host exists, so the first key press
    // already finds a complete setup. Both pages carry a title, which lets the tests tell the
    // visible page from the hidden one. The events are processed last, so that showing and
    // resizing have taken effect before a key arrives.
    ScreenshotHostTest()
    {
        prefs.load(settingsDir.path());
        controller.setEnabled(true);
        controller.setDir(shots.path());
        stack = new QStackedWidget;
        auto* home = new QLabel("Startseite");
        setScreenTitle(home, "Meine Bücher");
        stack->addWidget(home);
        auto* hidden = new QLabel("Verborgen");
        setScreenTitle(hidden, "Nicht sichtbar");
        stack->addWidget(hidden);
        stack->setCurrentIndex(0);
        host = std::make_unique<ScreenshotHost>(controller, stack, timers);
        host->resize(400, 300);
        host->show();
        QApplication::processEvents();
    }

    QStringList files() const { return QDir(shots.path()).entryList(QDir::Files, QDir::Name); }
    // The defaults are the combination a controller has on fresh preferences, Ctrl + Shift + S.
    // The key goes to the host widget as a press followed by a release.
    void pressHotkey(Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::ShiftModifier, Qt::Key key = Qt::Key_S)
    {
        QTest::keyClick(host.get(), key, mods);
    }

    TestTempDir settingsDir;
    TestTempDir shots;
    // Declaration order matters from here on: the preferences are built with the timers, the
    // controller with the preferences, and the host with all of them behind it. Destruction runs
    // backwards, so the host goes before anything it was given.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    ScreenshotController controller{prefs};
    QStackedWidget* stack = nullptr;
    std::unique_ptr<ScreenshotHost> host;
};

} // namespace

TEST_F(ScreenshotHostTest, HotkeyWritesNumberedPngsAndNeverOverwrites)
{
    pressHotkey();
    EXPECT_EQ(files(), QStringList{"Meine Bücher.png"});
    // The flash comes after the picture and stays 130 ms; a press meanwhile is ignored.
    EXPECT_DOUBLE_EQ(host->flash(), 0.9);
    EXPECT_TRUE(host->busy());
    pressHotkey();
    EXPECT_EQ(files().size(), 1);
    // 129 ms is the last moment of the flash and one more reaches 130. The saved message appears
    // only then, together with the end of the busy state.
    timers.advance(129);
    EXPECT_DOUBLE_EQ(host->flash(), 0.9);
    EXPECT_EQ(shownSnack(host.get()), nullptr);
    timers.advance(1);
    EXPECT_DOUBLE_EQ(host->flash(), 0.0);
    EXPECT_FALSE(host->busy());
    const SnackBarView* saved = shownSnack(host.get());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->message(), "Screenshot gespeichert: Meine Bücher.png");
    EXPECT_EQ(saved->kind(), SnackKind::success);

    // The file is read back from disk, so the checks below cover what was really written and not
    // an image held in memory.
    const QImage first(shots.filePath("Meine Bücher.png"));
    // With the variable set, a copy goes to that folder for viewing; the temporary folder is no
    // place to look for it later.
    if (const QString shotDir = qEnvironmentVariable("BILVARO_SHOT_DIR"); !shotDir.isEmpty())
        first.save(shotDir + "/screenshot_capture.png");
    ASSERT_FALSE(first.isNull());
    // Offscreen windows have ratio 1, held up to 1.5.
    EXPECT_EQ(first.size(), QSize(600, 450));
    // No white flash in the picture: the label's window colour shows.
    EXPECT_NE(first.pixelColor(300, 400), QColor(Qt::white));

    // Each press needs the full 130 ms behind it, otherwise the host is still busy and ignores the
    // next one. This second capture takes the name with (2).
    pressHotkey();
    timers.advance(130);
    {
        // A foreign file occupies number 3 before the third capture. The inner scope closes it, so
        // its content is on disk by the time the host looks for a free name and moves on to 4.
        QFile planted(shots.filePath("Meine Bücher (3).png"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("keep");
    }
    pressHotkey();
    timers.advance(130);
    // Sorted by name, a space comes before a dot, so the numbered files precede the plain one.
    EXPECT_EQ(files(), (QStringList{"Meine Bücher (2).png", "Meine Bücher (3).png", "Meine Bücher (4).png",
                                    "Meine Bücher.png"}));
    QFile planted(shots.filePath("Meine Bücher (3).png"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), "keep");
    EXPECT_FALSE(QImage(shots.filePath("Meine Bücher (4).png")).isNull());
}

// The events go to the handler list directly because its return value tells whether anyone took
// the key; false leaves it to the views. The folder is checked once after all refused keys, which
// is enough since any capture among them would have left a file.
TEST_F(ScreenshotHostTest, KeysThatDoNotCapture)
{
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        Qt::Key key;
    };
    // The modifiers must match exactly: one too many is refused just like one too few.
    const Case cases[] = {
        {"Shift missing", Qt::ControlModifier, Qt::Key_S},
        {"Alt not needed", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S},
        {"other key", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        EXPECT_FALSE(KeyHandlerList::instance().dispatch(press));
    }
    // The last argument marks the event as auto-repeat, so holding the keys down does not start a
    // series of captures.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QString(), true);
    EXPECT_FALSE(KeyHandlerList::instance().dispatch(repeat));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(KeyHandlerList::instance().dispatch(release));

    // While a new hotkey is being recorded, the old one must not fire. The flag is reset before
    // the next check, or that refusal would not show what the empty folder does.
    controller.setRecording(true);
    QKeyEvent whileRecording(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(KeyHandlerList::instance().dispatch(whileRecording));
    controller.setRecording(false);
    // An empty folder setting means the key is not taken at all, whereas a folder that is set but
    // does not exist takes the key and ends in an error message.
    controller.setDir("");
    QKeyEvent withoutFolder(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(KeyHandlerList::instance().dispatch(withoutFolder));
    EXPECT_TRUE(files().isEmpty());

    // A recorded function key works alone.
    controller.setDir(shots.path());
    controller.setHotkey(false, false, false, LogicalKey::fromQtKey(Qt::Key_F12));
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    EXPECT_TRUE(KeyHandlerList::instance().dispatch(f12));
    EXPECT_EQ(files().size(), 1);
}

// No timer is advanced here: the failure is complete when the key press returns. The signal still
// comes exactly once, with an empty path as the mark of failure, and neither flash nor busy state
// is left behind to block the next attempt.
TEST_F(ScreenshotHostTest, MissingFolderEndsWithoutFile)
{
    controller.setDir(shots.filePath("gibt-es-nicht"));
    QSignalSpy done(host.get(), &ScreenshotHost::captured);
    pressHotkey();
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(host->busy());
    EXPECT_DOUBLE_EQ(host->flash(), 0.0);
    EXPECT_TRUE(files().isEmpty());
    const SnackBarView* failed = shownSnack(host.get());
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message().startsWith("Screenshot fehlgeschlagen: Der Ordner „")) << failed->message().toStdString();
    EXPECT_EQ(failed->kind(), SnackKind::error);
}

TEST_F(ScreenshotHostTest, OpenDialogNamesThePictureAndIsDrawnAtItsPlace)
{
    // The name follows the current page of the stack at the time of the call, so switching pages
    // is enough to change it.
    EXPECT_EQ(host->screenName(), "Meine Bücher");
    stack->setCurrentIndex(1);
    EXPECT_EQ(host->screenName(), "Nicht sichtbar");
    stack->setCurrentIndex(0);

    QDialog dialog(host.get());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Bild löschen?"));
    dialog.setStyleSheet("QDialog { background: rgb(200, 0, 0); }");
    // This attribute makes the widget paint the background from its style sheet; the red is what
    // the pixel checks below look for.
    dialog.setAttribute(Qt::WA_StyledBackground);
    dialog.resize(120, 80);
    dialog.show();
    // The dialog is a window of its own and is moved in screen coordinates, so the host's point
    // (100, 100) has to be mapped first.
    dialog.move(host->mapToGlobal(QPoint(100, 100)));
    QApplication::processEvents();
    // Without a title of its own, a dialog is named after its first text.
    EXPECT_EQ(host->screenName(), "Bild löschen?");
    setScreenTitle(&dialog, "Löschen bestätigen");
    EXPECT_EQ(host->screenName(), "Löschen bestätigen");

    const QImage image = host->render(2.0);
    EXPECT_EQ(image.size(), QSize(800, 600));
    // The point (110, 70) lies near the lower right corner of the 120 × 80 dialog, away from its
    // text. With the dialog at (100, 100) it is (210, 170) in the host and (420, 340) in the
    // picture at factor 2. Mapping through the screen keeps this right wherever the dialog really
    // landed.
    const QPoint inside = (dialog.mapToGlobal(QPoint(110, 70)) - host->mapToGlobal(QPoint(0, 0))) * 2;
    EXPECT_EQ(image.pixelColor(inside), QColor(200, 0, 0));
    EXPECT_NE(image.pixelColor(20, 20), QColor(200, 0, 0));
    // A hidden dialog no longer counts, and the page behind it gives the name again.
    dialog.hide();
    EXPECT_EQ(host->screenName(), "Meine Bücher");
}

TEST(HotkeyRecorderDialog, RecordsKeysWithTheirModifiers)
{
    TestTempDir dir;
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    prefs.load(dir.path());
    ScreenshotController controller(prefs);
    HotkeyRecorderDialog dialog(controller);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.display()->text(), "Warte auf Eingabe …");
    EXPECT_FALSE(dialog.saveButton()->isEnabled());

    // Returns whether a handler took the key: true while the dialog is open, false once it has
    // closed.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        return KeyHandlerList::instance().dispatch(e);
    };
    // A modifier alone is taken but never recorded.
    EXPECT_TRUE(press(Qt::Key_Shift, Qt::ShiftModifier));
    EXPECT_FALSE(dialog.candidate());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* label;
        bool canSave;
    };
    // Letters and digits need a modifier before they can be saved, while F12 and Esc may stand
    // alone. Meta is dropped from the label. Each press replaces the previous candidate, so the
    // last row is the one that the save button stores further down.
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "A", false},
        {Qt::Key_1, Qt::NoModifier, "1", false},
        {Qt::Key_F12, Qt::NoModifier, "F12", true},
        {Qt::Key_Escape, Qt::NoModifier, "Esc", true},
        {Qt::Key_A, Qt::AltModifier, "Alt + A", true},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, "Ctrl + Shift + P", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(press(c.key, c.mods));
        EXPECT_EQ(dialog.label(), c.label);
        EXPECT_EQ(dialog.canSave(), c.canSave);
        EXPECT_EQ(dialog.saveButton()->isEnabled(), c.canSave);
        EXPECT_EQ(dialog.hint()->isVisible(), !c.canSave);
        EXPECT_TRUE(dialog.isVisible()) << "Escape is recorded, not closing";
    }
    dialog.saveButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(controller.hotkeyLabel(), "Ctrl + Shift + P");
    // Closed: keys reach the views again.
    EXPECT_FALSE(press(Qt::Key_A, Qt::NoModifier));

    // A named key survives a restart with its name.
    controller.setHotkey(false, false, false, LogicalKey::fromQtKey(Qt::Key_F12));
    // A second controller on the same preferences plays the restart: it can know F12 only from
    // what the first one stored there.
    ScreenshotController reread(prefs);
    EXPECT_EQ(reread.hotkeyLabel(), "F12");
}

TEST(HotkeyRecorderDialog, RecordingLastsWhileTheDialogIsOpen)
{
    TestTempDir dir;
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    prefs.load(dir.path());
    ScreenshotController controller(prefs);
    const QPalette before = QApplication::palette();
    applyAppTheme(*qApp, AppTheme::light(0xFF3F6FD8, std::nullopt));
    // Theme and palette belong to the whole application. The guard puts them back even when a
    // failed ASSERT leaves the test early, so later tests do not inherit them.
    const auto restore = qScopeGuard([&] {
        clearAppTheme(*qApp);
        QApplication::setPalette(before);
    });
    ScreenshotHotkeyField field(controller);
    field.show();
    EXPECT_EQ(field.valueLabel()->text(), "Ctrl + Shift + S");
    bool recordingWhileOpen = false;
    // The click returns while the dialog is still open, which is why the block below can find it
    // as the active modal widget and send it keys.
    field.changeButton()->click();
    {
        recordingWhileOpen = controller.recording();
        auto* dialog = qobject_cast<HotkeyRecorderDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Pictures of the three states to look at when BILVARO_SHOT_DIR is set.
        const QString shotDir = qEnvironmentVariable("BILVARO_SHOT_DIR");
        const auto shoot = [&](const char* name) {
            if (!shotDir.isEmpty())
                dialog->grab().save(shotDir + "/" + name + ".png");
        };
        shoot("hotkey_recorder_waiting");
        QKeyEvent bare(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        KeyHandlerList::instance().dispatch(bare);
        EXPECT_FALSE(dialog->saveButton()->isEnabled());
        shoot("hotkey_recorder_needs_modifier");
        // F9 needs no modifier and replaces the refused A, so saving has a valid candidate.
        QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
        KeyHandlerList::instance().dispatch(f9);
        shoot("hotkey_recorder");
        dialog->save();
    }
    EXPECT_TRUE(recordingWhileOpen);
    EXPECT_FALSE(controller.recording());
    EXPECT_EQ(field.valueLabel()->text(), "F9");
}

// Nothing is saved here: deleting the field has to close its dialog, and closing has to end the
// recording. If the flag stayed set, the screenshot hotkey would remain refused.
TEST(HotkeyRecorderDialog, OwnerGoingAwayWhileOpenEndsTheRecordingAndKeepsTheOldKey)
{
    TestTempDir dir;
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    prefs.load(dir.path());
    ScreenshotController controller(prefs);
    auto* field = new ScreenshotHotkeyField(controller);
    field->show();
    field->changeButton()->click();
    // The click returns with the dialog open: the screen is not held in a nested loop.
    ASSERT_NE(qobject_cast<HotkeyRecorderDialog*>(QApplication::activeModalWidget()), nullptr);
    EXPECT_TRUE(controller.recording());
    delete field;
    QApplication::processEvents();
    EXPECT_FALSE(controller.recording());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(controller.hotkeyLabel(), "Ctrl + Shift + S");
}
