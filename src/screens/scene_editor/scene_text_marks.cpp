/*
 * Works out which pieces of the page text carry an annotation, a grammar finding or a misspelling,
 * and draws them. recompute turns annotations and grammar ranges into one sorted list of segments;
 * highlightBlock takes the annotated pieces from it, adds the spell results and sets character
 * formats, while PageTextEdit paints the grammar waves from the same list. An edit has to pass
 * through recompute before its paragraph is highlighted, which the order of connections in the
 * constructor sees to. Each paragraph keeps what it was last drawn with, so redrawChangedBlocks
 * can leave unchanged ones alone.
 */
#include "screens/scene_editor/scene_text_marks.h"

#include "services/spellcheck/spell_check_bridge.h"
#include "services/spellcheck/spell_check_service.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <memory>

namespace {

const QColor kSpellWaveRed(0xDC, 0x26, 0x26);

/// What one paragraph was last drawn with: its annotated pieces (relative to
/// the paragraph) and the spell result of its text.
struct SceneTextBlockData : QTextBlockUserData {
    // redrawChangedBlocks compares this with the pieces wanted now; a difference is what gets the
    // paragraph drawn again.
    QList<TextMarkRange> annotated;
    // The text, the language and the ready flag together say what `misspellings` was worked out
    // for; when one of them differs, the list is out of date.
    QString spellText;
    QString spellLanguage;
    bool spellReady = false;
    QList<Misspelling> misspellings;
};

/// The annotated pieces of `segments` inside [from, to), relative to `from`.
QList<TextMarkRange> sceneTextAnnotatedIn(const QList<PageTextSegment>& segments, int from, int to)
{
    QList<TextMarkRange> out;
    // Segments are sorted and do not overlap: start at the first that ends after `from`.
    auto it = std::lower_bound(segments.begin(), segments.end(), from,
                               [](const PageTextSegment& s, int at) { return s.end <= at; });
    for (; it != segments.end() && it->start < to; ++it) {
        if (!it->annotated)
            continue;
        // Cut to the paragraph and shifted to its start: with from 10 and to 20, a segment [5, 14)
        // becomes [0, 4).
        const int a = std::max(it->start, from) - from;
        const int b = std::min(it->end, to) - from;
        // An empty paragraph inside a longer segment ends up here with a and b both 0.
        if (a >= b)
            continue;
        // A grammar boundary cuts one annotation into neighbouring segments. Joining them again
        // keeps the result independent of grammar ranges, so a new grammar finding alone does not
        // make a paragraph look changed.
        if (!out.isEmpty() && out.last().end == a)
            out.last().end = b;
        else
            out.append({a, b});
    }
    return out;
}

/// A wave from x1 to x2 around the line y, 2 px up and down, period 6 px.
void sceneTextAddWave(QPainterPath& path, qreal x1, qreal x2, qreal y)
{
    constexpr qreal half = 3.0;
    constexpr qreal amp = 2.0;
    path.moveTo(x1, y);
    bool up = true;
    for (qreal x = x1; x < x2; x += half) {
        // The last arc is shortened to end at x2: from 0 to 7 the arcs run 0 to 3, 3 to 6 and 6 to
        // 7.
        const qreal next = std::min(x + half, x2);
        // The control point lies 2 px off the line, and a quadratic curve reaches half of that, so
        // each arc bends 1 px away from y.
        path.quadTo((x + next) / 2, y + (up ? -amp : amp), next, y);
        up = !up;
    }
}

} // namespace

QColor annotationMarkColor()
{
    // The value is ARGB: alpha 0x55 is 85 of 255, one third opaque, so what lies behind the mark
    // shows through.
    return QColor::fromRgba(0x55B388FFu);
}

// The bounds are tested before the comparison. With "the cat" the quote "cat" at 4 fits, as 4 + 3
// is 7; after one letter is typed in front, the text at 4 reads " ca" and the annotation is no
// longer anchored. It is not searched for elsewhere.
bool isAnnotationAnchored(const SceneAnnotation& a, const QString& text)
{
    return !a.quote.isEmpty() && a.start >= 0 && a.start + a.quote.size() <= text.size() &&
           QStringView(text).mid(a.start, a.quote.size()) == a.quote;
}

