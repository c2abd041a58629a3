#pragma once

#include "models/ai_records.h"
#include "records/tables.h"
#include "services/openai/story_tools_types.h"
#include "utils/readability_metrics.h"

#include <QList>
#include <QString>
#include <vector>

/// The pure rules behind the AI text tools of a book: which text the AI
/// reads, the readability figures as shown, and the word replacement.
namespace texttools {

/// The text the tools measure and send: the book's story text, trimmed; when
/// that is empty, every scene text trimmed, joined with a blank line.
QString bookText(const Project& project, const std::vector<Scene>& scenes);

/// The per-book preference key of one story bible section.
QString bibleSectionKey(const QString& bookId, const QString& word);

/// Half away from zero (2.5 -> 3, -2.5 -> -3).
qint64 roundHalfAway(double value);

/// The band of an unrounded Flesch score: 80 "sehr leicht", 60 "leicht",
/// 50 "mittel", 30 "anspruchsvoll", below "schwer".
QString readabilityBand(double score);

/// The five figures of the offline card, as displayed.
struct MetricTexts {
    QString score;         ///< "72 (leicht)"
    qint64 sentenceWords;  ///< rounded average sentence length
    QString syllables;     ///< two decimals, decimal point
    QString longWords;     ///< "12 %"
    qint64 words;
};
MetricTexts metricTexts(const ReadabilityMetrics& metrics);

/// The label of a target age choice: "egal" for none.
QString ageLabel(const QString& value);
/// The target age choices in menu order, none first.
QStringList targetAges();

/// The pages sent for the assessment: every scene with a non-blank text,
/// numbered by its place in the book (gaps stay).
QList<ReadabilityPage> readabilityPages(const std::vector<Scene>& scenes);

/// The instruction of the whole-text simplification.
QString simplifyInstruction(const QString& targetAge);

/// True when `word` stands in `text` as a whole word: exact case, and no
/// letter or digit right before or after it.
bool containsWholeWord(const QString& text, const QString& word);
/// `text` with every whole-word occurrence of `word` replaced.
QString replaceWholeWord(const QString& text, const QString& word, const QString& replacement);

} // namespace texttools

namespace texttools {

/// The chosen PDF path with ".pdf" added unless it already ends in it (any case).
QString withPdfExtension(const QString& path);

} // namespace texttools
