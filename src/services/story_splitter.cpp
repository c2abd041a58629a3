/*
 * Turns a story into scene drafts by counting words, in stages that each work on the result of the
 * one before. Paragraphs become units, overlong ones are first broken at sentence ends, and short
 * neighbours are merged into groups. A requested scene range is then met by joining groups and
 * afterwards by cutting them, and finally each group is written out as text with a short idea
 * line. Units carry a paragraph flag through all stages, since the breaks are rebuilt from it at
 * the end.
 */
#include "services/story_splitter.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

const QRegularExpression& whitespaceRunRe()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& sentenceEndRe()
{
    // The mark must be followed by whitespace or the end of the text, so "3.5" is not split and
    // "?!" counts as one ending. The whitespace is part of the match, so the next sentence begins
    // at its first visible character.
    static const QRegularExpression re(QStringLiteral("[.!?…]+(\\s+|$)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& initialRe()
{
    // The capital must stand alone before the full stop: "J." matches, the end of "USA." does not.
    static const QRegularExpression re(QStringLiteral("(^|\\s)[A-ZÄÖÜ]\\.$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const std::array<QString, 17>& splitterAbbreviations()
{
    static const std::array<QString, 17> list{
        QStringLiteral("z.B."), QStringLiteral("z. B."), QStringLiteral("bzw."), QStringLiteral("usw."),
        QStringLiteral("etc."), QStringLiteral("ca."),   QStringLiteral("d.h."), QStringLiteral("d. h."),
        QStringLiteral("u.a."), QStringLiteral("u. a."), QStringLiteral("Dr."),  QStringLiteral("Prof."),
        QStringLiteral("Nr."),  QStringLiteral("St."),   QStringLiteral("ggf."), QStringLiteral("evtl."),
        QStringLiteral("inkl."),
    };
    return list;
}

QString trimmedEnd(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

bool continuesSentence(const QString& buffer)
{
    // The buffer still ends with the whitespace taken by the sentence-end match. It has to go, or
    // neither the suffix comparison nor the `$` of the initial pattern would meet the full stop.
    const QString tail = trimmedEnd(buffer);
    for (const QString& abbreviation : splitterAbbreviations()) {
        if (tail.endsWith(abbreviation))
            return true;
    }
    return initialRe().match(tail).hasMatch();
}

/// A paragraph or a run of its sentences; `paragraphStart` when a paragraph
/// break stands before it in the story.
struct Unit {
    QString text;
    bool paragraphStart = true;
};

/// The units of one scene; joined with a blank line at a paragraph break and
/// with a space between the sentences of one paragraph.
struct Group {
    QList<Unit> units;

    int words() const
    {
        int n = 0;
        for (const Unit& u : units)
            n += StorySplitter::wordCount(u.text);
        return n;
    }

    QString text() const
    {
        QString out;
        for (const Unit& u : units) {
            // The flag of the first unit has no effect here, so a group may begin in the middle of
            // a paragraph without a leading break.
            if (!out.isEmpty())
                out += u.paragraphStart ? QStringLiteral("\n\n") : QStringLiteral(" ");
            out += u.text;
        }
        return out;
    }
};

// Packs sentences greedily up to kMaxUnitWords: sentences of 40, 40 and 20 words give chunks of 80
// and 20, as 100 would exceed 90.
QList<Unit> splitLongParagraph(const QString& paragraph)
{
    QList<Unit> chunks;
    QString current;
    int sum = 0;
    const auto close = [&] {
        // Only the first chunk opens the paragraph; later ones are joined to it with a space if
        // they end up in the same scene.
        if (!current.trimmed().isEmpty())
            chunks << Unit{current.trimmed(), chunks.isEmpty()};
        current.clear();
        sum = 0;
    };
    for (const QString& sentence : StorySplitter::splitSentences(paragraph)) {
        const int words = StorySplitter::wordCount(sentence);
        // The test for `sum > 0` lets a single sentence above the limit form a chunk of its own
        // instead of closing an empty one.
        if (sum > 0 && sum + words > StorySplitter::kMaxUnitWords)
            close();
        current += sentence + QLatin1Char(' ');
        sum += words;
    }
    close();
    return chunks;
}

QList<Group> mergeShortUnits(const QList<Unit>& units)
{
    QList<Group> merged;
    QList<int> counts;
    for (const Unit& unit : units) {
        const int words = StorySplitter::wordCount(unit.text);
        // A group takes in the next unit only while it is itself short and the sum fits. Units of
        // 20, 15 and 40 words give groups of 35 and 40, because 35 is no longer below 30.
        if (!merged.isEmpty() && counts.last() < StorySplitter::kShortUnitWords
            && counts.last() + words <= StorySplitter::kMaxUnitWords) {
            merged.last().units << unit;
            counts.last() += words;
        } else {
            merged << Group{{unit}};
            counts << words;
        }
    }
    // A tiny last group goes to its predecessor without regard to the upper limit, so 85 and 10
    // words become 95. The size test also keeps `counts.last()` from being read on an empty list.
    if (merged.size() >= 2 && counts.last() < StorySplitter::kTailWords) {
        const Group last = merged.takeLast();
        merged.last().units << last.units;
    }
    return merged;
}

QList<Group> localGroups(const QString& story)
{
    const QString text = QString(story).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    if (text.isEmpty())
        return {};
    // The inner `\s*` takes further blank lines into the same break. Single line breaks do not
    // match and become spaces below.
    static const QRegularExpression paragraphBreak(QStringLiteral("\\n\\s*\\n"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    QList<Unit> units;
    for (QString paragraph : text.split(paragraphBreak)) {
        paragraph = paragraph.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        if (paragraph.isEmpty())
            continue;
        if (StorySplitter::wordCount(paragraph) > StorySplitter::kMaxUnitWords)
            units << splitLongParagraph(paragraph);
        else
            units << Unit{paragraph, true};
    }
    return mergeShortUnits(units);
}

/// The cut of `group` whose two halves differ least in words, among the unit
/// boundaries at a paragraph break (`paragraphsOnly`) or all of them; -1 when none.
qsizetype evenCut(const Group& group, bool paragraphsOnly)
{
    // The result is the index of the first unit of the lower half, so a group with fewer than two
    // units has no cut. Units of 10, 20 and 30 words give gaps of 40 and 0, and the cut is 2. On a
    // tie the earlier boundary stays.
    const int total = group.words();
    qsizetype best = -1;
    int bestGap = 0;
    int left = 0;
    for (qsizetype k = 1; k < group.units.size(); ++k) {
        // Counted before the boundary is tested, as skipped units still belong to the upper half.
        left += StorySplitter::wordCount(group.units[k - 1].text);
        if (paragraphsOnly && !group.units[k].paragraphStart)
            continue;
        const int gap = std::abs(total - 2 * left);
        if (best < 0 || gap < bestGap) {
            best = k;
            bestGap = gap;
        }
    }
    return best;
}

/// Cuts one scene in two: the scene with the most words that has a paragraph
/// break, else the one with the most words that has two sentences. False when
/// no scene can be cut any more.
bool cutOnce(QList<Group>& groups)
{
    const auto cutLargest = [&groups](bool paragraphsOnly) {
        qsizetype chosen = -1;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (evenCut(groups[i], paragraphsOnly) >= 0 && (chosen < 0 || groups[i].words() > groups[chosen].words()))
                chosen = i;
        }
        if (chosen < 0)
            return false;
        Group& group = groups[chosen];
        const qsizetype k = evenCut(group, paragraphsOnly);
        // The lower half is copied out before the group is shortened. The insertion may move the
        // list's storage, so `group` must not be used after it.
        Group lower{group.units.mid(k)};
        group.units = group.units.mid(0, k);
        groups.insert(chosen + 1, lower);
        return true;
    };
    if (cutLargest(true))
        return true;
    // No paragraph break left: the units of each scene become sentences.
    for (Group& group : groups) {
        // Applies to every scene, not only the one cut next. Units that are already sentences come
        // out unchanged, so repeated calls do no harm. Only the first sentence of a unit inherits
        // its paragraph flag.
        QList<Unit> sentences;
        for (const Unit& unit : group.units) {
            const QStringList parts = StorySplitter::splitSentences(unit.text);
            for (qsizetype j = 0; j < parts.size(); ++j)
                sentences << Unit{parts[j], j == 0 && unit.paragraphStart};
        }
        group.units = sentences;
    }
    return cutLargest(false);
}

void joinOnce(QList<Group>& groups)
{
    // Needs at least two groups, which the caller ensures. Groups of 40, 10, 25 and 50 words have
    // neighbour sums of 50, 35 and 75, so the second and third are joined. The word limit of
    // merging does not apply here.
    qsizetype best = 0;
    int bestWords = -1;
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
        const int words = groups[i].words() + groups[i + 1].words();
        if (bestWords < 0 || words < bestWords) {
            best = i;
            bestWords = words;
        }
    }
    const Group lower = groups.takeAt(best + 1);
    groups[best].units << lower.units;
}

QString ideaFor(const QString& unit)
{
    // The blank lines between paragraphs are flattened first, so the idea stays on one line.
    const QString flat = QString(unit).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QStringList sentences = StorySplitter::splitSentences(flat);
    const QString first = sentences.isEmpty() ? flat : sentences.first();
    if (first.size() <= StorySplitter::kIdeaLength)
        return first;
    // The dots count toward the limit: 117 characters plus three make 120.
    return first.left(StorySplitter::kIdeaLength - 3) + QStringLiteral("...");
}

} // namespace

int StorySplitter::wordCount(const QString& text)
{
    int n = 0;
    // Leading or trailing whitespace produces empty pieces, which are not counted. A dash standing
    // alone is a word.
    for (const QString& piece : text.split(whitespaceRunRe())) {
        if (!piece.isEmpty())
            ++n;
    }
    return n;
}

QStringList StorySplitter::splitSentences(const QString& text)
{
    QStringList sentences;
    QString buffer;
    qsizetype last = 0;
    auto it = sentenceEndRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        buffer += text.mid(last, m.capturedEnd() - last);
        last = m.capturedEnd();
        // The buffer is kept and grows with the next match: in "Dr. Meier kam. Er ging." the first
        // match ends after "Dr.", and the sentence is added only after "kam.".
        if (continuesSentence(buffer))
            continue;
        sentences << buffer.trimmed();
        buffer.clear();
    }
    if (last < text.size())
        buffer += text.mid(last);
    // Catches text without a closing mark, and also a buffer held back because the text ends in an
    // abbreviation.
    if (!buffer.trimmed().isEmpty())
        sentences << buffer.trimmed();
    return sentences;
}

QList<SceneDraft> StorySplitter::split(const QString& story)
{
    return split(story, std::nullopt, std::nullopt);
}

QList<SceneDraft> StorySplitter::split(const QString& story, std::optional<int> minScenes,
                                       std::optional<int> maxScenes)
{
    QList<Group> groups = localGroups(story);
    // A maximum below 1 is ignored and does not lower the minimum either. Joining comes first, and
    // since the minimum is capped (5 with a maximum of 3 becomes 3), cutting cannot pass the
    // maximum again.
    if (maxScenes && *maxScenes >= 1) {
        while (groups.size() > *maxScenes)
            joinOnce(groups);
        if (minScenes)
            minScenes = std::min(*minScenes, *maxScenes);
    }
    if (minScenes) {
        // Each successful cut adds exactly one group. The loop also ends when nothing can be cut,
        // as with a blank story.
        while (groups.size() < *minScenes && cutOnce(groups)) {
        }
    }
    QList<SceneDraft> drafts;
    for (const Group& group : groups) {
        const QString text = group.text();
        drafts << SceneDraft{QString(), text, ideaFor(text)};
    }
    return drafts;
}
