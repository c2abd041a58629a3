// A new author's first hour: the welcome guide, the wizard with a German
// story split by the AI, the editor with its scenes, typing, leaving and
// coming back, and a second start of the program on the same machine.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_dialogs.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"
#include "screens/wizard/new_book_wizard.h"

#include <QContextMenuEvent>
#include <QMenu>

using namespace journey;

namespace {

/// Picks the first entry of the next menu that holds `word`, noting what the
/// menu offered; the flag is set once it was picked.
std::shared_ptr<bool> whenReadyMenu(QStringList& offered, const QString& word)
{
    auto picked = std::make_shared<bool>(false);
    whenReady(
        [&offered, word, picked]() -> std::function<void()> {
            QMenu* menu = openMenu();
            if (!menu || !menu->isVisible())
                return {};
            QPointer<QMenu> shownMenu = menu;
            return [shownMenu, &offered, word, picked] {
                settle(100);
                if (!shownMenu)
                    return;
                for (QAction* a : shownMenu->actions())
                    offered << a->text();
                // The suggestions come first, before the editing entries.
                QAction* first = shownMenu->actions().value(0);
                if (first && first->text() == word) {
                    QTest::mouseClick(shownMenu, Qt::LeftButton, {}, shownMenu->actionGeometry(first).center());
                    *picked = true;
                } else {
                    shownMenu->close();
                }
            };
        },
        10000, QStringLiteral("the text offers no menu"));
    return picked;
}

const QString kStory = QStringLiteral(
    "Am Rand des Waldes wohnte Rasko, ein kleiner Igel mit einer großen Neugier. Jeden Morgen schnüffelte er an den "
    "Blumen und zählte die Tautropfen.\n\n"
    "Eines Tages hörte er ein leises Weinen. „Wer ist da?“, fragte Rasko und spähte hinter einen moosigen Stein.\n\n"
    "Dort saß Fiona, die Füchsin, mit einer Pfote im Brombeerstrauch. „Ich komme nicht mehr heraus“, schluchzte sie.\n\n"
    "Rasko überlegte nicht lange. Vorsichtig bog er die Zweige zur Seite, bis Fiona frei war.\n\n"
    "Von da an gingen die beiden jeden Morgen gemeinsam durch den Wald, und die Tautropfen zählten sie zu zweit.");

/// Pages through the welcome guide and picks the wizard as the first book;
/// `inWizard` runs while the wizard is open.
void welcomeToWizard(App& app, QWidget* guideLayer, const std::function<void(QWidget*)>& inWizard)
{
    firstBookFromWelcome(app, guideLayer, QStringLiteral("Buchassistent"), inWizard);
}

/// Fills the wizard step by step and ends it with "Buch erstellen".
void runWizard(App& app, QWidget* layer, const QString& title)
{
    auto* wizard = layer->findChild<NewBookWizardScreen*>();
    ASSERT_NE(wizard, nullptr) << "the layer is not the wizard: " << textsIn(layer).toStdString();
    app.shot(QStringLiteral("02_wizard_format"));
    for (int guard = 0; guard < 8; ++guard) {
        const WizardStep step = wizard->currentStep();
        if (step == WizardStep::story) {
            auto* story = shown<QPlainTextEdit>(wizard, QStringLiteral("wizardStory"));
            ASSERT_NE(story, nullptr);
            story->setFocus();
            story->setPlainText(kStory);
            app.shot(QStringLiteral("03_wizard_story"));
        } else if (step == WizardStep::details) {
            auto* field = shown<QLineEdit>(wizard, QStringLiteral("wizardTitle"));
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->clear();
            typeText(field, title);
            app.shot(QStringLiteral("04_wizard_details"));
            // The characters step offers what the AI found in the story.
            whenModal(&app.window(), [&app](QWidget* chooser) {
                app.shot(QStringLiteral("04b_wizard_subjects_found"));
                EXPECT_TRUE(showsText(chooser, QStringLiteral("Fiona"))) << textsIn(chooser).toStdString();
                click(buttonContaining(chooser, QStringLiteral("Ausgewählte übernehmen")));
            });
        } else if (step == WizardStep::characters) {
            EXPECT_TRUE(waitUntil([wizard] { return showsText(wizard, QStringLiteral("Fiona")); }))
                << "the found characters are not taken: " << textsIn(wizard).toStdString();
            app.shot(QStringLiteral("04c_wizard_characters"));
        } else if (step == WizardStep::scenes) {
            QAbstractButton* split = buttonContaining(wizard, QStringLiteral("Geschichte aufteilen"));
            ASSERT_NE(split, nullptr) << textsIn(wizard).toStdString();
            click(split);
            // The split is offered first; "Szenen erstellen" takes it.
            ASSERT_TRUE(waitUntil([wizard] {
                return wizard->busyMessage().isEmpty() && showsText(wizard, QStringLiteral("in 5 Szenen aufgeteilt"))
                    && buttonContaining(wizard, QStringLiteral("Szenen erstellen"));
            })) << textsIn(wizard).toStdString();
            app.shot(QStringLiteral("05a_wizard_split_offered"));
            click(buttonContaining(wizard, QStringLiteral("Szenen erstellen")));
            ASSERT_TRUE(waitUntil([wizard] { return wizard->primaryEnabled(); }))
                << "the split did not end: " << wizard->busyMessage().toStdString();
            app.shot(QStringLiteral("05_wizard_scenes"));
            EXPECT_TRUE(showsText(wizard, QStringLiteral("Fiona, die Füchsin"))) << textsIn(wizard).toStdString();
            click(wizard->primaryButton());
            return;
        }
        ASSERT_TRUE(waitUntil([wizard] { return wizard->primaryEnabled(); }))
            << "step " << static_cast<int>(step) << " stays closed: " << textsIn(wizard).toStdString();
        click(wizard->primaryButton());
        // A step may ask first (the subjects found in the story): take what it offers.
        waitUntil([wizard, step] { return wizard->currentStep() != step; }, 15000);
        ASSERT_NE(wizard->currentStep(), step) << textsIn(wizard).toStdString();
    }
    FAIL() << "the wizard never reached its last step";
}


} // namespace

