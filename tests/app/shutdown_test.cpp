/*
 * Puts the quit question through its two halves. A table of cases drives the controller with a
 * scripted host, then compares the returned decision, the stored preference, the window's
 * visibility and the number of end signals. The second test opens the real modal question and
 * answers it from a timer.
 */
#include "app/shutdown_controller.h"
#include "services/settings/layout_prefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

/// A program with a presentation that is open or not; it counts the
/// questions and the presentation's exits and answers the question as told.
struct ScriptedHost : ShutdownHost {
    bool open = false;
    QuitAnswer answer;
    int asked = 0;
    int left = 0;

    bool presentationOpen() const override { return open; }
    void leavePresentation() override { ++left; }
    QuitAnswer confirmQuit(QWidget*) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

TEST(ShutdownController, CloseRequestFollowsTheAnswerAndTheRememberedChoice)
{
    struct Case {
        // Empty means that nothing is written, so the key later reads as its default; false is the
        // state left by a ticked "don't ask again" box.
        std::optional<bool> storedConfirm;
        QuitAnswer answer;
        bool presentationOpen;
        bool expectClose;
        int expectAsked;
        bool expectConfirmAfter;
    };
    // Two rows set an answer that must not matter. The fourth says "stay" but still closes, as the
    // question is skipped; the fifth says "quit" but stays open, as leaving the presentation uses
    // up the close request.
    const std::vector<Case> cases{
        {std::nullopt, {false, false}, false, false, 1, true},  // "Abbrechen"
        {std::nullopt, {true, false}, false, true, 1, true},
        {std::nullopt, {true, true}, false, true, 1, false},    // "Nicht mehr anzeigen"
        {false, {false, false}, false, true, 0, false},         // not asked any more
        {std::nullopt, {true, false}, true, false, 0, true},    // only leaves the presentation
    };
    for (const Case& c : cases) {
        LayoutPrefs prefs;
        if (c.storedConfirm)
            prefs.setFlag(ShutdownController::confirmKey, *c.storedConfirm);
        QWidget window;
        window.show();
        ScriptedHost host;
        host.open = c.presentationOpen;
        host.answer = c.answer;
        const int& asked = host.asked;
        const int& left = host.left;
        ShutdownController controller(&window, &prefs, nullptr, &host);
        int shuttingDown = 0;
        QObject::connect(&controller, &ShutdownController::shuttingDown, [&] { ++shuttingDown; });

        EXPECT_EQ(controller.handleCloseRequest(), c.expectClose);
        EXPECT_EQ(asked, c.expectAsked);
        EXPECT_EQ(left, c.presentationOpen ? 1 : 0);
        // The default of true makes a key that was never written count as "ask".
        EXPECT_EQ(prefs.flag(ShutdownController::confirmKey, true), c.expectConfirmAfter);
        EXPECT_EQ(shuttingDown, c.expectClose ? 1 : 0);
        EXPECT_EQ(window.isVisible(), !c.expectClose);
        if (c.expectClose) {
            // The program ends once only.
            controller.quitNow();
            EXPECT_EQ(shuttingDown, 1);
        }
    }
}

TEST(QuitConfirmation, AsksInGermanAndReportsTheTickedBox)
{
    QStringList buttons;
    QString text;
    // Queued before the call below, because that call blocks in the box's own event loop and the
    // timer can only fire there.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->windowTitle() + "|" + box->text() + "|" + box->checkBox()->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        // Ticked before the click, since the click ends the box.
        box->checkBox()->setChecked(true);
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == "Beenden")
                b->click();
        }
    });
    const QuitAnswer answer = askQuitConfirmation(nullptr);
    EXPECT_EQ(text, "Beenden?|Möchtest du Bilvaro wirklich beenden?|Nicht mehr anzeigen");
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Abbrechen", "Beenden"}));
    EXPECT_TRUE(answer.quit);
    EXPECT_TRUE(answer.dontAskAgain);
}
