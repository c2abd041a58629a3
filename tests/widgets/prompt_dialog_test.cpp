/*
 * Drives the prompt dialog as its callers do: options go in, and the prompt text, the excluded
 * references, the callbacks and the final answer come out. PromptDialogRun collects these, and
 * describe turns them into one string, so a single comparison also catches side effects that
 * nobody asked for. Many tests use a dialog object directly, while those on opening and closing go
 * through openPromptDialog, which returns at once and answers through a callback. The text rules
 * recur throughout: the sentences on lettering and on style references are exchanged whenever
 * blocks, history or references change.
 */
#include "widgets/prompt_dialog.h"

#include "providers/cloud_provider.h"
#include "services/prompts/prompt_builder.h"
#include "services/prompts/prompt_history.h"
#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/prompt_composer.h"
#include "widgets/prompt_reference_list.h"
#include "widgets/resizable_views.h"
#include "l10n/app_localizations.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString& styleSentence() { return PromptBuilder::kStyleReferenceSentence; }

/// The scene caller's compose function: the builder's own sentences.
QString composeScene(const PromptChoices& c)
{
    ScenePromptInput in;
    in.idea = QStringLiteral("Ein Fuchs sucht im Wald nach Beeren");
    // Used when no style is chosen, which is why the expected texts say „Stil: Aquarell".
    in.style = c.style.value_or(QStringLiteral("Aquarell"));
    in.perspective = c.perspective;
    in.blocks.mood = c.mood ? promptPhrase(*c.mood) : QString();
    in.blocks.expression = c.expression ? promptPhrase(*c.expression) : QString();
    in.blocks.textSpace = c.textSpace ? promptPhrase(*c.textSpace) : QString();
    // Every composed text carries the style-reference sentence, so the dialog has to take it out
    // itself when no reference is active.
    in.withStyleReference = true;
    // Makes the funny mood the one choice that composes a text allowing lettering, so a test can
    // see the checkbox follow the text.
    in.containsText = c.mood == Mood::funny;
    return PromptBuilder().generationPrompt(in);
}

std::vector<ReferenceImageInfo> twoRefs()
{
    return {{"/b/style.png", "Stil", "style", false}, {"/b/fuchs.png", "Fuchs", "character", false}};
}

/// Everything a caller can see of the dialog, as text.
struct PromptDialogRun {
    // Stands before prefs, which is built from it; members are initialised in the order of
    // declaration.
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    CloudProvider cloud;
    QSet<QString> excluded;
    QStringList calls;
    QStringList composed;

    // The options point into this object and the callbacks capture it, so the run must outlive its
    // dialogs. cloud is left out on purpose of the defaults: a test that wants the direct call
    // sets o.cloud itself.
    PromptDialogOptions options()
    {
        PromptDialogOptions o;
        o.prefs = &prefs;
        o.excludedReferences = &excluded;
        o.onResolutionChanged = [this](ImageResolution r) { calls << "resolution=" + enumName(r); };
        o.onAspectChanged = [this](ImageAspect a) { calls << "aspect=" + enumName(a); };
        return o;
    }
    // Logs each compose call, so a test can tell how often and with which choices the dialog
    // asked. Empty choices encode to no value and are logged as "null".
    PromptComposer composer(std::set<PromptBlock> rows = {PromptBlock::perspective, PromptBlock::mood,
                                                          PromptBlock::style})
    {
        return {[this](const PromptChoices& c) {
                    composed << c.encode().value_or("null");
                    return composeScene(c);
                },
                std::nullopt, std::move(rows)};
    }
    void makeAdmin()
    {
        UserProfile profile;
        profile.role = UserRole::admin;
        cloud.setSignedIn(AuthUser{"u1", "a@b.de"}, profile);
    }

    QString describe(const PromptDialog& d) const
    {
        QString text = d.text();
        // The long sentence becomes a short marker, which keeps the expected strings readable and
        // independent of its wording.
        text.replace(styleSentence(), "<STIL-REF>");
        QStringList ex(excluded.begin(), excluded.end());
        // A QSet has no fixed order; without sorting, the comparison could change from run to run.
        ex.sort();
        QString out = "text: " + text + "\nallowText: " + (d.allowText() ? "ja" : "nein") + "\nexcluded: "
                      + ex.join(',') + "\ncalls: " + calls.join("; ");
        // The result line appears only after confirm or cancel, so its absence in an expected
        // string also says that the dialog is still open.
        if (d.isFinished())
            out += "\nresult: " + d.result().value_or("<keins>");
        return out;
    }
};

