#pragma once

#include <QString>
#include <QStringList>

// A small rule-based syllable splitter for German words, without dictionary or
// exception list. Pure functions; safe on any thread.
namespace hyphenation {

/// a, e, i, o, u, y, ä, ö, ü: the vowels both the splitter and the
/// readability figures count (tested on lower-case letters).
bool isGermanVowel(QChar lowerCase);

/// The syllable parts of one word, in order; their concatenation is the word
/// unchanged. A word that is not split comes back as the only element.
QStringList germanHyphenate(const QString& word);

/// The text with a soft hyphen (U+00AD) between the parts of every word;
/// everything that is not a German letter stays as it is.
QString insertSoftHyphens(const QString& text);

} // namespace hyphenation
