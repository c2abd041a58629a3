/*
 * Checks the prompt composer panel, the hover card of a block chip and the list of reference
 * images, each as a widget of its own without the prompt dialog. The panel tests follow one path:
 * a tap, a guide, a template or a reset emits choicesChanged, PanelRun records it, and the test
 * compares the recorded choices. Folding states and templates go through LayoutPrefs, so they are
 * read back from there. The card tests split the placement arithmetic, checked as a table, from
 * the real overlay.
 */
#include "widgets/prompt_composer.h"

#include "services/prompts/prompt_history.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/constants.h"
#include "widgets/prompt_block_preview.h"
#include "widgets/prompt_reference_list.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

/// Picture guides that answer through a test's function.
struct FakeBlockGuides : PromptBlockGuides {
    // Must be set before a guide is opened, because calling an empty std::function throws.
    std::function<std::optional<QString>(PromptBlock, const std::optional<QString>&)> answer;
    void openBlockGuide(QWidget*, PromptBlock block, const std::optional<QString>& current,
                        std::function<void(std::optional<QString>)> picked) override
    {
        // Answers within the call, so a test can check the panel's reaction right after openGuide.
        picked(answer(block, current));
    }
};

// Holds what a panel needs and what it reports. The panel gets a pointer to prefs and its signal
// writes into changes, so a PanelRun has to outlive the panels it makes; the tests declare it
// first for that reason. timers stands before prefs because prefs is built from it.
struct PanelRun {
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    QList<PromptChoices> changes;
    /// The guides the next panel gets; none: no help buttons.
    PromptBlockGuides* guides = nullptr;
    std::unique_ptr<PromptComposerPanel> make(const PromptChoices& c, std::set<PromptBlock> rows)
    {
        auto panel = std::make_unique<PromptComposerPanel>(c, std::move(rows), &prefs, guides);
        QObject::connect(panel.get(), &PromptComposerPanel::choicesChanged,
                         [this](const PromptChoices& next) { changes << next; });
        return panel;
    }
};

QStringList texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (QLabel* l : labels)
        out << l->text();
    return out;
}

TEST(PromptComposerTest, StyleOnlyShowsOnlyTheStyleChipAndRow)
{
    PanelRun run;
    auto panel = run.make({}, {PromptBlock::style});
    EXPECT_EQ(texts(panel->summaryChips()), QStringList({"🖌 Projektstil"}));
    EXPECT_EQ(texts(panel->rowLabels()), QStringList({"Zeichenstil"}));
    EXPECT_TRUE(panel->chips(PromptBlock::mood).isEmpty());

    // A row without a choice adds no summary chip, unlike the style row, which shows „Projektstil"
    // even when nothing is chosen.
    auto none = run.make({}, {PromptBlock::weather});
    EXPECT_TRUE(none->summaryChips().isEmpty());
    const bool before = none->isExpanded();
    none->toggleExpanded();
    EXPECT_NE(none->isExpanded(), before);
    // The fold state is written at once under its key. The default true matters only if nothing
    // was stored, so after a toggle to folded a missing write would show up here.
    EXPECT_EQ(run.prefs.flag("promptDialog.blocksExpanded", true), none->isExpanded());
}

TEST(PromptComposerTest, RowsInFixedOrderWithOneLabelWidth)
{
    PanelRun run;
    // The blocks are passed as a set, so the order written here has no effect; the labels come out
    // in the panel's own row order.
    auto panel = run.make({}, {PromptBlock::style, PromptBlock::weather, PromptBlock::perspective,
                               PromptBlock::expression});
    EXPECT_EQ(texts(panel->rowLabels()), QStringList({"Perspektive", "Gesichtsausdruck", "Wetter", "Zeichenstil"}));
    const int width = PromptComposerPanel::labelColumnWidth(panel->font());
    // The column is as wide as the longest label plus 6, measured with the panel's font, so that
    // the chips of different rows start at the same place.
    EXPECT_EQ(width, QFontMetrics(panel->font()).horizontalAdvance("Gesichtsausdruck") + 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panel->rowLabels()[i]->width(), width);
    EXPECT_EQ(panel->chips(PromptBlock::perspective).size(), 10);
    EXPECT_EQ(panel->chips(PromptBlock::perspective)[6]->text(), "Froschperspektive");
}

