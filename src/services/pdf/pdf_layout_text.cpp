// Line breaking and drawing of styled paragraphs.

#include "services/pdf/pdf_layout.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

/// A part of a word in one span's style.
struct LayTextPiece {
    // Index into the paragraph's spans, so a piece can find its style again after a word has been
    // cut.
    int span = 0;
    QString text;
};

/// Words, spaces and forced breaks in reading order.
struct LayTextToken {
    enum Kind { word, space, lineBreak } kind = word;
    QList<LayTextPiece> pieces; // word: its parts; space/break: one piece
};

// Splits the spans into tokens in one pass. `inWord` outlives the span loop, so "W" in one span
// and "ort" in the next give one word with two pieces, while a space, tab or break between them
// starts a new word.
QList<LayTextToken> layTokenizeSpans(const QList<Span>& spans)
{
    QList<LayTextToken> tokens;
    bool inWord = false;
    for (int si = 0; si < spans.size(); ++si) {
        const QString& t = spans[si].text;
        int i = 0;
        while (i < t.size()) {
            const QChar c = t[i];
            if (c == QLatin1Char('\n')) {
                tokens.append({LayTextToken::lineBreak, {{si, QStringLiteral("\n")}}});
                inWord = false;
                ++i;
            } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')) {
                // A carriage return ends the word but leaves no token, so "\r\n" counts as a
                // single break. A tab is treated as a plain space.
                if (c != QLatin1Char('\r'))
                    tokens.append({LayTextToken::space, {{si, QStringLiteral(" ")}}});
                inWord = false;
                ++i;
            } else {
                int j = i;
                while (j < t.size() && t[j] != QLatin1Char('\n') && t[j] != QLatin1Char(' ')
                       && t[j] != QLatin1Char('\t') && t[j] != QLatin1Char('\r'))
                    ++j;
                const QString part = t.mid(i, j - i);
                // A word running on into the next span stays one word (an
                // enlarged first letter and the rest of its word).
                if (inWord && !tokens.isEmpty() && tokens.last().kind == LayTextToken::word)
                    tokens.last().pieces.append({si, part});
                else
                    tokens.append({LayTextToken::word, {{si, part}}});
                inWord = true;
                i = j;
            }
        }
    }
    return tokens;
}

const TextStyle& layStyleOf(const QList<Span>& spans, int span) { return spans[span].style; }

// Shapes the text and places its glyphs from pen 0, scaling the font's unit offsets and advances
// by the size. The vertical offset changes sign on the way into the run. `width`, if given,
// receives the final pen, including the letter spacing after the last cluster.
GlyphRun layShapeRun(const TextStyle& style, const QString& text, double* width)
{
    GlyphRun run;
    run.font = style.font;
    run.size = style.size;
    run.color = style.color;
    run.utf8 = text.toUtf8();
    // Slants the face only if italic is requested and the font is not an italic cut already;
    // otherwise it would lean twice.
    run.oblique = style.italic && !style.font->isItalic();
    const QList<ShapedGlyph> shaped = style.font->shape(run.utf8);
    double pen = 0;
    int clusterStart = 0;
    for (int i = 0; i < shaped.size(); ++i) {
        const ShapedGlyph& g = shaped[i];
        run.glyphs.append({g.index, pen + g.xOffset * style.size, -g.yOffset * style.size});
        pen += g.xAdvance * style.size;
        // Letter spacing is added once per cluster, not per glyph, so a base letter and its marks
        // stay together. The cluster entry pairs source bytes with glyphs: if "fin" shapes to an
        // "fi" ligature plus "n", the entries are {2, 1} and {1, 1}. The byte count relies on
        // cluster values rising along the run.
        const bool clusterEnds = i + 1 == shaped.size() || shaped[i + 1].cluster != g.cluster;
        if (clusterEnds) {
            pen += style.letterSpacing;
            const int nextByte = i + 1 == shaped.size() ? int(run.utf8.size()) : int(shaped[i + 1].cluster);
            run.clusters.append({nextByte - int(g.cluster), i + 1 - clusterStart});
            clusterStart = i + 1;
        }
    }
    if (width)
        *width = pen;
    return run;
}