TEST(PromptDialogTest, ForcedTextHoldsAfterOpeningBlockChangeAndHistoryPick)
{
    PromptDialogRun run;
    // In the raw string, \n stays as two characters; parsing the JSON turns it into the line break
    // expected below.
    run.prefs.setString("promptDialog.history", R"(["Alter Prompt.\nZweite Zeile. Keine Texte oder Buchstaben im Bild."])");
    PromptDialogOptions o = run.options();
    o.forceTextInImage = true;
    o.composer = run.composer();
    // The text comes in with the sentence that forbids lettering. Forcing exchanges it for the
    // explicit one already while the dialog opens.
    PromptDialog d("Ein Titelbild. Keine Texte oder Buchstaben im Bild.", "Cover", o);

    EXPECT_EQ(run.describe(d), "text: Ein Titelbild. Es sind explizit Texte oder Buchstaben im Bild.\n"
                               "allowText: ja\nexcluded: \ncalls: ");
    EXPECT_FALSE(d.allowTextBox()->isEnabled());
    EXPECT_TRUE(d.allowTextBox()->isChecked());

    d.composerPanel()->tapChip(PromptBlock::mood, enumIndex(Mood::cozy));
    // Exactly one entry: opening the dialog does not compose, so the caller's prompt is not
    // overwritten before the first block change.
    EXPECT_EQ(run.composed, QStringList({R"({"mood":"cozy"})"}));
    EXPECT_TRUE(d.text().endsWith(PromptBuilder::kExplicitTextSentence)) << d.text().toStdString();
    EXPECT_FALSE(d.text().contains(PromptBuilder::kNoTextSentence));

    // The stored prompt ends with the forbidding sentence, and picking it must not bring that
    // sentence back.
    d.useHistoric(d.history().first());
    EXPECT_EQ(run.describe(d), "text: Alter Prompt.\nZweite Zeile. Es sind explizit Texte oder Buchstaben im Bild.\n"
                               "allowText: ja\nexcluded: \ncalls: ");
    // Has no effect while text is forced, even though it is called directly and not through the
    // disabled box.
    d.setAllowText(false);
    EXPECT_TRUE(d.allowText());
}

TEST(PromptDialogTest, BlockChangeReplacesHandEditsAndAllowTextFollowsComposedText)
{
    PromptDialogRun run;
    PromptDialogOptions o = run.options();
    o.composer = run.composer();
    // No row offers textSpace here. It enters with the initial choices and has to reach each
    // composed text until a reset.
    o.composer->initialChoices = PromptChoices::tryDecode(QStringLiteral(R"({"textSpace":"left"})"));
    PromptDialog d(composeScene({}), "Szene", o);
    d.setAllowText(true);
    d.field()->setPlainText("Von Hand geschrieben.");
    EXPECT_TRUE(d.allowText());

    // The composed text replaces the handwritten one as a whole. It contains the sentence against
    // lettering, so allowText falls back to no although it was switched on before.
    d.composerPanel()->tapChip(PromptBlock::perspective, enumIndex(Perspective::birdsEye));
    // No reference is offered, so the style-reference sentence of the composed text goes.
    EXPECT_EQ(run.describe(d),
              "text: Kinderbuch-Illustration: Ein Fuchs sucht im Wald nach Beeren.\nStil: Aquarell. Die Illustration "
              "ist in kräftigen, harmonischen Farben. Komposition: lasse links eine ruhige Fläche für Text frei. "
              "Vogelperspektive, Blick von oben auf die Szene. Keine Texte oder Buchstaben im Bild.\n"
              "allowText: nein\nexcluded: \ncalls: ");
    EXPECT_TRUE(d.text().contains(promptPhrase(Perspective::birdsEye)));
    EXPECT_TRUE(d.text().contains(promptPhrase(TextSpace::left)));
    EXPECT_FALSE(d.text().contains("Von Hand"));
    // Tapping the selected chip clears the block; textSpace stays.
    d.composerPanel()->tapChip(PromptBlock::perspective, enumIndex(Perspective::birdsEye));
    EXPECT_EQ(d.choices().encode(), R"({"textSpace":"left"})");
    // A funny mood composes a prompt that allows text: the box follows.
    d.composerPanel()->tapChip(PromptBlock::mood, enumIndex(Mood::funny));
    EXPECT_TRUE(d.allowText());
    EXPECT_TRUE(d.allowTextBox()->isChecked());
    // Reset drops textSpace too.
    d.composerPanel()->reset();
    EXPECT_TRUE(d.choices().isEmpty());
    EXPECT_EQ(run.composed.last(), "null");
}

