/*
 * Exercises the small building blocks of the cover design dialogs on their own, then the placement
 * rules of the back cover state. The widget tests build a panel with the object name prefix "t",
 * reach its buttons and labels through findChild, and catch its signals in local variables by
 * reference. Those locals are declared before the widgets that report to them, so they are still
 * alive when the widgets are destroyed. The BackCoverRules tests need no widget and work on plain
 * state and project values.
 */
#include "screens/cover_design/design_panels.h"

#include "records/tables.h"
#include "screens/cover_design/back_cover_state.h"
#include "services/settings/layout_prefs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPromise>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace designpanels;

TEST(DesignPanels, CheckTextsAreCutAboveSixtyCharacters)
{
    // The column shown counts the ellipsis as a character. Up to 60 characters pass unchanged; 61
    // keep the first 57 and gain "…", which makes 58, so a cut text is shorter than the longest
    // uncut one.
    const struct {
        int length;
        int shown;
        bool ellipsis;
    } rows[] = {{0, 0, false}, {59, 59, false}, {60, 60, false}, {61, 58, true}, {200, 58, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.length);
        const QString cut = cutCheckText(QString(r.length, QLatin1Char('x')));
        EXPECT_EQ(cut.size(), r.shown);
        EXPECT_EQ(cut.endsWith(QStringLiteral("…")), r.ellipsis);
    }
}

TEST(DesignPanels, TheCheckPanelHasFourForms)
{
    // Owns the panels made below, so the raw pointers stay valid until the end of the test.
    QWidget host;
    int checks = 0;
    int fixes = 0;
    // Both signals of each panel go to the same two counters, so a count covers all panels made so
    // far and not just the latest one.
    auto panel = [&](bool checking, std::optional<ImageTextCheck> check, bool draft) {
        TextCheckPanel* made = textCheckPanel(checking, check, draft, QStringLiteral("t"), &host);
        QObject::connect(made, &TextCheckPanel::checkRequested, [&] { ++checks; });
        QObject::connect(made, &TextCheckPanel::fixRequested, [&] { ++fixes; });
        return made;
    };
    QWidget* running = panel(true, std::nullopt, false);
    EXPECT_EQ(running->findChild<QPushButton*>(), nullptr);

    // Without a check result and with nothing running, the panel offers the button that requests
    // the first check.
    QWidget* none = panel(false, std::nullopt, false);
    none->findChild<QPushButton*>(QStringLiteral("tCheckStart"))->click();
    EXPECT_EQ(checks, 1);

    // The two mismatches cover both wordings: nullopt means that nothing similar was found in the
    // image, a value is what the image shows instead. The first text has 61 characters, one above
    // the limit, so its line also shows that the panel shortens long texts to 57 characters and
    // "…".
    ImageTextCheck bad;
    bad.mismatches = {TextMismatch{QString(61, QLatin1Char('a')), std::nullopt},
                      TextMismatch{QStringLiteral("Mia"), QStringLiteral("Mla")}};
    QWidget* issues = panel(false, bad, false);
    const QList<QLabel*> lines = issues->findChildren<QLabel*>(QStringLiteral("tCheckIssue"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("„") + QString(57, QLatin1Char('a')) +
                                    QStringLiteral("…“ – nicht im Bild gefunden"));
    EXPECT_EQ(lines[1]->text(), QStringLiteral("„Mia“ – im Bild steht „Mla“"));
    issues->findChild<QPushButton*>(QStringLiteral("tCheckFix"))->click();
    EXPECT_EQ(fixes, 1);
    // While a draft is shown the fix is not offered; the re-check is.
    QWidget* draftIssues = panel(false, bad, true);
    EXPECT_EQ(draftIssues->findChild<QPushButton*>(QStringLiteral("tCheckFix")), nullptr);
    EXPECT_NE(draftIssues->findChild<QPushButton*>(QStringLiteral("tCheckAgain")), nullptr);

    // A check that exists but holds no mismatches is the passed form. It must stay distinct from
    // nullopt, which stands for no result and leads to the start button.
    ImageTextCheck good;
    QWidget* ok = panel(false, good, false);
    EXPECT_EQ(ok->findChild<QLabel*>(QStringLiteral("checkLineText"))->text(), QStringLiteral("Schrift stimmt: "));
}

TEST(DesignPanels, DraftCountShowsItsValueWhileDisabled)
{
    QWidget host;
    int chosen = 0;
    DraftCountDropdown* combo = draftCountDropdown(3, false, QStringLiteral("t"), &host);
    ASSERT_NE(combo, nullptr);
    QObject::connect(combo, &DraftCountDropdown::countChosen, [&](int n) { chosen = n; });
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentText(), QStringLiteral("3×"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("1×"));
    // A disabled combo box takes no user input, so the signal is emitted by hand. Index 1 is the
    // second entry and must arrive as the count 2: entries start at "1×", the count is the index
    // plus one.
    emit combo->activated(1);
    EXPECT_EQ(chosen, 2);
}

TEST(DesignPanels, SceneSubtitleListsTheChosenBlocksInOrder)
{
    QWidget host;
    // With no choice set, the subtitle is a full sentence instead of an empty list.
    PromptChoices c;
    EXPECT_EQ(sceneSubtitle(c, &host), QStringLiteral("Keine Vorgabe – die KI wählt passend zur Geschichte"));
    c.weather = Weather::rainy;
    c.perspective = Perspective::birdsEye;
    // Two set choices give two parts joined by " · ". Splitting at the same separator checks their
    // number and that they differ, without fixing their wording.
    const QStringList parts = sceneSubtitle(c, &host).split(QStringLiteral(" · "));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_NE(parts[0], parts[1]);
}

TEST(DesignPanels, ScenePanelClearsAChosenChipAndRemembersExpansion)
{
    QTemporaryDir dir;
    LayoutPrefs prefs;
    // Preferences in a temporary directory keep a stored expansion state from leaking in from
    // elsewhere or out of the test.
    prefs.load(dir.filePath(QStringLiteral("prefs")));
    QWidget host;
    PromptChoices c;
    c.mood = Mood::happy;
    c.dayTime = DayTime::night;
    std::optional<PromptChoices> changed;
    SceneChoicesPanel* panel =
        sceneChoicesPanel(&prefs, nullptr, QStringLiteral("backDesign.sceneExpanded"), c, QStringLiteral("t"), &host);
    QObject::connect(panel, &SceneChoicesPanel::choicesChanged, [&](const PromptChoices& next) { changed = next; });
    // The happy chip is already chosen, so this click takes the choice back: mood becomes empty.
    // The signal carries the whole set of choices, and the night chosen beside it has to survive.
    panel->findChild<QToolButton*>(QStringLiteral("tSceneMood_happy"))->click();
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->mood);
    EXPECT_EQ(changed->dayTime, DayTime::night);
    panel->findChild<QToolButton*>(QStringLiteral("tSceneMood_sad"))->click();
    EXPECT_EQ(changed->mood, Mood::sad);

    // The fallback false is given both before and after the click, so the later true can only come
    // from a value the toggle stored under the key handed to the panel.
    EXPECT_FALSE(prefs.flag(QStringLiteral("backDesign.sceneExpanded"), false));
    panel->findChild<QToolButton*>(QStringLiteral("tSceneToggle"))->click();
    EXPECT_TRUE(prefs.flag(QStringLiteral("backDesign.sceneExpanded"), false));
}

