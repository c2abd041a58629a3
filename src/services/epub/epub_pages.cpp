/*
 * Builds the XHTML of an e-book's pages, either flowing or at a fixed pixel size. User text passes
 * through paragraphs, then inlineHtml, which escapes it before any tag is added. The scene
 * functions place that markup around a picture, and htmlDoc wraps a finished body into a whole
 * document. For fixed pages fitFontPx first estimates a font size from the area, then lays the
 * text out in a model of the style sheet's boxes and shrinks it until it fits. The numbers in
 * those boxes mirror the style sheet, so the two have to change together.
 */
#include "services/epub/epub_pages.h"

#include "records/tables.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace epubpages {

namespace {

const QString kXhtmlNs = QStringLiteral("http://www.w3.org/1999/xhtml");
const QString kOpsNs = QStringLiteral("http://www.idpf.org/2007/ops");

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int roundAway(double v) { return int(std::lround(v)); }

/// True when the elements `inlineHtml` writes open and close properly inside `s`.
bool epubTagsBalanced(QStringView s)
{
    // The index into this table stands for the element on the stack below. The text has been
    // escaped before, so a '<' can only come from a tag that inlineHtml wrote, and another name
    // makes the answer false.
    static const QString kTags[] = {QStringLiteral("strong"), QStringLiteral("em")};
    QList<int> open;
    qsizetype i = 0;
    while ((i = s.indexOf(QLatin1Char('<'), i)) >= 0) {
        const bool closing = i + 1 < s.size() && s[i + 1] == QLatin1Char('/');
        const qsizetype nameAt = i + (closing ? 2 : 1);
        int found = -1;
        for (int t = 0; t < 2; ++t)
            if (s.mid(nameAt).startsWith(QString(kTags[t] + QLatin1Char('>'))))
                found = t;
        if (found < 0)
            return false;
        // Elements must close in reverse order of opening. "a<strong>b</strong>" passes, while
        // "a<strong>b" leaves one open and "b</strong>" closes one that was never opened; both are
        // refused.
        if (!closing)
            open << found;
        else if (open.isEmpty() || open.takeLast() != found)
            return false;
        i = nameAt + kTags[found].size() + 1;
    }
    return open.isEmpty();
}

/// `_x_` as `<em>x</em>` over the whole line, except where the pair would
/// cross an element already made from asterisks.
QString epubUnderscoreEm(const QString& line)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != QLatin1Char('_')) {
            out += line[i++];
            continue;
        }
        // Only the next underscore is tried as the partner. No partner gives -1 and an empty pair
        // gives i + 1, and both fail the test below, so the underscore stays as text and the scan
        // moves on by one. "__x__" thus becomes "_<em>x</em>_".
        const qsizetype j = line.indexOf(QLatin1Char('_'), i + 1);
        // For "_a**b_c**" the line already reads "_a<strong>b_c</strong>" here. The span between
        // the underscores is "a<strong>b", and wrapping it would make elements overlap, which XML
        // does not allow, so both underscores are kept.
        if (j > i + 1 && epubTagsBalanced(QStringView(line).mid(i + 1, j - i - 1))) {
            out += QStringLiteral("<em>") + line.mid(i + 1, j - i - 1) + QStringLiteral("</em>");
            i = j + 1;
        } else {
            out += line[i++];
        }
    }
    return out;
}

// The result starts with a blank because callers put it directly behind a tag name, as in "<p%1>".
// Other alignments, left among them, give an empty string and so no attribute.
QString alignStyle(const QString& alignment)
{
    if (alignment == QLatin1String("center") || alignment == QLatin1String("right")
        || alignment == QLatin1String("justify"))
        return QStringLiteral(" style=\"text-align:%1\"").arg(alignment);
    return {};
}

// The blank is part of the marker: "**bold** text" starts with an asterisk but is no list line.
// Callers cut exactly two characters to remove the marker.
bool isListLine(const QString& line)
{
    return line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "));
}

/// The box a fixed page's text is set in, in CSS pixels, as the style sheet
/// makes it; a float (the picture of the flowing layouts) takes the top
/// corner of the box.
struct FxTextBox {
    double width = 0;
    double height = 0;
    // Factor on the font size, not pixels; at 20 px a line takes 27 px.
    double lineHeight = 1.35;
    // Width taken from each line beside the picture, its gap included; 0 when nothing floats.
    double floatWidth = 0;
    // Lines whose top lies above this height are narrowed by floatWidth, and lines further down
    // get the full width.
    double floatHeight = 0;
};