// Measures without building runs. Line fitting decides by this width, while the pen moves by the
// width from layShapeRun, so the two must agree, letter spacing included.
double layPiecesWidth(const QList<Span>& spans, const QList<LayTextPiece>& pieces)
{
    double w = 0;
    for (const LayTextPiece& p : pieces) {
        const TextStyle& st = layStyleOf(spans, p.span);
        w += st.font->advance(p.text, st.size, st.letterSpacing);
    }
    return w;
}

QString layPiecesText(const QList<LayTextPiece>& pieces)
{
    QString s;
    for (const LayTextPiece& p : pieces)
        s += p.text;
    return s;
}

/// The pieces of the first `chars` characters of a word, and the rest.
std::pair<QList<LayTextPiece>, QList<LayTextPiece>> layCutPieces(const QList<LayTextPiece>& pieces, int chars)
{
    // A piece that straddles the cut is divided and both halves keep their span. Cutting "W" +
    // "ort" after 2 characters gives the head "W", "o" and the tail "rt"; a piece ending exactly
    // at the cut stays whole in the head.
    QList<LayTextPiece> head, tail;
    int left = chars;
    for (const LayTextPiece& p : pieces) {
        if (left <= 0) {
            tail.append(p);
        } else if (p.text.size() <= left) {
            head.append(p);
            left -= int(p.text.size());
        } else {
            head.append({p.span, p.text.left(left)});
            tail.append({p.span, p.text.mid(left)});
            left = 0;
        }
    }
    return {head, tail};
}

// Collects one line at a time: addPieces appends words at the pen, and take hands the line over
// and resets the state for the next one. It holds a reference to the spans, which must outlive it.
struct LayLineBuilder {
    const QList<Span>& spans;
    TextLine line;
    double pen = 0;
    int spaces = 0;
    // A space is held back here until another word follows on the same line, so trailing spaces
    // add nothing to a line's width or to its stretchable spaces.
    bool pendingSpace = false;
    int pendingSpaceSpan = 0;
    bool hasContent = false;
    int lastSpan = 0;
    double ascent = 0;
    double descent = 0;
    bool measured = false;

    /// Vertical metrics: the largest of the styles on the line (or of the
    /// style where an empty line stands).
    void noteStyle(const TextStyle& st)
    {
        double a = st.font->ascent() * st.size;
        double d = st.font->descent() * st.size;
        if (st.lineHeight > 0) {
            // Spreads the difference between the wanted line height and the face's own height
            // evenly above and below. With size 12, ascent 9, descent 3 and factor 1.5, the box is
            // 18, half is 3, and the result is 12 above and 6 below. A small factor makes `half`
            // negative and tightens the line.
            const double half = (st.lineHeight * st.size - (a + d)) / 2;
            a += half;
            d += half;
        }
        // Ascent and descent grow independently, so a line with mixed styles can be taller than
        // its tallest single style.
        ascent = std::max(ascent, a);
        descent = std::max(descent, d);
        measured = true;
    }

    void addPieces(const QList<LayTextPiece>& pieces)
    {
        if (pendingSpace && hasContent) {
            const TextStyle& st = layStyleOf(spans, pendingSpaceSpan);
            double w = 0;
            // The space run carries the count before it is added itself; the words after it carry
            // one more. drawParagraph depends on this to shift a word by the spaces to its left.
            LineRun r{pen, layShapeRun(st, QStringLiteral(" "), &w), spaces, true};
            line.runs.append(r);
            pen += w;
            ++spaces;
        }
        pendingSpace = false;
        for (const LayTextPiece& p : pieces) {
            const TextStyle& st = layStyleOf(spans, p.span);
            double w = 0;
            line.runs.append({pen, layShapeRun(st, p.text, &w), spaces, false});
            pen += w;
            lastSpan = p.span;
            noteStyle(st);
        }
        hasContent = true;
    }

