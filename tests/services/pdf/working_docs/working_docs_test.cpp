// The working-document PDFs read back: page texts and counts with QtPdf,
// fonts with libqpdf.
#include "services/pdf/pdf_test_support.h"
#include "services/pdf/working_docs/flow_document.h"
#include "services/pdf/working_docs/marketing_pdf_service.h"
#include "services/pdf/working_docs/scene_list_pdf_service.h"
#include "services/pdf/working_docs/source_story_pdf_service.h"
#include "services/pdf/working_docs/story_bible_pdf_service.h"
#include "services/pdf/working_docs/working_doc_frame.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QImage>
#include <QPdfSelection>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Layout and page type are kept as plain strings, as in the scene itself, so a test can also set a
// value that no enum knows. The remaining fields start value-initialised: not hidden, not
// reviewed, no idea.
Scene workdocScene(const QString& id, const QString& title, const QString& text)
{
    Scene s{};
    s.id = id;
    s.title = title;
    s.sceneText = text;
    s.layout = QStringLiteral("imageTopTextBottom");
    s.pageType = QStringLiteral("normal");
    return s;
}

QByteArray workdocBuild(QFuture<QByteArray> future)
{
    // Blocks this thread without running an event loop, so a build must be able to finish without
    // events delivered here.
    future.waitForFinished();
    return future.result();
}

QString pageText(const pdftest::LoadedPdf& pdf, int page) { return pdf.doc->getAllText(page).text(); }

QString allText(const pdftest::LoadedPdf& pdf)
{
    QString out;
    for (int i = 0; i < pdf.pageCount(); ++i)
        out += pageText(pdf, i) + QLatin1Char('\n');
    return out;
}

/// Text extraction may break lines anywhere; compare without white space.
QString squeezed(QString s)
{
    s.remove(QRegularExpression(QStringLiteral("\\s+")));
    // Soft hyphen, typographic hyphen and plain hyphen all go, because a line break inside a word
    // may leave any of them in the extracted text. Real hyphens vanish as well, so an expected
    // text that has one, such as "Marketing-Kit", must pass through this function too; the en dash
    // stays.
    s.remove(QChar(0x00AD));
    s.remove(QChar(0x2010));
    s.remove(QLatin1Char('-'));
    return s;
}

QString writePng(const TestTempDir& dir, const QString& name, QColor colour = Qt::red)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir.filePath(name);
    img.save(path, "PNG");
    return path;
}

} // namespace

TEST(WorkingDocFrame, FormatsTheDateWithTwoDigitDayAndMonth)
{
    EXPECT_EQ(workdoc::fmtDate(QDate(2026, 3, 7)), QStringLiteral("07.03.2026"));
    EXPECT_EQ(workdoc::fmtDate(QDate(2025, 12, 24)), QStringLiteral("24.12.2025"));
}

TEST(SceneListPdf, WordCountsAndStatusLines)
{
    // Emphasis marks, blank lines and double spaces do not add words: Pia, läuft, zum, Meer.
    EXPECT_EQ(sceneWordCount(QStringLiteral("  **Pia** läuft\n\nzum  Meer ")), 4);
    // Marks standing alone are not words, so a text made of them counts as empty.
    EXPECT_EQ(sceneWordCount(QStringLiteral("** ** _ _")), 0);
    EXPECT_EQ(sceneWordCount(QString()), 0);

    Scene s = workdocScene(QStringLiteral("a"), {}, QStringLiteral("Eins zwei drei"));
    // A normal page gets no page type label; the line starts with the layout.
    EXPECT_EQ(sceneStatusLine(s), label(SceneLayout::imageTopTextBottom) + QStringLiteral("  ·  3 Wörter"));
    s.pageType = QStringLiteral("chapter");
    // An unknown layout falls back to the label for the image on top, whereas the chapter type
    // adds its own label in front.
    s.layout = QStringLiteral("nonsense");
    s.reviewed = true;
    s.hidden = true;
    EXPECT_EQ(sceneStatusLine(s), label(ScenePageType::chapter) + QStringLiteral("  ·  ")
                                      + label(SceneLayout::imageTopTextBottom)
                                      + QStringLiteral("  ·  3 Wörter  ·  ✓ erledigt  ·  ausgeblendet (nicht im Buchblock)"));
}