TEST(DesignPanels, GridPlacerPlacesMovesAndSwitchesOff)
{
    // One cell per element, indexed like the names below: -1 is off, and several elements may
    // share a cell, as the second and third do in cell 4.
    std::array<int, 3> cells{-1, 4, 4};
    QList<std::pair<int, int>> placed;
    int selected = 0;
    GridElements elements{{QStringLiteral("Titel"), QStringLiteral("Reihe"), QStringLiteral("Zitat")},
                          {QStringLiteral("T"), QStringLiteral("R"), QStringLiteral("Z")}};
    // The placer does not own the placement. It asks for each cell through the callback and writes
    // the selection into the variable passed in, as the check after choose(1) shows; both must
    // outlive it.
    auto placer = std::make_unique<DesignGridPlacer>(
        elements, [&](int e) { return cells[size_t(e)]; }, selected, QStringLiteral("t"));
    QObject::connect(placer.get(), &DesignGridPlacer::placed, [&](int e, int cell) {
        placed.append({e, cell});
        // Writing the cell back closes the loop: the placer reads it again through the callback.
        // Without this line the text of cell 4 would lack the "T" after the first tap.
        cells[size_t(e)] = cell;
    });
    auto* off = placer->findChild<QPushButton*>(QStringLiteral("tGridOff"));
    // The selected element is off: no highlight, "Aus" disabled, a tap places it.
    EXPECT_FALSE(off->isEnabled());
    for (int cell = 0; cell < 25; ++cell)
        EXPECT_FALSE(placer->findChild<QPushButton*>(QStringLiteral("tGridCell%1").arg(cell))->isChecked());
    // Cell 4 already holds the other two elements. Placing a third there pushes nobody out; the
    // cell lists the short labels in element order.
    placer->tapCell(4);
    EXPECT_EQ(placed.last(), std::make_pair(0, 4));
    EXPECT_EQ(placer->cellText(4), QStringLiteral("T R Z"));

    placer->choose(1);
    EXPECT_EQ(selected, 1);
    placer->tapCell(4); // its own cell: off
    EXPECT_EQ(placed.last(), std::make_pair(1, -1));
    placer->tapCell(9);
    EXPECT_EQ(placed.last(), std::make_pair(1, 9));
}