    // Must use the same condition as addPieces, or the fit test would reckon with a space that is
    // not placed, or miss one that is.
    double spaceWidthIfPending() const
    {
        if (!pendingSpace || !hasContent)
            return 0;
        const TextStyle& st = layStyleOf(spans, pendingSpaceSpan);
        return st.font->advance(QStringLiteral(" "), st.size, st.letterSpacing);
    }

    TextLine take(bool endsBlock, int fallbackSpan)
    {
        TextLine out = std::move(line);
        out.width = pen;
        out.spaces = spaces;
        out.endsBlock = endsBlock;
        // An empty line has met no style yet, so it takes its height from the fallback span. This
        // has to happen before the metrics are copied out.
        if (!measured)
            noteStyle(layStyleOf(spans, fallbackSpan));
        out.ascent = ascent;
        out.descent = descent;
        out.height = out.ascent + out.descent;
        line = TextLine{};
        ascent = descent = 0;
        measured = false;
        pen = 0;
        spaces = 0;
        pendingSpace = false;
        hasContent = false;
        return out;
    }
};

} // namespace

double ParagraphLayout::maxLineWidth() const
{
    double w = 0;
    for (const TextLine& l : lines)
        w = std::max(w, l.width);
    return w;
}

double ParagraphLayout::height(int count) const
{
    const int n = count < 0 ? int(lines.size()) : std::min(count, int(lines.size()));
    double h = 0;
    for (int i = 0; i < n; ++i)
        h += lines[i].height;
    // Spacing lies between lines, not after the last: three lines of 14 with spacing 2 are 46
    // high. A count beyond the number of lines is clamped.
    if (n > 1)
        h += lineSpacing * (n - 1);
    return h;
}

int ParagraphLayout::linesFitting(double avail) const
{
    double h = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // Adds up the same heights and gaps as height(). Lines of 14 with spacing 2 reach 14, 30
        // and 46, so 45 points hold two lines. The small tolerance keeps rounding from dropping a
        // line that fits exactly.
        h += lines[i].height + (i > 0 ? lineSpacing : 0);
        if (h > avail + 1e-6)
            return i;
    }
    return int(lines.size());
}