TEST(SceneListPdf, SixtySceneListNumbersEveryPageOfTheTotalAndEmbedsTheThreeFaces)
{
    SceneListPdfInput in;
    in.title = QStringLiteral("Tom und das Meer");
    in.author = QStringLiteral("Ada Berg");
    // Each text has 11 words and titles are not counted, which gives the 60 · 11 = 660 words in
    // the summary below.
    for (int i = 0; i < 60; ++i)
        in.scenes << workdocScene(QString::number(i), QStringLiteral("Szene %1").arg(i + 1),
                                  QStringLiteral("Tom geht am Strand entlang und sammelt Muscheln für seine Schwester."));
    in.scenes[3].pageType = QStringLiteral("chapter");
    // Without a title the word "Kapitel" looked for below comes from the page type, not from a
    // scene title.
    in.scenes[3].title.clear();
    // Hyphenation puts extra hyphens into the extracted words, so the texts are compared in
    // squeezed form.
    in.hyphenate = true;
    const QByteArray bytes = workdocBuild(SceneListPdfService().buildPdf(in));
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    auto pdf = pdftest::load(bytes);
    const int n = pdf->pageCount();
    // At least three pages, so that the loop over the running header also meets a page that is
    // neither first nor last.
    ASSERT_GT(n, 2);
    EXPECT_TRUE(squeezed(pageText(*pdf, 0)).contains(squeezed(QStringLiteral("Seite 1 von %1").arg(n))));
    // A single arg() replaces both %1, so the last page must show its own number equal to the
    // total.
    EXPECT_TRUE(squeezed(pageText(*pdf, n - 1)).contains(squeezed(QStringLiteral("Seite %1 von %1").arg(n))));
    for (int i = 0; i < n; ++i) {
        const QString t = squeezed(pageText(*pdf, i));
        EXPECT_TRUE(t.contains(QStringLiteral("Szenenliste"))) << i;
        EXPECT_TRUE(t.contains(QStringLiteral("TomunddasMeer"))) << i;
        EXPECT_TRUE(t.contains(QStringLiteral("vonAdaBerg"))) << i;
        EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Gedruckt am ") + workdoc::fmtDate(QDate::currentDate())))) << i;
    }
    const QString text = squeezed(allText(*pdf));
    // No sceneImageOf is set, so every scene counts as having no picture, the chapter page
    // included.
    EXPECT_TRUE(text.contains(squeezed(QStringLiteral("60 Szenen · 0 mit Bild · 60 ohne Bild · 660 Wörter · 0 erledigt"))))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kapitel")));
    EXPECT_TRUE(text.contains(QStringLiteral("Szene60")));
    EXPECT_EQ(pdf->doc->metaData(QPdfDocument::MetaDataField::Title).toString(),
              QStringLiteral("Szenenliste – Tom und das Meer"));
    EXPECT_EQ(pdf->doc->metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Ada Berg"));

    int nunito = 0;
    for (const auto& [name, file] : pdftest::fonts(bytes)) {
        // FontFile2 is the PDF key for an embedded TrueType program; a font that is only
        // referenced or embedded in another format fails here.
        EXPECT_EQ(file, "/FontFile2") << name;
        if (name.find("Nunito") != std::string::npos)
            ++nunito;
    }
    // Counts the faces by name and not all fonts, so a further TrueType font in the document would
    // not disturb the check.
    EXPECT_EQ(nunito, 3);
}

TEST(SceneListPdf, EmptyBookShowsTheMessageAndNoSummary)
{
    SceneListPdfInput in;
    const QByteArray bytes = workdocBuild(SceneListPdfService().buildPdf(in));
    auto pdf = pdftest::load(bytes);
    ASSERT_EQ(pdf->pageCount(), 1);
    const QString t = squeezed(pageText(*pdf, 0));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Dieses Buch enthält noch keine Szenen."))));
    // The separator dot belongs to the search text: the message itself contains "Szenen", but
    // followed by a full stop.
    EXPECT_FALSE(t.contains(QStringLiteral("Szenen·")));
    EXPECT_TRUE(t.contains(QStringLiteral("Buch"))) << "an empty title prints Buch";
    EXPECT_EQ(t.count(QStringLiteral("von")), 1) << "only the page number: an empty author has no line";
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Seite 1 von 1"))));
}

TEST(SceneListPdf, SummaryCountsImagesHiddenAndTextOnlyScenes)
{
    TestTempDir dir;
    const QString picture = writePng(dir, QStringLiteral("a.png"));
    // This file exists but cannot be decoded, unlike missing.png and gone.png below, which are
    // never written. The two cases are counted differently.
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    SceneListPdfInput in;
    in.title = QStringLiteral("Buchtitel");
    // The word counts are 2, 0, 3 and 1, together the 6 of the summary; the second text is only
    // marks.
    in.scenes << workdocScene(QStringLiteral("1"), QStringLiteral("Mit Bild"), QStringLiteral("Ein Text"))
              << workdocScene(QStringLiteral("2"), QStringLiteral("Kaputt"), QStringLiteral("** **"))
              << workdocScene(QStringLiteral("3"), QStringLiteral("Nur Text"), QStringLiteral("Nur Worte hier"))
              << workdocScene(QStringLiteral("4"), QStringLiteral("Fehlt"), QStringLiteral("x"));
    in.scenes[2].layout = QStringLiteral("textOnly");
    in.scenes[3].hidden = true;
    in.scenes[0].reviewed = true;
    in.scenes[0].illustrationIdea = QStringLiteral("  Ein Leuchtturm bei Nacht ");
    in.withIdea = true;
    in.coverImage = picture;
    // A cover path without a file must leave out the whole entry, so "Rückseite" may not appear.
    in.backCoverImage = dir.filePath(QStringLiteral("missing.png"));
    // Covers the four outcomes for a scene: a good picture, an undecodable file, a path with no
    // file, and no path at all for the text-only scene.
    in.sceneImageOf = [&](const Scene& s) -> std::optional<QString> {
        if (s.id == u"1")
            return picture;
        if (s.id == u"2")
            return broken;
        if (s.id == u"4")
            return dir.filePath(QStringLiteral("gone.png"));
        return std::nullopt;
    };
    const QByteArray bytes = workdocBuild(SceneListPdfService().buildPdf(in));
    auto pdf = pdftest::load(bytes);
    const QString t = squeezed(allText(*pdf));
    // The unreadable picture counts as "mit Bild"; the text-only scene is not missing one.
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("4 Szenen · 2 mit Bild · 1 ohne Bild · 6 Wörter · 1 erledigt · 1 ausgeblendet"))))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Vorderseite")));
    EXPECT_FALSE(t.contains(QStringLiteral("Rückseite")));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("(kein Text)"))));
    // The rows judge by what can be drawn, not by the summary's rule: the broken file counts as
    // with a picture above but still shows "kein Bild" in its row. The summary's "ohne Bild" does
    // not match this search.
    EXPECT_EQ(t.count(QStringLiteral("keinBild")), 3) << "broken, text-only and missing rows";
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Bildidee: Ein Leuchtturm bei Nacht"))));
    // The bracket ties this to the scene's status line; the summary says only "1 ausgeblendet".
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("ausgeblendet (nicht im Buchblock)"))));
}