QList<TextMarkRange> annotationMarkRanges(const QList<SceneAnnotation>& annotations, const QString& text)
{
    QList<TextMarkRange> out;
    for (const SceneAnnotation& a : annotations) {
        // An annotation that fails the test is only left out of the ranges, so its mark comes back
        // when an undo puts the quote at its start again.
        if (a.status == AnnotationStatus::open && isAnnotationAnchored(a, text))
            out.append({int(a.start), int(a.start + a.quote.size())});
    }
    return out;
}

// Example: length 10, annotation [2, 6) and grammar [4, 8) give the bounds 0, 2, 4, 6, 8, 10, and
// so five pieces: plain, annotated, both, grammar, plain.
QList<PageTextSegment> pageTextSegments(int length, const QList<TextMarkRange>& annotations,
                                        const QList<GrammarMarkRange>& grammar)
{
    if (length <= 0)
        return {};
    auto valid = [length](int start, int end) { return start >= 0 && end <= length && start < end; };
    QList<TextMarkRange> kept;
    for (const TextMarkRange& r : annotations)
        if (valid(r.start, r.end))
            kept.append(r);
    QList<GrammarMarkRange> keptGrammar;
    for (const GrammarMarkRange& r : grammar)
        if (valid(r.start, r.end))
            keptGrammar.append(r);
    if (kept.isEmpty() && keptGrammar.isEmpty())
        return {{0, length, false, std::nullopt}};

    // With 0 and the length among the bounds, the pieces cover the text from end to end without a
    // gap; recompute relies on the last one ending at the text's size.
    QList<int> bounds{0, length};
    bounds.reserve(2 + 2 * (kept.size() + keptGrammar.size()));
    for (const TextMarkRange& r : kept)
        bounds << r.start << r.end;
    for (const GrammarMarkRange& r : keptGrammar)
        bounds << r.start << r.end;
    std::sort(bounds.begin(), bounds.end());
    // Ranges that share a boundary would otherwise produce pieces of length 0.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    QList<PageTextSegment> out;
    out.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        PageTextSegment s{bounds[i], bounds[i + 1], false, std::nullopt};
        // Every start and end of a kept range is a cut, so a piece lies either wholly inside a
        // range or wholly outside it, and testing for containment is enough.
        s.annotated = std::any_of(kept.begin(), kept.end(),
                                  [&s](const TextMarkRange& r) { return r.start <= s.start && s.end <= r.end; });
        for (const GrammarMarkRange& r : keptGrammar) {
            if (r.start <= s.start && s.end <= r.end) {
                s.grammar = r.color;
                break;
            }
        }
        out.append(s);
    }
    return out;
}

// The cast picks the base constructor that only takes a parent. The one for a QTextDocument would
// attach the highlighter at once, ahead of the edit watch below.
SceneTextMarks::SceneTextMarks(QTextDocument* document, SpellCheckService& spell)
    : QSyntaxHighlighter(static_cast<QObject*>(document))
    , m_spell(spell)
{
    // Connected before the highlighter takes the document: the ranges are
    // taken for the new text before the edited paragraph is drawn.
    m_editWatch = connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed == 0 && added == 0)
            return;
        recompute(this->document()->toPlainText());
        // This runs inside the document's change signal, so the redraw of other paragraphs is put
        // off. The edited one is highlighted by the base class right after.
        redrawChangedBlocks(false);
    });
    recompute(document->toPlainText());
    setDocument(document);
    // A dictionary read later (or another language) marks the whole text anew.
    connect(&m_spell, &SpellCheckService::ready, this, &QSyntaxHighlighter::rehighlight);
}

SceneTextMarks::~SceneTextMarks()
{
    // The base clears its formats on the way out, which the document reports
    // as a change; this part of the object is gone by then.
    disconnect(m_editWatch);
}

void SceneTextMarks::setAnnotations(QList<SceneAnnotation> annotations)
{
    // The pane hands the list over on every sync, also when nothing in it changed; an equal list
    // costs no redraw.
    if (annotations == m_annotations)
        return;
    m_annotations = std::move(annotations);
    refresh();
}

void SceneTextMarks::setGrammarSource(GrammarSource source)
{
    m_grammar = std::move(source);
    refresh();
}

void SceneTextMarks::refresh()
{
    if (!document())
        return;
    recompute(document()->toPlainText());
    redrawChangedBlocks(true);
}

