// Time of one highlighting pass over a 10 KB prompt: the prompt field runs it
// on every keystroke, without a cache.
#include "services/prompts/prompt_builder.h"
#include "widgets/highlighting_text_controller.h"

#include <benchmark/benchmark.h>

namespace {

// Times highlighting on text produced by the real prompt builder, so the rules meet the wording
// they are meant for. The text, colour scheme and rules are prepared once; each round then
// computes the runs from scratch.
QString tenKilobytePrompt()
{
    const PromptBuilder pb;
    ScenePromptInput in;
    in.idea = QStringLiteral("Mia und der Drache fliegen über das Meer");
    in.setting = QStringLiteral("Küste im Sommer");
    in.characters = QStringLiteral("Mia, 6 Jahre, rote Jacke; der Drache, grün und freundlich");
    in.absent = QStringLiteral("der Kater");
    in.style = QStringLiteral("Aquarell, weiche Kanten. Behalte die beschriebene Anordnung und Bildkomposition bei.");
    in.withStyleReference = true;
    QString text;
    // Whole prompts are appended until the length reaches 10240 characters, then the excess is
    // cut, so the last prompt may end midway.
    while (text.size() < 10 * 1024)
        text += pb.generationPrompt(in) + QLatin1Char('\n');
    text.truncate(10 * 1024);
    return text;
}

void BM_HighlightedTextSpan10KB(benchmark::State& state)
{
    const QString text = tenKilobytePrompt();
    const ColorScheme scheme = ColorScheme::fromSeed(qRgb(0x6A, 0x4C, 0x93), false);
    const QList<HighlightRule>& rules = promptHighlightRules();
    for (auto _ : state) {
        HighlightedText runs = highlightedTextSpan(text, rules, scheme);
        benchmark::DoNotOptimize(runs);
    }
    // Counts UTF-16 storage: 10240 characters of two bytes make 20480 bytes per pass.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}
BENCHMARK(BM_HighlightedTextSpan10KB)->Unit(benchmark::kMicrosecond);

} // namespace