TEST(SceneListPdf, CompactRowsMarkImagesAndLeaveTheIdeaOut)
{
    TestTempDir dir;
    const QString picture = writePng(dir, QStringLiteral("a.png"));
    SceneListPdfInput in;
    in.scenes << workdocScene(QStringLiteral("1"), QStringLiteral("Eins"), QStringLiteral("Text eins"))
              << workdocScene(QStringLiteral("2"), QStringLiteral("Zwei"), QString());
    in.scenes[0].illustrationIdea = QStringLiteral("Idee");
    in.compact = true;
    // Both options are on, and compact wins: the idea of the first scene must not be printed.
    in.withIdea = true;
    in.sceneImageOf = [&](const Scene& s) -> std::optional<QString> {
        return s.id == u"1" ? std::optional<QString>(picture) : std::nullopt;
    };
    const QString t = squeezed(allText(*pdftest::load(workdocBuild(SceneListPdfService().buildPdf(in)))));
    EXPECT_TRUE(t.contains(QStringLiteral("Bild✓")));
    EXPECT_TRUE(t.contains(QStringLiteral("keinBild")));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("(kein Text)"))));
    EXPECT_FALSE(t.contains(QStringLiteral("Bildidee")));
}

TEST(SceneListPdf, ASceneLongerThanAPageBreaksInsideItsText)
{
    QStringList words;
    // The words are numbered so that a hit tells which part of the text landed on a page.
    for (int i = 0; i < 1400; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    SceneListPdfInput in;
    in.scenes << workdocScene(QStringLiteral("1"), QStringLiteral("Lang"), words.join(QLatin1Char(' ')))
              << workdocScene(QStringLiteral("2"), QStringLiteral("Danach"), QStringLiteral("Kurz"));
    auto pdf = pdftest::load(workdocBuild(SceneListPdfService().buildPdf(in)));
    ASSERT_GE(pdf->pageCount(), 2);
    // The long text has to begin on the first page instead of moving on as a whole to the next
    // one.
    EXPECT_TRUE(pageText(*pdf, 0).contains(QStringLiteral("Wort0")));
    const QString all = allText(*pdf);
    // One word from the middle, the last word and the title of the next scene: nothing is cut off
    // at a page break and the list goes on after the long scene.
    for (const char* w : {"Wort700", "Wort1399", "Danach"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(w))) << w;
    EXPECT_FALSE(pageText(*pdf, 0).contains(QStringLiteral("Wort1399")));
}

TEST(SourceStoryPdf, BlocksFromTheTextsOwnMarks)
{
    // Mixes CRLF and LF, several blank lines, an indented bullet and both bullet signs. "#Kein"
    // has no space after the sign and "###" has no text, so neither is a heading and both stay as
    // written; the numbered line keeps its own number.
    const QString text = QStringLiteral("# Anfang\r\n\r\n\r\n  - erster **Punkt**\n* zweiter\n#Kein\n###\n1. Nummer\n### Klein _kursiv_");
    const QByteArray bytes = workdocBuild(SourceStoryPdfService().buildPdf(QStringLiteral("Ada"), QString(), text));
    auto pdf = pdftest::load(bytes);
    const QString t = allText(*pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("Anfang")));
    // The heading's sign is consumed while its text stays, in contrast to "#Kein" and "###" below.
    EXPECT_FALSE(t.contains(QStringLiteral("# Anfang")));
    EXPECT_TRUE(t.contains(QStringLiteral("•")));
    EXPECT_TRUE(t.contains(QStringLiteral("#Kein")));
    EXPECT_TRUE(t.contains(QStringLiteral("###")));
    EXPECT_TRUE(t.contains(QStringLiteral("1. Nummer")));
    EXPECT_FALSE(t.contains(QStringLiteral("**")));
    EXPECT_TRUE(squeezed(t).contains(QStringLiteral("Ursprungsgeschichte")));
    EXPECT_TRUE(squeezed(t).contains(QStringLiteral("Buch")));
    // The empty title is replaced by "Buch" on the page only; in the metadata nothing follows the
    // dash.
    EXPECT_EQ(pdf->doc->metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Ursprungsgeschichte – "));
}

TEST(SourceStoryPdf, BlankTextGivesOnlyTheMessage)
{
    // Spaces and line ends of both kinds count as no story, so the message takes the place of the
    // text.
    auto pdf = pdftest::load(workdocBuild(SourceStoryPdfService().buildPdf({}, QStringLiteral("T"), QStringLiteral(" \n \r\n"))));
    ASSERT_EQ(pdf->pageCount(), 1);
    EXPECT_TRUE(squeezed(pageText(*pdf, 0))
                    .contains(squeezed(QStringLiteral("Für dieses Buch ist keine Ursprungsgeschichte hinterlegt."))));
}

TEST(StoryBiblePdf, OnlySectionsWithContentAndTheTitleLine)
{
    StoryBible bible;
    // The second character has no name and still has to appear with its one filled field; empty
    // fields get no label.
    bible.characters << BibleCharacter{QStringLiteral("Pia"), QStringLiteral("rote Haare"), {}, {}, {}}
                     << BibleCharacter{{}, {}, QStringLiteral("mutig"), {}, {}};
    auto pdf = pdftest::load(workdocBuild(StoryBiblePdfService().buildPdf(bible, QString())));
    const QString t = squeezed(allText(*pdf));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Konsistenz-Bibel:"))));
    EXPECT_TRUE(t.contains(QStringLiteral("Figuren")));
    EXPECT_TRUE(t.contains(QStringLiteral("Aussehen:roteHaare")));
    EXPECT_TRUE(t.contains(QStringLiteral("Wesen:mutig")));
    for (const char* absent : {"Orte", "Gegenstände", "Handlungsverlauf", "Kanon", "Ton&Stil", "Beziehungen"})
        EXPECT_FALSE(t.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(pdf->doc->metaData(QPdfDocument::MetaDataField::Author).toString().isEmpty());

    StoryBible more;
    // A place without a description still prints its name and colon.
    more.places << BiblePlace{QStringLiteral("Hafen"), {}};
    more.timeline << QStringLiteral("Abfahrt");
    more.canon << QStringLiteral("Pia ist 7");
    // Blank but not empty, this tone still opens its section: "Ton & Stil" is expected below. The
    // marketing kit treats a blank tagline the other way and drops it.
    more.tone = QStringLiteral("   ");
    const QString m = squeezed(allText(*pdftest::load(workdocBuild(StoryBiblePdfService().buildPdf(more, QStringLiteral("X"))))));
    for (const char* present : {"Ton&Stil", "Orte", "Hafen:", "Handlungsverlauf", "1.Abfahrt", "Kanon(festeFakten)", "•Piaist7"})
        EXPECT_TRUE(m.contains(QString::fromUtf8(present))) << present;
}

TEST(MarketingPdf, EmptyKitYieldsTheTitleBlockAloneAndTheHeaderOnlyOnPageOne)
{
    // A title of spaces only is treated like an empty one and prints "Buch".
    auto pdf = pdftest::load(workdocBuild(MarketingPdfService().buildPdf(
        {}, QStringLiteral("  "), MarketingKit{}, BookLanguage::de, MarketingPlatform::instagram, MarketingTone::warm)));
    const QString t = squeezed(allText(*pdf));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Marketing-Kit"))));
    EXPECT_TRUE(t.contains(QStringLiteral("Buch")));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Plattform: ") + label(MarketingPlatform::instagram))));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Ton: ") + label(MarketingTone::warm))));
    EXPECT_TRUE(t.contains(squeezed(QStringLiteral("Sprache: ") + label(BookLanguage::de))));
    EXPECT_FALSE(t.contains(QStringLiteral("Slogan")));
    EXPECT_EQ(t.count(QStringLiteral("von")), 1) << "only the page number: an empty author has no line";

    MarketingKit kit;
    kit.tagline = QStringLiteral("   ");
    // One empty blurb is enough for the "Klappentexte" heading: the section depends on the list
    // having an entry, not on its text.
    kit.blurbs << QString();
    // Forty long points push the kit onto a second page, which the header check at the end needs.
    for (int i = 0; i < 40; ++i)
        kit.usps << QStringLiteral("Ein langer Punkt, der erklärt, warum das Buch Kinder begeistert, Nummer %1").arg(i);
    kit.keywords << QStringLiteral(" Meer ") << QStringLiteral("Mut");
    auto longer = pdftest::load(workdocBuild(MarketingPdfService().buildPdf(
        QStringLiteral("Ada"), QStringLiteral("Tom"), kit, BookLanguage::de, MarketingPlatform::general, MarketingTone::warm)));
    ASSERT_GE(longer->pageCount(), 2);
    const QString all = squeezed(allText(*longer));
    EXPECT_FALSE(all.contains(QStringLiteral("Slogan")));
    EXPECT_TRUE(all.contains(QStringLiteral("Klappentexte")));
    EXPECT_TRUE(all.contains(QStringLiteral("Keywords")));
    // The two keywords follow each other directly once white space is removed, with no comma or
    // other separator between them.
    EXPECT_TRUE(all.contains(QStringLiteral("MeerMut")));
    EXPECT_FALSE(all.contains(QStringLiteral("Kategorien")));
    EXPECT_TRUE(squeezed(pageText(*longer, 0)).contains(QStringLiteral("Bilvaro")));
    // Later pages leave out the header that the first page carries.
    EXPECT_FALSE(squeezed(pageText(*longer, 1)).contains(QStringLiteral("Bilvaro")));
}