TEST(DesignPanels, AspectHintFromSixPercent)
{
    QTemporaryDir dir;
    // The percentage is one minus the smaller aspect ratio over the larger. A square image on a
    // 150 × 200 page gives 1 − 0.75 = 25 %. A ratio of 0.941 on a square page is 5.9 % off and
    // stays hidden, 0.94 is 6 % off and is shown.
    const struct {
        int w, h;
        PageSizeMm page;
        std::optional<int> shown;
    } rows[] = {{100, 100, {150, 200}, 25}, {941, 1000, {100, 100}, std::nullopt}, {94, 100, {100, 100}, 6},
                {100, 100, {100, 100}, std::nullopt}};
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(n);
        const QString path = dir.filePath(QStringLiteral("i%1.png").arg(n++));
        QImage image(r.w, r.h, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(path));
        QWidget host;
        AspectMismatchHint hint(path, r.page, {}, QStringLiteral("t"), &host);
        // The host is never shown, so isVisible() would be false for any hint. isHidden() reads
        // the hint's own state.
        EXPECT_EQ(!hint.isHidden(), r.shown.has_value());
        if (r.shown)
            EXPECT_TRUE(hint.findChild<QLabel*>()->text().contains(QStringLiteral("etwa %1 %").arg(*r.shown)));
    }
    QWidget host;
    // A file that does not exist has no size to compare, so the hint stays hidden instead of
    // reporting a mismatch.
    AspectMismatchHint missing(dir.filePath(QStringLiteral("gone.png")), {100, 100}, {}, QStringLiteral("t"), &host);
    EXPECT_TRUE(missing.isHidden());
}

TEST(DesignPanels, AspectHintIsBusyWhileReformatting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(path));
    // The promise stands for the reformatting job and is finished by hand, which holds the hint in
    // its busy state for as long as the checks need.
    QPromise<void> job;
    std::pair<int, int> asked;
    int done = 0;
    QWidget host;
    AspectMismatchHint hint(
        path, {100.4, 149.6},
        [&](int w, int h) {
            asked = {w, h};
            return job.future();
        },
        QStringLiteral("t"), &host);
    QObject::connect(&hint, &AspectMismatchHint::reformatted, [&] { ++done; });
    hint.button()->click();
    // The page size reaches the callback rounded to whole numbers: 100.4 becomes 100 and 149.6
    // becomes 150, where cutting off would give 149.
    EXPECT_EQ(asked, std::make_pair(100, 150));
    EXPECT_TRUE(hint.isBusy());
    EXPECT_FALSE(hint.button()->isEnabled());
    hint.startReformat(); // cannot start twice
    job.start();
    job.finish();
    // The end of the job may reach the hint through the event loop. The limit of ten rounds turns
    // a missing signal into a failed check instead of an endless loop.
    for (int i = 0; i < 10 && !done; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(hint.isBusy());
}

TEST(BackCoverRules, TemplatePresetsOfTheElementTable)
{
    BackCoverDesignState fresh; // a new book: blurb 12, isbn 24, url 20
    fresh.cells[size_t(BackElement::blurb)] = 12;
    fresh.cells[size_t(BackElement::isbn)] = 24;
    fresh.cells[size_t(BackElement::url)] = 20;
    BackCoverDesignState s = fresh;
    // The template moves the elements that are on: blurb from 12 to 7, url from 20 to 24, while
    // isbn keeps 24 and now shares it. The count of 3 shows that it switches nothing else on.
    s.applyTemplate(BackCoverTextLayout::classic);
    EXPECT_EQ(s.cellOf(BackElement::blurb), 7);
    EXPECT_EQ(s.cellOf(BackElement::isbn), 24);
    EXPECT_EQ(s.cellOf(BackElement::url), 24);
    EXPECT_EQ(s.textAlign, QStringLiteral("center"));
    int on = 0;
    for (BackElement e : kBackElements)
        on += s.cellOf(e) >= 0;
    EXPECT_EQ(on, 3);

    // Switching an element on puts it where the current layout wants it, so quote lands in 7 for
    // classic and in 12 for the other two. Unlike applyTemplate, toggle leaves the layout as it
    // is.
    const struct {
        BackCoverTextLayout layout;
        int quote;
    } rows[] = {{BackCoverTextLayout::custom, 12}, {BackCoverTextLayout::frame, 12}, {BackCoverTextLayout::classic, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(enumName(r.layout).toStdString());
        BackCoverDesignState q = fresh;
        q.layout = r.layout;
        q.toggle(BackElement::quote, true);
        EXPECT_EQ(q.cellOf(BackElement::quote), r.quote);
        EXPECT_EQ(q.layout, r.layout);
    }
    BackCoverDesignState logo = fresh;
    // presetCell answers from the layout field alone here: the same state gives 0 for classic and
    // 14 for column, without applying a template in between.
    for (auto [layout, cell] : {std::pair{BackCoverTextLayout::classic, 0}, std::pair{BackCoverTextLayout::column, 14}}) {
        logo.layout = layout;
        EXPECT_EQ(logo.presetCell(BackElement::logo), cell);
    }
}

TEST(BackCoverRules, AgeSuggestionFromTheFormatsAgeRange)
{
    // One year takes the singular "Jahr", higher ages "Jahren". Format 4 has no suggestion and
    // gives an empty text.
    const struct {
        int format;
        const char* text;
    } rows[] = {{0, "ab 1 Jahr"}, {1, "ab 3 Jahren"}, {2, "ab 6 Jahren"}, {4, ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        Project p{};
        p.bookFormat = r.format;
        EXPECT_EQ(backAgeSuggestion(p), QString::fromUtf8(r.text));
    }
}