TEST(PromptDialogTest, StyleSentenceStaysOnlyWhileAReferenceIsActive)
{
    PromptDialogRun run;
    PromptDialogOptions o = run.options();
    o.composer = run.composer();
    o.references = twoRefs();
    // A path from elsewhere does not count in the title, which stays at 2 von 2, and „Alle aus"
    // leaves it in the set.
    run.excluded.insert("/elsewhere/not-offered.png");
    PromptDialog d("Szene im Wald. " + styleSentence(), "Szene", o);
    EXPECT_EQ(run.describe(d), "text: Szene im Wald. <STIL-REF>\nallowText: nein\n"
                               "excluded: /elsewhere/not-offered.png\ncalls: ");

    PromptReferenceList* refs = d.referenceList();
    ASSERT_TRUE(refs);
    EXPECT_EQ(refs->titleLabel()->text(), "Referenzbilder (2 von 2)");
    refs->toggleAll(); // "Alle aus"
    EXPECT_EQ(run.describe(d), "text: Szene im Wald.\nallowText: nein\n"
                               "excluded: /b/fuchs.png,/b/style.png,/elsewhere/not-offered.png\ncalls: ");
    EXPECT_EQ(refs->allButton()->text(), "Alle an");
    EXPECT_FALSE(refs->note()->isHidden());
    refs->toggleAll(); // "Alle an" clears the whole set
    EXPECT_EQ(run.describe(d), "text: Szene im Wald. <STIL-REF>\nallowText: nein\nexcluded: \ncalls: ");
    // One reference is still active, and that is enough to keep the sentence.
    refs->toggle("/b/fuchs.png");
    EXPECT_EQ(refs->titleLabel()->text(), "Referenzbilder (1 von 2)");
    EXPECT_TRUE(d.text().contains(styleSentence()));

    // A composer style overrides the references: the sentence goes, and the
    // confirm switches every offered path off for the caller.
    d.composerPanel()->applyTemplate(PromptChoices{.style = QStringLiteral("Bleistiftzeichnung")});
    EXPECT_FALSE(d.text().contains(styleSentence()));
    EXPECT_EQ(refs->titleLabel()->text(), "Referenzbilder (0 von 2)");
    EXPECT_TRUE(refs->allButton()->isHidden());
    EXPECT_FALSE(refs->rowBoxes().first()->isEnabled());
    // Before this call only /b/fuchs.png was excluded. The override shows 0 von 2 without touching
    // the set; confirm then adds the missing offered path, so the caller sends no reference along.
    d.confirm();
    EXPECT_TRUE(d.isFinished());
    EXPECT_EQ(QStringList(run.excluded.begin(), run.excluded.end()).size(), 2);
    EXPECT_TRUE(run.excluded.contains("/b/style.png") && run.excluded.contains("/b/fuchs.png"));
    // Confirming also stores the chosen blocks and puts the final text into the history.
    EXPECT_EQ(run.prefs.string("promptDialog.lastBlocks"), R"({"style":"Bleistiftzeichnung"})");
    EXPECT_EQ(prompthistory::readHistory(run.prefs), QStringList({*d.result()}));
}

