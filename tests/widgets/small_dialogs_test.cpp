#include "widgets/small_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(EditInstructionDialog, ApplyNeedsTextAndAnswersItTrimmed)
{
    EditInstructionDialog dialog("Cover bearbeiten");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    dialog.field()->setPlainText("   \n  ");
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    QTest::keyClick(dialog.field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.instruction().isEmpty());
    dialog.field()->setPlainText("  \nHimmel dunkler\nPia lächelt \n ");
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    QTest::keyClick(dialog.field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.instruction(), "Himmel dunkler\nPia lächelt");
}

TEST(EditInstructionDialog, CtrlBackspaceAndCancelAnswerNothing)
{
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<EditInstructionDialog*>(QApplication::activeModalWidget());
        d->field()->setPlainText("Titel größer");
        QTest::keyClick(d->field(), Qt::Key_Backspace, Qt::ControlModifier);
    });
    EXPECT_EQ(showEditInstructionDialog(nullptr, "Cover bearbeiten"), std::nullopt);
}

TEST(SceneListOptionsDialog, AnswersTheTickedBoxesOrNothing)
{
    auto run = [](std::function<void(SceneListOptionsDialog*)> act) {
        QTimer::singleShot(0, [act] { act(qobject_cast<SceneListOptionsDialog*>(QApplication::activeModalWidget())); });
        return showSceneListOptionsDialog(nullptr);
    };
    EXPECT_EQ(run([](auto* d) { d->printButton()->click(); }), (SceneListOptions{false, false}));
    EXPECT_EQ(run([](auto* d) {
                  d->compactBox()->click();
                  d->printButton()->click();
              }),
              (SceneListOptions{false, true}));
    EXPECT_EQ(run([](auto* d) { d->reject(); }), std::nullopt);
}
