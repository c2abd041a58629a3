/*
 * Builds small books from scenes in memory and checks what the page flow makes of them: leaves,
 * views of one or two leaves, labels, readable text, the start index and the timing of automatic
 * page turns. flowScene and flowBook supply the input, with file lookups answered by string rules
 * instead of a disk. flowShape turns a list of views into one short line, so an expected sequence
 * reads like "C [b|t] [i]". The cover is view 0, which is why checks on the first pages look at
 * index 1.
 */
#include "services/cinema/cinema_page_flow.h"

#include "l10n/app_localizations_de.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace cinema_flow;

namespace {

/// Scene shorthand: text, image name (empty: none), page mode, layout.
Scene flowScene(const QString& id, const QString& text, const QString& image, const QString& mode = "combined",
                const QString& layout = "imageTopTextBottom")
{
    Scene s = Scene::withDefaults();
    s.id = id;
    s.sceneText = text;
    // An empty name must leave imageFile at its default: set to an empty string it would resolve
    // to "/book/", which the exists rule of flowBook reports as present.
    if (!image.isEmpty())
        s.imageFile = image;
    s.pageMode = mode;
    s.layout = layout;
    return s;
}

/// A book whose files are "<name>" in "/book/"; every named file exists
/// except those starting with "missing".
CinemaBookState flowBook(std::vector<Scene> scenes, bool firstPageRight = false)
{
    CinemaBookState book;
    book.project = Project::withDefaults();
    book.project.id = QStringLiteral("b1");
    book.scenes = std::move(scenes);
    book.fileFor = [](const std::optional<QString>& name) -> std::optional<QString> {
        if (!name)
            return std::nullopt;
        return QStringLiteral("/book/") + *name;
    };
    // The prefix is tested on the resolved path, so "missing-back.png" fails as
    // "/book/missing-back.png" while "back.png" passes.
    book.exists = [](const QString& path) { return !path.startsWith(QStringLiteral("/book/missing")); };
    book.firstPageRight = firstPageRight;
    return book;
}

/// The views as a compact text: C cover, [l|r] spreads with b blank, i image-only,
/// t text-only, c combined (by leaf), I imprint, A author, B back cover.
QString flowShape(const std::vector<CinemaView>& views)
{
    // A null leaf gives an empty code, and the bar is written only when there is a right leaf: a
    // lone combined leaf prints as "[c]", a pair as "[b|t]".
    const auto code = [](const CinemaLeafPtr& leaf) -> QString {
        if (!leaf)
            return {};
        if (leaf->blank)
            return QStringLiteral("b");
        if (isCombinedLeaf(*leaf))
            return QStringLiteral("c");
        if (leaf->layout == SceneLayout::imageOnly)
            return QStringLiteral("i");
        if (leaf->layout == SceneLayout::textOnly)
            return QStringLiteral("t");
        // A leaf that is neither combined nor image-only nor text-only, such as a combined scene
        // whose text is just an ellipsis.
        return QStringLiteral("x");
    };
    QStringList parts;
    for (const CinemaView& v : views) {
        if (std::holds_alternative<CinemaCoverView>(v))
            parts << QStringLiteral("C");
        else if (const auto* s = std::get_if<CinemaSpreadView>(&v))
            parts << QStringLiteral("[%1%2%3]").arg(code(s->left), s->right ? QStringLiteral("|") : QString(), code(s->right));
        else if (std::holds_alternative<CinemaImprintView>(v))
            parts << QStringLiteral("I");
        else if (std::holds_alternative<CinemaAuthorView>(v))
            parts << QStringLiteral("A");
        else
            parts << QStringLiteral("B");
    }
    return parts.join(u' ');
}

} // namespace

