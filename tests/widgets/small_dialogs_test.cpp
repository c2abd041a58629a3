/*
 * Checks two small modal dialogs, one for an instruction text and one for list options, both
 * directly and through the functions that open them. Those functions return at once, and the
 * answer reaches the callback when the dialog closes, so each test fetches the open dialog as the
 * active modal widget and operates it. Closed dialogs are deleted later by an event, which the
 * tests send by hand before they go on.
 */
#include "widgets/small_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

TEST(EditInstructionDialog, ApplyNeedsTextAndAnswersItTrimmed)
{
    EditInstructionDialog dialog("Cover bearbeiten");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    // Spaces and line breaks alone count as empty. Ctrl + Return obeys the same rule as the
    // button, so the result stays 0 and the dialog is not accepted.
    dialog.field()->setPlainText("   \n  ");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    QTest::keyClick(dialog.field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.instruction().isEmpty());
    // Only the outer white space is cut off; the line break between the two lines belongs to the
    // instruction and stays.
    dialog.field()->setPlainText("  \nHimmel dunkler\nPia lächelt \n ");
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    QTest::keyClick(dialog.field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.instruction(), "Himmel dunkler\nPia lächelt");
}

TEST(EditInstructionDialog, CtrlBackspaceAndCancelAnswerNothing)
{
    // The dialog opens and the call returns at once; the answer comes as it closes.
    std::optional<std::optional<QString>> answered;
    // Two layers of optional keep apart what one could not: the outer one is empty until an answer
    // comes, the inner one is empty when the dialog was cancelled.
    openEditInstructionDialog(nullptr, "Cover bearbeiten", nullptr).then([&answered](std::optional<QString> i) {
        answered = std::move(i);
    });
    auto* d = qobject_cast<EditInstructionDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->field()->setPlainText("Titel größer");
    // Text has been typed, yet Ctrl + Backspace in the field discards it and closes the dialog.
    QTest::keyClick(d->field(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, std::nullopt);
    // No event loop runs in the test, so the pending deletion has to be delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SceneListOptionsDialog, AnswersTheTickedBoxesOrNothing)
{
    // Opens the dialog, lets the given action operate it and returns the inner answer, where
    // nullopt means cancelled. If no answer came, it returns both options ticked, a value that
    // none of the expectations below accept.
    auto run = [](std::function<void(SceneListOptionsDialog*)> act) {
        std::optional<std::optional<SceneListOptions>> answer;
        openSceneListOptionsDialog(nullptr, nullptr).then([&answer](std::optional<SceneListOptions> o) { answer = o; });
        act(qobject_cast<SceneListOptionsDialog*>(QApplication::activeModalWidget()));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!answer) {
            ADD_FAILURE() << "the dialog answers once it closes";
            return std::optional<SceneListOptions>(SceneListOptions{true, true});
        }
        return *answer;
    };
    // Both boxes start unticked, so printing at once answers false for each. The second member
    // follows the compact box.
    EXPECT_EQ(run([](auto* d) { d->printButton()->click(); }), (SceneListOptions{false, false}));
    EXPECT_EQ(run([](auto* d) {
                  d->compactBox()->click();
                  d->printButton()->click();
              }),
              (SceneListOptions{false, true}));
    EXPECT_EQ(run([](auto* d) { d->reject(); }), std::nullopt);
}

TEST(SmallDialogs, OpenedWithoutWaitingTheyAnswerOnCloseAndNeverAGoneGuard)
{
    // The call returns with the dialog open; the answer comes as it closes.
    std::vector<std::optional<SceneListOptions>> options;
    openSceneListOptionsDialog(nullptr, nullptr).then([&](std::optional<SceneListOptions> o) { options.push_back(o); });
    auto* list = qobject_cast<SceneListOptionsDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(options.empty());
    list->imageIdeasBox()->click();
    list->printButton()->click();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0], (SceneListOptions{true, false}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // "Abbrechen" answers nothing; an owner gone meanwhile hears nothing at all.
    std::vector<std::optional<QString>> instructions;
    openEditInstructionDialog(nullptr, "Cover bearbeiten", nullptr).then([&](std::optional<QString> i) {
        instructions.push_back(i);
    });
    auto* edit = qobject_cast<EditInstructionDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(edit, nullptr);
    edit->reject();
    ASSERT_EQ(instructions.size(), 1u);
    EXPECT_EQ(instructions[0], std::nullopt);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The third argument ties the callback to an owner. The owner dies before the button is
    // clicked: the dialog still closes, but the callback is skipped and the count stays at the 1
    // from the cancelled dialog.
    auto owner = std::make_unique<QObject>();
    openEditInstructionDialog(nullptr, "Cover bearbeiten", owner.get()).then([&](std::optional<QString> i) {
        instructions.push_back(i);
    });
    edit = qobject_cast<EditInstructionDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(edit, nullptr);
    edit->field()->setPlainText("Himmel dunkler");
    owner.reset();
    edit->applyButton()->click();
    EXPECT_EQ(instructions.size(), 1u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
