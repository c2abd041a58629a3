#pragma once

#include <QString>

/// Counted readability figures of a text with its Flesch reading ease
/// (Amstad's formula for German, Flesch's for English). Pure; any thread.
struct ReadabilityMetrics {
    qint64 words = 0;
    double wordsPerSentence = 0;
    double syllablesPerWord = 0;
    /// Share of words with three or more syllables, 0 to 100.
    double longWordsPercent = 0;
    /// Reading ease, clamped to 0 to 100.
    double fleschScore = 0;

    /// The figures of `text`; the zero value for a text without words.
    static ReadabilityMetrics of(const QString& text, bool german);

    bool operator==(const ReadabilityMetrics&) const = default;
};