TEST(PromptDialogTest, HighQualityForcesTheDirectCallForAdministratorsOnly)
{
    for (const bool admin : {false, true}) {
        PromptDialogRun run;
        if (admin)
            run.makeAdmin();
        PromptDialogOptions o = run.options();
        o.cloud = &run.cloud;
        o.resolution = ImageResolution::high;
        o.onDirectCallChanged = [&run](bool on) { run.calls << QStringLiteral("direct=%1").arg(on); };
        PromptDialog d("Bild.", "Szene", o);
        EXPECT_EQ(d.directCallOffered(), admin);
        EXPECT_EQ(d.directCallBox() != nullptr, admin);
        // Without an administrator there is no checkbox object at all, so the rest of the loop
        // would use a null pointer.
        if (!admin) {
            d.chooseResolution(ImageResolution::standard);
            EXPECT_EQ(run.calls, QStringList({"resolution=standard"}));
            continue;
        }
        // The callback fires during construction, because the dialog already opens in high
        // quality; the caller hears of it without any click.
        EXPECT_EQ(run.calls, QStringList({"direct=1"}));
        EXPECT_TRUE(d.directCallBox()->isChecked());
        EXPECT_FALSE(d.directCallBox()->isEnabled());
        EXPECT_EQ(d.directCallSubtitle()->text(),
                  "Bei höchster Qualität immer aktiv – sonst käme es zur Zeitüberschreitung der Edge Function.");
        d.chooseResolution(ImageResolution::standard);
        // Going back to standard only unlocks the box. It stays checked, and no further direct
        // call is reported.
        EXPECT_TRUE(d.directCallBox()->isEnabled());
        EXPECT_TRUE(d.directCallBox()->isChecked());
        d.setDirectCall(false);
        d.chooseResolution(ImageResolution::high);
        // Cancelling withdraws nothing already reported: the five calls remain, in the order of
        // the steps above, and just the result is empty.
        d.cancel();
        EXPECT_EQ(run.describe(d), "text: Bild.\n"
                                   "allowText: nein\nexcluded: \n"
                                   "calls: direct=1; resolution=standard; direct=0; resolution=high; direct=1\n"
                                   "result: <keins>");
    }
}

TEST(PromptDialogTest, NoCloudMeansNoDirectCallAndCancelKeepsCallbacks)
{
    PromptDialogRun run;
    PromptDialogOptions o = run.options();
    o.aspect = ImageAspect::landscape;
    o.resolution = ImageResolution::standard;
    o.onDirectCallChanged = [&run](bool on) { run.calls << QStringLiteral("direct=%1").arg(on); };
    PromptDialog d("  Bild  ", "Szene", o);
    EXPECT_FALSE(d.directCallOffered());
    ASSERT_TRUE(d.aspectBox());
    // Landscape is not one of the nine regular formats, so it is added as a tenth entry at the
    // front and is therefore selected at index 0.
    EXPECT_EQ(d.aspectBox()->count(), 10);
    EXPECT_EQ(d.aspectBox()->currentIndex(), 0);
    d.chooseAspect(ImageAspect::cinematic);
    d.chooseResolution(ImageResolution::high);
    d.field()->setPlainText("   \n ");
    // A text of nothing but white space is refused: the dialog stays open until cancel ends it.
    d.confirm();
    EXPECT_FALSE(d.isFinished());
    d.cancel();
    EXPECT_EQ(run.calls, QStringList({"aspect=cinematic", "resolution=high"}));
    EXPECT_EQ(d.result(), std::nullopt);
    EXPECT_TRUE(prompthistory::readHistory(run.prefs).isEmpty());
}

TEST(PromptDialogTest, ConfirmTrimsAndRemembersWithoutComposerBlocks)
{
    PromptDialogRun run;
    PromptDialog d("  Ein Bild.  ", "Detail", run.options());
    // With an empty history the button is not created, so the getter returns null; the same goes
    // for the composer panel without a composer.
    EXPECT_FALSE(d.historyButton());
    EXPECT_FALSE(d.composerPanel());
    EXPECT_EQ(d.confirmButton()->text(), "✨ Erstellen");
    d.confirm();
    EXPECT_EQ(d.result(), "Ein Bild.");
    // No composer means that no blocks are written, while the trimmed prompt still goes into the
    // history.
    EXPECT_EQ(run.prefs.string("promptDialog.lastBlocks"), "");
    // The history is read when a dialog is built, so it takes a second dialog to see the entry.
    PromptDialog again("x", "Detail", run.options());
    ASSERT_TRUE(again.historyButton());
    const QList<QAction*> entries = again.historyButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), "Ein Bild.");
    EXPECT_EQ(again.historyButton()->text(), "⟲ Letzte Prompts");
    EXPECT_EQ(again.historyButton()->toolTip(), "Früheren Prompt wiederverwenden");
    again.field()->setPlainText("anders");
    entries[0]->trigger();
    EXPECT_EQ(again.text(), "Ein Bild.");
    // A history that cannot be parsed counts as empty: no button and no failure on opening.
    run.prefs.setString("promptDialog.history", "[kaputt");
    PromptDialog unreadable("x", "Detail", run.options());
    EXPECT_FALSE(unreadable.historyButton());
}

