/*
 * Checks book pages from the inside out: first the functions that turn text into runs, spans,
 * highlights and reveal counts, then the average colour of a picture and its cache, and last whole
 * BookPage widgets. Small builders supply the style, spans and leaves, and a manual time source
 * moves the effects. The widget tests change a BookPageInput and hand it over again with setInput,
 * because that is how a page learns of a new reading position or turn.
 */
#include "screens/cinema/adaptive_image.h"
#include "screens/cinema/before_after_image.h"
#include "screens/cinema/book_page.h"
#include "screens/cinema/book_page_text.h"
#include "screens/cinema/end_mark.h"
#include "screens/cinema/intro_effects.h"
#include "models/enum_names.h"
#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "widgets/image_cache.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>

namespace {

PageTextStyle bodyStyle()
{
    PageTextStyle s;
    s.size = 26;
    s.lineHeight = 1.5;
    return s;
}

// Repeats one long word, so the text breaks over many lines and its height grows steadily with the
// count.
PageSpans wordsSpans(int words)
{
    QString text;
    for (int i = 0; i < words; ++i)
        text += (i ? QStringLiteral(" ") : QString()) + QStringLiteral("Drachenfeuer");
    return {PageSpan{text, bodyStyle(), false}};
}

// Marks the leaf as not blank. Tests that need more fields, such as a picture effect, copy the
// leaf first and change the copy.
CinemaLeafPtr leafOf(const QString& text, SceneLayout layout, std::optional<QString> image = std::nullopt,
                     IntroEffect textEffect = IntroEffect::none)
{
    auto leaf = std::make_shared<CinemaLeaf>();
    leaf->text = text;
    leaf->layout = layout;
    leaf->image = std::move(image);
    leaf->textEffect = textEffect;
    leaf->blank = false;
    return leaf;
}

} // namespace