// Only the two float layouts look at the image, since there the picture's shape decides how many
// lines run beside it. The other layouts get a box that depends on the page alone.
FxTextBox fxTextBoxFor(SceneLayout layout, PixelSize page, std::optional<PixelSize> image)
{
    const double w = page.width;
    const double h = page.height;
    FxTextBox box;
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop:
        // Page padding 6 % top and bottom, the text's own 5 % on top; the
        // picture, which gives way, keeps at least a third of the page.
        box.width = w * 0.88;
        box.height = h - 0.12 * w - 0.05 * w - 0.35 * h;
        break;
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft:
        box.width = w * 0.38;
        box.height = h;
        break;
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight: {
        // On a 1200 by 1200 page inner is 1008, so the float takes 453.6 plus a gap of 60.48,
        // 514.08 in all. An 800 by 600 picture is then 340.2 high, and with the gap below it
        // floatHeight is 380.52.
        const double inner = w * 0.84;
        box.width = inner;
        box.height = h - 0.16 * w;
        box.lineHeight = 1.4;
        box.floatWidth = inner * 0.45 + inner * 0.06;
        // A missing size or a width of 0 counts as a square picture, which also avoids a division
        // by zero.
        const double pictureHeight =
            image && image->width >= 1 ? inner * 0.45 * image->height / image->width : inner * 0.45;
        box.floatHeight = std::min(pictureHeight, box.height * 0.9) + inner * 0.04;
        break;
    }
    case SceneLayout::textOverlay:
        box.width = w * 0.88;
        box.height = h * 0.9 - 0.12 * w;
        break;
    case SceneLayout::imageOnly:
    case SceneLayout::textOnly:
        box.width = w * 0.8;
        box.height = h - 0.2 * w;
        break;
    }
    return box;
}

/// Height of the scene text set at `px` in `box`, broken greedily at blanks
/// as a browser does, with the paragraph, heading and list spacing of the
/// style sheet; a word wider than a line is broken (overflow-wrap).
double fxTextHeight(const QString& text, double px, const FxTextBox& box, const TextAdvance& advance)
{
    // Some room for bold spans and the reading system's own rounding.
    const double fullWidth = box.width * 0.95;
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Emphasis marks turn into tags and take no room on the page, so they go before words are
    // measured.
    plain.remove(QLatin1Char('*'));
    plain.remove(QLatin1Char('_'));
    const QStringList lines = plain.split(QLatin1Char('\n'));
    // The advance function answers in em, so its results are multiplied by the font size of the
    // line, which is larger in headings.
    const double space = advance(QStringLiteral(" "));
    double y = 0;
    bool inParagraph = false;
    bool inList = false;
    // Adds the space below the open block and clears both flags, so several empty lines in a row
    // add it only once. A heading sets neither flag and gets its space where it is read.
    const auto endBlock = [&] {
        if (inParagraph)
            y += 0.5 * px;
        if (inList)
            y += 1.0 * px;
        inParagraph = inList = false;
    };
    for (const QString& rawLine : lines) {
        if (rawLine.isEmpty()) {
            endBlock();
            continue;
        }
        double size = px;
        double indent = 0;
        QString line = rawLine;
        if (line.startsWith(QLatin1String("# ")) || line.startsWith(QLatin1String("## "))
            || line.startsWith(QLatin1String("### "))) {
            endBlock();
            // The position of the first blank equals the number of hashes: in "## Title" it is 2,
            // which gives 1.5 times the size and a text starting at index 3.
            const int level = int(line.indexOf(QLatin1Char(' ')));
            size = px * (level == 1 ? 2.0 : level == 2 ? 1.5 : 1.17);
            line = line.mid(level + 1);
            y += size; // the heading's margins
        } else if (line.startsWith(QLatin1String("- "))) {
            if (!inList) {
                endBlock();
                y += px;
                inList = true;
            }
            indent = 40;
            line = line.mid(2);
        } else {
            // A further line of the same paragraph adds no gap, since paragraphs joins such lines
            // with a line break; it merely starts on a new line.
            if (inList)
                endBlock();
            inParagraph = true;
        }
        const double step = size * box.lineHeight;
        // The width depends on the top of the line, so it has to be asked again whenever y
        // changes. The minimum of 1 makes each turn of the word-breaking loop below take something
        // off, so that loop ends even in a box without width.
        const auto widthAt = [&](double top) {
            const double beside = top < box.floatHeight ? box.floatWidth : 0;
            return std::max(1.0, fullWidth - beside - indent);
        };
        double x = 0;
        bool lineStarted = false;
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The first word of a line never moves down; a later one that does not fit starts the
            // next line. With 500 px of room a word of 1200 px leaves 700, then 200, which adds
            // two steps and puts the next word behind the 200.
            double wordWidth = advance(word) * size;
            const double room = widthAt(y);
            if (lineStarted && x + space * size + wordWidth <= room) {
                x += space * size + wordWidth;
                continue;
            }
            if (lineStarted)
                y += step;
            // A word wider than the line takes several lines.
            while (wordWidth > widthAt(y)) {
                wordWidth -= widthAt(y);
                y += step;
            }
            x = wordWidth;
            lineStarted = true;
        }
        // Closes the last line, which the word loop has begun but not yet counted.
        y += step;
    }
    endBlock();
    return y;
}

} // namespace

