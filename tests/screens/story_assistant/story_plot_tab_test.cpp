/*
 * Checks how a chosen story structure travels through the plot tab: its template text is added to
 * the shared `plot` document, its beats are stored with the book, and chip and outline then show
 * the stored structure. The tab tests insert by name through choose(), which pumps so that the
 * write and the refresh are done before anything is compared. Beat edits are saved only after a
 * delay on the hand-driven clock, or when the tab closes. The picker tests build the dialogs
 * themselves, except for one that goes from the tab through picker and info dialog to the inserted
 * text.
 */
#include "screens/story_assistant/story_plot_tab.h"
#include "providers/book_editor/book_saving_controller.h"

#include "screens/story_assistant/story_plot_fixture.h"
#include "screens/story_assistant/story_structure_outline.h"
#include "screens/story_assistant/story_structure_picker.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

// An unknown name is reported as a test failure, but ADD_FAILURE() does not stop the test. The
// empty fallback is static so that the returned reference stays valid.
const StoryStructure& plotTemplateNamed(const QString& name)
{
    for (const StoryStructure& s : StoryStructure::all())
        if (s.name == name)
            return s;
    static const StoryStructure none;
    ADD_FAILURE() << "no template " << name.toStdString();
    return none;
}

QStringList plotStructureNames(const QList<StoryStructure>& list)
{
    QStringList out;
    for (const StoryStructure& s : list)
        out << s.name;
    return out;
}

} // namespace

class StoryPlotTabTest : public StoryAssistantPartsFixture {
protected:
    StoryPlotTabTest() { openBook(); }
    // The tab is a child of `host`, which the base destructor deletes. Resetting it here comes
    // first; otherwise the parent would delete an object that the unique_ptr still owns.
    ~StoryPlotTabTest() override { tab.reset(); }

    // Without a session the tab gets a null CloudProvider, so only tests about user roles pass
    // one. `host` is shown as well, because a child widget is visible only when its parents are.
    StoryPlotTab& makeTab(CloudProvider* session = nullptr)
    {
        tab = std::make_unique<StoryPlotTab>(*book, prefs, session, timers, &plot, host.get());
        tab->resize(700, 640);
        host->show();
        tab->show();
        pump();
        return *tab;
    }
    // Calls the tab's insert step directly, without the picker, and pumps so that the stored
    // structure can be checked right away.
    void choose(const QString& name)
    {
        tab->insertStructure(plotTemplateNamed(name));
        pump();
    }

    std::unique_ptr<StoryPlotTab> tab;
};

// The idea already in the plot is trimmed at both ends and joined to the template by exactly one
// blank line. If only whitespace was there, the result is the bare template, with no empty lines
// above it.
TEST_F(StoryPlotTabTest, InsertionCases)
{
    const StoryStructure& acts = plotTemplateNamed("Drei-Akte-Struktur");
    const struct {
        QString before;
        QString after;
    } cases[] = {
        {"Ein Dackel verirrt sich.", "Ein Dackel verirrt sich.\n\n" + acts.templateText},
        {"  Ein Dackel verirrt sich.\n\n\n", "Ein Dackel verirrt sich.\n\n" + acts.templateText},
        {"", acts.templateText},
        {" \n\t ", acts.templateText},
    };
    makeTab();
    for (const auto& c : cases) {
        plot.setPlainText(c.before);
        // A fresh spy in each round keeps the expected count at 1, although all rounds use the
        // same tab.
        QSignalSpy asked(tab.get(), &StoryPlotTab::plotTabRequested);
        choose(acts.name);
        EXPECT_EQ(plot.toPlainText(), c.after) << c.before.toStdString();
        EXPECT_EQ(asked.count(), 1);
    }
}