// Brings ranges and segments in line with `text`, and tells listeners only if something differs.
// It does not draw: callers follow it with redrawChangedBlocks or, in the constructor, with
// setDocument.
void SceneTextMarks::recompute(const QString& text)
{
    QList<TextMarkRange> annotations = annotationMarkRanges(m_annotations, text);
    QList<GrammarMarkRange> grammar = m_grammar ? m_grammar(text) : QList<GrammarMarkRange>{};
    // Equal ranges are not enough to stop here. A letter typed behind the last mark leaves them as
    // they are but grows the text from 20 to 21, and the last segment must then end at 21.
    if (annotations == m_annotationRanges && grammar == m_grammarRanges && !m_segments.isEmpty() &&
        m_segments.last().end == text.size())
        return;
    m_annotationRanges = std::move(annotations);
    m_grammarRanges = std::move(grammar);
    m_segments = pageTextSegments(int(text.size()), m_annotationRanges, m_grammarRanges);
    emit marksChanged();
}

// Highlights the paragraphs whose annotated pieces differ from those they were last drawn with.
// Grammar is not compared, since it is painted by the field and not by a format.
void SceneTextMarks::redrawChangedBlocks(bool now)
{
    auto redraw = [this] {
        m_redrawQueued = false;
        if (!document())
            return;
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            const int from = b.position();
            // A block's length counts its paragraph separator, which carries no mark, hence the
            // minus one.
            const QList<TextMarkRange> want = sceneTextAnnotatedIn(m_segments, from, from + b.length() - 1);
            // The cast is unchecked: no other code may store user data of another type on this
            // document's blocks.
            auto* data = static_cast<SceneTextBlockData*>(b.userData());
            if (!data || data->annotated != want)
                rehighlightBlock(b);
        }
    };
    if (now) {
        redraw();
        return;
    }
    // Not inside the document's own change: the other paragraphs are drawn
    // once the edit has finished.
    if (m_redrawQueued)
        return;
    // Several edits before the event loop runs share one pass; redraw clears the flag first, so a
    // later edit can queue the next.
    m_redrawQueued = true;
    QPointer<SceneTextMarks> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, redraw] {
            if (self)
                redraw();
        },
        Qt::QueuedConnection);
}

void SceneTextMarks::highlightBlock(const QString& text)
{
    const QTextBlock block = currentBlock();
    auto* data = static_cast<SceneTextBlockData*>(block.userData());
    if (!data) {
        data = new SceneTextBlockData;
        // The block takes ownership of the data and deletes it when the block itself goes.
        setCurrentBlockUserData(data);
    }
    const int from = block.position();
    data->annotated = sceneTextAnnotatedIn(m_segments, from, from + int(text.size()));
    // The lookups are in memory, the slow dictionary read runs on a worker;
    // a paragraph is checked again only when its text (or the dictionary) changed.
    const bool ready = m_spell.isReady();
    // The ready flag is part of the test because a paragraph checked before the dictionary was
    // read has to be checked again afterwards, though its text is the same.
    if (data->spellText != text || data->spellLanguage != m_spell.language() || data->spellReady != ready ||
        text.isEmpty()) {
        data->spellText = text;
        data->spellLanguage = m_spell.language();
        data->spellReady = ready;
        data->misspellings = checkThroughChannel(m_spell, text);
    }
    // The base class starts a paragraph without formats, so returning here also removes marks it
    // had before.
    if (data->annotated.isEmpty() && data->misspellings.isEmpty())
        return;

    // One format per piece between the boundaries of both kinds of mark.
    QList<int> bounds{0, int(text.size())};
    for (const TextMarkRange& r : data->annotated)
        bounds << r.start << r.end;
    for (const Misspelling& m : data->misspellings)
        bounds << m.start << m.start + m.length;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const int a = bounds[i];
        const int b = bounds[i + 1];
        // The bounds include what the spell checker reported; a piece reaching outside the
        // paragraph is not drawn.
        if (a < 0 || b > text.size() || a >= b)
            continue;
        const bool annotated = std::any_of(data->annotated.begin(), data->annotated.end(),
                                           [a, b](const TextMarkRange& r) { return r.start <= a && b <= r.end; });
        const bool misspelled = std::any_of(data->misspellings.begin(), data->misspellings.end(),
                                            [a, b](const Misspelling& m) { return m.start <= a && b <= m.start + m.length; });
        if (!annotated && !misspelled)
            continue;
        QTextCharFormat format;
        if (annotated)
            format.setBackground(annotationMarkColor());
        if (misspelled) {
            format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            format.setUnderlineColor(kSpellWaveRed);
        }
        // setFormat replaces what was set for these characters instead of adding to it. That is
        // why background and underline go into one format per piece.
        setFormat(a, b - a, format);
    }
}

