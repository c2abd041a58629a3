/*
 * Checks the code that turns a scene into EPUB page markup, by comparing its output with exact
 * strings and pixel numbers. The early tests cover the building blocks: font size, page size,
 * paragraphs and inline marks. Later ones cover escaping and the alt text, then the complete
 * reflowable and fixed bodies made from them. Markup that must survive odd input is also run
 * through an XML parser, since an EPUB page is XHTML and one stray character makes it unreadable.
 * The tests share no state; each builds its own scene or project.
 */
#include "records/tables.h"
#include "services/epub/epub_pages.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace epubpages;

namespace {

// Value-initialises the scene, so fields not passed here start empty or zero and a test sets just
// what it is about. The default title is null, which the body and alt text tests rely on for an
// untitled scene.
Scene pageScene(const QString& title = {}, const QString& layout = QStringLiteral("imageTopTextBottom"),
                const QString& align = QStringLiteral("left"))
{
    Scene s{};
    s.title = title;
    s.layout = layout;
    s.textAlign = align;
    return s;
}

/// Parses `xml` fully; the error text when it is not well-formed.
QString xmlError(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // atEnd() also turns true after a parse error, so the loop ends on broken input too and
    // hasError() tells the two endings apart.
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

} // namespace

// The size depends on the text length and on the room the layout leaves, and is held between a
// lower and an upper limit. On the 1200 page, 350 characters still reach the upper limit of 48,
// 1000 give 36 and 5000 stop at the lower one.
TEST(EpubPages, FitFontPxFollowsTheLayoutsTextBox)
{
    const PixelSize page{1200, 1200};
    const QString c350(350, QLatin1Char('a')), c1000(1000, QLatin1Char('a')), c5000(5000, QLatin1Char('a')),
        c300(300, QLatin1Char('a'));
    EXPECT_EQ(fitFontPx(c350, SceneLayout::textOnly, page, std::nullopt), 48) << "upper limit";
    EXPECT_EQ(fitFontPx(c1000, SceneLayout::textOnly, page, std::nullopt), 36);
    EXPECT_EQ(fitFontPx(c5000, SceneLayout::textOnly, page, std::nullopt), 22) << "lower limit 21.6 rounded";
    // The same 300 characters get 46 further down, where the text box is 415.2 high instead of
    // 120. The box is 3.46 times higher and the font about 1.86 times larger, its square root,
    // because the area text needs grows with the square of the font size.
    EXPECT_EQ(fitFontPx(c300, SceneLayout::imageTopTextBottom, page, PixelSize{1024, 1024}), 25)
        << "the square picture leaves the minimum box of 120";
    EXPECT_EQ(fitFontPx(QStringLiteral("   "), SceneLayout::textOnly, page, std::nullopt), 48) << "empty text";
    // Without a known picture the image is taken as 0.55 of the frame: th = 1056 − 580.8 − 60 = 415.2.
    EXPECT_EQ(fitFontPx(c300, SceneLayout::imageBottomTextTop, page, std::nullopt), 46);
    EXPECT_EQ(fitFontPx(c1000, SceneLayout::textOverlay, PixelSize{848, 1200}, std::nullopt), 22);
}

// The longer side becomes 1200 and the other follows the ratio, rounded: A4 is 210 by 297 mm, so
// 1200 * 210 / 297 = 848.48 gives 848. An unknown format falls back to the square page.
TEST(EpubPages, PageDimsScaleTheLongerSideTo1200)
{
    struct Case {
        const char* format;
        std::optional<qint64> w, h;
        PixelSize expected;
    };
    // The last row leaves out the width: a height of 100 gives 1200 by 600, so the missing side
    // counts as 200 and the page comes out as landscape.
    const Case cases[] = {
        {"a4", {}, {}, {848, 1200}},
        {"a4Landscape", {}, {}, {1200, 848}},
        {"square", {}, {}, {1200, 1200}},
        {"nonsense", {}, {}, {1200, 1200}},
        {"custom", 100, 200, {600, 1200}},
        {"custom", std::nullopt, 100, {1200, 600}},
    };
    for (const Case& c : cases) {
        Project p{};
        p.pageFormat = QString::fromLatin1(c.format);
        p.customWidthMm = c.w;
        p.customHeightMm = c.h;
        EXPECT_EQ(pageDims(p), c.expected) << c.format;
    }
}

// Blank lines split paragraphs, however many there are, while a single line break becomes a br
// element. A heading needs a space after its hash signs, and both bullet signs feed the same list.
// Blocks are joined by a line break and two spaces, which the exact comparison includes.
TEST(EpubPages, ParagraphsTable)
{
    struct Case {
        const char* text;
        const char* align;
        const char* expected;
    };
    // Left alignment and unknown values such as "bogus" add no style attribute; the others put it
    // on each block, for lists on the ul and not on its items. Text of spaces still gives a
    // paragraph, whereas empty text gives nothing at all.
    const Case cases[] = {
        {"Ein **großer** *Tag* mit _Freunden_", "left",
         "<p>Ein <strong>großer</strong> <em>Tag</em> mit <em>Freunden</em></p>"},
        {"eins\nzwei", "left", "<p>eins<br/>zwei</p>"},
        {"eins\r\n\r\n\n\nzwei", "left", "<p>eins</p>\n  <p>zwei</p>"},
        {"- Apfel\n* Birne\nKuchen", "left", "<ul><li>Apfel</li><li>Birne</li></ul>\n  <p>Kuchen</p>"},
        {"#Titel", "left", "<p>#Titel</p>"},
        {"# Titel\n## Zwei\n### Drei", "left", "<h1>Titel</h1>\n  <h2>Zwei</h2>\n  <h3>Drei</h3>"},
        {"a\n# H\nb", "center",
         "<p style=\"text-align:center\">a</p>\n  <h1 style=\"text-align:center\">H</h1>\n  <p "
         "style=\"text-align:center\">b</p>"},
        {"- x", "justify", "<ul style=\"text-align:justify\"><li>x</li></ul>"},
        {"a", "bogus", "<p>a</p>"},
        {"   ", "left", "<p>   </p>"},
        {"", "left", ""},
        {"ein * Stern und _ Strich", "left", "<p>ein * Stern und _ Strich</p>"},
        {"Hase & Igel \"sagen\" <hallo> 's", "left", "<p>Hase &amp; Igel &quot;sagen&quot; &lt;hallo&gt; 's</p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paragraphs(QString::fromUtf8(c.text), QString::fromLatin1(c.align)), QString::fromUtf8(c.expected))
            << c.text;
}

// When two pairs cross, the pair opened first wins and the signs of the other stay as plain text.
// In "**a _b** c_" the strong element closes after b, so both underscores are printed; turning
// them into an em element would overlap the tags.
TEST(EpubPages, InlineHtmlKeepsNestingWhenMarksCross)
{
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"**a _b_ c**", "<strong>a <em>b</em> c</strong>"},
        {"_a **b** c_", "<em>a <strong>b</strong> c</em>"},
        {"*a* und **b**", "<em>a</em> und <strong>b</strong>"},
        {"**a _b** c_", "<strong>a _b</strong> c_"},
        {"*a _b* c_", "<em>a _b</em> c_"},
        {"_a_ *b _c* d_", "<em>a</em> <em>b _c</em> d_"},
    };
    for (const Case& c : cases) {
        const QString out = inlineHtml(QString::fromUtf8(c.line));
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.line;
        // The p element supplies the single root an XML document needs, as a bare line of text
        // would fail to parse whatever its marks.
        EXPECT_EQ(xmlError(QStringLiteral("<p>") + out + QStringLiteral("</p>")), QString()) << c.line;
    }
}

// Mixes crossing marks, tags, comment and CDATA ends, entities and control characters, and asks
// just for a page that parses, not for a certain text.
TEST(EpubPages, HostileMarkupAlwaysGivesWellFormedPages)
{
    // The literals are split after the hex escapes because such an escape takes in all hex digits
    // that follow: "\x01b" would be one character, not two.
    const char* hostile[] = {
        "**a _b** c_",  "*a **b* c**", "_a *b_ c*", "<script>alert(1)</script>", "]]><!-- x -->",
        "&amp; &#0; &", "\"'<>&",      "** * _ __ ***", "a\x01" "b\x0b" "c\x1f" "d", "- **x\n- y_\n# _z*",
    };
    Scene scene = pageScene(QStringLiteral("T <&> \x02"), QStringLiteral("textOnly"));
    for (const char* text : hostile) {
        QString t = QString::fromUtf8(text);
        // U+FFFE and a lone surrogate are not allowed in XML. They are added as QChar because a
        // surrogate on its own has no valid UTF-8 form to write in the table.
        t += QChar(0xFFFE);
        t += QChar(0xD800);
        for (bool fixed : {false, true}) {
            const QString body = fixed ? fixedSceneBody(scene, scene.title, std::nullopt, t, {1200, 1200}, std::nullopt)
                                       : reflowSceneBody(scene, scene.title, QStringLiteral("img/a.png"), t);
            const QString doc = htmlDoc(scene.title, body, QStringLiteral("scene"), {1200, 1200}, fixed);
            EXPECT_EQ(xmlError(doc), QString()) << text << " fixed " << fixed;
        }
    }
}

// Control characters and U+FFFF vanish, while tab and line break stay. The emoji is a surrogate
// pair in UTF-16 and must survive, so surrogates cannot simply be dropped one by one.
TEST(EpubPages, EscDropsCharactersXmlForbids)
{
    QString in = QStringLiteral("a\x01\tb\nc");
    in += QChar(0xFFFF);
    in += QString::fromUcs4(U"😀");
    EXPECT_EQ(esc(in), QStringLiteral("a\tb\nc") + QString::fromUcs4(U"😀"));
    EXPECT_EQ(esc(QStringLiteral("Hase & Igel's")), QStringLiteral("Hase &amp; Igel's"));
}

// The order is the scene's alt text, its illustration idea, its title, then a fixed phrase. The
// passed page name "Szene 3" is not used for an untitled scene, and a value of blanks counts as
// missing, so the last step falls back to the idea.
TEST(EpubPages, AltTextFallsBackInOrder)
{
    Scene s = pageScene();
    EXPECT_EQ(altText(s, QStringLiteral("Szene 3")), QStringLiteral("Illustration zur Szene"));
    s.title = QStringLiteral("Der Wald");
    EXPECT_EQ(altText(s, QStringLiteral("Der Wald")), QStringLiteral("Der Wald"));
    s.illustrationIdea = QStringLiteral("  Ein Fuchs  ");
    EXPECT_EQ(altText(s, QStringLiteral("Der Wald")), QStringLiteral("Ein Fuchs"));
    s.altText = QStringLiteral(" Fuchs im Wald ");
    EXPECT_EQ(altText(s, QStringLiteral("Der Wald")), QStringLiteral("Fuchs im Wald"));
    s.altText = QStringLiteral("   ");
    EXPECT_EQ(altText(s, QStringLiteral("Der Wald")), QStringLiteral("Ein Fuchs"));
}

// Compares complete bodies, so a change to a class name, attribute order or white space shows up
// here. The title has an ampersand to prove that both the heading and the alt attribute are
// escaped.
TEST(EpubPages, SceneBodiesByLayout)
{
    Scene s = pageScene(QStringLiteral("Hase & Igel"), QStringLiteral("imageFloatRight"), QStringLiteral("center"));
    EXPECT_EQ(reflowSceneBody(s, QStringLiteral("Hase & Igel"), QStringLiteral("img/scene_00.png"), QStringLiteral("Hi")),
              QStringLiteral("\n  <h1>Hase &amp; Igel</h1>\n  <img class=\"float-right\" src=\"img/scene_00.png\" "
                             "alt=\"Hase &amp; Igel\"/>\n  <p style=\"text-align:center\">Hi</p>\n  <div "
                             "class=\"clear\"></div>\n"));
    Scene untitled = pageScene();
    EXPECT_EQ(reflowSceneBody(untitled, QStringLiteral("Szene 1"), std::nullopt, QStringLiteral("x")),
              QStringLiteral("\n  <p>x</p>\n  <div class=\"clear\"></div>\n"))
        << "a page named by its number has no heading";

    // An undecodable picture: a plain image element instead of SVG.
    Scene overlay = pageScene({}, QStringLiteral("textOverlay"));
    EXPECT_EQ(fixedSceneBody(overlay, QStringLiteral("Szene 1"), QStringLiteral("img/s.jpg"), QString(), {1200, 1200},
                             std::nullopt),
              QStringLiteral("<div class=\"fx-page\"><div class=\"fx-fill\"><img class=\"fx-img\" src=\"img/s.jpg\" "
                             "alt=\"Illustration zur Szene\"/></div><div class=\"fx-overlay fx-align-left\" "
                             "style=\"font-size:48px\"></div></div>"))
        << "the overlay box stays, empty";
    Scene top = pageScene({}, QStringLiteral("imageTopTextBottom"));
    // With a known size the picture goes into an SVG whose viewBox is its pixel size, here 0 0 10
    // 20, and xMidYMid meet scales it into the page without cropping.
    EXPECT_EQ(fixedSceneBody(top, QStringLiteral("Szene 1"), QStringLiteral("img/s.png"), QString(), {1200, 1200},
                             PixelSize{10, 20}),
              QStringLiteral("<div class=\"fx-page\"><div class=\"fx-fill\"><svg class=\"fx-img\" viewBox=\"0 0 10 20\" "
                             "preserveAspectRatio=\"xMidYMid meet\" role=\"img\" aria-label=\"Illustration zur Szene\" "
                             "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><image "
                             "width=\"10\" height=\"20\" xlink:href=\"img/s.png\" href=\"img/s.png\"/></svg></div></div>"))
        << "blank text makes the page a picture page";
    // Without a picture the body takes the text-only form, although the scene still asks for a
    // picture on top.
    EXPECT_EQ(fixedSceneBody(top, QStringLiteral("Szene 1"), std::nullopt, QStringLiteral("a"), {1200, 1200}, std::nullopt),
              QStringLiteral("<div class=\"fx-page\"><div class=\"fx-textonly fx-align-left\" "
                             "style=\"font-size:48px\"><p>a</p></div></div>"));
}