TEST_F(JourneyFixture, FirstStartWizardSplitsAGermanStoryAndTheEditorShowsItsScenes)
{
    App& app = startApp();
    // The welcome guide comes by itself on the first start.
    std::shared_ptr<bool> welcomed = whenLayer(&app.window(), isWelcomeGuide, [&](QWidget* guide) {
        welcomeToWizard(app, guide, [&](QWidget* wizard) { runWizard(app, wizard, QStringLiteral("Rasko und Fiona")); });
    });
    ASSERT_TRUE(waitUntil([welcomed] { return *welcomed; }));
    BookEditorScreen* editor = editorOnTop(app);
    ASSERT_NE(editor, nullptr) << "no editor after the wizard";
    app.shot(QStringLiteral("06_editor_after_wizard"));
    app.expectCalmPage("editor after the wizard");
    EXPECT_GE(openAi.count("/v1/chat/completions"), 1) << "the story was not sent to the AI";
    // Five scenes, the first one's text on the page, the found characters in the book.
    EXPECT_TRUE(waitUntil([&] { return showsText(editor, QStringLiteral("Szene 1 von 5")); }))
        << textsIn(editor).toStdString();
    EXPECT_TRUE(showsText(editor, QStringLiteral("Am Rand des Waldes wohnte Rasko"))) << textsIn(editor).toStdString();
    EXPECT_TRUE(showsText(editor, QStringLiteral("Fiona"))) << textsIn(editor).toStdString();
    EXPECT_TRUE(app.root()->home()->titles().contains(QStringLiteral("Rasko und Fiona")))
        << app.root()->home()->titles().join(u',').toStdString();
    expectCleanRun(support.path());
}

TEST_F(JourneyFixture, TypedTextIsSavedAndSurvivesLeavingTheBookAndAStartOfTheProgram)
{
    App& first = startApp();
    std::shared_ptr<bool> welcomed = whenLayer(&first.window(), isWelcomeGuide, [&](QWidget* guide) {
        welcomeToWizard(first, guide, [&](QWidget* wizard) { runWizard(first, wizard, QStringLiteral("Igelmorgen")); });
    });
    ASSERT_TRUE(waitUntil([welcomed] { return *welcomed; }));
    BookEditorScreen* editor = editorOnTop(first);
    ASSERT_NE(editor, nullptr);

    QPlainTextEdit* text = pageText(editor);
    ASSERT_NE(text, nullptr) << textsIn(editor).toStdString();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    const QString typed = QStringLiteral(" Und dann gähnten beide.");
    typeText(text, typed);
    EXPECT_TRUE(text->toPlainText().endsWith(typed));
    // The autosave writes it without being asked.
    auto* status = shown<QLabel>(editor, QStringLiteral("saveStatus"));
    first.shot(QStringLiteral("07_editor_typed"));
    ASSERT_TRUE(waitUntil([&] { return editor->findChild<QLabel*>(QStringLiteral("saveStatus"))
                                        && !editor->findChild<QLabel*>(QStringLiteral("saveStatus"))->text().contains(
                                            QStringLiteral("Ungespeichert")); }, 10000))
        << (status ? status->text().toStdString() : std::string("no save status"));

    // A misspelt word offers the dictionary's words first in the text's
    // menu; a choice replaces the word, and undo takes it back.
    text->moveCursor(QTextCursor::End);
    typeText(text, QStringLiteral(" Rasko entdekt"));
    QTextCursor word = text->textCursor();
    word.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 3);
    const QPoint at = text->cursorRect(word).center();
    QStringList offered;
    auto picked = whenReadyMenu(offered, QStringLiteral("entdeckt"));
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, text->viewport()->mapToGlobal(at));
    QApplication::sendEvent(text->viewport(), &menuEvent);
    ASSERT_TRUE(waitUntil([picked] { return *picked; }, 10000))
        << "no suggestion for \"entdekt\": " << offered.join(u'|').toStdString();
    EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral(" Rasko entdeckt"))) << text->toPlainText().toStdString();
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral(" Rasko entdekt"))) << text->toPlainText().toStdString();
    first.expectCalmPage("after a spelling suggestion");

    leaveEditor(first, editor);
    first.shot(QStringLiteral("08_shelf_with_book"));

    editor = openFromShelf(first, QStringLiteral("Igelmorgen"));
    ASSERT_NE(editor, nullptr) << "the book did not open from its card";
    first.expectCalmPage("the book opened again");
    text = pageText(editor);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(typed)) << text->toPlainText().toStdString();
    leaveEditor(first, editor);

    // A new start on the same machine finds the book, its scenes and the text.
    App& second = startApp();
    EXPECT_TRUE(waitUntil([&] { return second.root()->home()->titles().contains(QStringLiteral("Igelmorgen")); }))
        << second.root()->home()->titles().join(u',').toStdString();
    editor = openFromShelf(second, QStringLiteral("Igelmorgen"));
    ASSERT_NE(editor, nullptr);
    second.shot(QStringLiteral("09_editor_after_restart"));
    text = pageText(editor);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(typed));
    EXPECT_TRUE(showsText(editor, QStringLiteral("Szene 1 von 5"))) << textsIn(editor).toStdString();
    expectCleanRun(support.path());
}