// Greedy breaking: a word goes on the current line if it fits, otherwise as much of it as the
// splitter allows, otherwise it moves to the next line.
ParagraphLayout layoutParagraph(const Paragraph& p, double maxWidth)
{
    ParagraphLayout out;
    out.lineSpacing = p.lineSpacing;
    out.align = p.align;
    // Checked before any measuring, because the width and metric helpers dereference the font.
    for (const Span& s : p.spans)
        if (!s.style.font)
            throw PdfError("Interner Fehler: Text ohne Schrift.");
    // With no spans there is no style to give even an empty line its height, so the layout stays
    // without lines.
    if (p.spans.isEmpty())
        return out;

    const QList<LayTextToken> tokens = layTokenizeSpans(p.spans);
    LayLineBuilder b{p.spans};
    auto lineFull = [&] { return p.maxLines > 0 && out.lines.size() >= p.maxLines; };

    for (const LayTextToken& tok : tokens) {
        if (lineFull())
            break;
        if (tok.kind == LayTextToken::lineBreak) {
            // Closes the line even if nothing stands on it, so two breaks in a row leave a blank
            // line as high as the style of the break's span.
            out.lines.append(b.take(true, tok.pieces.first().span));
            continue;
        }
        if (tok.kind == LayTextToken::space) {
            // Spaces at the start of a line are dropped, and several in a row collapse into one,
            // set in the style of the last.
            if (b.hasContent) {
                b.pendingSpace = true;
                b.pendingSpaceSpan = tok.pieces.first().span;
            }
            continue;
        }
        QList<LayTextPiece> word = tok.pieces;
        // Runs again for whatever is left of the word after a hyphenation or a move to a fresh
        // line. A pass that does not finish the word closes a line, so the loop cannot stall.
        while (!word.isEmpty() && !lineFull()) {
            const double lead = b.spaceWidthIfPending();
            const double w = layPiecesWidth(p.spans, word);
            if (b.pen + lead + w <= maxWidth + 1e-6) {
                b.addPieces(word);
                word.clear();
                break;
            }
            // Try to break the word at a syllable, with a hyphen.
            bool placed = false;
            if (p.splitWord) {
                const QString whole = layPiecesText(word);
                const QStringList parts = p.splitWord(whole);
                // A split is used only if its parts join back to the exact word, since the cut
                // positions are counted in characters of that word.
                if (parts.size() > 1 && parts.join(QString()) == whole) {
                    int chars = 0;
                    int best = 0;
                    // Looks for the longest head that fits with its hyphen; the last part is left
                    // out because no break follows it. For "Wör", "ter", "buch" it tries "Wör-"
                    // and then "Wörter-"; if the second is too wide, `best` stays 3.
                    for (int k = 0; k + 1 < parts.size(); ++k) {
                        chars += int(parts[k].size());
                        auto [head, tail] = layCutPieces(word, chars);
                        head.last().text += QLatin1Char('-');
                        if (b.pen + lead + layPiecesWidth(p.spans, head) <= maxWidth + 1e-6)
                            best = chars;
                        else
                            break;
                    }
                    if (best > 0) {
                        auto [head, tail] = layCutPieces(word, best);
                        head.last().text += QLatin1Char('-');
                        b.addPieces(head);
                        out.lines.append(b.take(false, head.last().span));
                        word = tail;
                        placed = true;
                    }
                }
            }
            if (placed)
                continue;
            // The word stays unplaced and is tried again on an empty line. take also discards the
            // pending space, so the new line does not begin with one.
            if (b.hasContent) {
                out.lines.append(b.take(false, word.first().span));
                continue;
            }
            // Wider than the line on its own: it stands alone.
            b.addPieces(word);
            word.clear();
        }
    }
    // Closes the remaining line. Text made of spaces alone still yields one empty line, and text
    // ending in a break gets an empty line after it.
    if (!lineFull() && (b.hasContent || out.lines.isEmpty() || tokens.isEmpty()
                        || tokens.last().kind == LayTextToken::lineBreak))
        out.lines.append(b.take(true, p.spans.size() - 1));
    if (p.maxLines > 0 && out.lines.size() > p.maxLines)
        out.lines.resize(p.maxLines);
    // Also covers a paragraph cut short by `maxLines`: its last line was closed as a wrapped one
    // and would otherwise be stretched when justified.
    if (!out.lines.isEmpty())
        out.lines.last().endsBlock = true;
    return out;
}

void drawParagraph(PdfWriter& w, const ParagraphLayout& layout, const QRectF& box, int lineCount)
{
    const int n = lineCount < 0 ? int(layout.lines.size()) : std::min(lineCount, int(layout.lines.size()));
    double top = box.top();
    for (int i = 0; i < n; ++i) {
        const TextLine& line = layout.lines[i];
        // Negative for a word wider than the box: centred text then sticks out equally on both
        // sides, right-aligned text to the left.
        const double slack = box.width() - line.width;
        double x0 = box.left();
        double extra = 0;
        switch (layout.align) {
        case TextAlign::left:
            break;
        case TextAlign::center:
            x0 += slack / 2;
            break;
        case TextAlign::right:
            x0 += slack;
            break;
        case TextAlign::justify:
            // With 12 points of slack and 3 spaces, `extra` is 4, so the word after the second
            // space moves by 8 and the last word by 12, which brings it to the right edge.
            if (!line.endsBlock && line.spaces > 0 && slack > 0)
                extra = slack / line.spaces;
            break;
        }
        const double baseline = top + line.ascent;
        for (const LineRun& r : line.runs)
            w.drawGlyphs(r.run, QPointF(x0 + r.x + extra * r.spacesBefore, baseline));
        top += line.height + layout.lineSpacing;
    }
}

} // namespace pdf