PageTextEdit::PageTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void PageTextEdit::setMarks(SceneTextMarks* marks)
{
    if (m_marks)
        disconnect(m_marks, nullptr, this, nullptr);
    // The field does not own the marks and paintEvent reads this pointer, so whoever deletes them
    // calls setMarks(nullptr) first, as the pane's destructor does.
    m_marks = marks;
    if (m_marks)
        connect(m_marks, &SceneTextMarks::marksChanged, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

QMenu* PageTextEdit::spellContextMenu(const QPoint& pos)
{
    QMenu* menu = createStandardContextMenu();
    if (!m_marks || isReadOnly())
        return menu;
    const QTextCursor at = cursorForPosition(pos);
    const QTextBlock block = at.block();
    const std::optional<SuggestionSpan> span =
        spellSuggestionsAt(m_marks->spellChecker(), block.text(), at.positionInBlock());
    if (!span || span->suggestions.isEmpty())
        return menu;
    // Each word is inserted before the old first entry, so the suggestions keep their order and
    // stand above the standard ones. On an empty menu this is null and the words are appended.
    QAction* first = menu->actions().value(0);
    for (const QString& word : span->suggestions) {
        auto* action = new QAction(word, menu);
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
        // The span counts from the start of the paragraph, the cursor from the start of the
        // document: in a block at 100, span 4 to 9 becomes 104 to 109.
        const int from = block.position() + span->start;
        const int to = block.position() + span->end;
        connect(action, &QAction::triggered, this, [this, from, to, word] {
            // One edit through the document, so that undo takes the word back.
            QTextCursor c(document());
            c.setPosition(from);
            c.setPosition(to, QTextCursor::KeepAnchor);
            c.insertText(word);
            setTextCursor(c);
        });
        menu->insertAction(first, action);
    }
    menu->insertSeparator(first);
    return menu;
}

void PageTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu pops up and returns at once; a chosen entry runs through its
    // action, and the menu goes once it hid (with the field, if that goes first).
    QMenu* menu = spellContextMenu(event->pos());
    // A menu hides before the chosen action is triggered, so it may only be deleted later;
    // deleting it at once would take the action along.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(event->globalPos());
}

// The waves are drawn over the text the base class has just painted. For each segment with a
// grammar colour, the path is gathered line by line over all visible paragraphs it touches, then
// stroked once in that colour.
void PageTextEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!m_marks)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF offset = contentOffset();
    const QRect visible = event->rect();
    QTextDocument* doc = document();
    for (const PageTextSegment& s : m_marks->segments()) {
        if (!s.grammar)
            continue;
        QPainterPath path;
        for (QTextBlock b = doc->findBlock(s.start); b.isValid() && b.position() < s.end; b = b.next()) {
            const QRectF box = blockBoundingGeometry(b).translated(offset);
            // Blocks run downwards, so nothing after this one can reach the area being painted;
            // blocks above it are merely skipped.
            if (box.top() > visible.bottom())
                break;
            if (box.bottom() < visible.top() || !b.layout())
                continue;
            QTextLayout* layout = b.layout();
            const int from = std::max(s.start, b.position()) - b.position();
            const int to = std::min(s.end, b.position() + b.length() - 1) - b.position();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // From here on positions count from the paragraph's start. A wrapped paragraph has
                // several lines, and each gets only its share: range 5 to 30 on a line holding 20
                // to 40 gives 20 to 30.
                const int a = std::max(from, line.textStart());
                const int z = std::min(to, line.textStart() + line.textLength());
                if (a >= z)
                    continue;
                const qreal x1 = box.left() + line.cursorToX(a);
                const qreal x2 = box.left() + line.cursorToX(z);
                // The wave runs 3 px below the baseline of its own line.
                const qreal y = box.top() + line.y() + line.ascent() + 3;
                // In right-to-left text the later position has the smaller x, and the wave needs
                // its ends from left to right.
                sceneTextAddWave(path, std::min(x1, x2), std::max(x1, x2), y);
            }
        }
        if (path.isEmpty())
            continue;
        painter.setPen(QPen(*s.grammar, kGrammarWaveWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

#include "moc_scene_text_marks.cpp"
