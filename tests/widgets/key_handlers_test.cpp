/*
 * Sends simulated keys to line edits and checks what the handlers in the shared KeyHandlerList
 * see, in which order, and when a key still reaches the field. Handlers join either through a
 * KeyHandlerRegistration, which takes them out again at the end of its scope, or through add() and
 * remove() with an id. Since all tests use the same list, a handler left behind would also see the
 * keys of the next test.
 */
#include "widgets/key_handlers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

/// Counts the key presses that reach it.
class KeyCountingEdit : public QLineEdit {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Counted before the base class handles the key, so a press that changes no text counts
        // too.
        ++presses;
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

TEST(KeyHandlerList, HandlersRunInOrderAndATakenKeyStops)
{
    KeyCountingEdit edit;
    edit.show();
    // Declared before the registrations, whose lambdas hold it by reference, so it is destroyed
    // after them.
    std::vector<QString> calls;
    KeyHandlerRegistration first([&](QKeyEvent& e) {
        // keyClick sends a press and a release; without this filter each key would be logged
        // twice.
        if (e.type() == QEvent::KeyPress)
            calls.push_back("first:" + e.text());
        return false;
    });
    KeyHandlerRegistration second([&](QKeyEvent& e) {
        if (e.type() != QEvent::KeyPress)
            return false;
        calls.push_back("second:" + e.text());
        // Returning true takes the key; X is taken, while A goes on to the third handler and the
        // field.
        return e.key() == Qt::Key_X;
    });
    KeyHandlerRegistration third([&](QKeyEvent& e) {
        if (e.type() == QEvent::KeyPress)
            calls.push_back("third:" + e.text());
        return false;
    });

    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(calls, (std::vector<QString>{"first:a", "second:a", "third:a"}));
    EXPECT_EQ(edit.text(), "a");
    EXPECT_EQ(edit.presses, 1);

    calls.clear();
    QTest::keyClick(&edit, Qt::Key_X);
    // The second handler took it: the third and the field never see it.
    EXPECT_EQ(calls, (std::vector<QString>{"first:x", "second:x"}));
    EXPECT_EQ(edit.text(), "a");
    EXPECT_EQ(edit.presses, 1);
}

TEST(KeyHandlerList, RemovedHandlersNoLongerSeeKeys)
{
    QLineEdit edit;
    int seen = 0;
    // Counts are compared with this starting value, so handlers already in the list don't matter.
    const int before = KeyHandlerList::instance().count();
    {
        KeyHandlerRegistration reg([&](QKeyEvent& e) {
            // The bool adds 1 for a press and 0 for the release.
            seen += e.type() == QEvent::KeyPress;
            return false;
        });
        EXPECT_EQ(KeyHandlerList::instance().count(), before + 1);
        QTest::keyClick(&edit, Qt::Key_B);
    }
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(KeyHandlerList::instance().count(), before);
}

TEST(KeyHandlerList, AHandlerMayRemoveItselfAndALaterOneWhileRunning)
{
    QLineEdit edit;
    auto& list = KeyHandlerList::instance();
    int laterCalls = 0;
    int selfId = 0;
    int laterId = 0;
    // The lambda captures both ids by reference because add() returns them only after the handler
    // has been built.
    selfId = list.add([&](QKeyEvent&) {
        list.remove(selfId);
        list.remove(laterId);
        return false;
    });
    laterId = list.add([&](QKeyEvent&) {
        ++laterCalls;
        return false;
    });
    // The first event already removes both handlers, so the later one sees neither press nor
    // release.
    QTest::keyClick(&edit, Qt::Key_C);
    EXPECT_EQ(laterCalls, 0);
}

TEST(KeyHandlerList, ReportsHeldModifiers)
{
    QLineEdit edit;
    auto& list = KeyHandlerList::instance();
    bool ctrlDuringL = false;
    bool shiftDuringL = false;
    KeyHandlerRegistration reg([&](QKeyEvent& e) {
        if (e.type() == QEvent::KeyPress && e.key() == Qt::Key_L) {
            ctrlDuringL = list.isControlPressed();
            shiftDuringL = list.isShiftPressed();
        }
        return false;
    });
    // Pressed without a release, so Control stays held until the keyRelease below.
    QTest::keyPress(&edit, Qt::Key_Control);
    EXPECT_TRUE(list.isControlPressed());
    QTest::keyClick(&edit, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(ctrlDuringL);
    EXPECT_FALSE(shiftDuringL);
    QTest::keyRelease(&edit, Qt::Key_Control);
    EXPECT_FALSE(list.isControlPressed());
    QTest::keyClick(&edit, Qt::Key_L, Qt::ShiftModifier);
    // Both flags are written again on this second L, so the true left from the first one can't
    // leak through.
    EXPECT_FALSE(ctrlDuringL);
    EXPECT_TRUE(shiftDuringL);
    EXPECT_FALSE(list.isAltPressed());
}