TEST(PromptComposerTest, ChipTapsAndStyleNames)
{
    PanelRun run;
    PromptChoices start;
    // Neither textSpace nor expression has a row in this panel. Both must survive a tap on another
    // block, and the reset button must show because of them.
    start.textSpace = TextSpace::left;
    start.expression = FaceExpression::sad; // not offered in these rows
    auto panel = run.make(start, {PromptBlock::mood, PromptBlock::style});
    EXPECT_FALSE(panel->resetButton()->isHidden());
    panel->tapChip(PromptBlock::mood, enumIndex(Mood::sad));
    ASSERT_EQ(run.changes.size(), 1);
    EXPECT_EQ(run.changes[0].encode(), R"({"mood":"sad","expression":"sad","textSpace":"left"})");
    // Hands the emitted choices back to the panel, as its owner would. With sad now selected, the
    // next tap on the same chip clears the mood instead of setting it again.
    panel->setChoices(run.changes[0]);
    EXPECT_TRUE(panel->chips(PromptBlock::mood)[enumIndex(Mood::sad)]->isChecked());
    panel->tapChip(PromptBlock::mood, enumIndex(Mood::sad));
    EXPECT_EQ(run.changes[1].encode(), R"({"expression":"sad","textSpace":"left"})");

    const AppLocalizations& l = uiTexts(nullptr);
    const BookArtStyle& preset = AppConstants::bookArtStyles().at(3);
    // A prompt that equals a preset's text gets the preset's name, other text counts as a style of
    // one's own, and no value stands for the project style.
    EXPECT_EQ(promptStyleName(preset.prompt, l), preset.name);
    EXPECT_EQ(promptStyleName(QStringLiteral("eigener Text"), l), "Eigener Zeichenstil");
    EXPECT_EQ(promptStyleName(std::nullopt, l), "Projektstil");
    panel->setChoices(start.copyWith({.style = preset.prompt}));
    EXPECT_EQ(panel->styleNameLabel()->toolTip(), preset.name);
    panel->clearStyle();
    EXPECT_EQ(run.changes.last().style, std::nullopt);
    // Reset also drops the textSpace and expression that the panel has no rows for; clearStyle
    // before it removed just the style.
    panel->reset();
    EXPECT_TRUE(run.changes.last().isEmpty());
}

TEST(PromptComposerTest, HelpButtonsHiddenWhileNoGuideIsThere)
{
    PanelRun run;
    auto hidden = run.make({}, {PromptBlock::mood});
    // The button exists even without guides and is merely hidden, so helpButton can be used here
    // without a null check.
    EXPECT_TRUE(hidden->helpButton(PromptBlock::mood)->isHidden());

    std::optional<QString> asked;
    FakeBlockGuides guides;
    guides.answer = [&](PromptBlock b, const std::optional<QString>& current) {
        // Records what the panel passes as the current value: the enum name "cozy", not the label
        // on the chip. The "-" would show that nothing was passed.
        asked = current.value_or("-");
        return b == PromptBlock::mood ? std::optional<QString>("magical") : std::nullopt;
    };
    // Has to be set before make, which hands the pointer to the panel's constructor; the panel
    // made above keeps working without guides.
    run.guides = &guides;
    PromptChoices c;
    c.mood = Mood::cozy;
    auto shown = run.make(c, {PromptBlock::mood});
    EXPECT_FALSE(shown->helpButton(PromptBlock::mood)->isHidden());
    EXPECT_EQ(shown->helpButton(PromptBlock::mood)->toolTip(), "Übersicht & Beispiele anzeigen");
    shown->openGuide(PromptBlock::mood);
    EXPECT_EQ(asked, "cozy");
    EXPECT_EQ(run.changes.last().mood, Mood::magical);
}

TEST(PromptComposerTest, TemplateMenuStates)
{
    PanelRun run;
    auto panel = run.make({}, {PromptBlock::mood});
    // Built without a parent, so the unique_ptr is the sole owner.
    std::unique_ptr<QMenu> menu(panel->buildTemplateMenu(nullptr));
    // Captures menu by reference, so after the reset further down it searches the new menu and not
    // the deleted one.
    auto action = [&](const char* name) { return menu->findChild<QAction*>(name); };
    ASSERT_TRUE(action("templateLast") && action("templateSave"));
    // With no stored blocks there is nothing to bring back, and with empty choices there is
    // nothing to save.
    EXPECT_FALSE(action("templateLast")->isEnabled());
    EXPECT_FALSE(action("templateSave")->isEnabled());

    PromptChoices last;
    last.textSpace = TextSpace::bottom;
    prompthistory::writeLastBlocks(run.prefs, last);
    prompthistory::saveTemplate(run.prefs, "Wald", {});
    PromptChoices c;
    c.mood = Mood::dreamy;
    panel->setChoices(c);
    // Built anew because the stored blocks, the templates and the panel's choices have changed
    // since the first menu.
    menu.reset(panel->buildTemplateMenu(nullptr));
    EXPECT_TRUE(action("templateLast")->isEnabled());
    EXPECT_TRUE(action("templateSave")->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>("template:Wald"));
    action("templateLast")->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(run.changes.isEmpty());
    EXPECT_EQ(run.changes.last(), last); // replaces everything, textSpace included
}