// The longer side becomes 1200 px and the other keeps the ratio: 210 by 297 mm gives 848 by 1200.
// A format without any positive side falls back to a square, as there is no ratio to keep.
PixelSize pageDims(const Project& project)
{
    const PageSizeMm mm =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    const double m = std::max(mm.width, mm.height);
    if (m <= 0)
        return {1200, 1200};
    return {roundAway(mm.width * (1200.0 / m)), roundAway(mm.height * (1200.0 / m))};
}

// XHTML is parsed as XML, where a single forbidden character makes the whole document unreadable.
// Control characters other than tab, line feed and carriage return, halves of surrogate pairs and
// U+FFFE and U+FFFF are therefore dropped. The single quote stays as it is, so attributes that
// hold escaped text must use double quotes.
QString esc(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Whole pairs have to be taken before the next test, which would otherwise drop both
        // halves and lose characters such as emoji.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF
            || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue;
        switch (u) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// The title is plain text and escaped here, whereas body and bodyClass go in unchanged and must be
// finished markup. The body is joined with + instead of arg(), so a "%1" in the user's text is not
// taken for a placeholder. The style sheet's path is relative, so the document belongs next to the
// css folder.
QString htmlDoc(const QString& title, const QString& body, const QString& bodyClass, PixelSize page, bool fixed)
{
    QString head = QStringLiteral("<head><meta charset=\"utf-8\"/><title>%1</title>").arg(esc(title));
    // A fixed page is laid out in pixels, and the viewport tells the reading system which size
    // those pixels refer to. Flowing pages have no such size.
    if (fixed)
        head += QStringLiteral("\n<meta name=\"viewport\" content=\"width=%1, height=%2\"/>")
                    .arg(page.width)
                    .arg(page.height);
    const QString bodyOpen =
        bodyClass.isEmpty() ? QStringLiteral("<body>") : QStringLiteral("<body class=\"%1\">").arg(bodyClass);
    return QStringList{
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html xmlns=\"%1\" xmlns:epub=\"%2\" xml:lang=\"de\" lang=\"de\">").arg(kXhtmlNs, kOpsNs),
        head,
        QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"css/style.css\"/></head>"),
        bodyOpen + body + QStringLiteral("</body>"),
        QStringLiteral("</html>"),
    }
        .join(QLatin1Char('\n'));
}

// Here inner is inserted as markup, so callers escape any plain text in it beforehand.
QString matterXhtml(const QString& title, const QString& inner, PixelSize page, bool fixed)
{
    const QString body = fixed ? QStringLiteral("<div class=\"fx-page fx-matter\"><div class=\"fx-matter-inner\">")
                                     + inner + QStringLiteral("</div></div>")
                               : QStringLiteral("<section class=\"matter\">") + inner + QStringLiteral("</section>");
    return htmlDoc(title, body, QStringLiteral("matter-body"), page, fixed);
}

QString coverXhtml(const QString& title, const QString& href, std::optional<PixelSize> image, PixelSize page,
                   bool fixed)
{
    // "slice" scales the cover until it fills the page and crops what sticks out. The title goes
    // to fxImage unescaped because that function escapes its alt text itself; escaping it twice
    // would show "&amp;" to the reader.
    const QString body =
        fixed ? QStringLiteral("<div class=\"fx-page\">")
                    + fxImage(href, image, title, QStringLiteral("fx-cover"), QStringLiteral("slice"))
                    + QStringLiteral("</div>")
              : QStringLiteral("<section class=\"cover\"><img src=\"%1\" alt=\"%2\"/></section>").arg(href, esc(title));
    return htmlDoc(title, body, QStringLiteral("cover-body"), page, fixed);
}

