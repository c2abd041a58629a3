#include "services/story_splitter.h"

#include <QRegularExpression>
#include <array>

namespace {

const QRegularExpression& whitespaceRunRe()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& sentenceEndRe()
{
    static const QRegularExpression re(QStringLiteral("[.!?…]+(\\s+|$)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& initialRe()
{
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
    const QString tail = trimmedEnd(buffer);
    for (const QString& abbreviation : splitterAbbreviations()) {
        if (tail.endsWith(abbreviation))
            return true;
    }
    return initialRe().match(tail).hasMatch();
}

QStringList splitLongParagraph(const QString& paragraph)
{
    QStringList chunks;
    QString current;
    int sum = 0;
    for (const QString& sentence : StorySplitter::splitSentences(paragraph)) {
        const int words = StorySplitter::wordCount(sentence);
        if (sum > 0 && sum + words > StorySplitter::kMaxUnitWords) {
            chunks << current.trimmed();
            current.clear();
            sum = 0;
        }
        current += sentence + QLatin1Char(' ');
        sum += words;
    }
    if (!current.trimmed().isEmpty())
        chunks << current.trimmed();
    return chunks;
}

QStringList mergeShortUnits(const QStringList& units)
{
    static const QString kBlankLine = QStringLiteral("\n\n");
    QStringList merged;
    QList<int> counts;
    for (const QString& unit : units) {
        const int words = StorySplitter::wordCount(unit);
        if (!merged.isEmpty() && counts.last() < StorySplitter::kShortUnitWords
            && counts.last() + words <= StorySplitter::kMaxUnitWords) {
            merged.last() += kBlankLine + unit;
            counts.last() += words;
        } else {
            merged << unit;
            counts << words;
        }
    }
    if (merged.size() >= 2 && counts.last() < StorySplitter::kTailWords) {
        const QString last = merged.takeLast();
        merged.last() += kBlankLine + last;
    }
    return merged;
}

QString ideaFor(const QString& unit)
{
    const QString flat = QString(unit).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QStringList sentences = StorySplitter::splitSentences(flat);
    const QString first = sentences.isEmpty() ? flat : sentences.first();
    if (first.size() <= StorySplitter::kIdeaLength)
        return first;
    return first.left(StorySplitter::kIdeaLength - 3) + QStringLiteral("...");
}

} // namespace

int StorySplitter::wordCount(const QString& text)
{
    int n = 0;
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
        if (continuesSentence(buffer))
            continue;
        sentences << buffer.trimmed();
        buffer.clear();
    }
    if (last < text.size())
        buffer += text.mid(last);
    if (!buffer.trimmed().isEmpty())
        sentences << buffer.trimmed();
    return sentences;
}

QList<SceneDraft> StorySplitter::split(const QString& story)
{
    const QString text = QString(story).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    if (text.isEmpty())
        return {};
    static const QRegularExpression paragraphBreak(QStringLiteral("\\n\\s*\\n"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    QStringList units;
    for (QString paragraph : text.split(paragraphBreak)) {
        paragraph = paragraph.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
        if (paragraph.isEmpty())
            continue;
        if (wordCount(paragraph) > kMaxUnitWords)
            units << splitLongParagraph(paragraph);
        else
            units << paragraph;
    }
    QList<SceneDraft> drafts;
    for (const QString& unit : mergeShortUnits(units))
        drafts << SceneDraft{QString(), unit, ideaFor(unit)};
    return drafts;
}