// The comparison with toBeats() shows that the beats are stored as the template delivers them. The
// outline then numbers them from 1, while its accessors count from 0: beatHeader(2) is "3. Akt 3".
TEST_F(StoryPlotTabTest, ChosenTemplateBecomesChipAndCheckedOutline)
{
    makeTab();
    plot.setPlainText("Ein Dackel verirrt sich.");
    // isVisibleTo() asks whether the chip itself is hidden, regardless of whether the window is on
    // screen.
    EXPECT_FALSE(tab->structureChip()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->outline(), nullptr);
    choose("Drei-Akte-Struktur");

    const std::optional<PlotStructure> stored = storedStructure();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "Drei-Akte-Struktur");
    EXPECT_EQ(stored->beats, plotTemplateNamed("Drei-Akte-Struktur").toBeats());
    EXPECT_TRUE(tab->structureChip()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->structureChipLabel()->text(), "Struktur: Drei-Akte-Struktur");
    StoryStructureOutline* outline = tab->outline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->beatCount(), 3);
    EXPECT_EQ(outline->beatHeader(0)->text(), "1. Akt 1 – Einleitung (25%)");
    EXPECT_EQ(outline->beatHeader(2)->text(), "3. Akt 3 – Schluss (25%)");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(outline->beatChecked(i));
        EXPECT_FALSE(outline->beatExpanded(i));
    }
}

// Here the beats begin without content, so none is ticked; typing into one ticks it, as the caret
// test below shows.
TEST_F(StoryPlotTabTest, StorySpineBeatsStartUnchecked)
{
    makeTab();
    choose("Story Spine (8 Sätze)");
    StoryStructureOutline* outline = tab->outline();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->beatCount(), 8);
    int deshalb = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(outline->beatChecked(i));
        // Adds 1 for each matching heading. Three of the eight beats share this title, so a title
        // alone does not identify a beat; the index does.
        deshalb += outline->beatHeader(i)->text().endsWith("Deshalb …");
    }
    EXPECT_EQ(deshalb, 3);
}

// The two targets behave differently: the plot text keeps both templates one below the other,
// while the book stores a single structure, so the outline shows the four beats of the later one
// only.
TEST_F(StoryPlotTabTest, SecondTemplateReplacesOutlineAndAppendsBelow)
{
    makeTab();
    plot.setPlainText("Idee");
    choose("Drei-Akte-Struktur");
    choose("Freie Zusammenfassung");
    EXPECT_EQ(plot.toPlainText(), QString("Idee\n\n" + plotTemplateNamed("Drei-Akte-Struktur").templateText + "\n\n" +
                                          plotTemplateNamed("Freie Zusammenfassung").templateText));
    ASSERT_NE(tab->outline(), nullptr);
    ASSERT_EQ(tab->outline()->beatCount(), 4);
    EXPECT_EQ(tab->outline()->beatHeader(0)->text(), "1. Worum geht es?");
    EXPECT_EQ(storedStructure()->name, "Freie Zusammenfassung");
}

// Removing the structure clears the stored value, the outline and the chip, but the template text
// in the plot belongs to the writer by then and has to stay.
TEST_F(StoryPlotTabTest, DeletingTheChipKeepsThePlot)
{
    makeTab();
    plot.setPlainText("Idee");
    choose("Dreierregel");
    const QString withTemplate = plot.toPlainText();
    // A beat edit still waiting must not bring the removed structure back.
    tab->outline()->beatDocument(0)->setPlainText("Fast fertig");
    QTest::mouseClick(tab->structureChipDelete(), Qt::LeftButton);
    pump();
    // Moves past the moment at which the waiting edit would have been saved. Only after that does
    // an empty stored structure prove that the save was dropped.
    timers.advance(StoryStructureOutline::kSaveDelayMs);
    pump();
    EXPECT_EQ(storedBook().plotStructure, std::nullopt);
    EXPECT_EQ(tab->outline(), nullptr);
    EXPECT_FALSE(tab->structureChip()->isVisibleTo(tab.get()));
    EXPECT_EQ(plot.toPlainText(), withTemplate);
}