TEST(CinemaPageFlow, ViewShapes)
{
    // A combined leaf stands alone, so a blank in front of it gets a spread of its own: "[b] [c]".
    // Other leaves pair up from the left, so three pictures give "[i|i] [i]". A leading blank
    // takes part in the pairing: with textThenImage it pushes the text to the right side and the
    // picture onto the next spread.
    const struct {
        const char* name;
        std::vector<Scene> scenes;
        bool firstPageRight;
        const char* shape;
    } cases[] = {
        {"no scenes, first page right adds nothing", {}, true, "C"},
        {"combined first scene leaves the blank alone", {flowScene("a", "Hallo", "a.png")}, true, "C [b] [c]"},
        {"textThenImage first scene: blank and text share a spread",
         {flowScene("a", "Hallo", "a.png", "textThenImage")}, true, "C [b|t] [i]"},
        {"two text-less image scenes share one spread",
         {flowScene("a", "", "a.png"), flowScene("b", "", "b.png")}, false, "C [i|i]"},
        {"textThenImage starting a group shows text left, picture right",
         {flowScene("a", "Text", "a.png", "textThenImage")}, false, "C [t|i]"},
        {"an ellipsis is no text: the leaf pairs",
         {flowScene("a", QStringLiteral(" … "), "a.png"), flowScene("b", "", "b.png")}, false, "C [x|i]"},
        {"split scene without text gives one image leaf",
         {flowScene("a", "", "a.png", "imageThenText"), flowScene("b", "Text", "b.png")}, false, "C [i] [c]"},
        {"missing image: text page stays",
         {flowScene("a", "Text", "missing.png", "imageThenText")}, false, "C [i|t]"},
        {"neither text nor image still gives a leaf", {flowScene("a", "", "")}, false, "C [x]"},
        {"odd leaf out at the end stands alone",
         {flowScene("a", "", "a.png"), flowScene("b", "", "b.png"), flowScene("c", "", "c.png")}, false,
         "C [i|i] [i]"},
    };
    for (const auto& c : cases) {
        const CinemaBookState book = flowBook(c.scenes, c.firstPageRight);
        EXPECT_EQ(flowShape(buildViews(book)), QString::fromUtf8(c.shape)) << c.name;
    }
}

TEST(CinemaPageFlow, BlankLeavesAreOneSharedValueAndSplitLeavesShareSceneData)
{
    // The leading blanks add up. Expected order: the blank of firstPageRight, the one of
    // blankBefore, the image leaf, the text leaf, the blank of blankAfter, five in all.
    Scene a = flowScene("a", "Text", "a.png", "imageThenText");
    a.blankBefore = true;
    a.blankAfter = true;
    a.audioFile = QStringLiteral("a.wav");
    a.soundEffect = QStringLiteral("chime");
    a.particleEffect = QStringLiteral("snow");
    a.textAlign = QStringLiteral("justify");
    a.narrationSfxBefore = key(NarrationSfx::doorOpen);
    const std::vector<CinemaLeafPtr> all = leaves(flowBook({a}, true));
    ASSERT_EQ(all.size(), 5u);
    // This compares the leaf pointers, so a separate blank leaf with equal content would fail.
    EXPECT_EQ(all[0], blankLeaf());
    EXPECT_EQ(all[1], blankLeaf());
    EXPECT_EQ(all[4], blankLeaf());
    const CinemaLeaf& image = *all[2];
    const CinemaLeaf& text = *all[3];
    EXPECT_EQ(image.layout, SceneLayout::imageOnly);
    EXPECT_FALSE(image.narration) << "only the text leaf narrates";
    EXPECT_EQ(text.narration, QStringLiteral("/book/a.wav"));
    for (const CinemaLeaf* leaf : {&image, &text}) {
        EXPECT_EQ(leaf->sound, SceneSound::chime);
        EXPECT_EQ(leaf->particle, SceneParticle::snow);
        EXPECT_EQ(leaf->textAlign, SceneTextAlign::justify);
        // The text leaf keeps the picture's path as well, so a filled image does not make a leaf
        // an image page; its layout does.
        EXPECT_EQ(leaf->image, QStringLiteral("/book/a.png"));
    }
    EXPECT_EQ(text.sfxBefore, NarrationSfx::doorOpen);
    EXPECT_EQ(image.sfxBefore, NarrationSfx::doorOpen);
}

TEST(CinemaPageFlow, OriginalsAndCompareImage)
{
    Scene a = flowScene("a", "Text", "a.png", "imageThenText");
    a.originalImageVersionId = QStringLiteral("v0");
    CinemaBookState book = flowBook({a});
    // Keyed by scene id, with a bare file name as the value; fileFor turns it into
    // "/book/orig.png". The entry alone changes nothing until showOriginals is on.
    book.originals.insert(QStringLiteral("a"), QStringLiteral("orig.png"));
    EXPECT_EQ(leaves(book)[0]->image, QStringLiteral("/book/a.png")) << "originals off";
    book.showOriginals = true;
    book.beforeAfterActive = true;
    const auto all = leaves(book);
    // With both switches on, the original takes the main place and the current picture moves to
    // compareImage.
    EXPECT_EQ(all[0]->image, QStringLiteral("/book/orig.png"));
    EXPECT_EQ(all[0]->compareImage, QStringLiteral("/book/a.png"));
    EXPECT_FALSE(all[1]->compareImage) << "the text page has no comparison";
}

