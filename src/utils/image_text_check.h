#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// An expected text that was not read in the image, with the closest words
/// that were read (normalised), if any came close enough.
struct TextMismatch {
    QString expected;
    std::optional<QString> found;
    bool operator==(const TextMismatch&) const = default;
};

/// Result of comparing the lettering read in an image with the wanted texts.
struct ImageTextCheck {
    /// Expected texts that were found, unchanged, in input order.
    QStringList matched;
    QList<TextMismatch> mismatches;
    bool operator==(const ImageTextCheck&) const = default;
};

namespace imagetext {

/// Lower-case words of a–z, 0–9, ä, ö, ü and ß separated by single blanks.
QString normalized(const QString& text);
/// Edit distance over UTF-16 code units.
int levenshtein(const QString& a, const QString& b);

} // namespace imagetext

/// Compares the expected texts with the lines read from an image.
ImageTextCheck checkImageTexts(const QStringList& expected, const QStringList& readLines);