// Follows one edit from the keyboard to the repository and back. The refresh after saving must not
// rebuild the field or put the trimmed text into it, or the writer would lose the caret and the
// spaces just typed.
TEST_F(StoryPlotTabTest, BeatEditIsStoredTrimmedAfterTheDelayAndKeepsTheCaret)
{
    makeTab();
    choose("Story Spine (8 Sätze)");
    StoryStructureOutline* outline = tab->outline();
    outline->setBeatExpanded(1, true);
    QPlainTextEdit* field = outline->beatEditor(1);
    ASSERT_TRUE(field->isVisible());
    field->setFocus();
    QTest::keyClicks(field, "  ging Dackel Bruno  ");
    QTextCursor caret = field->textCursor();
    // Position 7 lies after two spaces, "ging" and one more space, right before "Dackel". The X
    // typed there gives "ging XDackel" and leaves the caret at 8.
    caret.setPosition(7);
    field->setTextCursor(caret);
    QTest::keyClicks(field, "X");
    EXPECT_TRUE(outline->beatChecked(1));

    // The clock stands still during typing, so the delay runs in full from here: one millisecond
    // short of it nothing is stored, and the last millisecond triggers the save.
    timers.advance(StoryStructureOutline::kSaveDelayMs - 1);
    pump();
    EXPECT_TRUE(storedStructure()->beats[1].content.isEmpty());
    timers.advance(1);
    pump();
    const std::optional<PlotStructure> stored = storedStructure();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->beats[1].content, "ging XDackel Bruno");
    EXPECT_EQ(stored->beats[1].title, "Jeden Tag …");
    EXPECT_EQ(stored->name, "Story Spine (8 Sätze)");

    // The stored structure came back with the same titles: same field, same caret, untrimmed text.
    EXPECT_EQ(tab->outline(), outline);
    EXPECT_EQ(outline->beatEditor(1), field);
    EXPECT_EQ(field->textCursor().position(), 8);
    EXPECT_EQ(field->toPlainText(), "  ging XDackel Bruno  ");
}

// The clock is never advanced here, so the text can only have been written by the closing of the
// tab. It is trimmed just like a delayed save.
TEST_F(StoryPlotTabTest, PendingBeatEditIsWrittenWhenTheTabCloses)
{
    makeTab();
    choose("Kishōtenketsu");
    tab->outline()->beatDocument(3)->setPlainText(" Alle feiern. ");
    tab.reset();
    pump();
    EXPECT_EQ(storedStructure()->beats[3].content, "Alle feiern.");
}

// Runs the same checks for two separate reasons for being locked out, a locked book and a session
// whose role may only read.
TEST_F(StoryPlotTabTest, LockedBookOrReadOnlySessionKeepsThePlotUntouched)
{
    // An ASSERT inside this lambda leaves only the lambda, not the whole test.
    const auto expectLockedOut = [this](StoryPlotTab& t) {
        EXPECT_TRUE(t.plotEditor()->isReadOnly());
        EXPECT_FALSE(t.structureButton()->isEnabled());
        EXPECT_FALSE(t.structureChipDelete()->isEnabled());
        ASSERT_NE(t.outline(), nullptr);
        EXPECT_FALSE(t.outline()->isEditable());
        EXPECT_TRUE(t.outline()->beatEditor(0)->isReadOnly());
        // Both states are captured on each call, so the second round compares with its own
        // starting point.
        const QString before = plot.toPlainText();
        const auto stored = storedBook().plotStructure;
        // Disabled buttons do not stop direct calls, so each entry point is called here and has to
        // refuse by itself.
        t.pickStructure();
        EXPECT_EQ(t.openPicker(), nullptr);
        t.insertStructure(plotTemplateNamed("Dreierregel"));
        t.removeStructure();
        // Writing to the document goes past the editor's read-only flag. The outline must
        // therefore not save the change even once the delay has run out.
        t.outline()->beatDocument(0)->setPlainText("geändert");
        timers.advance(StoryStructureOutline::kSaveDelayMs);
        pump();
        EXPECT_EQ(plot.toPlainText(), before);
        EXPECT_EQ(storedBook().plotStructure, stored);
    };

    // The structure is inserted while editing is still allowed, because the checks need an outline
    // and a chip to look at.
    makeTab(&cloud);
    choose("Drei-Akte-Struktur");
    lock();
    pump();
    {
        SCOPED_TRACE("locked");
        expectLockedOut(*tab);
    }
    await(book->saving().setLocked(false));
    pump();
    // Confirms that unlocking gives everything back, so the second lockout can come only from the
    // session.
    EXPECT_FALSE(tab->plotEditor()->isReadOnly());
    EXPECT_TRUE(tab->structureButton()->isEnabled());

    readOnlySession();
    pump();
    {
        SCOPED_TRACE("read-only session");
        expectLockedOut(*tab);
    }
}