TEST(CinemaPageFlow, LabelsAndClosingViews)
{
    AppLocalizationsDe texts;
    // The first two scenes have no text and share a spread. Page numbers count leaves, not views,
    // so that spread is pages 1–2 and the next scene is page 3. The cover and the closing views
    // take no number.
    CinemaBookState book = flowBook({flowScene("a", "", "a.png"), flowScene("b", "", "b.png"),
                                     flowScene("c", "T", "c.png"), flowScene("d", "T", "d.png"),
                                     flowScene("e", "T", "e.png")});
    book.project.showDedication = true;
    book.project.dedicationSymbol = QStringLiteral("♥");
    book.project.showImprint = true;
    book.project.showAuthorPage = true;
    book.project.summary = QStringLiteral("  ");
    book.project.backCoverText = QStringLiteral("Klappentext");
    const std::vector<CinemaView> views = buildViews(book);
    QStringList labels;
    for (const CinemaView& v : views)
        labels << label(v, texts);
    EXPECT_EQ(labels.join(u'|'), QStringLiteral("Titelseite & Widmung|Seiten 1–2|Seite 3|Seite 4|Seite 5|Impressum|"
                                                 "Über den Autor|Rückseite"));
    book.project.showDedication = false;
    // What remains is a summary of blanks and, below, an image file that does not exist; neither
    // is enough for a back cover. An existing image alone brings it back.
    book.project.backCoverText.clear();
    book.project.backCoverImageFile = QStringLiteral("missing-back.png");
    EXPECT_EQ(flowShape(buildViews(book)), QStringLiteral("C [i|i] [c] [c] [c] I A")) << "no back cover";
    book.project.backCoverImageFile = QStringLiteral("back.png");
    EXPECT_EQ(label(buildViews(book).front(), texts), QStringLiteral("Titelseite"));
    EXPECT_EQ(label(buildViews(book).back(), texts), QStringLiteral("Rückseite"));
}

TEST(CinemaPageFlow, TextOfViewOffsets)
{
    // Left and right text are joined by one blank, and only when both sides have text. In the last
    // row "Kopf" and "•  Punkt" meet: the list dash has become a bullet with two blanks behind it.
    const struct {
        const char* name;
        std::vector<Scene> scenes;
        const char* text;
    } cases[] = {
        {"markup removed, the empty image page skipped",
         {flowScene("a", "**Eins** zwei", "", "textThenImage", "textOnly"), flowScene("b", "", "b.png")},
         "Eins zwei"},
        {"image-only left: no leading blank", {flowScene("a", "Hallo _Welt_", "a.png", "imageThenText")},
         "Hallo Welt"},
        {"left and right texts", {flowScene("a", "# Kopf", ""), flowScene("b", "- Punkt", "")},
         "Kopf •  Punkt"},
    };
    for (const auto& c : cases) {
        const std::vector<CinemaView> views = buildViews(flowBook(c.scenes));
        // Must stop the test here, because views[1] would otherwise be read past the end.
        ASSERT_GE(views.size(), 2u) << c.name;
        EXPECT_EQ(textOfView(views[1]), QString::fromUtf8(c.text)) << c.name;
        EXPECT_TRUE(textOfView(views[0]).isEmpty());
    }
}

