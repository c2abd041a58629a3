#pragma once

#include "models/drafts.h"

#include <QList>
#include <QString>
#include <QStringList>

/// Cuts a story locally into scene drafts by paragraphs, sentences and word
/// counts; needs no AI and never fails. Stateless.
class StorySplitter {
public:
    /// Scene drafts with empty titles; none for a blank story.
    static QList<SceneDraft> split(const QString& story);
    /// Sentences of `text`; abbreviations and single capital initials do not
    /// end a sentence, nor does punctuation directly followed by a character.
    static QStringList splitSentences(const QString& text);
    /// Number of whitespace-separated words.
    static int wordCount(const QString& text);

    static constexpr int kMaxUnitWords = 90;
    static constexpr int kShortUnitWords = 30;
    static constexpr int kTailWords = 15;
    static constexpr int kIdeaLength = 120;
};