// Opens no book by itself; a test that needs one calls openBook().
class StoryStructurePickerTest : public StoryAssistantPartsFixture {};

// The first picker is destroyed before the second is built, so the choice can reach the second one
// only through the preferences.
TEST_F(StoryStructurePickerTest, YoungOnlyByDefaultAndTheSwitchIsRemembered)
{
    {
        StoryStructurePicker picker(prefs, host.get());
        EXPECT_TRUE(picker.youngOnlySwitch()->isChecked());
        EXPECT_EQ(plotStructureNames(picker.listed()), (QStringList{"Story Spine (8 Sätze)", "Dreierregel", "Kishōtenketsu"}));
        EXPECT_EQ(picker.row(2)->findChild<QLabel*>("structureName")->text(), "Kishōtenketsu");
        // Rows count from 0 and end with the list: three entries give rows 0 to 2, and the next
        // index returns null.
        EXPECT_EQ(picker.row(3), nullptr);
        picker.youngOnlySwitch()->click();
        EXPECT_EQ(picker.listed().size(), 15);
        EXPECT_NE(picker.row(14), nullptr);
        // Row 0 is now a different template than before the click, because the rows follow the
        // list currently shown.
        EXPECT_EQ(picker.row(0)->findChild<QLabel*>("structureSummary")->text(),
                  "Klassiker: Einleitung, Hauptteil, Schluss mit Wendepunkten.");
        EXPECT_EQ(picker.infoButton(0)->toolTip(), "Über diese Struktur");
    }
    StoryStructurePicker again(prefs, host.get());
    EXPECT_FALSE(again.youngOnlySwitch()->isChecked());
    EXPECT_EQ(again.listed().size(), 15);
    // The second argument is the value for a missing entry. Getting false despite the default true
    // shows that the switch was really stored.
    EXPECT_FALSE(prefs.flag(kStructuresYoungOnlyKey, true));
}

// open() returns at once, unlike exec(), so the test can click in the dialog and then read
// result() and chosen().
TEST_F(StoryStructurePickerTest, RowClickChoosesAndCancelChoosesNothing)
{
    StoryStructurePicker picker(prefs, host.get());
    picker.open();
    QTest::mouseClick(picker.row(1), Qt::LeftButton);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_TRUE(picker.chosen().has_value());
    EXPECT_EQ(picker.chosen()->name, "Dreierregel");

    StoryStructurePicker cancelled(prefs, host.get());
    cancelled.open();
    cancelled.findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled.chosen().has_value());
}

