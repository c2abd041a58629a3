/*
 * Turns pattern rules into styled runs and colours a document with them. highlightedTextSpan works
 * on the whole text; PromptHighlighter keeps its result in runs_, and highlightBlock merely cuts
 * those runs to the block being painted, so runs_ has to be current before rehighlight. Two flags
 * stop edits from queuing more than one refresh and formatting from triggering another.
 * spacedPromptSections shares the label pattern but changes the text itself and does not touch the
 * highlighter.
 */
#include "widgets/highlighting_text_controller.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextDocument>
#include <algorithm>

// Each field is decided on its own: {blue, 500} merged with {red, unset} gives {red, 500}.
HighlightTextStyle HighlightTextStyle::mergedWith(const HighlightTextStyle& over) const
{
    HighlightTextStyle merged = *this;
    if (over.color)
        merged.color = over.color;
    if (over.weight)
        merged.weight = over.weight;
    return merged;
}

const QRegularExpression& promptSectionLabelPattern()
{
    // Without the Unicode option \w is ASCII only, so umlauts need naming.
    static const QRegularExpression pattern(QStringLiteral("[A-ZÄÖÜ][\\wäöüß./\\-]*:"));
    return pattern;
}

const QList<HighlightRule>& promptHighlightRules()
{
    // "Behalte … bei" stops at a sentence end but may cross a line break, which the negated class
    // also matches; such a mark can cover several blocks. Styles are functions, so the colours are
    // picked from the scheme in use.
    static const QList<HighlightRule> rules{
        {QRegularExpression(QStringLiteral("\\bNICHT\\b")),
         [](const ColorScheme& s) { return HighlightTextStyle{s.error, 700}; }},
        {QRegularExpression(QStringLiteral(
             "Keine Texte oder Buchstaben im Bild|Exakt im Zeichenstil des Referenzbilds|Behalte "
             "[^.!?]*?\\bbei\\b|\\b(?:unverändert|ausschließlich)\\b")),
         // The scheme has no tertiary role; secondary stands in for it.
         [](const ColorScheme& s) { return HighlightTextStyle{s.secondary, 500}; }},
        {promptSectionLabelPattern(),
         [](const ColorScheme& s) { return HighlightTextStyle{s.primary, 600}; }},
    };
    return rules;
}

namespace {

// Covers start up to, but not including, end.
struct HighlightSpan {
    qsizetype start;
    qsizetype end;
    HighlightTextStyle style;
};

bool endsSentence(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QChar(0x2026);
}

// Returns a view into the caller's characters, valid only as long as that string lives.
QStringView withoutTrailingSpace(QStringView s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

// In "NICHT:" the first rule takes 0 to 5. The label rule matches 0 to 6, overlaps and is dropped
// whole, so the result is a styled "NICHT" at 0 and a plain ":" at 5.
HighlightedText highlightedTextSpan(const QString& text, const QList<HighlightRule>& rules,
                                    const ColorScheme& scheme, const HighlightTextStyle& base)
{
    HighlightedText result;
    result.style = base;
    if (text.isEmpty())
        return result;
    QList<HighlightSpan> spans;
    for (const HighlightRule& rule : rules) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            // An empty match would add a run without text.
            if (start == end)
                continue;
            const bool overlaps = std::any_of(spans.cbegin(), spans.cend(), [&](const HighlightSpan& s) {
                return start < s.end && s.start < end;
            });
            if (!overlaps)
                spans.append({start, end, rule.style(scheme)});
        }
    }
    // Spans were gathered rule by rule; the walk below needs them in text order to fill the gaps
    // with plain runs.
    std::sort(spans.begin(), spans.end(),
              [](const HighlightSpan& a, const HighlightSpan& b) { return a.start < b.start; });
    qsizetype cursor = 0;
    for (const HighlightSpan& s : spans) {
        if (s.start > cursor)
            result.children.append({text.mid(cursor, s.start - cursor), cursor, std::nullopt});
        result.children.append({text.mid(s.start, s.end - s.start), s.start, base.mergedWith(s.style)});
        cursor = s.end;
    }
    if (cursor < text.size())
        result.children.append({text.mid(cursor), cursor, std::nullopt});
    return result;
}

// "Ein Hund. Stil: Foto" becomes "Ein Hund.\n\nStil: Foto". Whitespace before the label is
// replaced, not added to, so running it again on the result changes nothing.
QString spacedPromptSections(const QString& text)
{
    if (text.isEmpty())
        return text;
    QList<qsizetype> breaks;
    auto it = promptSectionLabelPattern().globalMatch(text);
    while (it.hasNext()) {
        const qsizetype start = it.next().capturedStart();
        // A label at the very start has no sentence before it to be parted from.
        if (start == 0)
            continue;
        const QStringView before = withoutTrailingSpace(QStringView(text).left(start));
        if (!before.isEmpty() && endsSentence(before.back()))
            breaks.append(start);
    }
    if (breaks.isEmpty())
        return text;
    QString out;
    qsizetype cursor = 0;
    for (const qsizetype position : breaks) {
        out += withoutTrailingSpace(QStringView(text).mid(cursor, position - cursor));
        out += QStringLiteral("\n\n");
        cursor = position;
    }
    out += QStringView(text).mid(cursor);
    return out;
}

PromptHighlighter::PromptHighlighter(QTextDocument* document, ColorScheme scheme, QList<HighlightRule> rules)
    : QSyntaxHighlighter(document)
    , scheme_(std::move(scheme))
    , rules_(std::move(rules))
{
    refresh();
    // A mark may span paragraphs, and an edit in one can change the marks of
    // another, so every edit recomputes the whole text once and repaints.
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Applying formats reports a change of equal lengths; only edits count.
        if ((removed == 0 && added == 0) || refreshQueued_ || repainting_)
            return;
        // Further edits find the flag set and are covered by the one queued refresh, which reads
        // the text only when it runs. Until then runs_ still describes the text before the edit.
        refreshQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
}

// The flag is cleared first, so a later edit can queue again even when there is no document to
// work on.
void PromptHighlighter::refresh()
{
    refreshQueued_ = false;
    if (!document())
        return;
    // The plain text has one character per block separator, so run offsets line up with the block
    // positions used in highlightBlock.
    runs_ = highlightedTextSpan(document()->toPlainText(), rules_, scheme_);
    repainting_ = true;
    rehighlight();
    repainting_ = false;
}

// Run offsets count from the start of the document, setFormat's from the start of the block. A run
// at 8 with length 10, in a block from 12 to 30, is cut to 12 to 18 and set as start 0, length 6.
void PromptHighlighter::highlightBlock(const QString& text)
{
    const qsizetype blockStart = currentBlock().position();
    const qsizetype blockEnd = blockStart + text.size();
    for (const HighlightRun& run : runs_.children) {
        if (!run.style)
            continue;
        const qsizetype from = std::max(run.start, blockStart);
        const qsizetype to = std::min(run.start + run.text.size(), blockEnd);
        if (from >= to)
            continue;
        QTextCharFormat format;
        if (run.style->color)
            format.setForeground(*run.style->color);
        if (run.style->weight)
            format.setFontWeight(*run.style->weight);
        setFormat(int(from - blockStart), int(to - from), format);
    }
}

#include "moc_highlighting_text_controller.cpp"