TEST(BookPageTextTest, DropCapNeedsACapitalFirstLetterAndTheOptions)
{
    struct Case {
        const char* text;
        bool allow;
        bool option;
        bool expected;
    };
    // A drop cap needs all three at once: a capital letter as the very first character, the
    // permission and the option. A digit, an opening quote, a small letter and the ellipsis each
    // fail the first condition; the last two rows switch off one flag each.
    const Case cases[] = {
        {"Anna lief los.", true, true, true},
        {"Ärger am Morgen", true, true, true},
        {"3 Bären tanzten.", true, true, false},
        {"„Hallo“, rief sie.", true, true, false},
        {"anna lief los.", true, true, false},
        {"…", true, true, false},
        {"Anna lief los.", false, true, false},
        {"Anna lief los.", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The table holds UTF-8 bytes, in which "Ä" takes two, so the text must be decoded before
        // its first letter can be judged.
        const QString plain = page_text::plainOf(QString::fromUtf8(c.text));
        EXPECT_EQ(book_page::dropCapWanted(plain, c.allow, c.option), c.expected);
    }
}

TEST(BookPageTextTest, EmptyOrEllipsisTextCountsAsNone)
{
    EXPECT_FALSE(page_text::hasText(QStringLiteral("  \n ")));
    EXPECT_FALSE(page_text::hasText(QStringLiteral(" … ")));
    EXPECT_TRUE(page_text::hasText(QStringLiteral("Ja")));
    // Empty text becomes an ellipsis, and the run list gets one entry, so later steps have
    // something to lay out even for a page without text.
    EXPECT_EQ(page_text::plainOf(QString()), QStringLiteral("…"));
    EXPECT_EQ(page_text::runsOf(QString(), false).size(), 1);
    // Image-alone: an image with only "…" in a layout with text shows the picture alone.
    EXPECT_TRUE(book_page::imageAlone(*leafOf(QStringLiteral("…"), SceneLayout::imageTopTextBottom,
                                              QStringLiteral("/x.png"))));
    // The picture stands alone only if the layout has a place for it and an image is set; this
    // case lacks the first, the next one the second.
    EXPECT_FALSE(book_page::imageAlone(*leafOf(QStringLiteral("…"), SceneLayout::textOnly, QStringLiteral("/x.png"))));
    EXPECT_FALSE(book_page::imageAlone(*leafOf(QStringLiteral("…"), SceneLayout::imageTopTextBottom)));
}

TEST(BookPageTextTest, StyledRunsDropTheSkippedCharactersAndMarkBoldAndItalic)
{
    const QList<TextRun> runs = page_text::runsOf(QStringLiteral("A**bc** *de* f"), false);
    // The skip counts characters of the plain text "Abc de f", not the asterisks. Skipping 1 uses
    // up the run "A" completely, so it leaves no empty span and "bc", a blank, "de" and " f"
    // remain.
    const PageSpans spans = page_text::styledRunSpans(runs, bodyStyle(), 1);
    ASSERT_EQ(spans.size(), 4);
    EXPECT_EQ(spans[0].text, QStringLiteral("bc"));
    EXPECT_EQ(spans[0].style.weight, 800);
    EXPECT_EQ(spans[1].text, QStringLiteral(" "));
    EXPECT_EQ(spans[2].text, QStringLiteral("de"));
    EXPECT_TRUE(spans[2].style.italic);
    // Skipping 3 crosses a run boundary: "A" and "bc" both go.
    EXPECT_EQ(spansText(page_text::styledRunSpans(runs, bodyStyle(), 3)), QStringLiteral(" de f"));
}

TEST(BookPageTextTest, SoftHyphensGoIntoEveryRunOfAGermanBook)
{
    const QList<TextRun> runs = page_text::runsOf(QStringLiteral("Schmetterlingsflügel **Regenbogen**"), true);
    // The blank before the asterisks belongs to the first run, so only the bold word forms the
    // second.
    ASSERT_EQ(runs.size(), 2);
    // U+00AD is the soft hyphen, which shows only where a line breaks at it.
    EXPECT_TRUE(runs[0].text.contains(QChar(0x00AD)));
    EXPECT_TRUE(runs[1].text.contains(QChar(0x00AD)));
    EXPECT_TRUE(runs[1].bold);
}

TEST(BookPageTextTest, WordRangeHighlightsOnlyOnItsOwnPage)
{
    // The spread's text: "Eins zwei" (left page, 9 characters), a blank, "drei" (right page at offset 10).
    struct Case {
        const char* name;
        int offset;
        int start;
        int end;
        int length;
        bool highlights;
    };
    // The spoken range counts from the start of the spread, so the page's offset is taken off
    // first. For the right page, 10 to 14 minus 10 gives 0 to 4, inside its 4 characters. A start
    // equal to the length is already outside: 9 on the left page is the blank between the pages.
    // Seen from the right, a word at 0 lands at -10.
    const Case cases[] = {
        {"word on this left page", 0, 5, 9, 9, true},
        {"word on the right page, seen from the left", 0, 10, 14, 9, false},
        {"word starting at the end of the left text", 0, 9, 10, 9, false},
        {"word on the left page, seen from the right", 10, 0, 4, 4, false},
        {"word on this right page", 10, 10, 14, 4, true},
        {"no spoken word", 0, -1, -1, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page_text::ReadingState s;
        s.reading = true;
        s.spokenActive = true;
        s.textOffset = c.offset;
        s.spokenStart = c.start;
        s.spokenEnd = c.end;
        EXPECT_EQ(page_text::highlights(page_text::wordRange(s), c.length), c.highlights);
    }
    // Reading is off by default, so the range 0 to 3 is dropped and (-1, -1) stands for no word.
    page_text::ReadingState notReading;
    notReading.spokenStart = 0;
    notReading.spokenEnd = 3;
    EXPECT_EQ(page_text::wordRange(notReading), std::make_pair(-1, -1));
}

TEST(BookPageTextTest, HighlightSpansColourTheWordAndMergeWithTheInitial)
{
    PageTextStyle initial = bodyStyle();
    initial.size = 52;
    // The end is exclusive: 6 to 10 covers "Welt", the last four of ten characters. As nothing
    // follows the word, there is no empty third span.
    const PageSpans word = page_text::highlightSpans(QStringLiteral("Hallo Welt"), bodyStyle(), initial, false, 6, 10);
    ASSERT_EQ(word.size(), 2);
    EXPECT_EQ(word[0].text, QStringLiteral("Hallo "));
    EXPECT_FALSE(word[0].style.background.has_value());
    EXPECT_EQ(word[1].text, QStringLiteral("Welt"));
    EXPECT_EQ(word[1].style.color, QColor::fromRgba(cinema_page::kHighlightInk));
    ASSERT_TRUE(word[1].style.background.has_value());
    EXPECT_NEAR(word[1].style.background->alphaF(), 0.85, 0.01);

    // With the initial switched on, the word 0 to 5 has to be split, since "H" is 52 high and
    // "allo" has the body size. Both parts need the background, or the highlight would have a gap.
    const PageSpans first = page_text::highlightSpans(QStringLiteral("Hallo Welt"), bodyStyle(), initial, true, 0, 5);
    ASSERT_GE(first.size(), 2);
    EXPECT_EQ(first[0].text, QStringLiteral("H"));
    EXPECT_EQ(first[0].style.size, 52);
    EXPECT_TRUE(first[0].style.background.has_value());
    EXPECT_EQ(first[1].text, QStringLiteral("allo"));
    EXPECT_TRUE(first[1].style.background.has_value());
    // Joining the spans must give back the whole text, so splitting neither loses nor doubles a
    // character.
    EXPECT_EQ(spansText(first), QStringLiteral("Hallo Welt"));
}

TEST(BookPageTextTest, TypeSpansKeepTheLayoutAndHideTheRest)
{
    PageTextStyle initial = bodyStyle();
    initial.size = 52;
    // Characters not yet typed stay in the spans with alpha 0. They keep their room, so lines do
    // not move while the text appears. The initial "A" remains a span of its own even at a count
    // of 0.
    const PageSpans none = page_text::typeSpans(QStringLiteral("Abc"), bodyStyle(), initial, true, 0);
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(none[0].style.color.alpha(), 0);
    EXPECT_EQ(none[1].text, QStringLiteral("bc"));
    EXPECT_EQ(none[1].style.color.alpha(), 0);
    const PageSpans two = page_text::typeSpans(QStringLiteral("Abc"), bodyStyle(), initial, false, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].text, QStringLiteral("Ab"));
    EXPECT_EQ(two[0].style.color.alpha(), 255);
    EXPECT_EQ(two[1].style.color.alpha(), 0);
    // A count beyond the three characters is cut to the text length.
    EXPECT_EQ(spansText(page_text::typeSpans(QStringLiteral("Abc"), bodyStyle(), initial, false, 99)),
              QStringLiteral("Abc"));
}

TEST(BookPageTextTest, RevealCountFollowsTheSpokenEndOnlyWithReadingAndTypewriter)
{
    page_text::ReadingState s;
    s.reading = true;
    s.spokenActive = true;
    s.textOffset = 10;
    s.spokenEnd = 14;
    // The count is the spoken end minus the page offset, kept between 0 and the length: 14 - 10 =
    // 4, 40 - 10 = 30 becomes 20, and 3 - 10 becomes 0. An end of -1, no word yet, also reveals
    // nothing.
    EXPECT_EQ(page_text::revealCount(s, true, 20), 4);
    s.spokenEnd = 40;
    EXPECT_EQ(page_text::revealCount(s, true, 20), 20);
    s.spokenEnd = 3;
    EXPECT_EQ(page_text::revealCount(s, true, 20), 0);
    s.spokenEnd = -1;
    EXPECT_EQ(page_text::revealCount(s, true, 20), 0);
    // nullopt differs from 0: it means that the narration does not set the count at all, while 0
    // hides the whole text.
    EXPECT_EQ(page_text::revealCount(s, false, 20), std::nullopt);
    s.spokenActive = false;
    EXPECT_EQ(page_text::revealCount(s, true, 20), std::nullopt);
}

TEST(BookPageTextTest, KenBurnsGoesRoundTheCompassWithThePage)
{
    struct Case {
        int index;
        double v;
        double scale;
        QPointF shift;
    };
    // The scale grows from 1.0 to 1.08 and the shift runs from one side to the opposite one, so v
    // = 0.5 gives 1.04 and no shift. Directions repeat after eight pages: index 9 matches index 1.
    // Index -1 has to wrap round to the last direction, which a plain % would not do in C++, where
    // -1 % 8 stays -1.
    const Case cases[] = {
        {0, 1, 1.08, {10, 0}},  {1, 1, 1.08, {10, 8}},  {2, 0, 1.0, {0, -8}},
        {9, 1, 1.08, {10, 8}},  {-1, 1, 1.08, {10, -8}}, {4, 0.5, 1.04, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const page_text::KenPose pose = page_text::kenPose(c.index, c.v);
        EXPECT_NEAR(pose.scale, c.scale, 1e-9);
        EXPECT_NEAR(pose.shift.x(), c.shift.x(), 1e-9);
        EXPECT_NEAR(pose.shift.y(), c.shift.y(), 1e-9);
    }
}

TEST(BookPageTextTest, AutoFitTakesTheLargestFittingScale)
{
    const PageSpans spans = wordsSpans(120);
    const double width = 500;
    // Measures as the fit does: the text is laid out in a wider column and then shrunk. At 0.5 the
    // column is 1000 wide and the resulting height is halved, so a smaller scale also breaks the
    // lines differently.
    const auto heightAt = [&](double scale) { return SpanLayout(spans, width / scale, SceneTextAlign::left).height() * scale; };
    int tries = 0;
    EXPECT_EQ(autoFitScale(spans, width, heightAt(1.0) + 1, SceneTextAlign::left, &tries), 1.0);
    EXPECT_EQ(tries, 1);
    // Just too small for 1.0 and for 0.95: the first scale that fits.
    double expected = 0.4;
    // The box is made from the height at 0.85, but the expected scale is searched for, because a
    // larger step may fit as well when the lines break favourably.
    const double box = heightAt(0.85) + 0.5;
    // Walks from the top, so the first hit is the largest fitting step. Whole numbers divided by
    // 100 avoid the error that repeated subtraction of 0.05 would build up.
    for (int h = 100; h > 40; h -= 5)
        if (heightAt(h / 100.0) <= box) {
            expected = h / 100.0;
            break;
        }
    EXPECT_LT(expected, 1.0);
    EXPECT_NEAR(autoFitScale(spans, width, box, SceneTextAlign::left), expected, 1e-9);
    // Nothing fits: 0.4 after twelve tries, without a check of 0.4.
    EXPECT_NEAR(autoFitScale(spans, width, 10, SceneTextAlign::left, &tries), 0.4, 1e-9);
    // 1.00 down to 0.45 in steps of 0.05 makes twelve layouts; 0.40 is then taken unchecked, even
    // if the text overflows.
    EXPECT_EQ(tries, 12);
    // An unlimited height needs no measuring, so the counter is set back from 12 to 0.
    EXPECT_EQ(autoFitScale(spans, width, std::numeric_limits<double>::infinity(), SceneTextAlign::left, &tries), 1.0);
    EXPECT_EQ(tries, 0);
}

TEST(BookPageTextTest, ElidedPlainTextKeepsItsLineLimit)
{
    PageTextStyle style;
    style.size = 24;
    style.lineHeight = 1.35;
    const QString text = spansText(wordsSpans(60));
    const PlainTextBox four(text, style, 300, Qt::AlignLeft, 4);
    EXPECT_EQ(four.lineCount(), 4);
    EXPECT_TRUE(four.elided());
    // The height is lines times size times line height, 4 × 24 × 1.35 = 129.6, and does not depend
    // on the metrics of the installed font.
    EXPECT_NEAR(four.height(), 4 * 24 * 1.35, 1e-6);
    const PlainTextBox shortText(QStringLiteral("Kurz"), style, 300, Qt::AlignLeft, 4);
    EXPECT_FALSE(shortText.elided());
    EXPECT_EQ(shortText.lineCount(), 1);
}

// ---------------------------------------------------------------------------

class AverageColorTest : public ::testing::Test {
protected:
    // Uses EXPECT because the function returns a value; the fatal ASSERT macros only work in
    // functions that return void.
    QString writePng(const QString& name, const QImage& image)
    {
        const QString path = temp.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TestTempDir temp;
};

TEST_F(AverageColorTest, AveragesTheOpaquePixelsOfAFixture)
{
    // Only the left half is painted. If the transparent half counted too, red would come out near
    // 100 instead of 200.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 24; ++x)
            image.setPixelColor(x, y, QColor(200, 100, 50));
    const std::optional<QColor> half = cinema_image::averageColor(writePng(QStringLiteral("half.png"), image));
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->red(), 200, 2);
    EXPECT_NEAR(half->green(), 100, 2);
    EXPECT_NEAR(half->blue(), 50, 2);

    QImage two(24, 24, QImage::Format_RGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            two.setPixelColor(x, y, y < 12 ? QColor(0, 0, 0) : QColor(255, 255, 255));
    const std::optional<QColor> grey = cinema_image::averageColor(writePng(QStringLiteral("two.png"), two));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->red(), 128); // 127.5 rounds up
    EXPECT_EQ(grey->alpha(), 255);
}

TEST_F(AverageColorTest, NoOpaquePixelGivesPaperAndAnUnreadableFileNothing)
{
    QImage clear(30, 30, QImage::Format_ARGB32);
    // An alpha of 5 is too faint to count as opaque. The file itself is readable, so the answer is
    // the paper colour, while nullopt is kept for files that cannot be read.
    clear.fill(QColor(255, 0, 0, 5));
    EXPECT_EQ(cinema_image::averageColor(writePng(QStringLiteral("clear.png"), clear)),
              QColor::fromRgba(cinema_page::kPaper));
    const QString broken = temp.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_EQ(cinema_image::averageColor(broken), std::nullopt);
    EXPECT_EQ(cinema_image::averageColor(temp.filePath(QStringLiteral("missing.png"))), std::nullopt);
}

TEST_F(AverageColorTest, AReplacedPictureUnderTheSameNameIsNotServedTheOldColour)
{
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = writePng(QStringLiteral("scene.png"), red);
    // The cache is one object for the whole process, so the test empties it before and after and
    // leaves no entry to others.
    auto& cache = cinema_image::AverageColorCache::instance();
    cache.clear();
    cache.store(path, QColor(Qt::red));
    EXPECT_EQ(cache.lookup(path), QColor(Qt::red));
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QThread::msleep(20); // the new file must get a later modification time
    writePng(QStringLiteral("scene.png"), blue);
    // Some file systems store times only to the second or coarser, so the short sleep alone may
    // leave both files with the same time. Five seconds ahead makes the difference certain.
    QFile(path).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    EXPECT_EQ(cache.lookup(path), std::nullopt);
    cache.clear();
}

// ---------------------------------------------------------------------------

class BookPageViewTest : public ::testing::Test {
protected:
    BookPageInput inputFor(CinemaLeafPtr leaf)
    {
        BookPageInput in;
        in.leaf = std::move(leaf);
        in.pageNumber = 3;
        in.fontFamily = QStringLiteral("Nunito");
        return in;
    }
    ManualTimerSource timers;
};

TEST_F(BookPageViewTest, TextEffectWaitsInvisibleUntilTheTypewriterPageIsActive)
{
    BookPageInput in = inputFor(leafOf(QStringLiteral("Es war einmal ein Drache."), SceneLayout::imageTopTextBottom,
                                       std::nullopt, IntroEffect::fade));
    // With the typewriter on, an inactive page holds its text back: the pose exists, but its
    // progress stays 0 however much time passes.
    in.settings.typewriter = true;
    in.active = false;
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    EXPECT_FALSE(book_page::textShowing(in));
    ASSERT_NE(page.textPose(), nullptr);
    timers.advance(1000);
    EXPECT_EQ(page.textPose()->progress(), 0.0);

    in.active = true;
    // Being active is not enough while the page still has to wait for the left one; the effect
    // must not move in this state either.
    in.waitForLeft = true;
    page.setInput(in);
    timers.advance(1000);
    EXPECT_EQ(page.textPose()->progress(), 0.0);

    in.waitForLeft = false;
    page.setInput(in);
    // The effect counts from this setInput, not from the start of the test: 300 ms is part of the
    // way, and 300 + 400 = 700 ms reaches the end.
    timers.advance(300);
    EXPECT_GT(page.textPose()->progress(), 0.0);
    EXPECT_LT(page.textPose()->progress(), 1.0);
    timers.advance(400);
    EXPECT_EQ(page.textPose()->progress(), 1.0);
}

TEST_F(BookPageViewTest, WithoutTypewriterTheTextEffectStartsAtOnce)
{
    BookPageInput in = inputFor(leafOf(QStringLiteral("Es war einmal."), SceneLayout::textOnly, std::nullopt,
                                       IntroEffect::slideUp));
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    timers.advance(700);
    ASSERT_NE(page.textPose(), nullptr);
    EXPECT_EQ(page.textPose()->progress(), 1.0);
}

TEST_F(BookPageViewTest, EllipsisPageWithImageIsThePictureAloneWithoutNumber)
{
    // The file does not exist, which does not matter here: the decision for the picture alone
    // rests on the leaf's text, layout and path.
    BookPageInput in = inputFor(leafOf(QStringLiteral("…"), SceneLayout::imageLeftTextRight,
                                       QStringLiteral("/nowhere/bild.png")));
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    EXPECT_NE(page.imageBlock(), nullptr);
    EXPECT_EQ(page.textBlock(), nullptr);
    EXPECT_FALSE(page.showsFooter());
    EXPECT_EQ(page.autoFitText(), nullptr);
}

TEST_F(BookPageViewTest, TheSpokenWordIsHighlightedAndMovesWithTheReading)
{
    BookPageInput in = inputFor(leafOf(QStringLiteral("eins zwei drei"), SceneLayout::textOnly));
    in.reading.reading = true;
    in.reading.spokenActive = true;
    in.reading.spokenStart = 5;
    in.reading.spokenEnd = 9;
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    ASSERT_NE(page.autoFitText(), nullptr);
    // Collects the text of all spans that have a background. It asks the page anew on each call,
    // so it also sees the result of a later setInput.
    const auto highlighted = [&] {
        QString out;
        for (const PageSpan& s : page.autoFitText()->shown())
            if (s.style.background)
                out += s.text;
        return out;
    };
    EXPECT_EQ(highlighted(), QStringLiteral("zwei"));
    in.reading.spokenStart = 10;
    in.reading.spokenEnd = 14;
    page.setInput(in);
    EXPECT_EQ(highlighted(), QStringLiteral("drei"));
    // The word now starts at 10 - 20 = -10, before this page's text, so nothing may be
    // highlighted.
    in.reading.textOffset = 20; // the word is on the other page now
    page.setInput(in);
    EXPECT_EQ(highlighted(), QString());
}

TEST_F(BookPageViewTest, TheLastTypedPageReportsItsTypingAndShowsTheEndMarkOnceDone)
{
    const QString text = QStringLiteral("Und dann schliefen alle.");
    BookPageInput in = inputFor(leafOf(text, SceneLayout::textOnly));
    in.settings.typewriter = true;
    in.isLastTextPage = true;
    in.active = true;
    // Reports come after the frame, the last one even after the page is gone.
    auto reports = std::make_shared<std::vector<bool>>();
    // Holds the list through its own shared pointer, so a late report still finds it.
    in.onTypewriterStatus = [reports](bool typing) { reports->push_back(typing); };
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    ASSERT_NE(page.typewriter(), nullptr);
    ASSERT_NE(page.endStory(), nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(page.endStory()->mark()->markVisible()) << "the mark waits for the typing";
    // Takes the typing time for the text's 24 characters from the typewriter's own function, with
    // 50 ms to spare, so a changed typing speed does not break the test.
    timers.advance(int(typewriterDuration(int(text.size())).count()) + 50);
    QApplication::processEvents();
    EXPECT_EQ(*reports, (std::vector<bool>{true, false}));
    EXPECT_TRUE(page.endStory()->mark()->markVisible());

    // Narration drives the typing: the reveal count is the spoken end on this page.
    in.reading.reading = true;
    in.reading.spokenActive = true;
    in.reading.spokenEnd = 8;
    page.setInput(in);
    // 8 is the end of "Und dann". The narration overrides the finished typing, so the page goes
    // back from 24 shown characters to 8 and reports typing once more.
    EXPECT_EQ(page.typewriter()->inputs().revealCount, std::optional<int>(8));
    EXPECT_EQ(page.typewriter()->shownCharacters(), 8);
    QApplication::processEvents();
    EXPECT_EQ(reports->back(), true) << "typing again while the narration is behind";
}

TEST_F(BookPageViewTest, ThePictureEffectStartsAtOnceExceptUnderTheOverlayText)
{
    struct Case {
        SceneLayout layout;
        bool posed;
    };
    // posed tells whether the page gives the picture a pose of its own. The overlay and the
    // floating layout have none, so the progress check is left out for them.
    for (const Case c : {Case{SceneLayout::imageOnly, true}, Case{SceneLayout::imageTopTextBottom, true},
                         Case{SceneLayout::textOverlay, false}, Case{SceneLayout::imageFloatLeft, false}}) {
        SCOPED_TRACE(enumName(c.layout).toStdString());
        auto leaf = std::make_shared<CinemaLeaf>(*leafOf(QStringLiteral("Ein Satz."), c.layout,
                                                         QStringLiteral("/nowhere/bild.png")));
        leaf->imageEffect = IntroEffect::zoom;
        BookPage page(inputFor(leaf), timers);
        page.resize(540, 720);
        page.show();
        EXPECT_EQ(page.imagePose() != nullptr, c.posed);
        timers.advance(BookPage::kIntroMs);
        if (page.imagePose())
            EXPECT_EQ(page.imagePose()->progress(), 1.0);
    }
}

TEST_F(BookPageViewTest, AComparePairGetsTheBeforeAfterViewWithoutKenBurns)
{
    // The pages get only a pointer to this clock, so it is declared before them and outlives them.
    AnimationClock ken(std::chrono::milliseconds(14000), timers);
    for (const SceneLayout layout : {SceneLayout::imageOnly, SceneLayout::imageTopTextBottom}) {
        SCOPED_TRACE(enumName(layout).toStdString());
        auto leaf = std::make_shared<CinemaLeaf>(*leafOf(QStringLiteral("Vorher, nachher."), layout,
                                                         QStringLiteral("/nowhere/a.png")));
        leaf->compareImage = QStringLiteral("/nowhere/b.png");
        BookPageInput in = inputFor(leaf);
        in.ken = &ken;
        BookPage page(in, timers);
        page.resize(540, 720);
        page.show();
        auto* pair = page.findChild<BeforeAfterImage*>();
        ASSERT_NE(pair, nullptr);
        // The name carries both paths, the before picture first, so a different pair also gives a
        // different name.
        EXPECT_EQ(pair->objectName(), QStringLiteral("ba-/nowhere/a.png-/nowhere/b.png"));
        EXPECT_TRUE(page.findChildren<PageImageView*>().isEmpty()) << "no moving picture";
    }
    // The counter-check: the same clock and picture without a compare image do give a
    // PageImageView, so its absence above comes from the pair.
    auto still = std::make_shared<CinemaLeaf>(*leafOf(QStringLiteral("Nur ein Bild."), SceneLayout::imageTopTextBottom,
                                                      QStringLiteral("/nowhere/a.png")));
    BookPageInput in = inputFor(still);
    in.ken = &ken;
    BookPage page(in, timers);
    page.resize(540, 720);
    page.show();
    EXPECT_EQ(page.findChild<BeforeAfterImage*>(), nullptr);
    EXPECT_EQ(page.findChildren<PageImageView*>().size(), 1);
}