TEST(FlowDocument, ABlockThatDoesNotFitMovesOnAndABreakableOneSplits)
{
    using namespace pdf;
    FlowSection section;
    section.pageSize = QSizeF(200, 300);
    section.margins = {10, 10, 10, 10};
    // Only the height is fixed, here and in the footer; 300 less two margins of 10, less 20 and
    // 30, leaves the 230.
    section.header = [](const FlowPage&) { return sized(std::nullopt, 20); };
    section.footer = [](const FlowPage&) { return sized(std::nullopt, 30); };
    // 230 points between header and footer.
    section.blocks = {flowGap(200), flowBlock(sized(50, 50)), flowGap(10)};
    int pages = 0;
    QList<FlowPlacement> placed = paginate(section, &pages);
    ASSERT_EQ(pages, 2);
    // Gaps get placements of their own, so index 1 is the block.
    ASSERT_EQ(placed.size(), 3);
    EXPECT_EQ(placed[1].page, 1);
    // Positions count from inside the margins: the content starts right below the header, at 20
    // and not at 30.
    EXPECT_DOUBLE_EQ(placed[1].box.top(), 20);
    EXPECT_DOUBLE_EQ(placed[1].box.width(), 50) << "only as wide as it needs";

    const workdoc::Faces faces = workdoc::Faces::load();
    Paragraph p;
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("Wort");
    p.spans = {workdoc::span(words.join(QLatin1Char(' ')), faces.regular, 11, Qt::black, 1.4)};
    // The same gap again leaves 30 points on the first page, but a paragraph may split, so its
    // first lines fill them.
    section.blocks = {flowGap(200), flowParagraph(p)};
    placed = paginate(section, &pages);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(placed[1].page, 0) << "the first lines stay on the first page";
    // The content area ends at 20 + 230 = 250, where the footer begins.
    EXPECT_LE(placed[1].box.bottom(), 250 + 1e-6);
    double total = 0;
    // Skips the gap, so only the pieces of the paragraph are added up.
    for (const FlowPlacement& pl : placed.mid(1))
        total += pl.box.height();
    const ParagraphLayout whole = layoutParagraph(p, 180);
    // The pieces together must be as tall as the paragraph laid out in one go at the content width
    // of 200 - 10 - 10 = 180. The tolerance allows one line spacing per page, as the spacing at a
    // break may fall away or be added.
    EXPECT_NEAR(total, whole.height(), 1e-6 + whole.lineSpacing * pages);
}