/// Opens the dialog (the call returns at once) and runs the event loop
/// until it answered: the answer it handed on.
std::optional<QString> promptAnswer(QWidget* parent, const QString& prompt, const QString& title,
                                    PromptDialogOptions options)
{
    // Two layers: the outer optional tells whether an answer came, the inner one is the answer,
    // where no value means cancelled. A single optional could not tell waiting from cancelled.
    std::optional<std::optional<QString>> got;
    openPromptDialog(parent, prompt, title, std::move(options), nullptr,
                     [&got](std::optional<QString> text) { got = std::move(text); });
    EXPECT_TRUE(spinEventsUntil([&] { return got.has_value(); }));
    return got.value_or(std::nullopt);
}

// Searches by type and returns nullptr once the layer has been deleted, which the tests use to
// check that it is gone.
PromptDialog* openPromptDialogIn(QWidget& window)
{
    return window.findChild<PromptDialog*>();
}

// What a scene caller does: open, change blocks, pick from the history,
// switch a reference off, confirm; it keeps the last composed choices.
TEST(PromptDialogTest, SceneCallerGetsPromptExcludedSetAndChoices)
{
    PromptDialogRun run;
    run.prefs.setString("promptDialog.history", R"(["Früher: ein Fuchs am Bach."])");
    QWidget window;
    window.resize(1000, 800);
    window.show();
    PromptChoices lastComposed;
    PromptDialogOptions o = run.options();
    o.references = twoRefs();
    o.composer = PromptComposer{[&](const PromptChoices& c) {
                                    lastComposed = c;
                                    return composeScene(c);
                                },
                                std::nullopt,
                                {PromptBlock::perspective, PromptBlock::mood, PromptBlock::style}};
    // Queued before the dialog exists; it runs when promptAnswer spins the event loop, by which
    // time the dialog has been opened.
    QTimer::singleShot(0, [&] {
        PromptDialog* d = openPromptDialogIn(window);
        ASSERT_TRUE(d);
        d->composerPanel()->tapChip(PromptBlock::mood, enumIndex(Mood::magical));
        // Replaces the text composed a moment ago but does not compose again, so lastComposed
        // keeps the magical mood.
        d->useHistoric(d->history().first());
        d->referenceList()->toggle("/b/style.png");
        d->confirm();
    });
    const std::optional<QString> result = promptAnswer(&window, composeScene({}), "Szene", o);
    // The opened prompt had the style-reference sentence and one reference
    // still goes along, so the reference change puts it back.
    EXPECT_EQ(result, "Früher: ein Fuchs am Bach. " + styleSentence());
    EXPECT_EQ(run.excluded, QSet<QString>({"/b/style.png"}));
    EXPECT_EQ(lastComposed.encode(), R"({"mood":"magical"})");
    EXPECT_EQ(prompthistory::readHistory(run.prefs).first(), *result);
    QApplication::processEvents();
    EXPECT_FALSE(openPromptDialogIn(window) && openPromptDialogIn(window)->isVisible());
}

TEST(PromptDialogTest, WithoutAWindowClosingTheBodyCancels)
{
    PromptDialogRun run;
    // Without a parent the dialog is a top-level window, so it is looked for among those. Closing
    // it must give an answer too, or promptAnswer would go on waiting.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<PromptDialog*>(w))
                d->close();
        }
    });
    EXPECT_EQ(promptAnswer(nullptr, "Bild", "Szene", run.options()), std::nullopt);
}

