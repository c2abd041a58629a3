/*
 * Splits German words into syllables by looking at the consonants between two vowel groups, and
 * uses the result to put soft hyphens into running text. The text function cuts its input into
 * letter runs, passes each run to the word splitter and joins the parts again; non-letters are
 * copied through.
 */
#include "utils/hyphenation.h"

#include <QList>

namespace hyphenation {
namespace {

bool isHyphenationLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'ä' || u == u'ö' || u == u'ü'
        || u == u'Ä' || u == u'Ö' || u == u'Ü' || u == u'ß';
}

constexpr char16_t kSoftHyphen = 0x00AD;

} // namespace

bool isGermanVowel(QChar c)
{
    switch (c.unicode()) {
    case u'a': case u'e': case u'i': case u'o': case u'u': case u'y':
    case u'ä': case u'ö': case u'ü':
        return true;
    default:
        return false;
    }
}

QStringList germanHyphenate(const QString& word)
{
    const qsizetype n = word.size();
    if (n < 5)
        return {word};
    for (QChar c : word) {
        if (!isHyphenationLetter(c))
            return {word};
    }
    // Lower-casing these letters keeps the length, so positions found in w also fit word, whose
    // capitals the parts keep.
    const QString w = word.toLower();
    QList<qsizetype> splits;
    qsizetype i = 0;
    while (i < n) {
        if (!isGermanVowel(w[i])) {
            ++i;
            continue;
        }
        qsizetype a = i;
        while (a < n && isGermanVowel(w[a]))
            ++a;
        qsizetype j = a;
        while (j < n && !isGermanVowel(w[j]))
            ++j;
        // Consonants at the end of the word have no vowel after them and stay with the last
        // syllable.
        if (j >= n)
            break;
        const qsizetype c = j - a;
        qsizetype p = 0;
        // The break falls before the last consonant, or before a cluster that stays together:
        // "wasser" gives was-ser, "flasche" fla-sche, "zucker" zu-cker.
        if (c == 1) {
            p = a;
        } else if (c >= 3 && QStringView(w).mid(j - 3, 3) == u"sch") {
            p = j - 3;
        } else if (c >= 2
                   && [&] {
                          const QStringView pair = QStringView(w).mid(j - 2, 2);
                          return pair == u"ch" || pair == u"ck" || pair == u"ph" || pair == u"th";
                      }()) {
            p = j - 2;
        } else {
            p = j - 1;
        }
        // Neither side may be a single letter: "abend" would break at 1 and stays whole.
        if (p >= 2 && n - p >= 2)
            splits << p;
        i = j;
    }
    if (splits.isEmpty())
        return {word};
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype p : splits) {
        parts << word.mid(from, p - from);
        from = p;
    }
    parts << word.mid(from);
    return parts;
}

QString insertSoftHyphens(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!isHyphenationLetter(text[i])) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < n && isHyphenationLetter(text[end]))
            ++end;
        out += germanHyphenate(text.mid(i, end - i)).join(QChar(kSoftHyphen));
        i = end;
    }
    return out;
}

} // namespace hyphenation