QString fxImage(const QString& href, std::optional<PixelSize> image, const QString& alt, const QString& cls,
                const QString& fit)
{
    // Without the pixel size there is no viewBox to write, and so no way to control fitting
    // through the SVG; a plain img takes its place.
    if (!image)
        return QStringLiteral("<img class=\"%1\" src=\"%2\" alt=\"%3\"/>").arg(cls, href, esc(alt));
    const QString w = QString::number(image->width);
    const QString h = QString::number(image->height);
    // The viewBox uses the image's own pixels, "0 0 800 600" for an 800 by 600 picture, and the
    // reading system scales it to the element. The link is written twice because SVG 1.1 knows
    // only xlink:href, while SVG 2 uses href.
    return QStringLiteral("<svg class=\"%1\" viewBox=\"0 0 %2 %3\" preserveAspectRatio=\"xMidYMid %4\" role=\"img\" "
                          "aria-label=\"%5\" xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\">")
               .arg(cls, w, h, fit, esc(alt))
           + QStringLiteral("<image width=\"%1\" height=\"%2\" xlink:href=\"%3\" href=\"%3\"/></svg>").arg(w, h, href);
}

// Takes the first text that is not blank: the scene's own alt text, then the idea for the
// illustration, then the page title if the scene has a title, and last a fixed German phrase. The
// result is not escaped yet.
QString altText(const Scene& scene, const QString& pageTitle)
{
    const QString own = scene.altText.value_or(QString()).trimmed();
    if (!own.isEmpty())
        return own;
    const QString idea = scene.illustrationIdea.trimmed();
    if (!idea.isEmpty())
        return idea;
    if (!scene.title.trimmed().isEmpty())
        return pageTitle;
    return QStringLiteral("Illustration zur Szene");
}

QString reflowSceneBody(const Scene& scene, const QString& pageTitle, const std::optional<QString>& imageHref,
                        const QString& text)
{
    QStringList pieces;
    if (!scene.title.trimmed().isEmpty())
        pieces << QStringLiteral("<h1>%1</h1>").arg(esc(pageTitle));
    if (imageHref) {
        const SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
        QString cls = QStringLiteral("scene-img");
        // Side-by-side columns do not exist in flowing text, so those layouts become floats on the
        // same side. The picture comes before the text in the markup, as a float only affects what
        // follows it.
        if (layout == SceneLayout::imageFloatLeft || layout == SceneLayout::imageLeftTextRight)
            cls = QStringLiteral("float-left");
        else if (layout == SceneLayout::imageFloatRight || layout == SceneLayout::imageRightTextLeft)
            cls = QStringLiteral("float-right");
        pieces << QStringLiteral("<img class=\"%1\" src=\"%2\" alt=\"%3\"/>")
                      .arg(cls, *imageHref, esc(altText(scene, pageTitle)));
    }
    pieces << paragraphs(text, enumName(enumFromName<SceneTextAlign>(scene.textAlign)));
    // Ends the float, so that content after a short text does not slip up beside the picture.
    pieces << QStringLiteral("<div class=\"clear\"></div>");
    QString out;
    for (const QString& piece : pieces)
        out += QStringLiteral("\n  ") + piece;
    return out + QLatin1Char('\n');
}

