/*
 * Pure text and number rules, free of widgets and stored state, though labels come from the shared
 * UI texts. One group picks and numbers the book text that is sent out, another turns raw
 * readability figures into display strings. The word search and the replacement share a single
 * position finder, so a word reported as present is also one that gets replaced.
 */
#include "screens/text_tools/text_tools_rules.h"

#include "widgets/widget_texts.h"

#include <cmath>

namespace texttools {

QString bookText(const Project& project, const std::vector<Scene>& scenes)
{
    const QString story = project.sourceStory.trimmed();
    if (!story.isEmpty())
        return story;
    // Blank scenes are not skipped here: texts "A", "" and "B" give "A", four line breaks, then
    // "B".
    QStringList parts;
    for (const Scene& scene : scenes)
        parts << scene.sceneText.trimmed();
    return parts.join(QStringLiteral("\n\n"));
}

QString bibleSectionKey(const QString& bookId, const QString& word)
{
    return QStringLiteral("bible.") + bookId + QLatin1Char('.') + word;
}

qint64 roundHalfAway(double value)
{
    return static_cast<qint64>(std::round(value));
}

// The limits are tested from high to low, so the first one reached wins; reordering them would
// change the bands.
QString readabilityBand(double score)
{
    if (score >= 80)
        return uiTexts(nullptr).aiToolsBandVeryEasy();
    if (score >= 60)
        return uiTexts(nullptr).aiToolsBandEasy();
    if (score >= 50)
        return uiTexts(nullptr).aiToolsBandMedium();
    if (score >= 30)
        return uiTexts(nullptr).aiToolsBandDemanding();
    return uiTexts(nullptr).aiToolsBandHard();
}

MetricTexts metricTexts(const ReadabilityMetrics& m)
{
    MetricTexts out;
    // The band uses the unrounded score, so 79.6 is shown as 80 but still gets the band that
    // starts at 60.
    out.score = QStringLiteral("%1 (%2)").arg(roundHalfAway(m.fleschScore)).arg(readabilityBand(m.fleschScore));
    out.sentenceWords = roundHalfAway(m.wordsPerSentence);
    // An exact half goes to the even neighbour (1.125 -> "1.12"), always with a decimal point.
    out.syllables = QString::number(std::nearbyint(m.syllablesPerWord * 100) / 100, 'f', 2);
    out.longWords = QStringLiteral("%1 %").arg(roundHalfAway(m.longWordsPercent));
    out.words = m.words;
    return out;
}

QString ageLabel(const QString& value)
{
    return value.isEmpty() ? uiTexts(nullptr).aiToolsTargetAgeAny() : value;
}

QStringList targetAges()
{
    // The empty first entry stands for no target age; ageLabel gives it a label and
    // simplifyInstruction leaves the age out.
    return {QString(), uiTexts(nullptr).aiToolsTargetAge2to4(), uiTexts(nullptr).aiToolsTargetAge4to6(), uiTexts(nullptr).aiToolsTargetAge6to8(),
            uiTexts(nullptr).aiToolsTargetAge8to10()};
}

QList<ReadabilityPage> readabilityPages(const std::vector<Scene>& scenes)
{
    QList<ReadabilityPage> pages;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        // Trimming serves the blank test alone; the page carries the scene text as it is. With
        // scene 2 of 3 blank, the pages are numbered 1 and 3.
        if (!scenes[i].sceneText.trimmed().isEmpty())
            pages.append({static_cast<qint64>(i + 1), scenes[i].sceneText});
    }
    return pages;
}

QString simplifyInstruction(const QString& targetAge)
{
    QString out = QStringLiteral("Vereinfache den Text");
    if (!targetAge.isEmpty())
        out += QStringLiteral(" fürs Zielalter ") + targetAge;
    return out + QStringLiteral(": kürzere Sätze, leichtere Wörter, klarer Aufbau. Behalte Sinn, Figuren und "
                                "Handlung bei.");
}

namespace {

/// The positions of the whole-word occurrences of `word`, left to right, not overlapping.
QList<qsizetype> wholeWordPositions(const QString& text, const QString& word)
{
    QList<qsizetype> out;
    // An empty word matches without moving forward: in an empty text it would be found at 0
    // forever.
    if (word.isEmpty())
        return out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(word, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        const qsizetype end = at + word.size();
        // Anything but a letter or digit is a boundary, so "Haus" is found in "Haus-Tür" but not
        // in "Haustür".
        const bool openLeft = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool openRight = end >= text.size() || !text.at(end).isLetterOrNumber();
        if (openLeft && openRight) {
            out.append(at);
            from = end;
        } else {
            // Moves one character on, not past the rejected match, since a valid one may overlap
            // it: "a a" in "xa a a" fails at 1 but fits at 3.
            from = at + 1;
        }
    }
    return out;
}

} // namespace

bool containsWholeWord(const QString& text, const QString& word)
{
    return !wholeWordPositions(text, word).isEmpty();
}

QString replaceWholeWord(const QString& text, const QString& word, const QString& replacement)
{
    const QList<qsizetype> positions = wholeWordPositions(text, word);
    QString out = text;
    // Going from right to left keeps the remaining positions valid. In "ab ab" the hits are 0 and
    // 3; replacing the first with "xyz" first would shift the second to 4.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it)
        out.replace(*it, word.size(), replacement);
    return out;
}

} // namespace texttools

namespace texttools {

QString withPdfExtension(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
}

} // namespace texttools