TEST(PromptDialogTest, OpenedWithoutWaitingItAnswersOnConfirmAndNeverAGoneGuard)
{
    PromptDialogRun run;
    QWidget window;
    window.resize(1000, 800);
    window.show();
    std::vector<std::optional<QString>> answers;
    // Stands for the object on whose behalf the dialog was opened. Its lifetime decides whether
    // the answer may still be delivered.
    auto guard = std::make_unique<QObject>();
    openPromptDialog(&window, "Bild", "Szene", run.options(), guard.get(),
                     [&](std::optional<QString> r) { answers.push_back(r); });
    PromptDialog* d = openPromptDialogIn(window);
    ASSERT_TRUE(d);
    EXPECT_TRUE(answers.empty()) << "the call returns with the dialog open";
    d->field()->setPlainText("  Ein Fuchs  ");
    d->confirm();
    // The answer comes within confirm, without an event loop in between.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "Ein Fuchs");
    // Asking for this event type by name runs the pending deletes right here, so the next check
    // sees whether the layer has really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openPromptDialogIn(window), nullptr) << "the layer goes once answered";

    openPromptDialog(&window, "Bild", "Szene", run.options(), guard.get(),
                     [&](std::optional<QString> r) { answers.push_back(r); });
    d = openPromptDialogIn(window);
    ASSERT_TRUE(d);
    // With the guard gone, confirm still closes the layer but no longer calls the callback, which
    // could use objects that died with the guard. The count therefore stays at 1.
    guard.reset();
    d->confirm();
    EXPECT_EQ(answers.size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openPromptDialogIn(window), nullptr);
}

TEST(PromptDialogTest, EscapeAndAClickBesideDismiss)
{
    for (const bool escape : {true, false}) {
        PromptDialogRun run;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QTimer::singleShot(0, [&] {
            PromptDialog* d = openPromptDialogIn(window);
            ASSERT_TRUE(d);
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Sent to the text field, where the keyboard focus would be while typing: Escape
                // has to get from there to the dialog.
                QApplication::sendEvent(d->field(), &key);
            } else {
                // The layer is three parents above the dialog. This depends on how the dialog is
                // wrapped, so another container in between needs a change here. The point (3, 3)
                // is in the layer's corner, outside the dialog.
                QWidget* layer = d->parentWidget()->parentWidget()->parentWidget();
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), layer->mapToGlobal(QPointF(3, 3)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(layer, &press);
            }
            // If dismissing failed, confirm answers with "Bild" and the comparison with no value
            // fails, instead of the loop waiting for an answer.
            if (!d->isFinished())
                d->confirm(); // ends the run so a failure does not hang
        });
        EXPECT_EQ(promptAnswer(&window, "Bild", "Szene", run.options()), std::nullopt) << escape;
    }
}

TEST(PromptDialogTest, TooltipAndCostTextTables)
{
    struct TipCase {
        ImageAspect aspect;
        ImageResolution resolution;
        std::optional<QSizeF> page;
        const char* tip;
    };
    // The first dpi value is 2880 px over 210 mm: 2880 / (210 / 25.4) ≈ 348. In the last case a
    // portrait image meets a page given as 297 × 210, and the short sides are matched: 1024 / (210
    // / 25.4) ≈ 124, not the 88 that 1024 px over 297 mm would give. Without a page size the dpi
    // part is left out.
    const std::vector<TipCase> tips = {
        {ImageAspect::square, ImageResolution::high, QSizeF(210, 210), "2880 × 2880 px · ~348 dpi"},
        {ImageAspect::square, ImageResolution::high, std::nullopt, "2880 × 2880 px"},
        {ImageAspect::portrait, ImageResolution::standard, std::nullopt, "1024 × 1536 px"},
        {ImageAspect::portrait, ImageResolution::standard, QSizeF(297, 210), "1024 × 1536 px · ~124 dpi"},
    };
    for (const TipCase& c : tips)
        EXPECT_EQ(promptResolutionTooltip(c.aspect, c.resolution, c.page), c.tip);

    const AppLocalizations& l = uiTexts(nullptr);
    struct CostCase {
        std::optional<ImageResolution> resolution;
        std::optional<ImageAspect> aspect;
        const char* text;
    };
    // The text names only what is known: without a resolution it refers to the book's settings,
    // without an aspect it omits the pixel size. The amount goes by the resolution, so high costs
    // more than the rest.
    const std::vector<CostCase> costs = {
        {std::nullopt, std::nullopt, "Erzeugt 1 Bild über OpenAI (Format & Größe laut Bucheinstellungen) – ca. 0,01 $."},
        {ImageResolution::draft, std::nullopt, "Erzeugt 1 Bild · Entwurf – ca. 0,01 $."},
        {ImageResolution::standard, ImageAspect::portrait, "Erzeugt 1 Bild · Standard · 1024x1536 – ca. 0,01 $."},
        {ImageResolution::high, ImageAspect::square, "Erzeugt 1 Bild · Druckqualität · 2880x2880 – ca. 0,10 $."},
    };
    for (const CostCase& c : costs)
        EXPECT_EQ(promptCostText(c.resolution, c.aspect, nullptr, l), c.text);
}