TEST(CinemaPageFlow, InitialIndex)
{
    // The leading blank pairs with "a", the split scene "b" starts a new spread and the combined
    // "c" stands alone, so scenes a to d lie at the indexes 1 to 4.
    const std::vector<Scene> scenes = {flowScene("a", "", "a.png"), flowScene("b", "", "b.png", "imageThenText"),
                                       flowScene("c", "Text", "c.png"), flowScene("d", "", "d.png")};
    const CinemaBookState book = flowBook(scenes, true); // C [b|i] [i] [c] [i]
    ASSERT_EQ(flowShape(buildViews(book)), QStringLiteral("C [b|i] [i] [c] [i]"));
    const int n = int(buildViews(book).size());
    // A cover request wins over a scene and a remembered page. A scene id wins over the remembered
    // page, and an unknown one ("zz") leads to 0, not to the remembered 3. Without a scene the
    // remembered value is rounded (2.6 gives 3) and kept within 0 and n - 1, so 99 gives 4.
    const struct {
        bool cover;
        std::optional<QString> scene;
        double remembered;
        int want;
    } cases[] = {
        {true, QStringLiteral("c"), 3, 0},   {false, std::nullopt, 2.6, 3}, {false, std::nullopt, 99, n - 1},
        {false, std::nullopt, -4, 0},        {false, QStringLiteral("a"), 0, 1},
        {false, QStringLiteral("b"), 0, 2},  {false, QStringLiteral("c"), 0, 3},
        {false, QStringLiteral("d"), 0, 4},  {false, QStringLiteral("zz"), 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(initialIndex(book, n, c.cover, c.scene, c.remembered), c.want)
            << (c.scene ? c.scene->toStdString() : "memory") << " " << c.remembered;
    EXPECT_EQ(lastPageKey(QStringLiteral("b1")), QStringLiteral("cinema.lastPage.b1"));
}

TEST(CinemaPageFlow, DelaysAndTimes)
{
    CinemaSettings settings;
    settings.autoPlaySeconds = 12;
    settings.autoPlaySecondsPerWord = 0.5;
    // The base of 12 s grows by perWord for each word: three words at 0.5 s give 13.5 s. Runs of
    // blanks, tabs and line breaks separate words but add none. With the typewriter on, the words
    // add no time.
    const struct {
        const char* text;
        double perWord;
        bool typewriter;
        int ms;
    } cases[] = {
        {"", 0.5, false, 12000},
        {"  eins  zwei\tdrei\n", 0.5, false, 13500},
        {"eins zwei", 0, false, 12000},
        {"eins zwei", 0.5, true, 12000},
    };
    for (const auto& c : cases) {
        settings.autoPlaySecondsPerWord = c.perWord;
        settings.typewriter = c.typewriter;
        EXPECT_EQ(autoPlayDelayMs(QString::fromUtf8(c.text), settings), c.ms) << c.text;
    }
    // The last row left the typewriter on, which would cancel the time per word. Without it, 12 s
    // plus 100 words of 2 s make 212 s, enough to reach the limit.
    settings.typewriter = false;
    settings.autoPlaySecondsPerWord = 2;
    EXPECT_EQ(autoPlayDelayMs(QString(QStringLiteral("w ")).repeated(100), settings), 120000) << "clamped to 120 s";
    settings.autoPlaySeconds = 2.0004;
    settings.autoPlaySecondsPerWord = 0;
    EXPECT_EQ(autoPlayDelayMs({}, settings), 2000);
    EXPECT_EQ(fmtTime(65), QStringLiteral("1:05"));
    EXPECT_EQ(fmtTime(0), QStringLiteral("0:00"));
    // Rounding has to come before the split into minutes and seconds, or 59.5 would read "0:60".
    EXPECT_EQ(fmtTime(59.5), QStringLiteral("1:00"));
}

TEST(CinemaPageFlow, WordRangeAt)
{
    // The words span 0–3, 5–9 and 10–14, with the end exclusive. A position right behind a word
    // still belongs to it (3, 9), the second blank at 4 belongs to the next word, and positions
    // outside the text go to the first or last word.
    const QString text = QStringLiteral("Ein  Hase\tlief");
    const struct {
        int p;
        int start;
        int end;
    } cases[] = {
        {0, 0, 3}, {2, 0, 3}, {3, 0, 3}, {4, 5, 9}, {5, 5, 9}, {9, 5, 9}, {10, 10, 14}, {14, 10, 14}, {99, 10, 14},
        {-3, 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordRangeAt(text, c.p), std::make_pair(c.start, c.end)) << c.p;
    EXPECT_EQ(wordRangeAt({}, 4), std::make_pair(0, 0));
    // No word follows position 3, so the result is an empty range at the end of the text, not a
    // step back to "a".
    EXPECT_EQ(wordRangeAt(QStringLiteral("a  "), 3), std::make_pair(3, 3)) << "nothing after trailing blanks";
}