QString fixedSceneBody(const Scene& scene, const QString& pageTitle, const std::optional<QString>& imageHref,
                       const QString& text, PixelSize page, std::optional<PixelSize> image,
                       const TextAdvance& advance)
{
    SceneLayout layout = enumFromName<SceneLayout>(scene.layout);
    const QString a = enumName(enumFromName<SceneTextAlign>(scene.textAlign));
    // The layout is settled before the font size is fitted, because the size depends on the box of
    // the layout really used. Without a picture the text gets the whole page, and blank text gives
    // the picture the whole page, except in an overlay, which keeps its layout.
    if (!imageHref)
        layout = SceneLayout::textOnly;
    else if (text.trimmed().isEmpty() && layout != SceneLayout::textOverlay)
        layout = SceneLayout::imageOnly;
    const QString s = QStringLiteral(" style=\"font-size:%1px\"").arg(fitFontPx(text, layout, page, image, advance));
    const QString t = paragraphs(text, a);
    const QString p = QStringLiteral("<div class=\"fx-text fx-align-%1\"%2>%3</div>").arg(a, s, t);
    const QString href = imageHref.value_or(QString());
    const QString alt = altText(scene, pageTitle);
    // Built only when a branch asks for it, so a textOnly page, which may have no picture at all,
    // never writes an image with an empty address.
    const auto g = [&] { return fxImage(href, image, alt); };
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
        return QStringLiteral("<div class=\"fx-page fx-split\"><div class=\"fx-half-img\">") + g()
               + QStringLiteral("</div><div class=\"fx-half-text\">") + p + QStringLiteral("</div></div>");
    case SceneLayout::imageBottomTextTop:
        return QStringLiteral("<div class=\"fx-page fx-split\"><div class=\"fx-half-text\">") + p
               + QStringLiteral("</div><div class=\"fx-half-img\">") + g() + QStringLiteral("</div></div>");
    case SceneLayout::imageLeftTextRight:
        return QStringLiteral("<div class=\"fx-page fx-split-h\"><div class=\"fx-col-img\">") + g()
               + QStringLiteral("</div><div class=\"fx-col-text\">") + p + QStringLiteral("</div></div>");
    case SceneLayout::imageRightTextLeft:
        return QStringLiteral("<div class=\"fx-page fx-split-h\"><div class=\"fx-col-text\">") + p
               + QStringLiteral("</div><div class=\"fx-col-img\">") + g() + QStringLiteral("</div></div>");
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight: {
        const QString side = layout == SceneLayout::imageFloatLeft ? QStringLiteral("fx-float fx-float-left")
                                                                   : QStringLiteral("fx-float fx-float-right");
        // The picture stands inside the text's own container and ahead of it; only there can the
        // lines wrap around it.
        return QStringLiteral("<div class=\"fx-page\"><div class=\"fx-flow fx-align-%1\"%2>").arg(a, s)
               + fxImage(href, image, alt, side) + t + QStringLiteral("</div></div>");
    }
    case SceneLayout::textOverlay:
        return QStringLiteral("<div class=\"fx-page\"><div class=\"fx-fill\">") + g()
               + QStringLiteral("</div><div class=\"fx-overlay fx-align-%1\"%2>").arg(a, s) + t
               + QStringLiteral("</div></div>");
    case SceneLayout::imageOnly:
        return QStringLiteral("<div class=\"fx-page\"><div class=\"fx-fill\">") + g() + QStringLiteral("</div></div>");
    case SceneLayout::textOnly: break;
    }
    return QStringLiteral("<div class=\"fx-page\"><div class=\"fx-textonly fx-align-%1\"%2>").arg(a, s) + t
           + QStringLiteral("</div></div>");
}

// Rough width for use without real font metrics: 0.6 em per code point, so "Haus" is 2.4 em, or 48
// px at 20 px. Counting code points keeps a surrogate pair from counting twice.
double genericAdvanceEm(const QString& word) { return 0.6 * double(word.toUcs4().size()); }