// Walks the whole way a user takes. Closing the info dialog leaves picker and plot as they were;
// using the template closes the picker as well and inserts the text a single time.
TEST_F(StoryStructurePickerTest, InfoDialogShowsTheTemplateAndUseInsertsOnce)
{
    openBook();
    plot.setPlainText("Idee");
    StoryPlotTab tab(*book, prefs, nullptr, timers, &plot, host.get());
    host->show();
    tab.pickStructure();
    StoryStructurePicker* picker = tab.openPicker();
    ASSERT_NE(picker, nullptr);
    QDialog* info = nullptr;
    // The info dialog is caught through the signal, which sets `info` during the click. Row 0 is
    // the Story Spine because fresh preferences list only the templates for young children.
    QObject::connect(picker, &StoryStructurePicker::infoShown, [&info](QDialog* d) { info = d; });
    picker->infoButton(0)->click();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->findChild<QLabel*>("infoTitle")->text(), "Story Spine (8 Sätze)");
    EXPECT_EQ(info->findChild<QLabel*>("infoYoung")->text(), "Gut für jüngere Kinder geeignet");
    EXPECT_TRUE(info->findChild<QLabel*>("infoExplanation")->text().startsWith("Ein herrlich einfaches Gerüst"));
    EXPECT_EQ(info->findChild<QLabel*>("infoTemplate")->text(), plotTemplateNamed("Story Spine (8 Sätze)").templateText);

    // "Schließen" goes back to the picker.
    static_cast<StoryStructureInfoDialog*>(info)->closeButton()->click();
    pump();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(plot.toPlainText(), "Idee");

    // Cleared so that the next check proves a second dialog was announced, not the one already
    // closed.
    info = nullptr;
    picker->infoButton(0)->click();
    ASSERT_NE(info, nullptr);
    static_cast<StoryStructureInfoDialog*>(info)->useButton()->click();
    pump();
    EXPECT_EQ(tab.openPicker(), nullptr);
    EXPECT_EQ(plot.toPlainText(), QString("Idee\n\n" + plotTemplateNamed("Story Spine (8 Sätze)").templateText));
    EXPECT_EQ(storedStructure()->name, "Story Spine (8 Sätze)");
}

// For a template outside the young list the label is not created at all, hence the search for null
// instead of a visibility check.
TEST_F(StoryStructurePickerTest, InfoDialogOfAnOlderTemplateHasNoYoungLine)
{
    StoryStructureInfoDialog info(plotTemplateNamed("Heldenreise (12 Phasen)"), host.get());
    EXPECT_EQ(info.findChild<QLabel*>("infoYoung"), nullptr);
    EXPECT_EQ(info.useButton()->text(), "Struktur verwenden");
    EXPECT_EQ(info.closeButton()->text(), "Schließen");
}

// Takes one picture per view and runs the look checks on the same state. The second beat is opened
// and filled so that the picture shows an edited field, and the picker is taken twice, with the
// short list and with all templates.
TEST_F(StoryPlotTabTest, Screenshots)
{
    uicheck::ThemeScope look;
    makeTab();
    plot.setPlainText("Ein kleiner Dackel verirrt sich im Schnee.");
    choose("Drei-Akte-Struktur");
    tab->outline()->setBeatExpanded(1, true);
    tab->outline()->beatDocument(1)->setPlainText("Bruno sucht den Weg, trifft eine Eule und einen Fuchs.");
    pump();
    saveWidgetShot(*tab, "story_plot_tab");
    uicheck::expectUiClean(*tab, "story_plot_tab");

    StoryStructurePicker picker(prefs, host.get());
    picker.resize(StoryStructurePicker::kWidth, 620);
    saveWidgetShot(picker, "story_structure_picker");
    uicheck::expectUiClean(picker, "story_structure_picker");
    picker.youngOnlySwitch()->click();
    saveWidgetShot(picker, "story_structure_picker_all");
    uicheck::expectUiClean(picker, "story_structure_picker_all");
    StoryStructureInfoDialog info(plotTemplateNamed("Dreierregel"), host.get());
    info.resize(StoryStructureInfoDialog::kWidth, 560);
    saveWidgetShot(info, "story_structure_info");
    uicheck::expectUiClean(info, "story_structure_info");
}