// Originals of many megapixels go in at the size they are shown, at 200 dpi;
// a JPEG already that small goes in as it is.
TEST(SceneListPdf, PicturesAreEmbeddedAtTheSizeTheyAreShown)
{
    TestTempDir dir;
    const auto jpeg = [&dir](const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        // A changing pattern instead of a single colour keeps the JPEG from shrinking to almost
        // nothing, which would make the size limit at the end meaningless.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        const QString path = dir.filePath(name);
        image.save(path, "JPEG", 90);
        return path;
    };
    const QString big = jpeg(QStringLiteral("big.jpg"), {3000, 2000});
    const QString small = jpeg(QStringLiteral("small.jpg"), {150, 150});
    SceneListPdfInput in;
    in.title = QStringLiteral("Buchtitel");
    in.scenes << workdocScene(QStringLiteral("1"), QStringLiteral("Groß"), QStringLiteral("Ein Text"))
              << workdocScene(QStringLiteral("2"), QStringLiteral("Klein"), QStringLiteral("Noch ein Text"));
    // The big picture is used twice, as cover and in the first scene, so it is checked at both
    // sizes it is shown in.
    in.coverImage = big;
    in.sceneImageOf = [&](const Scene& s) -> std::optional<QString> { return s.id == u"1" ? big : small; };
    const QByteArray bytes = workdocBuild(SceneListPdfService().buildPdf(in));
    const std::vector<pdftest::ListedImage> images = pdftest::listImages(bytes);
    ASSERT_GE(images.size(), 3u);
    for (const pdftest::ListedImage& i : images) {
        if (std::max(i.width, i.height) <= 256)
            continue; // the document's own logo and the small thumbnail
        SCOPED_TRACE(testing::Message() << i.width << "x" << i.height);
        // The 300 is 200 · 1.5; embedded at its full 3000 pixels, the big picture would also break
        // the limit of 1000 below.
        EXPECT_LE(std::max(i.xPpi, i.yPpi), 300); // 200 dpi, within half again
        EXPECT_LE(std::max(i.width, i.height), 1000);
    }
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::ReadOnly));
    // Finding the file's exact bytes in the PDF shows that the small JPEG was neither scaled nor
    // encoded again, and that it is stored once.
    EXPECT_EQ(pdftest::countOf(bytes, smallFile.readAll()), 1);
    EXPECT_LT(bytes.size(), 600 * 1024);
}
