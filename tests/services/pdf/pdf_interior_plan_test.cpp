/*
 * Checks the planning step that turns a project, its scenes and the build options into an ordered
 * list of interior pages, before anything is drawn. interiorPageCount gives the total through a
 * separate call, so the table of books compares it with both the plan's size and a fixed number.
 * Image lookup is passed in as functions, which lets the tests decide whether a picture exists
 * without touching the disk.
 */
#include "records/tables.h"
#include "services/pdf/pdf_interior_count.h"
#include "services/pdf/pdf_interior_plan.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = PlannedPdfPage::Kind;

namespace {

Scene planScene(const QString& mode, bool image, const QString& text, bool blankBefore = false, bool blankAfter = false,
            const QString& layout = u"imageTopTextBottom"_s)
{
    Scene s = Scene::withDefaults();
    s.pageMode = mode;
    s.layout = layout;
    if (image)
        s.imageFile = u"img.jpg"_s;
    s.sceneText = text;
    s.blankBefore = blankBefore;
    s.blankAfter = blankAfter;
    return s;
}

PdfBuildArgs planArgs(const Project& p, const QList<Scene>& scenes)
{
    PdfBuildArgs a;
    a.project = p;
    a.scenes = scenes;
    // The name is handed through as the path, so a scene with an image name has a path and
    // kPlanImagesExist takes it as present.
    a.fileForName = [](const std::optional<QString>& n) { return n; };
    return a;
}

const auto kPlanImagesExist = [](const std::optional<QString>& path) { return path.has_value(); };

QList<Kind> planKindsOf(const QList<PlannedPdfPage>& pages)
{
    QList<Kind> out;
    for (const PlannedPdfPage& p : pages)
        out << p.kind;
    return out;
}

} // namespace

