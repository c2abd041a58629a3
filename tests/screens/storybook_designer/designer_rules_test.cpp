/*
 * Checks the designer's rules as plain functions, without opening a window or a book. Scenes are
 * built by ruleScene() with text, title, image and layout, and the tests set further fields where
 * a rule needs them. Many checks are tables of input and expected result that sit right at the
 * limits, so a shifted threshold shows up at once. They cover reading time, search and filters,
 * row widths, dragging and moving, warnings, offered layouts and effects, and the records for
 * undoing batch changes.
 */
#include "screens/storybook_designer/batch_changes.h"
#include "screens/storybook_designer/designer_list_view.h"
#include "screens/storybook_designer/designer_screen.h"
#include "screens/storybook_designer/filmstrip.h"
#include "screens/storybook_designer/page_row.h"

#include "l10n/app_localizations_de.h"

#include <gtest/gtest.h>

using namespace designer;

namespace {

// The id is made of the title and the first three characters of the text, so two scenes with the
// same start share it. Tests that look at ids set their own. The image is only a file name; no
// such file is created.
Scene ruleScene(const char* text, const char* title = "", bool image = true, const char* layout = "imageTopTextBottom")
{
    Scene s{};
    s.id = QString::fromUtf8(title) + QString::fromUtf8(text).left(3);
    s.title = QString::fromUtf8(title);
    s.sceneText = QString::fromUtf8(text);
    if (image)
        s.imageFile = QStringLiteral("bild.png");
    s.layout = QString::fromLatin1(layout);
    return s;
}

// Joins the words with a space, a line break and another space, so the count is right only if a
// run of whitespace separates once. With n = 0 the text is empty.
QString words(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("Wort");
    return out.join(QStringLiteral(" \n "));
}

} // namespace

// The limits fit 110 words a minute, rounded to the nearest minute: 164 / 110 is 1.49 and gives 1,
// 165 / 110 is 1.5 and gives 2, 275 / 110 is 2.5 and gives 3. Below 110 words the text says "< 1".
TEST(DesignerRules, ReadingTime)
{
    const AppLocalizationsDe de;
    const std::pair<int, const char*> cases[] = {
        {0, "< 1 Min."}, {109, "< 1 Min."}, {110, "~1 Min."}, {164, "~1 Min."}, {165, "~2 Min."}, {275, "~3 Min."},
    };
    for (const auto& [n, expected] : cases) {
        Scene s{};
        s.sceneText = words(n);
        EXPECT_EQ(wordCount({s}), n);
        EXPECT_EQ(readTimeText(de, n), QString::fromUtf8(expected)) << n;
    }
    // Whitespace alone must not count as a word.
    Scene blank{};
    blank.sceneText = QStringLiteral("   \n\t ");
    EXPECT_EQ(wordCount({blank}), 0);
}

TEST(DesignerRules, SearchSeedAndFileName)
{
    // The trimmed title has priority. Without one, the first five words of the text are used,
    // joined by single spaces; a blank scene gives an empty seed.
    EXPECT_EQ(searchSeed(ruleScene("eins zwei", "  Der Wald  ")), QStringLiteral("Der Wald"));
    EXPECT_EQ(searchSeed(ruleScene("  eins   zwei\ndrei vier fünf sechs sieben acht")),
              QStringLiteral("eins zwei drei vier fünf"));
    EXPECT_EQ(searchSeed(ruleScene("   ")), QString());

    const AppLocalizationsDe de;
    // Each forbidden character becomes its own underscore, so ">:" turns into two. Spaces at the
    // ends are dropped first.
    EXPECT_EQ(sceneListFileName(de, QStringLiteral(" A<b>:c\"d/e\\f|g?h*i ")), QStringLiteral("A_b__c_d_e_f_g_h_i-Szenenliste"));
    EXPECT_EQ(sceneListFileName(de, QStringLiteral("  ")), QStringLiteral("Kinderbuch-Szenenliste"));
    // The dots may stay, but the slash is replaced, so the title cannot point to another folder.
    EXPECT_EQ(sceneListFileName(de, QStringLiteral("../geheim")), QStringLiteral(".._geheim-Szenenliste"));
}

