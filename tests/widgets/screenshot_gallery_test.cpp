/*
 * Builds dialogs, overlays and text fields with sample content and passes each one through shoot,
 * which saves a picture and checks the look. Every group in the first test has its own block, so
 * its widgets are destroyed before the next group is built. The theme scope is opened first in
 * both tests and therefore stays in force until all their widgets are gone.
 */
#include "theme/font_sizes.h"
#include "widgets/collapsing_fab.h"
#include "widgets/anatomy_check_flow.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/status_views.h"
#include "widgets/text_fields.h"

#include "support/manual_timers.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include "theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Writes PNGs of the shared views when BILVARO_SHOT_DIR is set (run under
// Xvfb to look at them); otherwise it only checks that they render.
namespace {

// The picture is saved before the check runs, and both use the same name, so a reported problem
// can be matched to its shot.
void shoot(QWidget& w, const char* name)
{
    saveWidgetShot(w, name);
    uicheck::expectUiClean(w, name);
}

} // namespace

TEST(SharedViewGallery, RendersTheViews)
{
    uicheck::ThemeScope look;
    {
        ConfirmDialog dialog("Das Bild wird endgültig aus der Ablage entfernt.", "Bild löschen?",
                             {{}, true, "deleteAsset", nullptr});
        shoot(dialog, "confirm_dialog");
    }
    {
        QWidget window;
        window.resize(1000, 700);
        auto* beneath = new QLabel("Darunter liegender Bildschirm", &window);
        // The window has no layout, so the label is placed by hand; it gives the modal screen
        // something to cover.
        beneath->setGeometry(20, 20, 400, 30);
        auto* screen = new QWidget;
        auto* l = new QVBoxLayout(screen);
        auto* title = new QLabel("Einstellungen");
        QFont f = title->font();
        f = uifont::scaled(f, 1.4);
        title->setFont(f);
        l->addWidget(title);
        l->addWidget(new QLabel("Hier stehen die Einstellungen des Programms."));
        l->addStretch(1);
        l->addWidget(new QPushButton("Schließen"));
        window.show();
        ModalScreen modal(&window, screen, "settings", nullptr, {760, 840});
        shoot(window, "modal_screen");
    }
    {
        EmptyState state("✎", "Noch keine Bücher", "Lege dein erstes Bilderbuch an – der Pummelwicht hilft dir dabei.");
        state.resize(600, 420);
        // Set by hand before the shot, so the picture is taken at a chosen phase.
        state.setPhase(0.2);
        shoot(state, "empty_state");
    }
    {
        auto* content = new QWidget;
        auto* l = new QVBoxLayout(content);
        for (int i = 0; i < 6; ++i)
            l->addWidget(new QLabel(QString("Szene %1: Pia läuft über die Wiese").arg(i + 1)));
        BusyOverlay overlay(content);
        overlay.resize(640, 420);
        overlay.setMessage("Der Pummelwicht zeichnet die Illustration …", true);
        shoot(overlay, "busy_overlay");
    }
    {
        QWidget window;
        window.resize(760, 110);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new PumTipCard(10, nullptr, &window));
        shoot(window, "tip_card");
    }
    {
        QTextDocument setting, story;  // the caller's documents outlive the fields
        QWidget window;
        window.resize(640, 520);
        auto* layout = new QVBoxLayout(&window);
        // Contains a heading and bold text, so that the plain editor and the preview have
        // something to show differently.
        story.setPlainText("## Der Anfang\nEs war einmal ein **kleiner** Dackel.");
        layout->addWidget(new PresetTextField(&setting, {{"Märchenwald", "Märchenwald"}}, nullptr, "x",
                                              "Wo spielt die Geschichte?"));
        auto* refine = new RefineBar({}, RefineBar::PositionToggle | RefineBar::HistoryMenu, {"mehr Schnee"});
        layout->addWidget(refine);
        auto* memo = new FormattableMemoField(&story, 8);
        layout->addWidget(memo);
        ManualTimerSource timers;
        FabExtendController controller(timers);
        layout->addWidget(new CollapsingFab(&controller, QIcon(), "ISBN hinzufügen", [] {}), 0, Qt::AlignRight);
        shoot(window, "text_fields");
        // Switches the same field after the first shot; the two pictures then show one text in
        // both modes.
        memo->setPreview(true);
        shoot(window, "text_fields_preview");
    }
}

TEST(SharedViewGallery, RendersTheAnatomyFindings)
{
    uicheck::ThemeScope look;
    // Parent of both dialogs and declared before them. Locals are destroyed in reverse order, so
    // the dialogs leave the parent first and it never tries to delete objects on the stack.
    QWidget window;
    window.resize(800, 600);
    // One finding has a place and the other an empty one, so both forms of a row are rendered.
    AnatomyFindingsDialog dialog({{QStringLiteral("Dritter Schuh"), QStringLiteral("Mia, links unten")},
                                  {QStringLiteral("Sechs Finger an der rechten Hand"), QString()}},
                                 &window);
    shoot(dialog, "anatomy_findings");
    AnatomyProgressDialog progress(&window);
    shoot(progress, "anatomy_progress");
    // Comes after the shot, so the picture shows the dialog while the wait has not been ended.
    progress.finishWait();
}