TEST(PdfInteriorPlan, CountMatchesThePagesBeforePaddingForATableOfBooks)
{
    struct Case {
        const char* name;
        bool dedication, even, imprint, author, publisher, back;
        QList<Scene> scenes;
        int expected;
    };
    // Only a scene with both an image and visible text splits: the first two give 2 pages each,
    // while the whitespace text and the scene without an image give 1 each, so 6.
    const QList<Scene> splits = {planScene(u"textThenImage"_s, true, u"Text"_s), planScene(u"imageThenText"_s, true, u"T"_s),
                                 planScene(u"textThenImage"_s, true, u"  "_s), planScene(u"textThenImage"_s, false, u"T"_s)};
    // A blank before its page makes 2 for the first scene, and blanks on both sides make 3 for the
    // second, so 5.
    const QList<Scene> blanks = {planScene(u"combined"_s, true, u"A"_s, true, false),
                                 planScene(u"combined"_s, false, u"B"_s, true, true)};
    QList<Scene> ten;
    for (int i = 0; i < 10; ++i)
        ten << planScene(u"combined"_s, true, u"T"_s);
    // Each total includes the front cover. The 15 is the cover, a filler blank and the dedication
    // on its even side, ten scenes, imprint and author page. An odd dedication needs no filler, so
    // the last row counts a single page for it.
    const Case cases[] = {
        {"empty with back text", false, false, false, false, false, true, {}, 2},
        {"ten scenes, even dedication, imprint, author", true, true, true, true, false, false, ten, 15},
        {"splits", false, false, false, false, false, false, splits, 1 + 6},
        {"blanks", true, false, false, false, true, true, blanks, 1 + 1 + 5 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project p = Project::withDefaults();
        p.showDedication = c.dedication;
        p.dedicationText = c.dedication ? u"Für Lina"_s : QString();
        p.dedicationPageSide = c.even ? u"even"_s : u"odd"_s;
        p.showImprint = c.imprint;
        p.showAuthorPage = c.author;
        p.showPublisherPage = c.publisher;
        p.summary = c.back ? u"Klappentext"_s : QString();
        PdfBuildOptions options;
        if (c.publisher)
            options.publisherCatalogue = {PublisherEntry{u"x"_s, u"A"_s, u"T"_s, {}, {}, {}}};
        // The count gets a flag for the publisher page while the plan gets a catalogue entry; the
        // two must agree or the totals drift apart.
        const int counted = interiorPageCount(p, c.scenes, {c.publisher, true, true});
        EXPECT_EQ(counted, c.expected);
        EXPECT_EQ(planInteriorPages(planArgs(p, c.scenes), options, kPlanImagesExist).size(), counted);
        // Where the covers go does not change the count.
        options.coverAtEnd = true;
        options.backCoverAtStart = true;
        EXPECT_EQ(planInteriorPages(planArgs(p, c.scenes), options, kPlanImagesExist).size(), counted);
    }
}

TEST(PdfInteriorPlan, PaddingGoesBeforeTheClosingCovers)
{
    Project p = Project::withDefaults();
    p.summary = u"Klappentext"_s;
    QList<Scene> scenes;
    for (int i = 0; i < 11; ++i)
        scenes << planScene(u"combined"_s, false, u"T"_s);
    PdfBuildOptions options;
    options.coverAtEnd = true;
    options.pageMultiple = 4;
    const QList<PlannedPdfPage> pages = planInteriorPages(planArgs(p, scenes), options, kPlanImagesExist);
    // Eleven scenes and two covers make 13, and the multiple of 4 raises that to 16, so three
    // blanks follow the scenes from index 11.
    ASSERT_EQ(pages.size(), 16);
    EXPECT_EQ(planKindsOf(pages.mid(11, 5)), (QList<Kind>{Kind::blank, Kind::blank, Kind::blank, Kind::cover,
                                                       Kind::backCover}));
    // A negative multiple is ignored, so padToPages alone decides the 24.
    options.pageMultiple = -2;
    options.padToPages = 24;
    EXPECT_EQ(planInteriorPages(planArgs(p, scenes), options, kPlanImagesExist).size(), 24);
    // No front cover anywhere when it is switched off, even with "at the end".
    options.includeCover = false;
    options.padToPages = 0;
    EXPECT_FALSE(planKindsOf(planInteriorPages(planArgs(p, scenes), options, kPlanImagesExist)).contains(Kind::cover));
}

TEST(PdfInteriorPlan, NumbersStartWithTheFirstSceneAndBlanksCountWithoutANumber)
{
    Project p = Project::withDefaults();
    p.showDedication = true;
    p.dedicationText = u"Für Lina"_s;
    p.dedicationPageSide = u"even"_s;
    const QList<Scene> scenes = {planScene(u"textThenImage"_s, true, u"Text"_s, true),
                                 planScene(u"combined"_s, true, u"T"_s, false, false, u"imageOnly"_s)};
    PdfBuildOptions options;
    options.includeBackCover = false;
    options.bleedMm = 3;
    const QList<PlannedPdfPage> pages = planInteriorPages(planArgs(p, scenes), options, kPlanImagesExist);
    // The dedication's side is counted from the page after the cover: the filler is 1, the
    // dedication 2. With a bleed, both the split-off image and the image-only scene become
    // full-bleed pages.
    EXPECT_EQ(planKindsOf(pages), (QList<Kind>{Kind::cover, Kind::blank, Kind::dedication, Kind::blank,
                                            Kind::sceneText, Kind::sceneFullBleed, Kind::sceneFullBleed}));
    QList<int> numbers;
    for (const PlannedPdfPage& page : pages)
        numbers << page.pageNumber;
    // Cover, filler and dedication stay outside the numbering. The first scene's leading blank
    // uses up number 1 but reports 0, so the text page after it is 2.
    EXPECT_EQ(numbers, (QList<int>{0, 0, 0, 0, 2, 3, 4}));

    // Without a bleed the image-only planScene sits in the page's box, numbered.
    options.bleedMm = 0;
    const QList<PlannedPdfPage> plain = planInteriorPages(planArgs(p, scenes), options, kPlanImagesExist);
    EXPECT_EQ(plain.last().kind, Kind::sceneContent);
    EXPECT_EQ(plain.last().layout, SceneLayout::imageOnly);
    // A missing image file still splits by its stored name, into a box page.
    const QList<PlannedPdfPage> missing =
        planInteriorPages(planArgs(p, scenes), options, [](const std::optional<QString>&) { return false; });
    // Index 5 is the image half of the first scene, after cover, filler, dedication, blank and
    // text.
    EXPECT_EQ(missing.at(5).kind, Kind::sceneImage);
}