TEST(PromptComposerTest, SavingATemplateTakesTheChoicesAtTheAnswerAndCancelStoresNothing)
{
    PanelRun run;
    PromptChoices c;
    c.mood = Mood::dreamy;
    auto panel = run.make(c, {PromptBlock::mood});
    panel->show();
    // Returns the active modal widget only if it contains a line edit, so another modal window is
    // not taken for the name dialog. It gives nullptr if there is none.
    const auto nameDialog = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w ? w->findChild<QLineEdit*>() ? w : nullptr : nullptr;
    };

    // Returns with the dialog still open; otherwise the test could not reach the line edit.
    panel->saveCurrentAsTemplate();
    QWidget* dialog = nameDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>()->setText("Abend");
    // The dialog is known here as a plain QWidget, so the slot is called by name. A name has been
    // typed already, which shows that cancelling alone prevents the saving.
    QMetaObject::invokeMethod(dialog, "reject");
    QApplication::processEvents();
    EXPECT_TRUE(prompthistory::readTemplates(run.prefs).isEmpty()) << "Abbrechen stores nothing";

    panel->saveCurrentAsTemplate();
    dialog = nameDialog();
    ASSERT_NE(dialog, nullptr);
    PromptChoices later;
    later.mood = Mood::cozy;
    panel->setChoices(later); // the panel stays usable while the name is asked
    dialog->findChild<QLineEdit*>()->setText("  Abend  ");
    // The choices are read at this moment, not when the dialog was opened: the template holds cozy
    // and not dreamy. The spaces around the name are trimmed. No event loop runs before the check,
    // so the template must be stored within this call.
    QMetaObject::invokeMethod(dialog, "accept");
    const QList<prompthistory::BlockTemplate> stored = prompthistory::readTemplates(run.prefs);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, "Abend");
    EXPECT_EQ(stored[0].blocks, later);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Placement of the 250-wide hover card in an overlay.
TEST(PromptBlockPreviewTest, CardPlacementTable)
{
    // left is the anchor's centre minus half the card (125), kept 8 away from both sides. The card
    // goes to the side with more room, and maxHeight is that room minus 16. edge is the card's
    // bottom when above is true, otherwise its top. First case: centre 970 gives 845, limited to
    // 742; 500 above beats 280 below, so the height is 484 and the edge 492.
    struct Case {
        QRectF anchor;
        QSizeF overlay;
        PromptCardPlacement expected;
    };
    const std::vector<Case> cases = {
        // Near the right edge: the card's right edge stays 8 inside (1000 − 250 − 8).
        {{950, 500, 40, 20}, {1000, 800}, {742, true, 484, 492}},
        // Near the left edge.
        {{0, 100, 40, 20}, {1000, 800}, {8, false, 664, 128}},
        // A window narrower than 266: left edge 8.
        {{100, 100, 40, 20}, {200, 800}, {8, false, 664, 128}},
        // Exactly in the vertical middle: above (ties go above).
        {{400, 390, 100, 20}, {1000, 800}, {325, true, 374, 382}},
        // Little room either way: at least 120.
        {{400, 20, 100, 40}, {1000, 100}, {325, false, 120, 68}},
    };
    for (const Case& c : cases) {
        const PromptCardPlacement got = placePromptCard(c.anchor, c.overlay);
        EXPECT_DOUBLE_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.above, c.expected.above);
        EXPECT_DOUBLE_EQ(got.maxHeight, c.expected.maxHeight);
        EXPECT_DOUBLE_EQ(got.edge, c.expected.edge);
    }
}