int fitFontPx(const QString& text, SceneLayout layout, PixelSize page, std::optional<PixelSize> image,
              const TextAdvance& advance)
{
    const double w = page.width;
    const double h = page.height;
    const auto n = text.trimmed().toUcs4().size();
    const double largest = h * 0.04;
    // Blank text returns early, as the estimate below divides by the number of characters.
    if (n == 0)
        return roundAway(largest);
    double tw = w * 0.8;
    double th = h * 0.8;
    switch (layout) {
    case SceneLayout::imageTopTextBottom:
    case SceneLayout::imageBottomTextTop: {
        tw = w * 0.88;
        const double f = h * 0.88;
        // Height of the picture once scaled to the full text width. On a 1200 by 1200 page a 1600
        // by 1200 picture takes 792 of 1056, leaving 204 for the text. A square one would leave
        // -60, which the clamp raises to 120.
        const double ih = image && image->width >= 1 ? double(image->height) * tw / image->width : 0.55 * f;
        th = std::clamp(f - ih - 0.05 * h, 0.1 * h, f);
        break;
    }
    case SceneLayout::imageLeftTextRight:
    case SceneLayout::imageRightTextLeft:
        tw = w * 0.5 * 0.88;
        th = h * 0.9;
        break;
    case SceneLayout::imageFloatLeft:
    case SceneLayout::imageFloatRight:
        tw = w * 0.84;
        th = h * 0.72;
        break;
    case SceneLayout::textOverlay:
        tw = w * 0.88;
        // Less than the overlay's box in fxTextBoxFor. As the search below only goes down from the
        // estimate, this value is what keeps overlay text small.
        th = h * 0.32;
        break;
    case SceneLayout::imageOnly:
    case SceneLayout::textOnly: break;
    }
    // Treats a character as covering 0.7 of the square of the font size. For 1000 characters alone
    // on a 1200 by 1200 page that is the root of 960 * 960 / 700, about 36 px, within the limits
    // of 21.6 and 48.
    const double size = std::sqrt(tw * th / (double(n) * 0.7));
    const int estimate = roundAway(std::clamp(size, h * 0.018, largest));
    if (!advance)
        return estimate;
    // The estimate assumes the text fills its box evenly; set it for real
    // and go down until it fits, as far as a size that still reads.
    const FxTextBox box = fxTextBoxFor(layout, page, image);
    constexpr int kSmallest = 10;
    // The estimate is the upper limit, and the first size that fills at most 95 % of the height
    // wins. At 10 px the search stops without measuring, so very long text can still be taller
    // than its box; an estimate of 10 or less also gives 10.
    for (int px = estimate; px > kSmallest; --px)
        if (fxTextHeight(text, px, box, advance) <= box.height * 0.95)
            return px;
    return kSmallest;
}

QString paragraphs(const QString& text, const QString& alignment)
{
    const QString y = alignStyle(alignment);
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    QStringList blocks;
    QStringList buffer;
    // Turns the collected lines into one paragraph. An empty buffer writes nothing, so calling it
    // before every other block and on repeated empty lines leaves no empty paragraphs.
    const auto flush = [&] {
        if (buffer.isEmpty())
            return;
        QStringList inner;
        for (const QString& l : buffer)
            inner << inlineHtml(l);
        blocks << QStringLiteral("<p%1>%2</p>").arg(y, inner.join(QLatin1String("<br/>")));
        buffer.clear();
    };
    static const struct {
        const char* marker;
        const char* tag;
    } kHeadings[] = {{"### ", "h3"}, {"## ", "h2"}, {"# ", "h1"}};
    // Lines gather in the buffer until an empty line, a heading or a list ends the paragraph. "a",
    // "b", an empty line and "- c" give a paragraph with "a<br/>b" and a list with one item.
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (line.isEmpty()) {
            flush();
            ++i;
            continue;
        }
        bool heading = false;
        for (const auto& hd : kHeadings) {
            // The blank belongs to the marker, so "#tag" stays ordinary text and no line matches
            // two entries.
            const QLatin1String marker(hd.marker);
            if (line.startsWith(marker)) {
                flush();
                const QString tag = QString::fromLatin1(hd.tag);
                blocks << QStringLiteral("<%1%2>%3</%1>").arg(tag, y, inlineHtml(line.mid(marker.size())));
                heading = true;
                break;
            }
        }
        if (heading) {
            ++i;
            continue;
        }
        if (isListLine(line)) {
            flush();
            QString items;
            // Takes the whole run of list lines into one list and moves i itself, which is why the
            // branch continues without another step.
            while (i < lines.size() && isListLine(lines[i]))
                items += QStringLiteral("<li>") + inlineHtml(lines[i++].mid(2)) + QStringLiteral("</li>");
            blocks << QStringLiteral("<ul%1>%2</ul>").arg(y, items);
            continue;
        }
        buffer << line;
        ++i;
    }
    // Text rarely ends with an empty line, so the last paragraph is still in the buffer here.
    flush();
    return blocks.join(QStringLiteral("\n  "));
}

QString inlineHtml(const QString& line)
{
    static const QRegularExpression strong(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    static const QRegularExpression em(QStringLiteral("\\*([^*]+)\\*"));
    // Escaping comes first: afterwards it would destroy the tags added below, and without it the
    // user's own angle brackets would become markup.
    QString out = esc(line);
    // Double asterisks go before single ones, since the single pattern would also match inside
    // "**x**" and leave "*<em>x</em>*". With this order "***x***" becomes strong inside em.
    out.replace(strong, QStringLiteral("<strong>\\1</strong>"));
    // The contents of <strong> hold no asterisk, so these pairs always nest.
    out.replace(em, QStringLiteral("<em>\\1</em>"));
    return epubUnderscoreEm(out);
}

} // namespace epubpages