// A current format among the nine keeps its usual place and is not listed twice. Another one is
// put in front, so the box can show it as selected.
TEST(PromptDialogTest, FormatRowOrderListsACurrentAspectOutsideTheNineFirst)
{
    const QList<ImageAspect> nine = {ImageAspect::square,      ImageAspect::portrait,     ImageAspect::luluLandscape,
                                     ImageAspect::dinLandscape, ImageAspect::dinPortrait,  ImageAspect::widescreen,
                                     ImageAspect::cinematic,    ImageAspect::halfLandscape, ImageAspect::halfPortrait};
    EXPECT_EQ(promptAspectEntries(ImageAspect::cinematic), nine);
    EXPECT_EQ(promptAspectEntries(ImageAspect::landscape), QList<ImageAspect>{ImageAspect::landscape} + nine);
}

TEST(PromptDialogTest, FieldBoxUsesItsOwnHeightKey)
{
    PromptDialogRun run;
    // The stored height is limited to the range from 120 to 600: 900 becomes 600, and 10 becomes
    // 120. It is stored before each dialog is built, because the dialog under test has to start
    // with it.
    run.prefs.setFraction("field.promptDialog", 900);
    PromptDialog d("x", "t", run.options());
    EXPECT_EQ(d.fieldBox()->boxHeight(), 600);
    run.prefs.setFraction("field.promptDialog", 10);
    PromptDialog small("x", "t", run.options());
    EXPECT_EQ(small.fieldBox()->boxHeight(), 120);
}

TEST(PromptDialogTest, ScreenshotExpanded)
{
    uicheck::ThemeScope look;
    PromptDialogRun run;
    // Stored before the dialog is built, so the reference list opens unfolded. The composer panel
    // needs no such flag, since it is unfolded when nothing is stored.
    run.prefs.setFlag("promptDialog.refsExpanded", true);
    run.prefs.setString("promptDialog.history", R"(["Ein früherer Prompt"])");
    run.makeAdmin();
    PromptDialogOptions o = run.options();
    o.cloud = &run.cloud;
    o.composer = run.composer({PromptBlock::perspective, PromptBlock::shotSize, PromptBlock::mood,
                               PromptBlock::expression, PromptBlock::dayTime, PromptBlock::weather,
                               PromptBlock::style});
    o.references = twoRefs();
    o.resolution = ImageResolution::standard;
    o.aspect = ImageAspect::portrait;
    o.pageSizeMm = QSizeF(210, 297);
    o.onDirectCallChanged = [](bool) {};
    o.onTurnaroundChanged = [](bool) {};
    PromptDialog d(composeScene({}), "Szenenbild erstellen", o);
    // Composes the text for two chosen blocks at once, so the picture shows selected chips without
    // single taps.
    d.regenerate(PromptChoices{.perspective = Perspective::frogsEye, .mood = Mood::cozy});
    // Tall enough for the unfolded rows and references to be in one picture.
    d.resize(860, 1500);
    saveWidgetShot(d, "prompt_dialog_expanded");
    uicheck::expectUiClean(d, "prompt_dialog_expanded");
    EXPECT_TRUE(d.composerPanel()->isExpanded());
    EXPECT_FALSE(d.referenceList()->body()->isHidden());
}

} // namespace
