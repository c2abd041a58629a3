/*
 * Checks page layout on two levels: some tests call layoutParagraph and inspect the lines it
 * returns, others send a node tree through renderPage and look at the result. Box positions need
 * no PDF parsing, because LayoutProbe makes leaf nodes whose draw callback records the rectangle
 * they were given. Where the outcome has to be seen on the page, layoutPdfOf returns the finished
 * bytes and pdftest rasters them or extracts their text. Positions are in points from the top left
 * corner, with y growing downwards.
 */
#include "services/pdf/pdf_layout.h"
#include "utils/hyphenation.h"

#include "pdf_test_support.h"

#include <QPdfDocument>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pdf;

namespace {

/// A node of a fixed natural size that records where it was drawn.
struct LayoutProbe {
    // Held through a shared pointer because each node's draw callback keeps its own copy of it:
    // node() can stay const, and a node may outlive the probe that made it.
    std::shared_ptr<std::vector<QRectF>> boxes = std::make_shared<std::vector<QRectF>>();
    // Several nodes may come from one probe. They append to the same list in drawing order, which
    // is how the wrapRow test tells its three children apart.
    NodePtr node(QSizeF natural = {10, 10}) const
    {
        auto b = boxes;
        return custom(
            [natural](const QSizeF& max) {
                // The natural size is capped by the space offered: a 10 × 10 node offered 200 × 4
                // measures 10 × 4.
                return QSizeF(std::min(natural.width(), max.width()), std::min(natural.height(), max.height()));
            },
            [b](PdfWriter&, const QRectF& r) { b->push_back(r); });
    }
    // With several nodes from one probe this is the box drawn last. A probe that was never drawn
    // gives a null rectangle, which fails the comparison with a real box.
    QRectF last() const { return boxes->empty() ? QRectF() : boxes->back(); }
};

// Drawing matters only for its side effect on the probes, so the bytes are dropped. Without
// margins the content box is the whole page, and recorded boxes can be compared with page
// coordinates directly.
void layoutDrawInto(const NodePtr& n, QSizeF page = {200, 100}, Insets margins = {})
{
    PdfWriter w;
    renderPage(w, PageSpec{page, margins, nullptr, n, nullptr});
    w.finish();
}

QByteArray layoutPdfOf(const NodePtr& n, QSizeF page = {300, 200})
{
    PdfWriter w;
    // Background and foreground stay null, so ink or text found in the result comes from the node
    // under test.
    renderPage(w, PageSpec{page, Insets{}, nullptr, n, nullptr});
    return w.finish();
}

// The tests lay out with this face and also compute their expected widths and heights from it, so
// they don't depend on fixed font numbers.
FontRef layoutRegular() { return loadBookFont(BookFont::nunito).regular; }

// Makes a single span in one style. Tests that need line spacing, a line limit, hyphenation or
// mixed fonts change the returned paragraph before laying it out.
Paragraph layoutPara(const QString& t, double size = 12, TextAlign a = TextAlign::left)
{
    Paragraph p;
    p.spans = {{t, TextStyle{layoutRegular(), size}}};
    p.align = a;
    return p;
}

// Joins what the runs will really draw, so a hyphen added at a line break is part of the result.
QString layoutLineText(const TextLine& l)
{
    QString s;
    for (const LineRun& r : l.runs)
        s += QString::fromUtf8(r.run.utf8);
    return s;
}

} // namespace