TEST(DesignerRules, StoredViewNames)
{
    EXPECT_EQ(viewFromName(QStringLiteral("list")), DesignerView::list);
    EXPECT_EQ(viewFromName(QStringLiteral("grid")), DesignerView::grid);
    EXPECT_EQ(viewFromName(QStringLiteral("spreads")), DesignerView::spreads);
    // Unknown names, such as a translated label, and an empty one fall back to the spreads view.
    EXPECT_EQ(viewFromName(QStringLiteral("Liste")), DesignerView::spreads);
    EXPECT_EQ(viewFromName({}), DesignerView::spreads);
}

TEST(DesignerRules, FilterMatches)
{
    Scene sound = ruleScene("Ein Bär im Wald");
    sound.soundEffect = QStringLiteral("chime");
    // "none" is a stored name like any other, but it must count as having no sound.
    Scene soundNone = ruleScene("Ein Bär im Wald");
    soundNone.soundEffect = QStringLiteral("none");
    Scene particles = ruleScene("text");
    particles.particleEffect = QStringLiteral("snow");
    Scene find = ruleScene("text");
    find.findLabel = QStringLiteral("  Maus ");
    Scene findBlank = ruleScene("text");
    findBlank.findLabel = QStringLiteral("   ");
    struct Case {
        const char* what;
        Scene scene;
        DesignerFilters filters;
        bool matches;
    };
    // Builds filters from the defaults by changing only what the given function sets, so each
    // table row names just its own conditions.
    auto f = [](auto set) {
        DesignerFilters out;
        set(out);
        return out;
    };
    // The search ignores case and outer spaces and also matches inside words: "wald" finds
    // "Waldfee". A text-only page is left out of the pages without an image, because its layout
    // needs none.
    const Case cases[] = {
        {"no filter", ruleScene("x"), {}, true},
        {"title in capitals", ruleScene("x", "Der WALD"), f([](auto& d) { d.searchText = QStringLiteral("  wald "); }),
         true},
        {"inside a longer word", ruleScene("Die Waldfee"), f([](auto& d) { d.searchText = QStringLiteral("wald"); }),
         true},
        {"no match", ruleScene("Meer"), f([](auto& d) { d.searchText = QStringLiteral("wald"); }), false},
        {"text-only page never without image", ruleScene("x", "", false, "textOnly"),
         f([](auto& d) { d.withoutImage = true; }), false},
        {"page without image", ruleScene("x", "", false), f([](auto& d) { d.withoutImage = true; }), true},
        {"sound set", sound, f([](auto& d) { d.soundEffect = true; }), true},
        {"sound stored as none", soundNone, f([](auto& d) { d.soundEffect = true; }), false},
        {"particles", particles, f([](auto& d) { d.particleEffect = true; }), true},
        {"find game", find, f([](auto& d) { d.findGame = true; }), true},
        {"blank find label", findBlank, f([](auto& d) { d.findGame = true; }), false},
        {"issues: missing text", ruleScene("  "), f([](auto& d) { d.issuesOnly = true; }), true},
        {"issues: complete page", ruleScene("x"), f([](auto& d) { d.issuesOnly = true; }), false},
        {"all conditions must hold", sound, f([](auto& d) {
             // The sound condition is met but the search is not, so the page must drop out.
             d.soundEffect = true;
             d.searchText = QStringLiteral("meer");
         }),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesFilters(c.scene, c.filters), c.matches) << c.what;
    // A search of only spaces does not count as active. The issues filter is active, yet it is not
    // among the chips, so anyChip() stays false.
    EXPECT_FALSE(DesignerFilters{}.active());
    EXPECT_FALSE(f([](auto& d) { d.searchText = QStringLiteral("  "); }).active());
    EXPECT_TRUE(f([](auto& d) { d.issuesOnly = true; }).active());
    EXPECT_FALSE(f([](auto& d) { d.issuesOnly = true; }).anyChip());
}

TEST(DesignerRules, WidthClassesDropAndJump)
{
    // From 820 upwards thumbnails are 190 wide, from 620 to 819 they are 132, and below that 96.
    // Narrow rows begin at the same limit of 820.
    const std::pair<int, int> widths[] = {{1000, 190}, {820, 190}, {819, 132}, {620, 132}, {619, 96}, {0, 96}};
    for (const auto& [w, thumb] : widths)
        EXPECT_EQ(thumbWidthFor(w), thumb) << w;
    EXPECT_FALSE(narrowRowsFor(820));
    EXPECT_TRUE(narrowRowsFor(819));

    // Five rows 100 high: the first dropped between the third and the fourth.
    const QList<double> middles = {50, 150, 250, 350, 450};
    // The result counts the row middles above the drop point, leaving out the dragged row. At 290
    // the middles 50, 150 and 250 lie above; 50 belongs to the dragged row, so it lands at index
    // 2.
    EXPECT_EQ(finalDropPosition(0, 290, middles), 2);
    EXPECT_EQ(finalDropPosition(0, 10, middles), 0);
    EXPECT_EQ(finalDropPosition(4, 0, middles), 0);
    EXPECT_EQ(finalDropPosition(1, 9999, middles), 4);
    EXPECT_EQ(finalDropPosition(2, 200, middles), 2) << "dropped where it was";
    EXPECT_EQ(finalDropPosition(2, 120, middles), 1);

    // The offset is the scene's share of the way to the last one: index 1 of 5 gives 1 / 4 of 800,
    // which is 200. A single scene has no such way and stays at 0.
    EXPECT_DOUBLE_EQ(jumpOffset(0, 5, 800), 0);
    EXPECT_DOUBLE_EQ(jumpOffset(4, 5, 800), 800);
    EXPECT_DOUBLE_EQ(jumpOffset(1, 5, 800), 200);
    EXPECT_DOUBLE_EQ(jumpOffset(9, 5, 800), 800) << "clamped to the extent";
    EXPECT_DOUBLE_EQ(jumpOffset(0, 1, 800), 0) << "one scene: no jump";
}

TEST(DesignerRules, MoveTargetsAndRowRules)
{
    // Typed positions count from 1 and targets from 0, within a list of five: 3 becomes 2, 9 ends
    // at the last index 4, and zero or less ends at 0.
    const std::pair<int, int> moves[] = {{9, 4}, {0, 0}, {-3, 0}, {1, 0}, {5, 4}, {3, 2}};
    for (const auto& [typed, target] : moves)
        EXPECT_EQ(clampedMoveTarget(typed, 5), target) << typed;
    // Parsing only turns text into a number and says nothing about the range, which
    // clampedMoveTarget() handles. Empty text and words give no value.
    EXPECT_EQ(parseMovePosition(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(parseMovePosition(QString()), std::nullopt);
    EXPECT_EQ(parseMovePosition(QStringLiteral("zwei")), std::nullopt);

    const AppLocalizationsDe de;
    EXPECT_EQ(sceneWarnings(de, ruleScene("  ")), QStringList{QStringLiteral("Kein Text")});
    EXPECT_EQ(sceneWarnings(de, ruleScene("x", "", false)), QStringList{QStringLiteral("Kein Bild")});
    // With both missing, the image warning comes first; the order is part of the expectation.
    EXPECT_EQ(sceneWarnings(de, ruleScene("", "", false)),
              (QStringList{QStringLiteral("Kein Bild"), QStringLiteral("Kein Text")}));
    // A layout that shows only the image needs no text, so a blank one is no problem there.
    EXPECT_TRUE(sceneWarnings(de, ruleScene("", "", true, "imageOnly")).isEmpty());
    EXPECT_EQ(sceneWarnings(de, ruleScene("x"), 532), QStringList{QStringLiteral("Text zu lang: 532 Zeichen fehlen im Druck")});

    EXPECT_EQ(offeredLayouts(ruleScene("x")).size(), 9u);
    // Without text, only the current layout and the image-only one are offered. If both are the
    // same, it appears once.
    EXPECT_EQ(offeredLayouts(ruleScene(" ", "", true, "textOverlay")),
              (std::vector<SceneLayout>{SceneLayout::textOverlay, SceneLayout::imageOnly}));
    EXPECT_EQ(offeredLayouts(ruleScene(" ", "", true, "imageOnly")), std::vector<SceneLayout>{SceneLayout::imageOnly});

    // Two pages starting at 3 give "3–4", followed by the trimmed title.
    EXPECT_EQ(pageRowTitle(de, ScenePaging{3, 2, {}, {}}, ruleScene("x", " Höhle ")),
              QStringLiteral("Seiten 3–4 · Höhle"));
    EXPECT_EQ(pageRowTitle(de, kHiddenScenePaging, ruleScene("x")), QStringLiteral("Unsichtbar"));

    PagingMap paging;
    paging.insert(QStringLiteral("a"), ScenePaging{7, 1, {}, {}});
    // A scene with paging shows its first page number. One that is missing from the map shows its
    // place in the list counted from 1, so index 3 gives 4.
    EXPECT_EQ(filmstripBadge(paging, QStringLiteral("a"), 0), 7);
    EXPECT_EQ(filmstripBadge(paging, QStringLiteral("versteckt"), 3), 4);
}

// Text gets one more choice than images, the golden initial. The typewriter effect is offered for
// neither, and a stored effect that is not on offer is shown as none.
TEST(DesignerRules, IntroEffectChoices)
{
    const QList<IntroEffect> image = offeredIntroEffects(false);
    const QList<IntroEffect> text = offeredIntroEffects(true);
    EXPECT_FALSE(image.contains(IntroEffect::typewriter));
    EXPECT_FALSE(text.contains(IntroEffect::typewriter));
    EXPECT_FALSE(image.contains(IntroEffect::goldenInitial));
    EXPECT_TRUE(text.contains(IntroEffect::goldenInitial));
    EXPECT_EQ(image.size(), 8);
    EXPECT_EQ(text.size(), 9);
    EXPECT_EQ(shownIntroEffect(IntroEffect::goldenInitial, false), IntroEffect::none);
    EXPECT_EQ(shownIntroEffect(IntroEffect::typewriter, true), IntroEffect::none);
    EXPECT_EQ(shownIntroEffect(IntroEffect::zoom, false), IntroEffect::zoom);
}

// Stored names that no longer make sense must still give a usable undo value: the broken layout
// "kaputt" becomes imageTopTextBottom and the unknown sound becomes none. The entries keep the
// order of the scenes passed in.
TEST(DesignerRules, UndoRecordReadsStoredNames)
{
    Scene a = ruleScene("a");
    a.id = QStringLiteral("a");
    a.layout = QStringLiteral("kaputt");
    a.soundEffect = QStringLiteral("drum");
    a.imageEffect = QStringLiteral("zoom");
    Scene b = ruleScene("b");
    b.id = QStringLiteral("b");
    b.layout = QStringLiteral("textOnly");
    b.soundEffect = QStringLiteral("gibtsnicht");
    b.textEffect = QStringLiteral("goldenInitial");

    const BatchUndoRecord layouts = undoRecordFor(BatchKey::layout, {a, b});
    ASSERT_EQ(layouts.entries.size(), 2u);
    EXPECT_EQ(layouts.entries[0].first, QStringLiteral("a"));
    EXPECT_EQ(layouts.entries[0].second.value, enumIndex(SceneLayout::imageTopTextBottom));
    EXPECT_EQ(layouts.entries[1].second.value, enumIndex(SceneLayout::textOnly));

    const BatchUndoRecord sounds = undoRecordFor(BatchKey::sound, {a, b});
    EXPECT_EQ(sounds.entries[0].second.value, enumIndex(SceneSound::drum));
    EXPECT_EQ(sounds.entries[1].second.value, enumIndex(SceneSound::none));

    const BatchUndoRecord effects = undoRecordFor(BatchKey::effects, {a, b});
    // For effects the plain number stays 0; the image effect comes second and the text effect
    // third.
    EXPECT_EQ(effects.entries[0].second, (BatchValue{0, IntroEffect::zoom, IntroEffect::none}));
    EXPECT_EQ(effects.entries[1].second, (BatchValue{0, IntroEffect::none, IntroEffect::goldenInitial}));

    EXPECT_EQ(soundOf(std::nullopt), SceneSound::none);
    EXPECT_EQ(particleOf(QStringLiteral("hearts")), SceneParticle::hearts);
    EXPECT_EQ(batchKeyFromName(QStringLiteral("particle")), BatchKey::particle);
    // An unknown batch key has no default and gives no value, unlike an unknown sound.
    EXPECT_EQ(batchKeyFromName(QStringLiteral("unbekannt")), std::nullopt);
}
