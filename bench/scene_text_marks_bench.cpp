// Time of one keystroke in the page text of a 2,000-word page with 40 open
// annotations and 60 grammar findings: taking the ranges anew (anchoring the
// annotations, checking the grammar result against the text), cutting the
// segments, spell-checking the edited paragraph, and the whole highlight
// layer on a document (the edit, the edited paragraph and the paragraphs
// whose marks changed drawn anew).
#include "screens/scene_editor/scene_grammar.h"
#include "screens/scene_editor/scene_text_marks.h"
#include "services/spellcheck/spell_check_service.h"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct MarkedPage {
    QString text;
    QList<SceneAnnotation> annotations;
    QList<LanguageToolMatch> matches;
};

/// 20 paragraphs of 100 words; every 50th word quoted by an annotation and
/// every 33rd word a grammar finding (every third of them a style one).
const MarkedPage& markedPage()
{
    static const MarkedPage page = [] {
        const QStringList words = {"Der", "kleine", "Fuchs", "läuft", "durch", "den", "verschneiten", "Wald",
                                   "und", "sucht", "seine", "Laterne", "Hasen", "springen", "übre", "Wiese",
                                   "Mond", "leuchtet", "hell", "Freunde"};
        MarkedPage p;
        QList<std::pair<int, int>> wordAt;
        for (int i = 0; i < 2000; ++i) {
            if (i > 0)
                p.text += (i % 100 == 0) ? QStringLiteral(".\n") : QStringLiteral(" ");
            const QString& w = words[(i * 7) % words.size()];
            wordAt.append({int(p.text.size()), int(w.size())});
            p.text += w;
        }
        p.text += QLatin1Char('.');
        for (int i = 0; i < 40; ++i) {
            const auto [at, len] = wordAt[i * 50 + 3];
            SceneAnnotation a;
            a.id = QString::number(i);
            a.note = QStringLiteral("Anmerkung");
            a.start = at;
            a.quote = p.text.mid(at, len);
            p.annotations.append(a);
        }
        for (int i = 0; i < 60; ++i) {
            const auto [at, len] = wordAt[i * 33 + 5];
            LanguageToolMatch m;
            m.offset = at;
            m.length = len;
            m.categoryId = i % 3 == 0 ? QStringLiteral("STYLE") : QStringLiteral("GRAMMAR");
            p.matches.append(m);
        }
        return p;
    }();
    return page;
}

SpellCheckService& germanSpell()
{
    static SpellCheckService* spell = [] {
        auto* s = new SpellCheckService();
        s->setLanguage(QStringLiteral("de-DE"));
        s->whenLoaded().waitForFinished();
        QCoreApplication::processEvents();
        if (!s->isReady())
            std::fprintf(stderr, "No de_DE dictionary: the spell check finds nothing.\n");
        return s;
    }();
    return *spell;
}

void BM_KeystrokeRanges(benchmark::State& state)
{
    const MarkedPage& p = markedPage();
    const std::optional<QString> checked = p.text;
    for (auto _ : state) {
        QList<TextMarkRange> notes = annotationMarkRanges(p.annotations, p.text);
        QList<GrammarMarkRange> grammar = grammarMarkRanges(p.matches, checked, p.text);
        benchmark::DoNotOptimize(notes);
        benchmark::DoNotOptimize(grammar);
    }
}
BENCHMARK(BM_KeystrokeRanges)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeSegments(benchmark::State& state)
{
    const MarkedPage& p = markedPage();
    const QList<TextMarkRange> notes = annotationMarkRanges(p.annotations, p.text);
    const QList<GrammarMarkRange> grammar = grammarMarkRanges(p.matches, p.text, p.text);
    for (auto _ : state) {
        QList<PageTextSegment> segments = pageTextSegments(int(p.text.size()), notes, grammar);
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = double(pageTextSegments(int(p.text.size()), notes, grammar).size());
}
BENCHMARK(BM_KeystrokeSegments)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeSpellCheckParagraph(benchmark::State& state)
{
    const MarkedPage& p = markedPage();
    const QString paragraph = p.text.section(QLatin1Char('\n'), 10, 10);
    SpellCheckService& spell = germanSpell();
    for (auto _ : state) {
        QList<Misspelling> found = spell.check(paragraph);
        benchmark::DoNotOptimize(found);
    }
    state.counters["misspelled"] = double(spell.check(paragraph).size());
}
BENCHMARK(BM_KeystrokeSpellCheckParagraph)->Unit(benchmark::kMicrosecond);

/// The whole layer: one character typed in the middle of the page (every
/// annotation behind it loses its anchor, the grammar result stops holding),
/// then the same character taken back (everything returns); per iteration
/// two keystrokes, each with the paragraphs it changes drawn anew.
void BM_KeystrokeWholeLayer(benchmark::State& state)
{
    const MarkedPage& p = markedPage();
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    doc.setPlainText(p.text);
    SceneTextMarks marks(&doc, germanSpell());
    marks.setAnnotations(p.annotations);
    const std::optional<QString> checked = p.text;
    marks.setGrammarSource([&p, checked](const QString& text) { return grammarMarkRanges(p.matches, checked, text); });
    QCoreApplication::processEvents();
    const int middle = int(p.text.size() / 2);
    for (auto _ : state) {
        QTextCursor c(&doc);
        c.setPosition(middle);
        c.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
        c.deletePreviousChar();
        QCoreApplication::processEvents();
    }
    state.counters["keystrokes"] = benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KeystrokeWholeLayer)->Unit(benchmark::kMillisecond);

} // namespace