// Weights share what the gap leaves over. In the first case 200 - 18 = 182 pt split 60 to 40 into
// 109.2 and 72.8, and the second box starts at 109.2 + 18 = 127.2. The column does the same with
// 100 - 18 = 82 pt of height.
TEST(PdfLayout, BoxesOfRowsColumnsInsetsAndAlignment)
{
    struct Case {
        const char* name;
        std::function<NodePtr(const LayoutProbe&, const LayoutProbe&)> build;
        // A null second rectangle marks a case that draws only the first probe.
        QRectF first, second;
    };
    // Content box 200 × 100 at (0, 0).
    const Case cases[] = {
        {"row shares 60/40 after an 18 pt gap",
         [](const LayoutProbe& a, const LayoutProbe& b) { return row({{a.node(), 60}, {b.node(), 40}}, 18); },
         QRectF(0, 0, 109.2, 100), QRectF(127.2, 0, 72.8, 100)},
        {"column shares after the gap",
         [](const LayoutProbe& a, const LayoutProbe& b) { return column({{a.node(), 60}, {b.node(), 40}}, 18); },
         QRectF(0, 0, 200, 49.2), QRectF(0, 67.2, 200, 32.8)},
        {"row fixed child and flexible rest, centred across",
         [](const LayoutProbe& a, const LayoutProbe& b) {
             // A child without a weight keeps its natural 30 pt, and the weighted one gets the
             // rest, 200 - 10 - 30 = 160. Across the row both keep their natural height and are
             // centred: (100 - 20) / 2 = 40 and (100 - 40) / 2 = 30.
             return row({{a.node({30, 20})}, {b.node({5, 40}), 1}}, 10, Align::center);
         },
         QRectF(0, 40, 30, 20), QRectF(40, 30, 160, 40)},
        {"column without flex, centred along",
         [](const LayoutProbe& a, const LayoutProbe& b) {
             // With no weights the children use 20 + 10 + 20 = 50 of 100 pt. The other 50 are
             // halved around them, so the boxes start at 25 and at 25 + 20 + 10 = 55.
             return column({{a.node({20, 20})}, {b.node({20, 20})}}, 10, Align::start, Align::center);
         },
         QRectF(0, 25, 20, 20), QRectF(0, 55, 20, 20)},
        {"inset, then aligned at the end",
         [](const LayoutProbe& a, const LayoutProbe&) { return inset({28, 6, 28, 6}, align(Align::end, Align::end, a.node())); },
         QRectF(162, 84, 10, 10), QRectF()},
        {"stack gives every layer the whole box",
         [](const LayoutProbe& a, const LayoutProbe& b) { return stack({a.node(), align(Align::center, Align::center, b.node())}); },
         QRectF(0, 0, 200, 100), QRectF(95, 45, 10, 10)},
        {"a stretched row in a column is as tall as its tallest child",
         [](const LayoutProbe& a, const LayoutProbe& b) {
             // Both row children belong to the first probe, so last() sees the second one, at x
             // 10. It is 12 pt high by nature but stretched to its neighbour's 30, and the column
             // goes on at 30 + 5 = 35.
             return column({{row({{a.node({10, 30})}, {a.node({10, 12})}})}, {b.node({10, 10})}}, 5);
         },
         QRectF(10, 0, 10, 30), QRectF(0, 35, 200, 10)},
        {"sized box inside an aligned parent",
         [](const LayoutProbe& a, const LayoutProbe&) {
             // The fixed size wins over the child's natural 5 × 5, and the centred box starts at
             // (200 - 20) / 2 = 90.
             return align(Align::center, Align::start, sized(20, 20, a.node({5, 5})));
         },
         QRectF(90, 0, 20, 20), QRectF()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New probes for each case, as last() would otherwise still return a box of the case
        // before when nothing is drawn.
        LayoutProbe a, b;
        layoutDrawInto(c.build(a, b));
        auto near = [](QRectF x, QRectF y) {
            return std::abs(x.x() - y.x()) < 0.01 && std::abs(x.y() - y.y()) < 0.01
                   && std::abs(x.width() - y.width()) < 0.01 && std::abs(x.height() - y.height()) < 0.01;
        };
        EXPECT_TRUE(near(a.last(), c.first)) << a.last().x() << "," << a.last().y() << " " << a.last().width()
                                             << "x" << a.last().height();
        if (!c.second.isNull())
            EXPECT_TRUE(near(b.last(), c.second)) << b.last().x() << "," << b.last().y() << " " << b.last().width()
                                                  << "x" << b.last().height();
    }
}

TEST(PdfLayout, MarginsPlaceTheContentAndLayersCoverThePage)
{
    LayoutProbe content, fg, bg;
    PdfWriter w;
    // The nodes after the margins are background, content and foreground, in this order. Only the
    // content is moved in by the margins; its width is 436.5 - 102.0472 = 334.4528.
    renderPage(w, PageSpec{QSizeF(436.5, 612.3), Insets::all(51.0236), bg.node(), content.node(), fg.node()});
    w.finish();
    EXPECT_EQ(bg.last(), QRectF(0, 0, 436.5, 612.3));
    EXPECT_EQ(fg.last(), QRectF(0, 0, 436.5, 612.3));
    EXPECT_NEAR(content.last().x(), 51.0236, 1e-9);
    EXPECT_NEAR(content.last().width(), 436.5 - 2 * 51.0236, 1e-9);
}

TEST(PdfLayout, WrapRowStartsANewRunWhenFull)
{
    LayoutProbe p;
    // Two boxes and the gap take 80 + 10 + 80 = 170 of 200 pt. A third would need 260, so it
    // starts a new run at x 0, below the 10 pt run and its 5 pt gap.
    layoutDrawInto(wrapRow({p.node({80, 10}), p.node({80, 10}), p.node({80, 10})}, 10, 5));
    ASSERT_EQ(p.boxes->size(), 3u);
    EXPECT_EQ((*p.boxes)[1].topLeft(), QPointF(90, 0));
    EXPECT_EQ((*p.boxes)[2].topLeft(), QPointF(0, 15));
}

TEST(PdfLayout, LinesNeverExceedTheWidthAndKeepEveryWord)
{
    const QString t = QStringLiteral("Es war einmal ein kleiner Drache, der wohnte hinter den sieben Bergen bei "
                                     "den sieben Zwergen und fürchtete sich vor Mäusen.");
    for (double width : {60.0, 120.0, 250.0, 1000.0}) {
        SCOPED_TRACE(width);
        const ParagraphLayout l = layoutParagraph(layoutPara(t), width);
        ASSERT_FALSE(l.lines.isEmpty());
        QStringList words;
        for (const TextLine& line : l.lines) {
            // The small allowance is for rounding when many advances are added up.
            EXPECT_LE(line.width, width + 1e-6) << layoutLineText(line).toStdString();
            // Skipping empty parts makes the check independent of whether the space at a break
            // stays on its line.
            words += layoutLineText(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        // A word lost, doubled or split at a line break would make the joined text differ from the
        // source.
        EXPECT_EQ(words.join(QLatin1Char(' ')), t);
        if (width == 1000.0)
            EXPECT_EQ(l.lines.size(), 1);
    }
}

TEST(PdfLayout, ForcedBreaksAndEmptyLines)
{
    // At 500 pt no line is full, so the breaks come from the newlines alone.
    const ParagraphLayout l = layoutParagraph(layoutPara(QStringLiteral("eins\n\nzwei")), 500);
    ASSERT_EQ(l.lines.size(), 3);
    EXPECT_EQ(layoutLineText(l.lines[0]), QStringLiteral("eins"));
    EXPECT_TRUE(l.lines[1].runs.isEmpty());
    // The empty line has no runs but still takes up height, otherwise the blank line would vanish
    // from the page.
    EXPECT_GT(l.lines[1].height, 0);
    // The end of a block is marked at a forced break too, not just on the last line of the
    // paragraph.
    EXPECT_TRUE(l.lines[0].endsBlock);
}

TEST(PdfLayout, HyphenationBreaksLongWordsWithAHyphen)
{
    Paragraph p = layoutPara(QStringLiteral("Donaudampfschifffahrtsgesellschaft Kapitänsmütze"));
    p.splitWord = hyphenation::germanHyphenate;
    // Room for the first syllables and their hyphen plus 2 pt. The whole first word is far wider,
    // so it can only be set by splitting it.
    const double width = layoutRegular()->advance(QStringLiteral("Donaudampf-"), 12) + 2;
    const ParagraphLayout l = layoutParagraph(p, width);
    ASSERT_GT(l.lines.size(), 2);
    QString joined;
    for (const TextLine& line : l.lines) {
        EXPECT_LE(line.width, width + 1e-6);
        // Takes the breaks back: after a hyphen the word goes on in the next line, at any other
        // line end a space was dropped. This works because the source text has no hyphen of its
        // own.
        QString s = layoutLineText(line);
        if (s.endsWith(QLatin1Char('-')))
            s.chop(1);
        else
            s += QLatin1Char(' ');
        joined += s;
    }
    EXPECT_TRUE(layoutLineText(l.lines[0]).endsWith(QLatin1Char('-')));
    EXPECT_EQ(joined.trimmed(), QStringLiteral("Donaudampfschifffahrtsgesellschaft Kapitänsmütze"));
}

TEST(PdfLayout, WordAcrossSpansStaysTogether)
{
    // An enlarged first letter in another style and the rest of its word.
    Paragraph p;
    // No space stands between the spans, so "E" and "s" are one word although font and size change
    // inside it.
    p.spans = {{QStringLiteral("E"), TextStyle{loadBookFont(BookFont::nunito).bold, 28}},
               {QStringLiteral("s war einmal"), TextStyle{layoutRegular(), 14}}};
    // "Es" fits, "Es war" does not.
    const double wordWidth = loadBookFont(BookFont::nunito).bold->advance(QStringLiteral("E"), 28)
                             + layoutRegular()->advance(QStringLiteral("s"), 14) + 1;
    const ParagraphLayout l = layoutParagraph(p, wordWidth);
    ASSERT_GE(l.lines.size(), 2);
    EXPECT_EQ(layoutLineText(l.lines[0]), QStringLiteral("Es"));
    // The line is as tall as its tallest run needs, here the 28 pt letter. Font ascents are given
    // per point of size, hence the factor.
    EXPECT_NEAR(l.lines[0].ascent, loadBookFont(BookFont::nunito).bold->ascent() * 28, 1e-9);
}

TEST(PdfLayout, LeadingLineHeightAndLineLimits)
{
    Paragraph p = layoutPara(QStringLiteral("a\nb\nc\nd"), 10);
    // Ascent and descent are fractions of the font size; together they make the line height used
    // when none is set.
    const double natural = (layoutRegular()->ascent() + layoutRegular()->descent()) * 10;
    ParagraphLayout l = layoutParagraph(p, 100);
    EXPECT_NEAR(l.height(), 4 * natural, 1e-9);
    p.lineSpacing = 3;
    l = layoutParagraph(p, 100);
    // Spacing goes between lines and not after the last one: four lines have three gaps, so 3 × 3
    // = 9 pt are added.
    EXPECT_NEAR(l.height(), 4 * natural + 9, 1e-9);
    // Two lines need two heights and the one gap of 3 pt between them. With a tenth of a point
    // less, only one fits.
    EXPECT_EQ(l.linesFitting(2 * natural + 3), 2);
    EXPECT_EQ(l.linesFitting(2 * natural + 2.9), 1);
    p.spans[0].style.lineHeight = 1.4;
    l = layoutParagraph(p, 100);
    // A set line height is a multiple of the font size and replaces the natural one: 1.4 × 10 =
    // 14.
    EXPECT_NEAR(l.lines[0].height, 14, 1e-9);
    p.maxLines = 2;
    EXPECT_EQ(layoutParagraph(p, 100).lines.size(), 2);
}

TEST(PdfLayout, TextThatDoesNotFitEndsAtTheLastWholeLine)
{
    Paragraph p = layoutPara(QStringLiteral("erste\nzweite\ndritte\nvierte"), 12);
    const double lineH = (layoutRegular()->ascent() + layoutRegular()->descent()) * 12;
    const NodePtr t = pdf::text(p);
    // Half a line is no use, so space for 2.5 lines measures as 2. Drawing has to stop at the same
    // line, which the text read back from the page shows.
    EXPECT_NEAR(t->measure(QSizeF(200, 2.5 * lineH)).height(), 2 * lineH, 1e-9);
    const QByteArray bytes = layoutPdfOf(align(Align::start, Align::start, sized(200, 2.5 * lineH, t)));
    auto doc = pdftest::load(bytes);
    const QString all = doc->doc->getAllText(0).text();
    EXPECT_TRUE(all.contains(QStringLiteral("zweite")));
    EXPECT_FALSE(all.contains(QStringLiteral("dritte")));
}

TEST(PdfLayout, AlignmentAndJustificationOnThePage)
{
    const QString t = QStringLiteral("Der Fuchs lief über das Feld und der Hase sah ihm lange nach, bis es dunkel wurde.");
    struct Case {
        TextAlign align;
        bool leftFlush, rightFlush;
    };
    const Case cases[] = {
        {TextAlign::left, true, false},
        {TextAlign::right, false, true},
        {TextAlign::justify, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.align));
        // 300 pt page, text box 20..280; first line only (never the last).
        const QImage img = pdftest::render(layoutPdfOf(inset(Insets::all(20), pdf::text(layoutPara(t, 14, c.align)))), 0, 144);
        // At 144 dpi a point is two pixels, so rows 40 to 79 are the 20 pt right below the inset
        // and hold the first line. The threshold is above the default to count paler edge pixels
        // as ink as well.
        const QRect firstLine = pdftest::inkBounds(img, 160, QRect(0, 40, img.width(), 40));
        ASSERT_FALSE(firstLine.isNull());
        // Back from pixels to points; right() is the last dark pixel itself, so its far edge is
        // one further.
        const double left = firstLine.left() / 2.0, right = (firstLine.right() + 1) / 2.0;
        // Comparing with the flag works both ways: a flush side must be within 3 pt of the box, a
        // ragged side must be further away.
        EXPECT_EQ(std::abs(left - 20) < 3, c.leftFlush) << left;
        EXPECT_EQ(std::abs(right - 280) < 3, c.rightFlush) << right;
    }
}

TEST(PdfLayout, LetterSpacingWidensTheRun)
{
    const FontRef f = layoutRegular();
    // Spacing is added after each letter including the last, so three letters at 2 pt gain 6.
    EXPECT_NEAR(f->advance(QStringLiteral("Abc"), 10, 2), f->advance(QStringLiteral("Abc"), 10) + 6, 1e-9);
    Paragraph p = layoutPara(QStringLiteral("Abc"), 10);
    p.spans[0].style.letterSpacing = 2;
    EXPECT_NEAR(layoutParagraph(p, 500).lines[0].width, f->advance(QStringLiteral("Abc"), 10) + 6, 1e-9);
}

TEST(PdfLayout, GlyphMetricsGiveAdvanceAndRightEdge)
{
    const FontRef bold = loadBookFont(BookFont::nunito).bold;
    const auto t = bold->glyphMetrics(U'T');
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(t->advance, 0.3);
    EXPECT_GT(t->rightEdge, 0.2);
    // A glyph's ink may reach slightly past its advance, so a small overhang is allowed.
    EXPECT_LE(t->rightEdge, t->advance + 0.1);
    // Glyph metrics are per point of size, which makes them comparable with an advance at size 1.
    EXPECT_NEAR(bold->advance(QStringLiteral("T"), 1), t->advance, 0.02);
    EXPECT_FALSE(bold->glyphMetrics(U'\U0001F95A').has_value()); // no egg in a text face
}

TEST(PdfLayout, ImagesCoverOrFitAndClipsRoundTheCorners)
{
    QImage src(200, 100, QImage::Format_RGB32);
    src.fill(Qt::black);
    QByteArray png;
    {
        // In its own scope so that the buffer is gone before the bytes are used.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        src.save(&b, "PNG");
    }
    const ImageRef img = PdfImage::fromBytes(png);
    struct Case {
        const char* name;
        NodePtr node;
        QRect ink; // in points on a 100 × 100 page
    };
    const Case cases[] = {
        {"contain keeps the 2:1 aspect, centred", image(img, ImageFit::contain), QRect(0, 25, 100, 50)},
        {"cover fills the box", image(img, ImageFit::cover), QRect(0, 0, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 72 dpi a pixel is a point, so ink bounds compare directly with the expected
        // rectangles. Contained, the 200 × 100 picture shrinks to 100 × 50 and leaves 25 pt above
        // and below.
        const QImage page = pdftest::render(layoutPdfOf(c.node, QSizeF(100, 100)), 0, 72);
        const QRect ink = pdftest::inkBounds(page);
        EXPECT_LE(std::abs(ink.top() - c.ink.top()), 1);
        EXPECT_LE(std::abs(ink.bottom() + 1 - (c.ink.bottom() + 1)), 1);
        EXPECT_LE(std::abs(ink.left() - c.ink.left()), 1);
    }
    // Rounded and circular clips leave the corners white.
    for (const NodePtr& n : {clipRounded(30, filledRect(Qt::black)), clipEllipse(filledRect(Qt::black)),
                             image(img, ImageFit::cover, 30)}) {
        const QImage page = pdftest::render(layoutPdfOf(n, QSizeF(100, 100)), 0, 72);
        // For radius 30 the corner arc is centred at (30, 30), and (2, 2) is about 39.6 away from
        // it, so the clip must leave it out. For the circle it is about 68 from the centre,
        // against a radius of 50.
        EXPECT_GT(qGray(page.pixel(2, 2)), 200);
        EXPECT_GT(qGray(page.pixel(97, 97)), 200);
        EXPECT_LT(qGray(page.pixel(50, 50)), 60);
    }
}

TEST(PdfLayout, SpanWithoutFontIsAnError)
{
    Paragraph p;
    p.spans = {{QStringLiteral("x"), TextStyle{}}};
    // A missing font is reported when the lines are made, before anything is drawn.
    EXPECT_THROW(layoutParagraph(p, 100), PdfError);
}