TEST(PromptBlockPreviewTest, CardLivesInAMouseTransparentOverlay)
{
    QWidget window;
    window.resize(600, 400);
    auto* chip = new QPushButton("Fröhlich");
    auto* preview = new PromptBlockPreview(chip, "assets/moods/missing-file.jpg", "Fröhlich", "Helle Stimmung.", {}, &window);
    // The centre 580 would put the card at 455, but 600 − 250 − 8 limits it to 342. There is room
    // for 300 above and 76 below, so it opens upwards and ends at 292.
    preview->setGeometry(560, 300, 40, 24);
    window.show();
    QApplication::processEvents();
    preview->showCard();
    ASSERT_TRUE(preview->card());
    QWidget* overlay = preview->card()->parentWidget();
    EXPECT_EQ(overlay->parentWidget(), &window);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(preview->card()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 to get the real edge.
    EXPECT_EQ(preview->card()->geometry().right() + 1, 600 - 8);
    EXPECT_EQ(preview->card()->geometry().bottom() + 1, 300 - 8);
    // The picture file does not exist, so the card comes without a picture label instead of an
    // empty one.
    EXPECT_FALSE(preview->card()->findChild<QLabel*>("promptBlockCardPicture"));
    preview->hideCard();
    EXPECT_FALSE(preview->card());
}

TEST(PromptBlockPreviewTest, CardWithPictureScreenshot)
{
    uicheck::ThemeScope look;
    TestTempDir dir;
    QImage picture(500, 375, QImage::Format_RGB32);
    picture.fill(QColor(0x8C, 0xC8, 0xF0));
    const QString file = dir.filePath("happy.jpg");
    ASSERT_TRUE(picture.save(file, "JPEG"));
    QWidget window;
    window.resize(700, 520);
    auto* chip = new QPushButton("Froschperspektive");
    auto* preview = new PromptBlockPreview(chip, file, "Froschperspektive", promptPhrase(Perspective::frogsEye),
                                           hint(Perspective::frogsEye), &window);
    // Close to the lower edge of the 520 high window, so the card opens above the chip, where 440
    // are free.
    preview->setGeometry(QRect(QPoint(300, 440), preview->sizeHint()));
    window.show();
    QApplication::processEvents();
    preview->showCard();
    ASSERT_TRUE(preview->card());
    EXPECT_TRUE(preview->card()->findChild<QLabel*>("promptBlockCardPicture"));
    EXPECT_EQ(preview->card()->width(), 250);
    saveWidgetShot(window, "prompt_block_card");
    uicheck::expectUiClean(window, "prompt_block_card");
}

TEST(PromptReferenceListTest, EightOfferedTwoExcluded)
{
    ManualTimerSource timers;
    LayoutPrefs prefs(timers);
    std::vector<ReferenceImageInfo> refs;
    for (int i = 0; i < 8; ++i)
        refs.push_back({QStringLiteral("/r/%1.png").arg(i), QStringLiteral("Bild %1").arg(i), i ? "place" : "style"});
    // The list works on this set through a pointer. Two of the eight offered paths are in it,
    // which gives the 6 von 8 in the title.
    QSet<QString> excluded{"/r/2.png", "/r/5.png"};
    int changes = 0;
    PromptReferenceList list(refs, &excluded, &prefs);
    QObject::connect(&list, &PromptReferenceList::changed, [&] { ++changes; });
    EXPECT_EQ(list.titleLabel()->text(), "Referenzbilder (6 von 8)");
    EXPECT_EQ(list.allButton()->text(), "Alle aus");
    EXPECT_EQ(list.thumbStack()->size(), QSize(122, 26));
    EXPECT_FALSE(list.isExpanded());
    EXPECT_TRUE(list.body()->isHidden());
    list.toggleExpanded();
    EXPECT_TRUE(prefs.flag("promptDialog.refsExpanded", false));
    EXPECT_EQ(PromptReferenceList::kindLabel("element", &list), "Gegenstand");
    EXPECT_EQ(PromptReferenceList::kindLabel("sheet", &list), "Referenz");

    // While a style override is on, both toggles do nothing and emit no signal, and the title
    // counts 0 active images whatever the set contains.
    list.setStyleOverride(true);
    list.toggle("/r/0.png");
    list.toggleAll();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.titleLabel()->text(), "Referenzbilder (0 von 8)");
    EXPECT_TRUE(list.note()->text().endsWith("ihren eigenen Stil aufzwingen)."));

    std::vector<ReferenceImageInfo> three(refs.begin(), refs.begin() + 3);
    // Shares the same set, of which only /r/2.png is among its three images.
    PromptReferenceList small(three, &excluded, &prefs);
    EXPECT_EQ(small.thumbStack()->size(), QSize(58, 26));
}

} // namespace
