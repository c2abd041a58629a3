/*
 * Checks how a book's scenes and settings turn into the sequence of leaves a reader pages through.
 * buildFlow() yields the leaves, which shape() condenses into a short string so that whole
 * sequences fit into a table. pagingByScene() works out page numbers per scene on its own, and one
 * test compares its numbers with those of the flow. The remaining tests cover the page labels, the
 * condition for a publisher page and the rule for scenes that lack text or image.
 */
#include "screens/storybook_designer/page_flow.h"

#include "l10n/app_localizations_de.h"

#include <gtest/gtest.h>

using namespace designer;

namespace {

/// A scene of the flow tables: text and image given as flags.
Scene flowScene(const QString& id, bool text = true, bool image = true, const char* mode = "combined",
                const char* layout = "imageTopTextBottom")
{
    Scene s{};
    s.id = id;
    s.title = id;
    // A missing text is given as blanks rather than as an empty string, so the code under test has
    // to trim before it decides.
    s.sceneText = text ? QStringLiteral("Es war einmal") : QStringLiteral("   ");
    // Without an image the file name stays unset. The name is never looked up on disk here.
    if (image)
        s.imageFile = id + QStringLiteral(".png");
    // Mode and layout are stored as plain names, which lets a case pass an unknown one such as
    // "kaputt".
    s.pageMode = QString::fromLatin1(mode);
    s.layout = QString::fromLatin1(layout);
    return s;
}

/// One letter per leaf: C cover, D dedication, b blank, p page, I imprint,
/// A author page, P publisher page, B back cover; a page carries its number
/// and layout initial ("p1t" = page 1 textOnly, "p2i" = imageOnly, "p3?" = other).
QString shape(const PageFlow& flow)
{
    QStringList out;
    for (const Leaf& leaf : flow.leaves) {
        QString s;
        // There is no default branch: a new LeafKind needs its own letter here, or its leaf would
        // show up without one.
        switch (leaf.kind) {
        case LeafKind::cover: s = QStringLiteral("C"); break;
        case LeafKind::dedication: s = QStringLiteral("D"); break;
        case LeafKind::blank: s = QStringLiteral("b"); break;
        case LeafKind::page: s = QStringLiteral("p"); break;
        case LeafKind::imprint: s = QStringLiteral("I"); break;
        case LeafKind::authorPage: s = QStringLiteral("A"); break;
        case LeafKind::publisherPage: s = QStringLiteral("P"); break;
        case LeafKind::backCover: s = QStringLiteral("B"); break;
        }
        // Only numbered leaves carry digits, so "b" is a blank outside the count and "b4" a blank
        // that takes page number 4.
        if (leaf.pageNumber)
            s += QString::number(*leaf.pageNumber);
        if (leaf.kind == LeafKind::page) {
            // Layouts other than the two single ones are written as "?", as the splitting of
            // scenes only produces textOnly and imageOnly.
            s += leaf.layout == SceneLayout::textOnly    ? QStringLiteral("t")
                 : leaf.layout == SceneLayout::imageOnly ? QStringLiteral("i")
                                                          : QStringLiteral("?");
        }
        out << s;
    }
    // The back cover is kept beside the leaves, not among them. The bar marks this difference in
    // the string.
    if (flow.backCover)
        out << QStringLiteral("|B");
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(PageFlow, LeafSequences)
{
    // The setup fills an empty project and scene list. backImage and withPublisher are passed to
    // buildFlow() as they are, in place of a look at the disk or at other books.
    struct Case {
        const char* what;
        std::function<void(Project&, std::vector<Scene>&)> setup;
        bool backImage = false;
        bool withPublisher = true;
        const char* expected;
    };
    const Case cases[] = {
        {"empty book", [](Project&, std::vector<Scene>&) {}, false, true, ""},
        {"text-then-image without image collapses to a text page",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", true, false, "textThenImage")}; }, false, true,
         "p1t"},
        {"text-then-image without text collapses to an image page",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", false, true, "textThenImage")}; }, false, true,
         "p1i"},
        {"two-page mode with neither keeps its own layout",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", false, false, "textThenImage")}; }, false, true,
         "p1?"},
        {"image-then-text: image page first",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", true, true, "imageThenText")}; }, false, true,
         "p1i p2t"},
        {"text-then-image: text page first",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", true, true, "textThenImage")}; }, false, true,
         "p1t p2i"},
        {"combined keeps its layout without text or image",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", false, false, "combined", "textOnly")}; }, false,
         true, "p1t"},
        {"unknown layout name reads as image top",
         [](Project&, std::vector<Scene>& s) { s = {flowScene("a", true, true, "combined", "kaputt")}; }, false,
         true, "p1?"},
        {"hidden scene takes no number",
         [](Project&, std::vector<Scene>& s) {
             // The hidden scene stands in the middle, so the scene after it must get number 2 and
             // not 3.
             s = {flowScene("a"), flowScene("h"), flowScene("b")};
             s[1].hidden = true;
         },
         false, true, "p1? p2?"},
        {"dedication on the even side: unnumbered blank first",
         [](Project& p, std::vector<Scene>& s) {
             // The blank moves the dedication from the first leaf to the second, which is the even
             // side. Neither takes a number, so the first scene still starts at page 1.
             p.showDedication = true;
             p.dedicationText = QStringLiteral("Für Mia");
             p.dedicationPageSide = QStringLiteral("even");
             s = {flowScene("a")};
         },
         false, true, "b D p1?"},
        {"dedication shown but blank: no page",
         [](Project& p, std::vector<Scene>& s) {
             // The switch alone does not create the page: this dedication has only blanks as text
             // and no symbol.
             p.showDedication = true;
             p.dedicationText = QStringLiteral("  ");
             s = {flowScene("a")};
         },
         false, true, "p1?"},
        {"blanks before and after are numbered",
         [](Project&, std::vector<Scene>& s) {
             // The first scene takes four numbers: blank 1, image 2, text 3, blank 4. The blanks
             // enclose the pair and never split it, and the second scene follows as page 5.
             s = {flowScene("a", true, true, "imageThenText"), flowScene("b")};
             s[0].blankBefore = true;
             s[0].blankAfter = true;
         },
         false, true, "b1 p2i p3t b4 p5?"},
        {"back matter in order, publisher allowed",
         [](Project& p, std::vector<Scene>&) {
             // There are no scenes here, so these pages depend on their switches alone and take no
             // numbers.
             p.showImprint = true;
             p.showAuthorPage = true;
             p.showPublisherPage = true;
         },
         false, true, "I A P"},
        {"publisher page without a listed book",
         [](Project& p, std::vector<Scene>&) { p.showPublisherPage = true; }, false, false, ""},
        {"back cover from an existing image", [](Project&, std::vector<Scene>&) {}, true, true, "|B"},
        {"back cover from the summary alone",
         [](Project& p, std::vector<Scene>&) { p.summary = QStringLiteral(" Ein Buch "); }, false, true, "|B"},
        {"missing back image file, no texts", [](Project& p, std::vector<Scene>&) {
             // The project names an image, but the flag says that the file does not exist. The
             // name alone must not produce a back cover.
             p.backCoverImageFile = QStringLiteral("fehlt.png");
             p.backCoverText = QStringLiteral("  ");
         }, false, true, ""},
    };
    for (const Case& c : cases) {
        Project book{};
        std::vector<Scene> scenes;
        c.setup(book, scenes);
        const PageFlow flow = buildFlow(book, scenes, c.backImage, c.withPublisher);
        EXPECT_EQ(shape(flow), QString::fromLatin1(c.expected)) << c.what;
        // The cover is a field of its own and present even in an empty book, which is why it does
        // not appear in the strings above.
        EXPECT_EQ(flow.cover.kind, LeafKind::cover) << c.what;
        // The count adds the cover and, if there is one, the back cover to the leaves: "b D p1?"
        // gives 3 + 1 = 4, and "|B" gives 0 + 1 + 1 = 2.
        EXPECT_EQ(flow.pageCount(), int(flow.leaves.size()) + 1 + (flow.backCover ? 1 : 0)) << c.what;
    }
}

TEST(PageFlow, PagingMatchesFlowNumbers)
{
    std::vector<Scene> scenes = {flowScene("a"), flowScene("b", true, true, "textThenImage"), flowScene("c")};
    // The numbers run on through blanks and split scenes: a = 1 with blank 2, b = 3 and 4, then
    // blank 5, c = 6 and blank 7.
    scenes[0].blankAfter = true;
    scenes[2].blankBefore = true;
    scenes[2].blankAfter = true;
    const PagingMap map = pagingByScene(scenes);
    // The values are the first page, the number of pages, then the numbers of the blank before and
    // the blank after, if present.
    EXPECT_EQ(map.value(QStringLiteral("a")), (ScenePaging{1, 1, std::nullopt, 2}));
    EXPECT_EQ(map.value(QStringLiteral("b")), (ScenePaging{3, 2, std::nullopt, std::nullopt}));
    EXPECT_EQ(map.value(QStringLiteral("c")), (ScenePaging{6, 1, 5, 7}));

    Project book{};
    // A symbol without any text is enough for a dedication page, so this flow has one leaf more
    // than the paging map knows of.
    book.showDedication = true;
    book.dedicationSymbol = QStringLiteral("❤");
    const PageFlow flow = buildFlow(book, scenes, false, false);
    QList<int> flowNumbers;
    for (const Leaf& leaf : flow.leaves)
        if (leaf.pageNumber)
            flowNumbers << *leaf.pageNumber;
    // Seven numbers without a gap match the map above. If the two calculations drifted apart, the
    // designer would label scenes with wrong pages.
    EXPECT_EQ(flowNumbers, (QList<int>{1, 2, 3, 4, 5, 6, 7})) << "the dedication takes no number";
    // An id that is not in the map is treated like a hidden scene, so callers need no check of
    // their own.
    EXPECT_EQ(pagingOf(map, QStringLiteral("fehlt")), kHiddenScenePaging);
}

TEST(PageFlow, PagingLabels)
{
    const AppLocalizationsDe de;
    EXPECT_EQ(kHiddenScenePaging.label(de), QStringLiteral("Unsichtbar"));
    EXPECT_EQ((ScenePaging{3, 1, {}, {}}).label(de), QStringLiteral("Seite 3"));
    // The last page is 7 + 2 - 1 = 8, and the plural is used because the scene spans two pages.
    EXPECT_EQ((ScenePaging{7, 2, {}, {}}).label(de), QStringLiteral("Seiten 7–8"));
}

TEST(PageFlow, PublisherNeedsAnotherListedBook)
{
    Project book{};
    book.id = QStringLiteral("me");
    book.showPublisherPage = true;
    // The copy keeps the id "me", and that id is how the book is recognised as itself in the list.
    Project self = book;
    self.listedInPublisher = true;
    Project other{};
    other.id = QStringLiteral("other");
    EXPECT_FALSE(designerHasPublisher(book, {self, other})) << "this book itself does not count";
    other.listedInPublisher = true;
    EXPECT_TRUE(designerHasPublisher(book, {self, other}));
    // The book's own switch decides first: even with another listed book there is no publisher
    // page once it is off.
    book.showPublisherPage = false;
    EXPECT_FALSE(designerHasPublisher(book, {self, other}));
}

TEST(PageFlow, IssueRule)
{
    struct Case {
        bool text;
        bool image;
        const char* layout;
        bool issue;
    };
    // A single layout needs only its own part: textOnly passes without an image and imageOnly
    // without text. imageTopTextBottom with an image but no text counts as an issue.
    const Case cases[] = {
        {false, false, "textOnly", true},    {true, false, "textOnly", false}, {false, true, "imageOnly", false},
        {false, false, "imageOnly", true},   {false, true, "imageTopTextBottom", true},
        {true, true, "textOverlay", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sceneHasIssue(flowScene("x", c.text, c.image, "combined", c.layout)), c.issue)
            << c.layout << " text " << c.text << " image " << c.image;
}
