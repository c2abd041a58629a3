/*
 * Computes readability figures by counting over the trimmed text. One loop counts sentences by
 * their end marks, a second cuts out words and estimates their syllables from vowel runs. The
 * resulting averages feed the Flesch formula for the chosen language.
 */
#include "utils/readability_metrics.h"

#include "utils/hyphenation.h"

#include <algorithm>

namespace {

bool isSentenceMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'.' || u == u'!' || u == u'?' || u == u'…';
}

// Letters A–Z, a–z and U+00C0 … U+00FF, as the metric counts words.
bool isMetricWordLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0x00C0 && u <= 0x00FF);
}

// Adjacent vowels count as one syllable, so "Haus" has one and "Banane" three. A word without
// vowels still counts as one.
qint64 syllablesOf(QStringView word)
{
    qint64 runs = 0;
    bool inRun = false;
    for (QChar c : word) {
        const bool vowel = hyphenation::isGermanVowel(c.toLower());
        if (vowel && !inRun)
            ++runs;
        inRun = vowel;
    }
    return std::max<qint64>(runs, 1);
}

} // namespace

ReadabilityMetrics ReadabilityMetrics::of(const QString& input, bool german)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    qint64 sentences = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the first mark of a run counts, so "Was?!" and "..." each end one sentence.
        if (isSentenceMark(text[i]) && (i == 0 || !isSentenceMark(text[i - 1])))
            ++sentences;
    }
    // Text without an end mark is one sentence, which also keeps the division below from hitting
    // zero.
    sentences = std::max<qint64>(sentences, 1);

    qint64 words = 0;
    qint64 syllables = 0;
    qint64 longWords = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isMetricWordLetter(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isMetricWordLetter(text[end]))
            ++end;
        const qint64 s = syllablesOf(QStringView(text).mid(i, end - i));
        ++words;
        syllables += s;
        if (s >= 3)
            ++longWords;
        i = end;
    }
    // Text of digits or punctuation alone has no words to divide by.
    if (words == 0)
        return {};

    ReadabilityMetrics m;
    m.words = words;
    m.wordsPerSentence = static_cast<double>(words) / static_cast<double>(sentences);
    m.syllablesPerWord = static_cast<double>(syllables) / static_cast<double>(words);
    m.longWordsPercent = static_cast<double>(longWords) / static_cast<double>(words) * 100.0;
    // With 10 words per sentence and 1.8 syllables per word, German gives 180 - 10 - 105.3 = 64.7
    // and English 206.835 - 10.15 - 152.28 = 44.405.
    const double score = german ? 180.0 - m.wordsPerSentence - 58.5 * m.syllablesPerWord
                                : 206.835 - 1.015 * m.wordsPerSentence - 84.6 * m.syllablesPerWord;
    m.fleschScore = std::clamp(score, 0.0, 100.0);
    return m;
}
